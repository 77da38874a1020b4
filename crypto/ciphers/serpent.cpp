// Serpent, 32 rounds, bitsliced: a block is four little-endian words X0..X3
// (byte 0 is the low byte of X0), and S-box i works on the four bits found at
// the same position of X0..X3, X0 giving the least significant input bit.
//
// The S-boxes are kept as the published 4-bit tables. Each output bit of a
// table is a polynomial over GF(2) in the input bits (its algebraic normal
// form); the coefficients are found at compile time and the S-box is applied
// to 32 nibbles at once by evaluating those polynomials on whole words.
#include "crypto/ciphers/serpent.h"

#include "crypto/bytes.h"
#include "crypto/cpu_features.h"

#include <array>
#include <cstring>
#include <utility>

// The round functions below are templates over the word type: std::uint32_t
// for one block (the portable code), or a vector of 8 or 16 words holding the
// same word of 8 or 16 blocks, run by the AVX2 and AVX-512 paths of CBC
// decryption. Vector arguments of always-inline helpers trip GCC's ABI note.
#pragma GCC diagnostic ignored "-Wpsabi"
// clang checks the vector operands of the AVX-512 instruction below against
// the target of the function the shared templates are built in, which GCC
// leaves to the assembler: clang builds (the fuzz targets) take the portable
// code.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QVR_SERPENT_SIMD 1
#endif
#define QVR_INLINE inline __attribute__((always_inline))

