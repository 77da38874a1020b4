// SHA-1 compression (FIPS 180-4, section 6.1) and self test.
#include "crypto/hashes/sha1.h"

#include "crypto/cpu_features.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Defined only on x86 builds; the instruction path is compiled only then and still needs the
// run-time feature check in Compress.
#define QVR_SHA_NI 1
#endif

namespace qvr {

#ifdef QVR_SHA_NI
namespace {

// SHA-1 with the SHA instructions. The registers hold words in reverse order
// (a in the top lane), so each 16-byte message piece is byte-reversed whole.
// Group g covers rounds 4g..4g+3; m[g % 4] holds its four message words.
__attribute__((target("sha,sse4.1"))) void ShaNiCompress(std::uint32_t* state, const std::uint8_t* blocks,
                                                          std::size_t count)
{
    const __m128i reverse = _mm_set_epi64x(0x0001020304050607ll, 0x08090a0b0c0d0e0fll);
    // Shuffle 0x1B reverses the four words, so a goes to the top lane and d to the bottom one.
    __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0x1B);
    // e is kept alone in the top lane, the lane where sha1nexte adds it.
    __m128i e = _mm_set_epi32(int(state[4]), 0, 0, 0);
    for (; count; --count, blocks += 64) {
        const __m128i abcdSaved = abcd, eSaved = e;
        __m128i m[4];
        __m128i prev = abcd; // a..d before the previous group, for the next e
#pragma GCC unroll 20
        for (int g = 0; g < 20; ++g) {
            if (g < 4) {
                m[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * g)), reverse);
            } else {
                // W[t] = rol1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]), four at a time.
                const __m128i x = _mm_xor_si128(_mm_sha1msg1_epu32(m[g & 3], m[(g + 1) & 3]), m[(g + 2) & 3]);
                // msg2 folds in the newest group, which supplies W[t-3], including words made
                // within this same group, and applies the rotation by one.
                m[g & 3] = _mm_sha1msg2_epu32(x, m[(g + 3) & 3]);
            }
            // Group 0 has no earlier a to derive e from, so e is added directly; later groups take
            // e as the a of four rounds back, rotated by 30.
            const __m128i ew = g == 0 ? _mm_add_epi32(e, m[0]) : _mm_sha1nexte_epu32(prev, m[g & 3]);
            prev = abcd;
            // Every five groups (20 rounds) the function and constant change; the selector must be
            // a compile-time constant, hence the switch.
            switch (g / 5) {
            case 0: abcd = _mm_sha1rnds4_epu32(abcd, ew, 0); break;
            case 1: abcd = _mm_sha1rnds4_epu32(abcd, ew, 1); break;
            case 2: abcd = _mm_sha1rnds4_epu32(abcd, ew, 2); break;
            default: abcd = _mm_sha1rnds4_epu32(abcd, ew, 3); break;
            }
        }
        // The e after the last group comes from the a held in prev; adding eSaved gives its
        // feed-forward.
        e = _mm_sha1nexte_epu32(prev, eSaved);
        abcd = _mm_add_epi32(abcd, abcdSaved);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(state), _mm_shuffle_epi32(abcd, 0x1B));
    // e is read back from the top lane, where it stays throughout.
    state[4] = std::uint32_t(_mm_extract_epi32(e, 3));
}

} // namespace
#endif

void TDCP_sha1::LoadInitialValues()
{
    CurrentHash[0] = 0x67452301;
    CurrentHash[1] = 0xefcdab89;
    CurrentHash[2] = 0x98badcfe;
    CurrentHash[3] = 0x10325476;
    CurrentHash[4] = 0xc3d2e1f0;
}

// Word i of the message schedule, kept in a 16-word window.
#define SHA1_LOAD(i) (W[i] = dcp_bytes::LoadBE32(blocks + 4 * (i)))
// Indices mod 16: (i + 13) is i - 3, (i + 8) is i - 8, (i + 2) is i - 14. For i = 16 it reads
// W[13], W[8], W[2] and W[0], then overwrites W[0].
#define SHA1_EXPAND(i) \
    (W[(i) & 15] = dcp_bytes::Rol32(W[((i) + 13) & 15] ^ W[((i) + 8) & 15] ^ W[((i) + 2) & 15] ^ W[(i) & 15], 1))

// Takes c where b has a bit set and d elsewhere.
#define SHA1_F0(b, c, d) ((d) ^ ((b) & ((c) ^ (d))))
#define SHA1_F1(b, c, d) ((b) ^ (c) ^ (d))
// Majority of b, c and d.
#define SHA1_F2(b, c, d) (((b) & (c)) | ((d) & ((b) | (c))))

