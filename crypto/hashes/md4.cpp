// MD4 compression (RFC 1320, section 3.4) and self test.
#include "crypto/hashes/md4.h"

#include <cstring>

#define MD4_F(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
// Majority as a sum of two parts with no bit in common (where b & c is set,
// b ^ c is not): the additions of the step can then start on either part.
#define MD4_G(b, c, d) (((b) & (c)) + ((d) & ((b) ^ (c))))
#define MD4_H(b, c, d) ((b) ^ (c) ^ (d))

#define MD4_STEP(F, k, a, b, c, d, x, s) a = dcp_bytes::Rol32(a + F(b, c, d) + X[x] + (k), s)

// Each round: four groups of four steps, the caller's word order and shifts.
#define MD4_ROUND(F, k, x0, x1, x2, x3, s0, s1, s2, s3) \
    MD4_STEP(F, k, a, b, c, d, x0, s0);                 \
    MD4_STEP(F, k, d, a, b, c, x1, s1);                 \
    MD4_STEP(F, k, c, d, a, b, x2, s2);                 \
    MD4_STEP(F, k, b, c, d, a, x3, s3)

namespace qvr {

void TDCP_md4::Compress(const std::uint8_t* blocks, std::size_t count)
{
    constexpr std::uint32_t k1 = 0, k2 = 0x5a827999, k3 = 0x6ed9eba1;
    std::uint32_t X[16];
    std::uint32_t s0 = CurrentHash[0], s1 = CurrentHash[1], s2 = CurrentHash[2], s3 = CurrentHash[3];
    for (; count; --count, blocks += 64) {
        for (int i = 0; i < 16; ++i)
            X[i] = dcp_bytes::LoadLE32(blocks + 4 * i);
        std::uint32_t a = s0, b = s1, c = s2, d = s3;

        MD4_ROUND(MD4_F, k1, 0, 1, 2, 3, 3, 7, 11, 19);
        MD4_ROUND(MD4_F, k1, 4, 5, 6, 7, 3, 7, 11, 19);
        MD4_ROUND(MD4_F, k1, 8, 9, 10, 11, 3, 7, 11, 19);
        MD4_ROUND(MD4_F, k1, 12, 13, 14, 15, 3, 7, 11, 19);

        MD4_ROUND(MD4_G, k2, 0, 4, 8, 12, 3, 5, 9, 13);
        MD4_ROUND(MD4_G, k2, 1, 5, 9, 13, 3, 5, 9, 13);
        MD4_ROUND(MD4_G, k2, 2, 6, 10, 14, 3, 5, 9, 13);
        MD4_ROUND(MD4_G, k2, 3, 7, 11, 15, 3, 5, 9, 13);

        MD4_ROUND(MD4_H, k3, 0, 8, 4, 12, 3, 9, 11, 15);
        MD4_ROUND(MD4_H, k3, 2, 10, 6, 14, 3, 9, 11, 15);
        MD4_ROUND(MD4_H, k3, 1, 9, 5, 13, 3, 9, 11, 15);
        MD4_ROUND(MD4_H, k3, 3, 11, 7, 15, 3, 9, 11, 15);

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

#undef MD4_ROUND
#undef MD4_STEP
#undef MD4_H
#undef MD4_G
#undef MD4_F

// RFC 1320 appendix A.5.
bool TDCP_md4::ClassSelfTest()
{
    return HashDigestsAre<TDCP_md4>({
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    });
}

} // namespace qvr
