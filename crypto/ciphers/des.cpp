// DES as defined in FIPS 46: bit 1 of a block or key is the most significant
// bit of its first byte. The round function runs over eight combined tables
// (S-box followed by the permutation P), and the expansion E is replaced by
// reading the 6-bit groups out of two rotations of R; the round keys are
// stored pre-split into the same groups.
#include "crypto/ciphers/des.h"

#include "crypto/bytes.h"

#include <cstring>

namespace qvr {

namespace {

// FIPS 46 tables, bit numbers 1-based from the most significant bit.
constexpr std::uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                                  62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                                  57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                                  61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};

constexpr std::uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                                 2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                   10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                   63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                   14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                   26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                   51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

// S-boxes S1..S8: [row][column], row from the outer bits of the 6-bit
// input, column from the inner four.
constexpr std::uint8_t kS[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}},
};

// Bit n (1-based from the most significant bit) of a word of `width` bits.
constexpr std::uint64_t Bit(int n, int width) { return std::uint64_t(1) << (width - n); }

struct Tables {
    // sp[k][v]: P applied to the output of S-box k+1 for the 6-bit input v.
    std::uint32_t sp[8][64];

    Tables()
    {
        for (int k = 0; k < 8; ++k) {
            for (int v = 0; v < 64; ++v) {
                const int row = ((v >> 4) & 2) | (v & 1);
                const int col = (v >> 1) & 15;
                // S-box k+1 fills bits 4k+1..4k+4 of the 32-bit S output.
                const std::uint32_t s = std::uint32_t(kS[k][row][col]) << (28 - 4 * k);
                std::uint32_t p = 0;
                for (int i = 1; i <= 32; ++i)
                    if (s & Bit(kP[i - 1], 32))
                        p |= std::uint32_t(Bit(i, 32));
                sp[k][v] = p;
            }
        }
    }
};

const Tables& T()
{
    static const Tables tables;
    return tables;
}

// Exchanges the bits of a selected by m << n with the bits of b selected by m.
inline __attribute__((always_inline)) void SwapBits(std::uint32_t& a, std::uint32_t& b, int n, std::uint32_t m)
{
    const std::uint32_t t = ((a >> n) ^ b) & m;
    b ^= t;
    a ^= t << n;
}

// The initial permutation IP of the block (l, r) = (bits 1-32, bits 33-64)
// as five exchanges of bit groups, and its inverse: the same exchanges in
// reverse order (each one undoes itself).
inline __attribute__((always_inline)) void InitialPermutation(std::uint32_t& l, std::uint32_t& r)
{
    SwapBits(l, r, 4, 0x0f0f0f0f);
    SwapBits(l, r, 16, 0x0000ffff);
    SwapBits(r, l, 2, 0x33333333);
    SwapBits(r, l, 8, 0x00ff00ff);
    SwapBits(l, r, 1, 0x55555555);
}

inline __attribute__((always_inline)) void FinalPermutation(std::uint32_t& l, std::uint32_t& r)
{
    SwapBits(l, r, 1, 0x55555555);
    SwapBits(r, l, 8, 0x00ff00ff);
    SwapBits(r, l, 2, 0x33333333);
    SwapBits(l, r, 16, 0x0000ffff);
    SwapBits(l, r, 4, 0x0f0f0f0f);
}

// The round function f(R, K). k[0] holds the key groups 8, 6, 4, 2 and k[1]
// the groups 7, 5, 3, 1, each in the low six bits of a byte, matching the
// windows of R rotated left by 1 and right by 3.
inline __attribute__((always_inline)) std::uint32_t F(const std::uint32_t (&sp)[8][64], std::uint32_t r,
                                                      const std::uint32_t* k)
{
    const std::uint32_t a = dcp_bytes::Rol32(r, 1) ^ k[0];
    const std::uint32_t b = dcp_bytes::Ror32(r, 3) ^ k[1];
    // The eight look-ups are combined as a tree, not a chain of seven steps.
    using dcp_bytes::Opaque;
    const std::uint32_t t0 = Opaque(sp[7][a & 63] ^ sp[5][(a >> 8) & 63]);
    const std::uint32_t t1 = Opaque(sp[3][(a >> 16) & 63] ^ sp[1][(a >> 24) & 63]);
    const std::uint32_t t2 = Opaque(sp[6][b & 63] ^ sp[4][(b >> 8) & 63]);
    const std::uint32_t t3 = Opaque(sp[2][(b >> 16) & 63] ^ sp[0][(b >> 24) & 63]);
    return Opaque(Opaque(t0 ^ t1) ^ Opaque(t2 ^ t3));
}

