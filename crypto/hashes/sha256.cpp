// SHA-256 compression (FIPS 180-4, section 6.2) and self test.
#include "crypto/hashes/sha256.h"

#include "crypto/cpu_features.h"
#include "crypto/hashes/sha512.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QVR_SHA_NI 1
#endif

namespace qvr {

namespace {
// The SHA-256 constants are the first 32 bits of the SHA-512 ones: the same
// roots of the same primes, taken to 32 instead of 64 fractional bits.
template <std::size_t Count, std::size_t N>
constexpr std::array<std::uint32_t, Count> High32(const std::array<std::uint64_t, N>& wide)
{
    std::array<std::uint32_t, Count> out{};
    for (std::size_t i = 0; i < Count; ++i)
        out[i] = std::uint32_t(wide[i] >> 32);
    return out;
}

constexpr std::array<std::uint32_t, 64> kK = High32<64>(dcp_sha2::PrimeRoots<64>(0, 3));
constexpr std::array<std::uint32_t, 8> kIV = High32<8>(dcp_sha2::PrimeRoots<8>(0, 2));

static_assert(kK[0] == 0x428a2f98 && kK[63] == 0xc67178f2);
static_assert(kIV[0] == 0x6a09e667 && kIV[7] == 0x5be0cd19);

using dcp_bytes::Ror32;
inline std::uint32_t Ch(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return z ^ (x & (y ^ z)); }
inline std::uint32_t Maj(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (z & (x | y)); }
inline std::uint32_t Sigma0(std::uint32_t x) { return Ror32(x, 2) ^ Ror32(x, 13) ^ Ror32(x, 22); }
inline std::uint32_t Sigma1(std::uint32_t x) { return Ror32(x, 6) ^ Ror32(x, 11) ^ Ror32(x, 25); }
inline std::uint32_t sigma0(std::uint32_t x) { return Ror32(x, 7) ^ Ror32(x, 18) ^ (x >> 3); }
inline std::uint32_t sigma1(std::uint32_t x) { return Ror32(x, 17) ^ Ror32(x, 19) ^ (x >> 10); }
} // namespace

#ifdef QVR_SHA_NI
namespace {

// SHA-256 with the SHA instructions. sha256rnds2 works on the state split as
// (a, b, e, f) and (c, d, g, h) and runs two rounds with the two low words of
// its message operand (already added to their constants). Group i covers
// rounds 4i..4i+3; m[i % 4] holds its four message words.
__attribute__((target("sha,sse4.1"))) void ShaNiCompress(std::uint32_t* state, const std::uint8_t* blocks,
                                                          std::size_t count)
{
    const __m128i bswap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
    const __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state));
    const __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4));
    const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
    const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
    __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
    __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);
    for (; count; --count, blocks += 64) {
        const __m128i abefSaved = abef, cdghSaved = cdgh;
        __m128i m[4];
#pragma GCC unroll 16
        for (int i = 0; i < 16; ++i) {
            if (i < 4) {
                m[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)), bswap);
            } else {
                // W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16], four at a time.
                __m128i x = _mm_sha256msg1_epu32(m[i & 3], m[(i + 1) & 3]);
                x = _mm_add_epi32(x, _mm_alignr_epi8(m[(i + 3) & 3], m[(i + 2) & 3], 4));
                m[i & 3] = _mm_sha256msg2_epu32(x, m[(i + 3) & 3]);
            }
            __m128i wk = _mm_add_epi32(m[i & 3], _mm_loadu_si128(reinterpret_cast<const __m128i*>(kK.data() + 4 * i)));
            cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
            wk = _mm_shuffle_epi32(wk, 0x0E);
            abef = _mm_sha256rnds2_epu32(abef, cdgh, wk);
        }
        abef = _mm_add_epi32(abef, abefSaved);
        cdgh = _mm_add_epi32(cdgh, cdghSaved);
    }
    const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
    const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_blend_epi16(feba, dchg, 0xF0));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), _mm_alignr_epi8(dchg, feba, 8));
}

} // namespace
#endif

