// SHA-384 and SHA-512 compression (FIPS 180-4, section 6.4) and self tests.
#include "crypto/hashes/sha512.h"

#include "crypto/cpu_features.h"

#include <algorithm>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QVR_SHA512_SIMD 1
// Vector arguments of always-inline helpers trip GCC's ABI note.
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace qvr {

namespace dcp_sha2 {

namespace {
constexpr std::array<std::uint64_t, 80> kK = PrimeRoots<80>(0, 3);
constexpr std::array<std::uint64_t, 8> kIV512 = PrimeRoots<8>(0, 2);
constexpr std::array<std::uint64_t, 8> kIV384 = PrimeRoots<8>(8, 2);

// Spot checks against the published tables; the test vectors check the rest.
static_assert(kK[0] == 0x428a2f98d728ae22 && kK[79] == 0x6c44198c4a475817);
static_assert(kIV512[0] == 0x6a09e667f3bcc908 && kIV512[7] == 0x5be0cd19137e2179);
static_assert(kIV384[0] == 0xcbbb9d5dc1059ed8 && kIV384[7] == 0x47b5481dbefa4fa4);

inline std::uint64_t Ch(std::uint64_t x, std::uint64_t y, std::uint64_t z) { return z ^ (x & (y ^ z)); }
inline std::uint64_t Sigma0(std::uint64_t x) { return dcp_bytes::Ror64(x, 28) ^ dcp_bytes::Ror64(x, 34) ^ dcp_bytes::Ror64(x, 39); }
inline std::uint64_t Sigma1(std::uint64_t x) { return dcp_bytes::Ror64(x, 14) ^ dcp_bytes::Ror64(x, 18) ^ dcp_bytes::Ror64(x, 41); }
// The schedule's functions of the portable code, with two rotations nested:
// rotating (x rotated by m) ^ x by n gives x rotated by m + n and by n, one
// copy and one operation fewer where a rotation overwrites its operand.
inline std::uint64_t sigma0(std::uint64_t x) { return dcp_bytes::Ror64(dcp_bytes::Ror64(x, 7) ^ x, 1) ^ (x >> 7); }
inline std::uint64_t sigma1(std::uint64_t x) { return dcp_bytes::Ror64(dcp_bytes::Ror64(x, 42) ^ x, 19) ^ (x >> 6); }
} // namespace

const std::array<std::uint64_t, 80>& RoundConstants512() { return kK; }
const std::array<std::uint64_t, 8>& InitialValues512() { return kIV512; }
const std::array<std::uint64_t, 8>& InitialValues384() { return kIV384; }

// One round of the portable code; the caller rotates the roles of the
// eight working variables instead of moving them. W is the 16-word window of
// the message schedule. Sigma1(e) and Sigma0(a) are taken with nested
// rotations (14 + 4 + 23 = 41, 14 + 4 = 18, 14; 28 + 6 + 5 = 39, 28 + 6 =
// 34, 28): fewer operations where a rotation overwrites its operand. bc is
// b ^ c of this round and becomes the b ^ c of the next (as its a ^ b):
// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)).
#define SHA512_ROUND(a, b, c, d, e, f, g, h, k, w)                                        \
    do {                                                                                  \
        std::uint64_t t1 = h + (k) + (w);                                                 \
        t1 += Ch(e, f, g);                                                                \
        t1 += dcp_bytes::Ror64(dcp_bytes::Ror64(dcp_bytes::Ror64(e, 23) ^ e, 4) ^ e, 14); \
        d += t1;                                                                          \
        const std::uint64_t ab = a ^ b;                                                   \
        h = t1 + dcp_bytes::Ror64(dcp_bytes::Ror64(dcp_bytes::Ror64(a, 5) ^ a, 6) ^ a, 28) + (b ^ (ab & bc)); \
        bc = ab;                                                                          \
    } while (0)

#define SHA512_EXPAND(i) \
    (W[(i) & 15] += sigma1(W[((i) + 14) & 15]) + W[((i) + 9) & 15] + sigma0(W[((i) + 1) & 15]))

#define SHA512_EIGHT(j, i, WORD)                                           \
    SHA512_ROUND(a, b, c, d, e, f, g, h, kK[(j) + (i) + 0], WORD((i) + 0)); \
    SHA512_ROUND(h, a, b, c, d, e, f, g, kK[(j) + (i) + 1], WORD((i) + 1)); \
    SHA512_ROUND(g, h, a, b, c, d, e, f, kK[(j) + (i) + 2], WORD((i) + 2)); \
    SHA512_ROUND(f, g, h, a, b, c, d, e, kK[(j) + (i) + 3], WORD((i) + 3)); \
    SHA512_ROUND(e, f, g, h, a, b, c, d, kK[(j) + (i) + 4], WORD((i) + 4)); \
    SHA512_ROUND(d, e, f, g, h, a, b, c, kK[(j) + (i) + 5], WORD((i) + 5)); \
    SHA512_ROUND(c, d, e, f, g, h, a, b, kK[(j) + (i) + 6], WORD((i) + 6)); \
    SHA512_ROUND(b, c, d, e, f, g, h, a, kK[(j) + (i) + 7], WORD((i) + 7))

#define SHA512_LOAD(i) (W[i] = dcp_bytes::LoadBE64(blocks + 8 * (i)))

#ifdef QVR_SHA512_SIMD
namespace {

// The vector path: message schedules are computed in vector registers and
// stored, constants added, in wk; the rounds then run on general registers
// and only read wk. Built twice, for AVX2 with BMI2 (rotations without a
// copy) and for AVX-512VL, whose vector rotation shortens the schedule.
//
// A single block (the last one to three of an update): its schedule two words
// at a time in 128-bit registers, into wk[0..79].
using V2 = std::uint64_t __attribute__((vector_size(16)));
using V16B = std::uint8_t __attribute__((vector_size(16)));

template <int N>
inline __attribute__((always_inline)) V2 RorV(V2 x)
{
    return (x >> N) | (x << (64 - N));
}

inline __attribute__((always_inline)) void ScheduleWide(const std::uint8_t* block, std::uint64_t* wk)
{
    V2 X[8]; // X[j] holds two consecutive words of the 16-word window
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) {
        V16B b;
        std::memcpy(&b, block + 16 * i, 16);
        b = __builtin_shufflevector(b, b, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
        X[i] = V2(b);
        const V2 w = X[i] + V2{kK[2 * i], kK[2 * i + 1]};
        std::memcpy(wk + 2 * i, &w, 16);
    }
#pragma GCC unroll 32
    for (int t = 16; t < 80; t += 2) {
        const int j = (t / 2) & 7; // X[j]: W[t-16], W[t-15]
        const V2 w2 = X[(j + 7) & 7];                                        // W[t-2], W[t-1]
        const V2 w15 = __builtin_shufflevector(X[j], X[(j + 1) & 7], 1, 2);       // W[t-15], W[t-14]
        const V2 w7 = __builtin_shufflevector(X[(j + 4) & 7], X[(j + 5) & 7], 1, 2); // W[t-7], W[t-6]
        const V2 s0 = RorV<1>(w15) ^ RorV<8>(w15) ^ (w15 >> 7);
        const V2 s1 = RorV<19>(w2) ^ RorV<61>(w2) ^ (w2 >> 6);
        X[j] += s0 + w7 + s1;
        const V2 w = X[j] + V2{kK[t], kK[t + 1]};
        std::memcpy(wk + t, &w, 16);
    }
}

// One round from a precomputed constant + word. h + kw does not depend on e
// and is formed first (the empty asm keeps the compiler from folding it into
// the chain that waits for e). Ch(e, f, g) is taken as (~e & g) + (e & f)
// (the two parts have no bit in common, so the sum is the exclusive or),
// which the processor forms without a copy. bc is b ^ c of this round and
// becomes the b ^ c of the next (as its a ^ b), which saves an operation in
// Maj(a, b, c) = b ^ ((a ^ b) & (b ^ c)). The rounds are bound by the number
// of operations, not by their chains: each one counts.
#define SHA512_WK_ROUND(a, b, c, d, e, f, g, h, kw)                       \
    do {                                                                 \
        std::uint64_t t1 = h + (kw);                                     \
        asm("" : "+r"(t1));                                              \
        t1 += (~e & g);                                                  \
        t1 += (e & f);                                                   \
        t1 += Sigma1(e);                                                 \
        const std::uint64_t ab = a ^ b;                                  \
        d += t1;                                                         \
        h = t1 + (Sigma0(a) + (b ^ (ab & bc)));                          \
        bc = ab;                                                         \
    } while (0)

using V4Q = std::uint64_t __attribute__((vector_size(32)));

inline __attribute__((always_inline)) V4Q RorQ(V4Q x, int n) { return (x >> n) | (x << (64 - n)); }

// Step t of the message schedule of four blocks, one block per 64-bit lane
// of 256-bit registers (every operation lane by lane, no shuffling): word t
// into w[t] and, plus its constant, into wk4[t] (wk4[t][l] is word t of
// block l). The words stay in place (w has all 80), so that a step with t
// known only at run time addresses them at fixed distances from w[t].
inline __attribute__((always_inline)) void ScheduleStep(const std::uint8_t* blocks, std::uint64_t (*w)[4],
                                                       std::uint64_t (*wk4)[4], int t)
{
    using dcp_bytes::LoadBE64;
    V4Q x;
    std::uint64_t(*const at)[4] = w + t;
    if (t < 16) {
        const std::uint8_t* p = blocks + 8 * t;
        x = V4Q{LoadBE64(p), LoadBE64(p + 128), LoadBE64(p + 256), LoadBE64(p + 384)};
    } else {
        V4Q w15, w2, w7;
        std::memcpy(&x, at[-16], 32);
        std::memcpy(&w15, at[-15], 32);
        std::memcpy(&w7, at[-7], 32);
        std::memcpy(&w2, at[-2], 32);
        const V4Q s0 = RorQ(w15, 1) ^ RorQ(w15, 8) ^ (w15 >> 7);
        const V4Q s1 = RorQ(w2, 19) ^ RorQ(w2, 61) ^ (w2 >> 6);
        x += s0 + w7 + s1;
    }
    std::memcpy(at[0], &x, 32);
    const V4Q v = x + kK[std::size_t(t)];
    std::memcpy(wk4[t], &v, 32);
}

// Steps First to First + Count - 1 of the schedule of four blocks, with
// every index known when compiled.
template <int First, int Count>
inline __attribute__((always_inline)) void ScheduleSteps(const std::uint8_t* blocks, std::uint64_t (*w)[4],
                                                        std::uint64_t (*wk4)[4])
{
    // Words 0 to 15 four at a time: a 32-byte load from each block, its
    // bytes reversed word by word, and a 4 x 4 transposition, instead of
    // sixteen single loads put together lane by lane.
    constexpr int kLoadEnd = First % 4 == 0 && First < 16 ? std::min(16, First + Count) : First;
    constexpr int kQuadsEnd = First + (kLoadEnd - First) / 4 * 4;
    int t = First;
#pragma GCC unroll 4
    for (; t < kQuadsEnd; t += 4) {
        using V32B = std::uint8_t __attribute__((vector_size(32)));
        V4Q r[4];
        for (int l = 0; l < 4; ++l) {
            V32B b;
            std::memcpy(&b, blocks + 128 * l + 8 * t, 32);
            b = __builtin_shufflevector(b, b, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 23, 22, 21, 20,
                                        19, 18, 17, 16, 31, 30, 29, 28, 27, 26, 25, 24);
            r[l] = V4Q(b);
        }
        const V4Q p0 = __builtin_shufflevector(r[0], r[1], 0, 4, 2, 6), p1 = __builtin_shufflevector(r[0], r[1], 1, 5, 3, 7);
        const V4Q p2 = __builtin_shufflevector(r[2], r[3], 0, 4, 2, 6), p3 = __builtin_shufflevector(r[2], r[3], 1, 5, 3, 7);
        const V4Q x[4] = {__builtin_shufflevector(p0, p2, 0, 1, 4, 5), __builtin_shufflevector(p1, p3, 0, 1, 4, 5),
                          __builtin_shufflevector(p0, p2, 2, 3, 6, 7), __builtin_shufflevector(p1, p3, 2, 3, 6, 7)};
        for (int i = 0; i < 4; ++i) {
            std::memcpy(w[t + i], &x[i], 32);
            const V4Q v = x[i] + kK[std::size_t(t + i)];
            std::memcpy(wk4[t + i], &v, 32);
        }
    }
#pragma GCC unroll 20
    for (; t < First + Count; ++t)
        ScheduleStep(blocks, w, wk4, t);
}

// The working variables of one block, with bc = b ^ c (see SHA512_WK_ROUND).
struct TWorking {
    std::uint64_t a, b, c, d, e, f, g, h, bc;
};

inline __attribute__((always_inline)) TWorking StartBlock(const std::uint64_t* s)
{
    return {s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], s[1] ^ s[2]};
}

inline __attribute__((always_inline)) void EndBlock(std::uint64_t* s, const TWorking& v)
{
    s[0] += v.a;
    s[1] += v.b;
    s[2] += v.c;
    s[3] += v.d;
    s[4] += v.e;
    s[5] += v.f;
    s[6] += v.g;
    s[7] += v.h;
}

// Rounds From to To - 1 (multiples of 8) of one block from its wk (word t
// at wk[t * Stride]).
template <int Stride, int From, int To>
inline __attribute__((always_inline)) void Rounds(TWorking& v, const std::uint64_t* wk)
{
    std::uint64_t a = v.a, b = v.b, c = v.c, d = v.d, e = v.e, f = v.f, g = v.g, h = v.h, bc = v.bc;
    for (int t = From; t < To; t += 8) {
        SHA512_WK_ROUND(a, b, c, d, e, f, g, h, wk[(t + 0) * Stride]);
        SHA512_WK_ROUND(h, a, b, c, d, e, f, g, wk[(t + 1) * Stride]);
        SHA512_WK_ROUND(g, h, a, b, c, d, e, f, wk[(t + 2) * Stride]);
        SHA512_WK_ROUND(f, g, h, a, b, c, d, e, wk[(t + 3) * Stride]);
        SHA512_WK_ROUND(e, f, g, h, a, b, c, d, wk[(t + 4) * Stride]);
        SHA512_WK_ROUND(d, e, f, g, h, a, b, c, wk[(t + 5) * Stride]);
        SHA512_WK_ROUND(c, d, e, f, g, h, a, b, wk[(t + 6) * Stride]);
        SHA512_WK_ROUND(b, c, d, e, f, g, h, a, wk[(t + 7) * Stride]);
    }
    v = {a, b, c, d, e, f, g, h, bc};
}

// The 80 rounds of one block, into the chaining words s.
inline __attribute__((always_inline)) void RoundsWide(std::uint64_t* s, const std::uint64_t* wk)
{
    TWorking v = StartBlock(s);
    Rounds<1, 0, 80>(v, wk);
    EndBlock(s, v);
}

// The rounds of block L of the current four, each part of them followed by
// its share of the schedule of the next four (when there are more).
template <int L, int Parts>
inline __attribute__((always_inline)) void RoundsAndSchedule(std::uint64_t* s, const std::uint64_t (*wk4)[4],
                                                            const std::uint8_t* next, std::uint64_t (*w)[4],
                                                            std::uint64_t (*ahead)[4])
{
    constexpr int kRounds = 80 / Parts, kSteps = 20 / Parts;
    TWorking v = StartBlock(s);
    [&]<int... P>(std::integer_sequence<int, P...>) __attribute__((always_inline)) {
        (
            [&] __attribute__((always_inline)) {
                Rounds<4, P * kRounds, (P + 1) * kRounds>(v, &wk4[0][L]);
                if (next)
                    ScheduleSteps<20 * L + P * kSteps, kSteps>(next, w, ahead);
            }(),
            ...);
    }(std::make_integer_sequence<int, Parts>{});
    EndBlock(s, v);
}

// Four blocks at a time: their schedules lane by lane (ScheduleStep), then
// the rounds of the four blocks in turn. The schedule of the next four is
// computed in parts between the rounds of the current ones: on its own its
// chain of dependent steps would leave the processor idle, mixed with the
// rounds it fills gaps they leave. 512-bit registers (eight blocks)
// measured no faster.
template <int Parts>
inline __attribute__((always_inline)) void CompressFour(std::uint64_t* state, const std::uint8_t* blocks,
                                                       std::size_t count)
{
    alignas(32) std::uint64_t wk4[2][80][4];
    alignas(32) std::uint64_t window[80][4];
    alignas(16) std::uint64_t wk[80];
    std::uint64_t s[8];
    std::memcpy(s, state, sizeof s);
    if (count >= 4)
        ScheduleSteps<0, 80>(blocks, window, wk4[0]);
    for (int current = 0; count >= 4; count -= 4, blocks += 512, current ^= 1) {
        const std::uint8_t* next = count >= 8 ? blocks + 512 : nullptr;
        RoundsAndSchedule<0, Parts>(s, wk4[current], next, window, wk4[current ^ 1]);
        RoundsAndSchedule<1, Parts>(s, wk4[current], next, window, wk4[current ^ 1]);
        RoundsAndSchedule<2, Parts>(s, wk4[current], next, window, wk4[current ^ 1]);
        RoundsAndSchedule<3, Parts>(s, wk4[current], next, window, wk4[current ^ 1]);
    }
    for (; count; --count, blocks += 128) {
        ScheduleWide(blocks, wk);
        RoundsWide(s, wk);
    }
    std::memcpy(state, s, sizeof s);
    BurnBytes(wk4, sizeof wk4, 0);
    BurnBytes(window, sizeof window, 0);
    BurnBytes(wk, sizeof wk, 0);
}

#undef SHA512_WK_ROUND

__attribute__((target("avx2,bmi,bmi2"))) void CompressAvx2(std::uint64_t* state, const std::uint8_t* blocks,
                                                             std::size_t count)
{
    CompressFour<5>(state, blocks, count);
}

__attribute__((target("avx2,bmi,bmi2,avx512f,avx512vl,avx512bw"))) void CompressAvx512(std::uint64_t* state,
                                                                                       const std::uint8_t* blocks,
                                                                                       std::size_t count)
{
    CompressFour<5>(state, blocks, count);
}

} // namespace
#endif

void Compress512(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count)
{
#ifdef QVR_SHA512_SIMD
    const unsigned features = dcp_cpu::Enabled();
    if (features & dcp_cpu::kAvx512)
        return CompressAvx512(state, blocks, count);
    if (features & dcp_cpu::kAvx2)
        return CompressAvx2(state, blocks, count);
#endif
    std::uint64_t W[16];
    for (; count; --count, blocks += 128) {
        std::uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
        std::uint64_t bc = b ^ c;
        SHA512_EIGHT(0, 0, SHA512_LOAD);
        SHA512_EIGHT(0, 8, SHA512_LOAD);
        for (int j = 16; j < 80; j += 16) {
            SHA512_EIGHT(j, 0, SHA512_EXPAND);
            SHA512_EIGHT(j, 8, SHA512_EXPAND);
        }
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
    BurnBytes(W, sizeof W, 0);
}

#undef SHA512_LOAD
#undef SHA512_EIGHT
#undef SHA512_EXPAND
#undef SHA512_ROUND

} // namespace dcp_sha2

namespace {
// Feeds the message as one byte per character and compares the digest.
// FIPS 180-2 appendix C/D: "abc" and the two-block 896-bit message.
const char* const kTwoBlockMessage = "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
} // namespace

bool TDCP_sha384::ClassSelfTest()
{
    return HashDigestsAre<TDCP_sha384>({
        {"abc",
         "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed"
         "8086072ba1e7cc2358baeca134c825a7"},
        {kTwoBlockMessage,
         "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712"
         "fcc7c71a557e2db966c3e9fa91746039"},
    });
}

bool TDCP_sha512::ClassSelfTest()
{
    return HashDigestsAre<TDCP_sha512>({
        {"abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {kTwoBlockMessage,
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
         "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    });
}

} // namespace qvr