// One step; the caller rotates the roles of a..e instead of moving them.
#define SHA1_STEP(a, b, c, d, e, F, k, w)                          \
    do {                                                           \
        e += dcp_bytes::Rol32(a, 5) + F(b, c, d) + (k) + (w);      \
        b = dcp_bytes::Rol32(b, 30);                               \
    } while (0)

// After five steps the roles are back in their starting places, so the groups can follow one
// another.
#define SHA1_FIVE(F, k, WORD, i)                  \
    SHA1_STEP(a, b, c, d, e, F, k, WORD((i) + 0)); \
    SHA1_STEP(e, a, b, c, d, F, k, WORD((i) + 1)); \
    SHA1_STEP(d, e, a, b, c, F, k, WORD((i) + 2)); \
    SHA1_STEP(c, d, e, a, b, F, k, WORD((i) + 3)); \
    SHA1_STEP(b, c, d, e, a, F, k, WORD((i) + 4))

void TDCP_sha1::Compress(const std::uint8_t* blocks, std::size_t count)
{
#ifdef QVR_SHA_NI
    if (dcp_cpu::Enabled(dcp_cpu::kShaNi))
        return ShaNiCompress(CurrentHash, blocks, count);
#endif
    // Rounds 60-79 reuse the parity function with the fourth constant.
    constexpr std::uint32_t k0 = 0x5a827999, k1 = 0x6ed9eba1, k2 = 0x8f1bbcdc, k3 = 0xca62c1d6;
    std::uint32_t W[16];
    std::uint32_t s0 = CurrentHash[0], s1 = CurrentHash[1], s2 = CurrentHash[2], s3 = CurrentHash[3],
                  s4 = CurrentHash[4];
    for (; count; --count, blocks += 64) {
        std::uint32_t a = s0, b = s1, c = s2, d = s3, e = s4;
        SHA1_FIVE(SHA1_F0, k0, SHA1_LOAD, 0);
        SHA1_FIVE(SHA1_F0, k0, SHA1_LOAD, 5);
        SHA1_FIVE(SHA1_F0, k0, SHA1_LOAD, 10);
        // Steps 15 to 19 are written out because loading stops at word 15 and expansion starts at
        // 16, inside a group of five.
        SHA1_STEP(a, b, c, d, e, SHA1_F0, k0, SHA1_LOAD(15));
        SHA1_STEP(e, a, b, c, d, SHA1_F0, k0, SHA1_EXPAND(16));
        SHA1_STEP(d, e, a, b, c, SHA1_F0, k0, SHA1_EXPAND(17));
        SHA1_STEP(c, d, e, a, b, SHA1_F0, k0, SHA1_EXPAND(18));
        SHA1_STEP(b, c, d, e, a, SHA1_F0, k0, SHA1_EXPAND(19));
        SHA1_FIVE(SHA1_F1, k1, SHA1_EXPAND, 20);
        SHA1_FIVE(SHA1_F1, k1, SHA1_EXPAND, 25);
        SHA1_FIVE(SHA1_F1, k1, SHA1_EXPAND, 30);
        SHA1_FIVE(SHA1_F1, k1, SHA1_EXPAND, 35);
        SHA1_FIVE(SHA1_F2, k2, SHA1_EXPAND, 40);
        SHA1_FIVE(SHA1_F2, k2, SHA1_EXPAND, 45);
        SHA1_FIVE(SHA1_F2, k2, SHA1_EXPAND, 50);
        SHA1_FIVE(SHA1_F2, k2, SHA1_EXPAND, 55);
        SHA1_FIVE(SHA1_F1, k3, SHA1_EXPAND, 60);
        SHA1_FIVE(SHA1_F1, k3, SHA1_EXPAND, 65);
        SHA1_FIVE(SHA1_F1, k3, SHA1_EXPAND, 70);
        SHA1_FIVE(SHA1_F1, k3, SHA1_EXPAND, 75);
        s0 += a;
        s1 += b;
        s2 += c;
        s3 += d;
        s4 += e;
    }
    CurrentHash[0] = s0;
    CurrentHash[1] = s1;
    CurrentHash[2] = s2;
    CurrentHash[3] = s3;
    CurrentHash[4] = s4;
    // Clears the message words left on the stack.
    BurnBytes(W, sizeof W, 0);
}

#undef SHA1_FIVE
#undef SHA1_STEP
#undef SHA1_F2
#undef SHA1_F1
#undef SHA1_F0
#undef SHA1_EXPAND
#undef SHA1_LOAD

// FIPS 180-2 appendix A: "abc" and the two-block 448-bit message.
bool TDCP_sha1::ClassSelfTest()
{
    return HashDigestsAre<TDCP_sha1>({
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    });
}

} // namespace qvr