void TDCP_sha256::LoadInitialValues()
{
    for (int i = 0; i < 8; ++i)
        CurrentHash[i] = kIV[i];
}

// One round; the caller rotates the roles of the eight working variables
// instead of moving them. W is the 16-word window of the message schedule.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, k, w)                        \
    do {                                                                  \
        const std::uint32_t t1 = h + Sigma1(e) + Ch(e, f, g) + (k) + (w); \
        d += t1;                                                          \
        h = t1 + Sigma0(a) + Maj(a, b, c);                                \
    } while (0)

#define SHA256_EXPAND(i) \
    (W[(i) & 15] += sigma1(W[((i) + 14) & 15]) + W[((i) + 9) & 15] + sigma0(W[((i) + 1) & 15]))

#define SHA256_LOAD(i) (W[i] = dcp_bytes::LoadBE32(blocks + 4 * (i)))

#define SHA256_EIGHT(j, i, WORD)                                            \
    SHA256_ROUND(a, b, c, d, e, f, g, h, kK[(j) + (i) + 0], WORD((i) + 0)); \
    SHA256_ROUND(h, a, b, c, d, e, f, g, kK[(j) + (i) + 1], WORD((i) + 1)); \
    SHA256_ROUND(g, h, a, b, c, d, e, f, kK[(j) + (i) + 2], WORD((i) + 2)); \
    SHA256_ROUND(f, g, h, a, b, c, d, e, kK[(j) + (i) + 3], WORD((i) + 3)); \
    SHA256_ROUND(e, f, g, h, a, b, c, d, kK[(j) + (i) + 4], WORD((i) + 4)); \
    SHA256_ROUND(d, e, f, g, h, a, b, c, kK[(j) + (i) + 5], WORD((i) + 5)); \
    SHA256_ROUND(c, d, e, f, g, h, a, b, kK[(j) + (i) + 6], WORD((i) + 6)); \
    SHA256_ROUND(b, c, d, e, f, g, h, a, kK[(j) + (i) + 7], WORD((i) + 7))

void TDCP_sha256::Compress(const std::uint8_t* blocks, std::size_t count)
{
#ifdef QVR_SHA_NI
    if (dcp_cpu::Enabled(dcp_cpu::kShaNi))
        return ShaNiCompress(CurrentHash, blocks, count);
#endif
    std::uint32_t W[16];
    std::uint32_t s0 = CurrentHash[0], s1 = CurrentHash[1], s2 = CurrentHash[2], s3 = CurrentHash[3];
    std::uint32_t s4 = CurrentHash[4], s5 = CurrentHash[5], s6 = CurrentHash[6], s7 = CurrentHash[7];
    for (; count; --count, blocks += 64) {
        std::uint32_t a = s0, b = s1, c = s2, d = s3, e = s4, f = s5, g = s6, h = s7;
        SHA256_EIGHT(0, 0, SHA256_LOAD);
        SHA256_EIGHT(0, 8, SHA256_LOAD);
        for (int j = 16; j < 64; j += 16) {
            SHA256_EIGHT(j, 0, SHA256_EXPAND);
            SHA256_EIGHT(j, 8, SHA256_EXPAND);
        }
        s0 += a;
        s1 += b;
        s2 += c;
        s3 += d;
        s4 += e;
        s5 += f;
        s6 += g;
        s7 += h;
    }
    CurrentHash[0] = s0;
    CurrentHash[1] = s1;
    CurrentHash[2] = s2;
    CurrentHash[3] = s3;
    CurrentHash[4] = s4;
    CurrentHash[5] = s5;
    CurrentHash[6] = s6;
    CurrentHash[7] = s7;
    BurnBytes(W, sizeof W, 0);
}

#undef SHA256_EIGHT
#undef SHA256_LOAD
#undef SHA256_EXPAND
#undef SHA256_ROUND

// FIPS 180-2 appendix B: "abc" and the two-block 448-bit message.
bool TDCP_sha256::ClassSelfTest()
{
    return HashDigestsAre<TDCP_sha256>({
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    });
}

} // namespace qvr