namespace qvr {

namespace {

using dcp_bytes::LoadLE32;
using dcp_bytes::Rol32;
using dcp_bytes::Ror32;
using dcp_bytes::StoreLE32;

using Table = std::array<std::uint8_t, 16>;

constexpr std::array<Table, 8> kSbox = {{
    {3, 8, 15, 1, 10, 6, 5, 11, 14, 13, 4, 2, 7, 0, 9, 12},
    {15, 12, 2, 7, 9, 0, 5, 10, 1, 11, 14, 8, 6, 13, 3, 4},
    {8, 6, 7, 9, 3, 12, 10, 15, 13, 1, 14, 4, 0, 11, 5, 2},
    {0, 15, 11, 8, 12, 9, 6, 3, 13, 1, 2, 4, 10, 7, 5, 14},
    {1, 15, 8, 3, 12, 0, 11, 6, 2, 5, 4, 10, 9, 14, 7, 13},
    {15, 5, 2, 11, 4, 10, 9, 12, 0, 3, 14, 8, 13, 6, 7, 1},
    {7, 2, 12, 5, 8, 4, 6, 11, 14, 9, 1, 15, 13, 3, 10, 0},
    {1, 13, 15, 0, 14, 8, 2, 11, 7, 4, 12, 10, 9, 3, 5, 6},
}};

constexpr std::array<Table, 8> Inverses(const std::array<Table, 8>& s)
{
    std::array<Table, 8> inv{};
    for (int b = 0; b < 8; ++b)
        for (int x = 0; x < 16; ++x)
            inv[b][s[b][x]] = std::uint8_t(x);
    return inv;
}

constexpr std::array<Table, 8> kInvSbox = Inverses(kSbox);

// Algebraic normal form of the four output bits of a table: bit m of
// anf[j] is set when the monomial prod{x_i : bit i of m set} occurs in output
// bit j (m = 0 is the constant 1).
using Anf = std::array<std::uint16_t, 4>;

constexpr Anf AnfOf(const Table& s)
{
    Anf anf{};
    for (int j = 0; j < 4; ++j) {
        std::array<std::uint8_t, 16> f{};
        for (int x = 0; x < 16; ++x)
            f[x] = (s[x] >> j) & 1;
        // Moebius transform: truth table to coefficients.
        for (int i = 0; i < 4; ++i)
            for (int x = 0; x < 16; ++x)
                if (x & (1 << i))
                    f[x] ^= f[x ^ (1 << i)];
        for (int m = 0; m < 16; ++m)
            anf[j] |= std::uint16_t(f[m] << m);
    }
    return anf;
}

constexpr std::array<Anf, 8> AnfAll(const std::array<Table, 8>& s)
{
    std::array<Anf, 8> a{};
    for (int b = 0; b < 8; ++b)
        a[b] = AnfOf(s[b]);
    return a;
}

constexpr std::array<Anf, 8> kAnfEnc = AnfAll(kSbox);
constexpr std::array<Anf, 8> kAnfDec = AnfAll(kInvSbox);

template <std::uint16_t Mask, class V, std::size_t... M>
QVR_INLINE V Combine(const V* t, std::index_sequence<M...>)
{
    return (V{} ^ ... ^ (((Mask >> M) & 1) ? t[M] : V{}));
}

// Applies the S-box with the given normal form to the 32 nibbles of x.
// The box is named by its table and index (not by a reference to the
// element, which not every compiler takes as a template argument).
template <const std::array<Anf, 8>& All, int Box, class V>
QVR_INLINE void SubstituteAnf(V* x)
{
    constexpr Anf A = All[Box];
    V t[16];
    t[0] = ~V{};
    t[1] = x[0];
    t[2] = x[1];
    t[4] = x[2];
    t[8] = x[3];
    t[3] = t[1] & t[2];
    t[5] = t[1] & t[4];
    t[6] = t[2] & t[4];
    t[7] = t[3] & t[4];
    t[9] = t[1] & t[8];
    t[10] = t[2] & t[8];
    t[11] = t[3] & t[8];
    t[12] = t[4] & t[8];
    t[13] = t[5] & t[8];
    t[14] = t[6] & t[8];
    t[15] = t[7] & t[8];
    const auto seq = std::make_index_sequence<16>();
    x[0] = Combine<A[0]>(t, seq);
    x[1] = Combine<A[1]>(t, seq);
    x[2] = Combine<A[2]>(t, seq);
    x[3] = Combine<A[3]>(t, seq);
}

#ifdef QVR_SERPENT_SIMD
// 16 words per vector: the AVX-512 path, where one vpternlogd computes any
// function of three inputs (its immediate is the truth table, input a giving
// the high index bit). It is written as an instruction because the compiler
// only emits it inside functions built for AVX-512, and these templates are
// shared with the portable code.
//
// One block alone (CBC encryption is a chain) runs the same code in the low
// lane of 128-bit registers, V1x4, with AVX-512VL: its three-input
// instructions and rotations shorten each round's chain of dependent steps.
using V16 = std::uint32_t __attribute__((vector_size(64)));
using V8 = std::uint32_t __attribute__((vector_size(32)));
using V1x4 = std::uint32_t __attribute__((vector_size(16)));

template <class V>
constexpr bool kTernary = sizeof(V) == 64 || sizeof(V) == 16;

template <int Imm, class V>
QVR_INLINE V Ternary(V a, V b, V c)
{
    asm("vpternlogd %3, %2, %1, %0" : "+v"(a) : "v"(b), "v"(c), "i"(Imm));
    return a;
}

// Truth table of output bit j of the S-box over x0..x2 (x2 the high index
// bit), for the half of the inputs where x3 = high.
constexpr int HalfTable(const Table& s, int j, int high)
{
    int imm = 0;
    for (int v = 0; v < 8; ++v)
        imm |= ((s[v + 8 * high] >> j) & 1) << v;
    return imm;
}

// Each output bit is x3 ? g1(x0, x1, x2) : g0(x0, x1, x2): three instructions,
// or one when g0 and g1 are the same function.
template <const std::array<Table, 8>& All, int Box, int J, class V>
QVR_INLINE V OutputBit(const V* x)
{
    constexpr int lo = HalfTable(All[Box], J, 0), hi = HalfTable(All[Box], J, 1);
    const V g0 = Ternary<lo>(x[2], x[1], x[0]);
    if constexpr (lo == hi)
        return g0;
    const V g1 = Ternary<hi>(x[2], x[1], x[0]);
    return Ternary<0xCA>(x[3], g1, g0);
}

template <const std::array<Table, 8>& All, int Box, class V>
QVR_INLINE void SubstituteTernary(V* x)
{
    const V y0 = OutputBit<All, Box, 0>(x), y1 = OutputBit<All, Box, 1>(x), y2 = OutputBit<All, Box, 2>(x),
            y3 = OutputBit<All, Box, 3>(x);
    x[0] = y0;
    x[1] = y1;
    x[2] = y2;
    x[3] = y3;
}
#endif

template <int Box, class V>
QVR_INLINE void S(V* x)
{
#ifdef QVR_SERPENT_SIMD
    if constexpr (kTernary<V>)
        return SubstituteTernary<kSbox, Box>(x);
#endif
    SubstituteAnf<kAnfEnc, Box>(x);
}

template <int Box, class V>
QVR_INLINE void InvS(V* x)
{
#ifdef QVR_SERPENT_SIMD
    if constexpr (kTernary<V>)
        return SubstituteTernary<kInvSbox, Box>(x);
#endif
    SubstituteAnf<kAnfDec, Box>(x);
}

template <int N, class V>
QVR_INLINE V Rol(V x)
{
    return (x << N) | (x >> (32 - N));
}

template <int N, class V>
QVR_INLINE V Ror(V x)
{
    return (x >> N) | (x << (32 - N));
}

template <class V>
QVR_INLINE void KeyMix(V* x, const std::uint32_t* k)
{
    x[0] ^= k[0];
    x[1] ^= k[1];
    x[2] ^= k[2];
    x[3] ^= k[3];
}

template <class V>
QVR_INLINE void LinearTransform(V* x)
{
    x[0] = Rol<13>(x[0]);
    x[2] = Rol<3>(x[2]);
    x[1] ^= x[0] ^ x[2];
    x[3] ^= x[2] ^ (x[0] << 3);
    x[1] = Rol<1>(x[1]);
    x[3] = Rol<7>(x[3]);
    x[0] ^= x[1] ^ x[3];
    x[2] ^= x[3] ^ (x[1] << 7);
    x[0] = Rol<5>(x[0]);
    x[2] = Rol<22>(x[2]);
}

template <class V>
QVR_INLINE void InverseLinearTransform(V* x)
{
    x[2] = Ror<22>(x[2]);
    x[0] = Ror<5>(x[0]);
    x[2] ^= x[3] ^ (x[1] << 7);
    x[0] ^= x[1] ^ x[3];
    x[3] = Ror<7>(x[3]);
    x[1] = Ror<1>(x[1]);
    x[3] ^= x[2] ^ (x[0] << 3);
    x[1] ^= x[0] ^ x[2];
    x[2] = Ror<3>(x[2]);
    x[0] = Ror<13>(x[0]);
}

// Round r of encryption (r mod 8 == Box): key mixing, S-box, linear transform.
template <int Box, class V>
QVR_INLINE void EncRound(V* x, const std::uint32_t* k)
{
    KeyMix(x, k);
    S<Box>(x);
    LinearTransform(x);
}

template <int Box, class V>
QVR_INLINE void DecRound(V* x, const std::uint32_t* k)
{
    InverseLinearTransform(x);
    InvS<Box>(x);
    KeyMix(x, k);
}

// The 32 rounds over the 33 subkeys l_key.
template <class V>
QVR_INLINE void EncryptRounds(V* x, const std::uint32_t* l_key)
{
    const std::uint32_t* k = l_key;
    for (int pass = 0; pass < 3; ++pass, k += 32) {
        EncRound<0>(x, k);
        EncRound<1>(x, k + 4);
        EncRound<2>(x, k + 8);
        EncRound<3>(x, k + 12);
        EncRound<4>(x, k + 16);
        EncRound<5>(x, k + 20);
        EncRound<6>(x, k + 24);
        EncRound<7>(x, k + 28);
    }
    EncRound<0>(x, k);
    EncRound<1>(x, k + 4);
    EncRound<2>(x, k + 8);
    EncRound<3>(x, k + 12);
    EncRound<4>(x, k + 16);
    EncRound<5>(x, k + 20);
    EncRound<6>(x, k + 24);
    // Round 31 ends with the last subkey instead of the linear transform.
    KeyMix(x, k + 28);
    S<7>(x);
    KeyMix(x, k + 32);
}

template <class V>
QVR_INLINE void DecryptRounds(V* x, const std::uint32_t* l_key)
{
    const std::uint32_t* k = l_key + 96;
    KeyMix(x, k + 32);
    InvS<7>(x);
    KeyMix(x, k + 28);
    DecRound<6>(x, k + 24);
    DecRound<5>(x, k + 20);
    DecRound<4>(x, k + 16);
    DecRound<3>(x, k + 12);
    DecRound<2>(x, k + 8);
    DecRound<1>(x, k + 4);
    DecRound<0>(x, k);
    for (int pass = 0; pass < 3; ++pass) {
        k -= 32;
        DecRound<7>(x, k + 28);
        DecRound<6>(x, k + 24);
        DecRound<5>(x, k + 20);
        DecRound<4>(x, k + 16);
        DecRound<3>(x, k + 12);
        DecRound<2>(x, k + 8);
        DecRound<1>(x, k + 4);
        DecRound<0>(x, k);
    }
}

#ifdef QVR_SERPENT_SIMD
// 4 x 4 transposition of 32-bit words inside each 128-bit lane of four
// vectors: from four vectors of consecutive blocks to one vector per block
// word, and back (the transposition is its own inverse). Lane j of word
// vector i then holds word i of the blocks j, j + L, j + 2L, j + 3L, L being
// the number of lanes.
template <class V>
QVR_INLINE void Transpose(V* x)
{
    V t[4];
    if constexpr (sizeof(V) == 64) {
        t[0] = __builtin_shufflevector(x[0], x[1], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
        t[1] = __builtin_shufflevector(x[0], x[1], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
        t[2] = __builtin_shufflevector(x[2], x[3], 0, 16, 1, 17, 4, 20, 5, 21, 8, 24, 9, 25, 12, 28, 13, 29);
        t[3] = __builtin_shufflevector(x[2], x[3], 2, 18, 3, 19, 6, 22, 7, 23, 10, 26, 11, 27, 14, 30, 15, 31);
        x[0] = __builtin_shufflevector(t[0], t[2], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
        x[1] = __builtin_shufflevector(t[0], t[2], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
        x[2] = __builtin_shufflevector(t[1], t[3], 0, 1, 16, 17, 4, 5, 20, 21, 8, 9, 24, 25, 12, 13, 28, 29);
        x[3] = __builtin_shufflevector(t[1], t[3], 2, 3, 18, 19, 6, 7, 22, 23, 10, 11, 26, 27, 14, 15, 30, 31);
    } else {
        t[0] = __builtin_shufflevector(x[0], x[1], 0, 8, 1, 9, 4, 12, 5, 13);
        t[1] = __builtin_shufflevector(x[0], x[1], 2, 10, 3, 11, 6, 14, 7, 15);
        t[2] = __builtin_shufflevector(x[2], x[3], 0, 8, 1, 9, 4, 12, 5, 13);
        t[3] = __builtin_shufflevector(x[2], x[3], 2, 10, 3, 11, 6, 14, 7, 15);
        x[0] = __builtin_shufflevector(t[0], t[2], 0, 1, 8, 9, 4, 5, 12, 13);
        x[1] = __builtin_shufflevector(t[0], t[2], 2, 3, 10, 11, 6, 7, 14, 15);
        x[2] = __builtin_shufflevector(t[1], t[3], 0, 1, 8, 9, 4, 5, 12, 13);
        x[3] = __builtin_shufflevector(t[1], t[3], 2, 3, 10, 11, 6, 7, 14, 15);
    }
}

// Decrypts sizeof(V) / 4 blocks (8 or 16): blocks are little-endian words,
// which is the processor's order, so they load straight into the vectors.
template <class V>
QVR_INLINE void DecryptWide(const std::uint32_t* l_key, const std::uint8_t* in, std::uint8_t* out)
{
    V x[4];
    std::memcpy(x, in, sizeof x);
    Transpose(x);
    DecryptRounds(x, l_key);
    Transpose(x);
    std::memcpy(out, x, sizeof x);
}

// CBC encryption block by block in the low lane of V1x4 registers; the
// chaining value stays in them from one block to the next.
__attribute__((target("avx2,avx512f,avx512vl"))) void EncryptCBC1x4(const std::uint32_t* l_key, std::uint8_t* cv,
                                                                    const std::uint8_t* in, std::uint8_t* out,
                                                                    std::size_t n)
{
    V1x4 x[4];
    for (int i = 0; i < 4; ++i)
        x[i] = V1x4{LoadLE32(cv + 4 * i), 0, 0, 0};
    for (; n; --n, in += 16, out += 16) {
        for (int i = 0; i < 4; ++i)
            x[i] ^= V1x4{LoadLE32(in + 4 * i), 0, 0, 0};
        EncryptRounds(x, l_key);
        for (int i = 0; i < 4; ++i)
            StoreLE32(out + 4 * i, x[i][0]);
    }
    for (int i = 0; i < 4; ++i)
        StoreLE32(cv + 4 * i, x[i][0]);
}

__attribute__((target("avx2"))) void DecryptBlocks8(const std::uint32_t* l_key, const std::uint8_t* in,
                                                      std::uint8_t* out)
{
    DecryptWide<V8>(l_key, in, out);
}

__attribute__((target("avx2,avx512f,avx512vl,avx512bw"))) void DecryptBlocks16(const std::uint32_t* l_key,
                                                                                const std::uint8_t* in,
                                                                                std::uint8_t* out)
{
    DecryptWide<V16>(l_key, in, out);
}
#endif

// Subkey i is passed through S-box (3 - i) mod 8.
template <int Box>
inline void SubkeyBox(std::uint32_t* k)
{
    S<Box>(k);
}

constexpr std::uint32_t kPhi = 0x9E3779B9;

} // namespace

void TDCP_serpent::PrepareKey(const std::uint8_t* key, unsigned size)
{
    // Key bytes in a 32-byte zero buffer; a key shorter than 256 bits gets a
    // 1 bit just above its last bit (bit number size, counted from the low
    // bit of byte 0), with the bits above it in that word cleared.
    std::uint8_t k[32] = {};
    std::memcpy(k, key, size / 8);
    std::uint32_t w[140];
    for (int i = 0; i < 8; ++i)
        w[i] = LoadLE32(k + 4 * i);
    if (size < 256) {
        const unsigned word = size / 32, bit = size % 32;
        w[word] &= (std::uint32_t(1) << bit) - 1;
        w[word] |= std::uint32_t(1) << bit;
    }
    // Prekeys: w[i] = (w[i-8] ^ w[i-5] ^ w[i-3] ^ w[i-1] ^ phi ^ (i-8)) <<< 11.
    for (int i = 8; i < 140; ++i)
        w[i] = Rol32(w[i - 8] ^ w[i - 5] ^ w[i - 3] ^ w[i - 1] ^ kPhi ^ std::uint32_t(i - 8), 11);
    std::memcpy(l_key, w + 8, sizeof l_key);
    for (int i = 0; i < 33; i += 8) {
        std::uint32_t* s = l_key + 4 * i;
        SubkeyBox<3>(s);
        if (i == 32)
            break;
        SubkeyBox<2>(s + 4);
        SubkeyBox<1>(s + 8);
        SubkeyBox<0>(s + 12);
        SubkeyBox<7>(s + 16);
        SubkeyBox<6>(s + 20);
        SubkeyBox<5>(s + 24);
        SubkeyBox<4>(s + 28);
    }
#ifdef QVR_SERPENT_SIMD
    fLanes = dcp_cpu::Enabled(dcp_cpu::kAvx512) ? 16 : dcp_cpu::Enabled(dcp_cpu::kAvx2) ? 8 : 1;
#else
    fLanes = 1;
#endif
    BurnBytes(k, sizeof k, 0);
    BurnBytes(w, sizeof w, 0);
}

void TDCP_serpent::Burn()
{
    fLanes = 1;
    BurnBytes(l_key, sizeof l_key, 0);
    TDCP_blockcipher128::Burn();
}

void TDCP_serpent::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const
{
    std::uint32_t x[4] = {LoadLE32(in), LoadLE32(in + 4), LoadLE32(in + 8), LoadLE32(in + 12)};
    EncryptRounds(x, l_key);
    StoreLE32(out, x[0]);
    StoreLE32(out + 4, x[1]);
    StoreLE32(out + 8, x[2]);
    StoreLE32(out + 12, x[3]);
}

void TDCP_serpent::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const
{
    std::uint32_t x[4] = {LoadLE32(in), LoadLE32(in + 4), LoadLE32(in + 8), LoadLE32(in + 12)};
    DecryptRounds(x, l_key);
    StoreLE32(out, x[0]);
    StoreLE32(out + 4, x[1]);
    StoreLE32(out + 8, x[2]);
    StoreLE32(out + 12, x[3]);
}

std::size_t TDCP_serpent::EncryptCBCBlocks(std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                                           std::size_t blocks) const
{
#ifdef QVR_SERPENT_SIMD
    if (fLanes == 16) {
        EncryptCBC1x4(l_key, cv, in, out, blocks);
        return blocks;
    }
#endif
    return 0;
}

void TDCP_serpent::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const
{
#ifdef QVR_SERPENT_SIMD
    if (fLanes == 16)
        for (; blocks >= 16; blocks -= 16, in += 256, out += 256)
            DecryptBlocks16(l_key, in, out);
    if (fLanes >= 8)
        for (; blocks >= 8; blocks -= 8, in += 128, out += 128)
            DecryptBlocks8(l_key, in, out);
#endif
    for (; blocks; --blocks, in += 16, out += 16)
        DecryptBlock(in, out);
}

// The 128-bit vector that fixes the byte order, and the NESSIE vectors of
// set 1 (key 80 00 .., zero block) for 192 and 256-bit keys.
bool TDCP_serpent::ClassSelfTest()
{
    struct Case {
        unsigned bits;
        std::uint8_t key[32], plain[16], cipher[16];
    };
    static const Case cases[] = {
        {128,
         {0xff, 0xee, 0xdd, 0xcc, 0xbb, 0xaa, 0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0x00},
         {0x10, 0x32, 0x54, 0x76, 0x98, 0xba, 0xdc, 0xfe, 0xef, 0xcd, 0xab, 0x89, 0x67, 0x45, 0x23, 0x01},
         {0xd5, 0xba, 0xa0, 0x0a, 0x4b, 0xb9, 0xd8, 0xa7, 0xc9, 0x81, 0xc8, 0xdc, 0x90, 0xd8, 0x9d, 0x92}},
        {192,
         {0x80},
         {},
         {0x9e, 0x27, 0x4e, 0xad, 0x9b, 0x73, 0x7b, 0xb2, 0x1e, 0xfc, 0xfc, 0xa5, 0x48, 0x60, 0x26, 0x89}},
        {256,
         {0x80},
         {},
         {0xa2, 0x23, 0xaa, 0x12, 0x88, 0x46, 0x3c, 0x0e, 0x2b, 0xe3, 0x8e, 0xbd, 0x82, 0x56, 0x16, 0xc0}},
    };
    TDCP_serpent serpent;
    bool ok = true;
    for (const Case& c : cases) {
        serpent.Init(c.key, c.bits, nullptr);
        std::uint8_t block[16];
        serpent.EncryptECB(c.plain, block);
        ok = ok && std::memcmp(block, c.cipher, 16) == 0;
        serpent.DecryptECB(block, block);
        ok = ok && std::memcmp(block, c.plain, 16) == 0;
    }
    return ok;
}

} // namespace qvr