// Sixteen rounds on (l, r) without the final exchange: afterwards l = L16 and
// r = R16. Decryption takes the round keys in reverse order.
template <bool Decrypt>
inline __attribute__((always_inline)) void Rounds(const std::uint32_t (&sp)[8][64], std::uint32_t& l, std::uint32_t& r, const std::uint32_t* ks)
{
    std::uint32_t x = l, y = r;
    for (int i = 0; i < 16; i += 2) {
        const std::uint32_t* k1 = Decrypt ? ks + 30 - 2 * i : ks + 2 * i;
        const std::uint32_t* k2 = Decrypt ? ks + 28 - 2 * i : ks + 2 * i + 2;
        x ^= F(sp, y, k1);
        y ^= F(sp, x, k2);
    }
    l = x;
    r = y;
}

inline __attribute__((always_inline)) void Load(const std::uint8_t* in, std::uint32_t& l, std::uint32_t& r)
{
    l = dcp_bytes::LoadBE32(in);
    r = dcp_bytes::LoadBE32(in + 4);
    InitialPermutation(l, r);
}

// Output of the last DES: the pre-output block R16 L16 through IP^-1.
inline __attribute__((always_inline)) void Store(std::uint8_t* out, std::uint32_t l, std::uint32_t r)
{
    FinalPermutation(r, l);
    dcp_bytes::StoreBE32(out, r);
    dcp_bytes::StoreBE32(out + 4, l);
}

// One DES or triple DES (E D E, or D E D when decrypting) on a permuted
// block. Between the three DES operations the final permutation of one and
// the initial permutation of the next cancel; only the exchange of the halves
// remains.
template <bool Triple, bool Decrypt>
inline __attribute__((always_inline)) void Cipher(const std::uint32_t (&sp)[8][64], const std::uint32_t* ks,
                                                  std::uint32_t& l, std::uint32_t& r)
{
    if constexpr (!Triple) {
        Rounds<Decrypt>(sp, l, r, ks);
    } else if constexpr (!Decrypt) {
        Rounds<false>(sp, l, r, ks);
        Rounds<true>(sp, r, l, ks + dcp_des::kScheduleWords);
        Rounds<false>(sp, l, r, ks + 2 * dcp_des::kScheduleWords);
    } else {
        Rounds<true>(sp, l, r, ks + 2 * dcp_des::kScheduleWords);
        Rounds<false>(sp, r, l, ks + dcp_des::kScheduleWords);
        Rounds<true>(sp, l, r, ks);
    }
}

template <bool Triple, bool Decrypt>
void Block(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out)
{
    std::uint32_t l, r;
    Load(in, l, r);
    Cipher<Triple, Decrypt>(T().sp, ks, l, r);
    Store(out, l, r);
}

// CBC encryption kept in the permuted domain: IP(P ^ C) = IP(P) ^ IP(C), and
// IP(C) of the previous block is its pre-output (R16, L16), so the chain of
// dependent steps runs from rounds to rounds without the permutations.
template <bool Triple>
void EncryptCBCChain(const std::uint32_t* ks, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                     std::size_t blocks)
{
    const auto& sp = T().sp;
    std::uint32_t cl, cr;
    Load(cv, cl, cr);
    for (; blocks; --blocks, in += 8, out += 8) {
        std::uint32_t l, r;
        Load(in, l, r);
        l ^= cl;
        r ^= cr;
        Cipher<Triple, false>(sp, ks, l, r);
        cl = r;
        cr = l;
        Store(out, l, r);
    }
    Store(cv, cr, cl);
}

