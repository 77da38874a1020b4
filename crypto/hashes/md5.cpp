// MD5 compression (RFC 1321, section 3.4) and self test.
#include "crypto/hashes/md5.h"

#include <array>
#include <cstring>

namespace qvr {

namespace {
// sin(x) for 1 <= x <= 64 at compile time: reduce by 2*pi (given in two parts
// so the reduction keeps full precision), then the Taylor series. The error is
// far below what the table needs: every 2^32 * |sin(i)| for i = 1..64 lies at
// least 0.015 away from an integer.
constexpr double Sine(double x)
{
    constexpr double twoPiHi = 6.283185307179586;
    constexpr double twoPiLo = 2.4492935982947064e-16;
    const double turns = double(static_cast<long long>(x / twoPiHi + 0.5));
    x = (x - turns * twoPiHi) - turns * twoPiLo; // now within [-pi, pi]
    double term = x, sum = x;
    for (int n = 1; n < 40; ++n) {
        term *= -x * x / ((2 * n) * (2 * n + 1));
        sum += term;
    }
    return sum;
}

// T[i] = floor(2^32 * |sin(i + 1)|), the additive constants of RFC 1321.
constexpr std::array<std::uint32_t, 64> MakeT()
{
    std::array<std::uint32_t, 64> t{};
    for (int i = 0; i < 64; ++i) {
        const double s = Sine(i + 1);
        t[i] = std::uint32_t((s < 0 ? -s : s) * 4294967296.0);
    }
    return t;
}

constexpr std::array<std::uint32_t, 64> kT = MakeT();
static_assert(kT[0] == 0xd76aa478 && kT[30] == 0x676f02d9 && kT[63] == 0xeb86d391);

// Per round: the shift amounts of its four steps, and which message word step
// i (0..15) of the round adds.
constexpr unsigned kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};
constexpr unsigned WordIndex(int round, int i)
{
    return round == 0 ? i : round == 1 ? (1 + 5 * i) & 15 : round == 2 ? (5 + 3 * i) & 15 : (7 * i) & 15;
}
} // namespace

#define MD5_F(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
// (b & d) and (c & ~d) have no bit in common, so their sum is G; adding
// them separately keeps the part that does not wait for b off the critical path.
#define MD5_G(b, c, d) (((c) & ~(d)) + ((b) & (d)))
#define MD5_H(b, c, d) ((b) ^ (c) ^ (d))
#define MD5_I(b, c, d) ((c) ^ ((b) | ~(d)))

// Step i (0..15) of round r; the caller rotates the roles of a..d.
#define MD5_STEP(F, r, i, a, b, c, d) \
    a = b + dcp_bytes::Rol32(a + F(b, c, d) + X[WordIndex(r, i)] + kT[16 * (r) + (i)], kShift[r][(i) & 3])

#define MD5_ROUND(F, r)                     \
    MD5_STEP(F, r, 0, a, b, c, d);          \
    MD5_STEP(F, r, 1, d, a, b, c);          \
    MD5_STEP(F, r, 2, c, d, a, b);          \
    MD5_STEP(F, r, 3, b, c, d, a);          \
    MD5_STEP(F, r, 4, a, b, c, d);          \
    MD5_STEP(F, r, 5, d, a, b, c);          \
    MD5_STEP(F, r, 6, c, d, a, b);          \
    MD5_STEP(F, r, 7, b, c, d, a);          \
    MD5_STEP(F, r, 8, a, b, c, d);          \
    MD5_STEP(F, r, 9, d, a, b, c);          \
    MD5_STEP(F, r, 10, c, d, a, b);         \
    MD5_STEP(F, r, 11, b, c, d, a);         \
    MD5_STEP(F, r, 12, a, b, c, d);         \
    MD5_STEP(F, r, 13, d, a, b, c);         \
    MD5_STEP(F, r, 14, c, d, a, b);         \
    MD5_STEP(F, r, 15, b, c, d, a)

void TDCP_md5::Compress(const std::uint8_t* blocks, std::size_t count)
{
    std::uint32_t X[16];
    std::uint32_t s0 = CurrentHash[0], s1 = CurrentHash[1], s2 = CurrentHash[2], s3 = CurrentHash[3];
    for (; count; --count, blocks += 64) {
        for (int i = 0; i < 16; ++i)
            X[i] = dcp_bytes::LoadLE32(blocks + 4 * i);
        std::uint32_t a = s0, b = s1, c = s2, d = s3;
        MD5_ROUND(MD5_F, 0);
        MD5_ROUND(MD5_G, 1);
        MD5_ROUND(MD5_H, 2);
        MD5_ROUND(MD5_I, 3);
        s0 += a;
        s1 += b;
        s2 += c;
        s3 += d;
    }
    CurrentHash[0] = s0;
    CurrentHash[1] = s1;
    CurrentHash[2] = s2;
    CurrentHash[3] = s3;
    BurnBytes(X, sizeof X, 0);
}

#undef MD5_ROUND
#undef MD5_STEP
#undef MD5_I
#undef MD5_H
#undef MD5_G
#undef MD5_F

// RFC 1321 appendix A.5.
bool TDCP_md5::ClassSelfTest()
{
    return HashDigestsAre<TDCP_md5>({
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    });
}

} // namespace qvr