// Many independent blocks, four side by side so their look-ups overlap.
template <bool Triple>
void DecryptMany(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks)
{
    const auto& sp = T().sp;
    constexpr int W = 4;
    for (; blocks >= W; blocks -= W, in += 8 * W, out += 8 * W) {
        std::uint32_t l[W], r[W];
        for (int w = 0; w < W; ++w)
            Load(in + 8 * w, l[w], r[w]);
        // Round by round across the blocks (the one-block rounds below,
        // written for W blocks).
        auto rounds = [&](const std::uint32_t* k, bool decrypt, bool swapped) {
            for (int i = 0; i < 16; i += 2) {
                const std::uint32_t* k1 = decrypt ? k + 30 - 2 * i : k + 2 * i;
                const std::uint32_t* k2 = decrypt ? k + 28 - 2 * i : k + 2 * i + 2;
                for (int w = 0; w < W; ++w) {
                    std::uint32_t& x = swapped ? r[w] : l[w];
                    x ^= F(sp, swapped ? l[w] : r[w], k1);
                }
                for (int w = 0; w < W; ++w) {
                    std::uint32_t& y = swapped ? l[w] : r[w];
                    y ^= F(sp, swapped ? r[w] : l[w], k2);
                }
            }
        };
        if constexpr (!Triple) {
            rounds(ks, true, false);
        } else {
            rounds(ks + 2 * dcp_des::kScheduleWords, true, false);
            rounds(ks + dcp_des::kScheduleWords, false, true);
            rounds(ks, true, false);
        }
        for (int w = 0; w < W; ++w)
            Store(out + 8 * w, l[w], r[w]);
    }
    for (; blocks; --blocks, in += 8, out += 8)
        Block<Triple, true>(ks, in, out);
}

} // namespace

namespace dcp_des {

void KeySchedule(const std::uint8_t* key8, std::uint32_t* ks)
{
    const std::uint64_t key = dcp_bytes::LoadBE64(key8);
    std::uint32_t c = 0, d = 0; // 28 bits each
    for (int i = 1; i <= 28; ++i) {
        if (key & Bit(kPC1[i - 1], 64))
            c |= std::uint32_t(Bit(i, 28));
        if (key & Bit(kPC1[i + 27], 64))
            d |= std::uint32_t(Bit(i, 28));
    }
    for (int round = 0; round < 16; ++round) {
        const int s = kShifts[round];
        c = ((c << s) | (c >> (28 - s))) & 0x0FFFFFFF;
        d = ((d << s) | (d >> (28 - s))) & 0x0FFFFFFF;
        const std::uint64_t cd = std::uint64_t(c) << 28 | d;
        std::uint64_t k = 0; // 48 bits
        for (int i = 1; i <= 48; ++i)
            if (cd & Bit(kPC2[i - 1], 56))
                k |= Bit(i, 48);
        std::uint32_t group[9];
        for (int g = 1; g <= 8; ++g)
            group[g] = std::uint32_t(k >> (48 - 6 * g)) & 63;
        ks[2 * round] = group[8] | group[6] << 8 | group[4] << 16 | group[2] << 24;
        ks[2 * round + 1] = group[7] | group[5] << 8 | group[3] << 16 | group[1] << 24;
    }
}

void EncryptBlock(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out)
{
    Block<false, false>(ks, in, out);
}

void DecryptBlock(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out)
{
    Block<false, true>(ks, in, out);
}

void EncryptBlockEDE(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out)
{
    Block<true, false>(ks, in, out);
}

void DecryptBlockEDE(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out)
{
    Block<true, true>(ks, in, out);
}

void EncryptCBC(const std::uint32_t* ks, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks)
{
    EncryptCBCChain<false>(ks, cv, in, out, blocks);
}

void EncryptCBCEDE(const std::uint32_t* ks, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks)
{
    EncryptCBCChain<true>(ks, cv, in, out, blocks);
}

void DecryptBlocks(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks)
{
    DecryptMany<false>(ks, in, out, blocks);
}

void DecryptBlocksEDE(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks)
{
    DecryptMany<true>(ks, in, out, blocks);
}

} // namespace dcp_des

// ---------------------------------------------------------------------------

void TDCP_des::PrepareKey(const std::uint8_t* key, unsigned size)
{
    std::uint8_t k[8] = {};
    std::memcpy(k, key, size / 8);
    MakeSchedule(k, KeyData);
    BurnBytes(k, sizeof k, 0);
}

void TDCP_des::Burn()
{
    BurnBytes(KeyData, sizeof KeyData, 0);
    TDCP_blockcipher64::Burn();
}

void TDCP_3des::PrepareKey(const std::uint8_t* key, unsigned size)
{
    std::uint8_t k[24] = {};
    std::memcpy(k, key, size / 8);
    MakeSchedule(k, KeyData);
    MakeSchedule(k + 8, KeyData + dcp_des::kScheduleWords);
    // Up to 128 bits: two-key triple DES, K3 = K1.
    MakeSchedule(size > 128 ? k + 16 : k, KeyData + 2 * dcp_des::kScheduleWords);
    BurnBytes(k, sizeof k, 0);
}

void TDCP_3des::Burn()
{
    BurnBytes(KeyData, sizeof KeyData, 0);
    TDCP_blockcipher64::Burn();
}

namespace {
struct KnownAnswer {
    std::uint8_t key[24];
    unsigned bits;
    std::uint8_t plain[8];
    std::uint8_t cipher[8];
};

template <class C, std::size_t N>
bool RunKnownAnswers(const KnownAnswer (&tests)[N])
{
    C cipher;
    for (const KnownAnswer& t : tests) {
        std::uint8_t block[8];
        cipher.Init(t.key, t.bits, nullptr);
        cipher.EncryptECB(t.plain, block);
        if (std::memcmp(block, t.cipher, 8) != 0)
            return false;
        cipher.DecryptECB(block, block);
        if (std::memcmp(block, t.plain, 8) != 0)
            return false;
    }
    return true;
}
} // namespace

bool TDCP_des::ClassSelfTest()
{
    // FIPS 81 ECB example and an NBS SP 500-20 substitution table test.
    static const KnownAnswer tests[] = {
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}, 64,
         {0x4e, 0x6f, 0x77, 0x20, 0x69, 0x73, 0x20, 0x74},
         {0x3f, 0xa4, 0x0e, 0x8a, 0x98, 0x4d, 0x48, 0x15}},
        {{0x7c, 0xa1, 0x10, 0x45, 0x4a, 0x1a, 0x6e, 0x57}, 64,
         {0x01, 0xa1, 0xd6, 0xd0, 0x39, 0x77, 0x67, 0x42},
         {0x69, 0x0f, 0x5b, 0x0d, 0x9a, 0x26, 0x93, 0x9b}},
    };
    return RunKnownAnswers<TDCP_des>(tests);
}

bool TDCP_3des::ClassSelfTest()
{
    // NIST SP 800-67 three-key example (first block), and the FIPS 81 single
    // DES example as two-key triple DES with K1 = K2, which is single DES.
    static const KnownAnswer tests[] = {
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x23, 0x45, 0x67, 0x89,
          0xab, 0xcd, 0xef, 0x01, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23},
         192,
         {0x54, 0x68, 0x65, 0x20, 0x71, 0x75, 0x66, 0x63},
         {0xa8, 0x26, 0xfd, 0x8c, 0xe5, 0x3b, 0x85, 0x5f}},
        {{0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef, 0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef},
         128,
         {0x4e, 0x6f, 0x77, 0x20, 0x69, 0x73, 0x20, 0x74},
         {0x3f, 0xa4, 0x0e, 0x8a, 0x98, 0x4d, 0x48, 0x15}},
    };
    return RunKnownAnswers<TDCP_3des>(tests);
}

} // namespace qvr
