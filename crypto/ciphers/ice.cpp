// ICE as published by its author: four 10-bit-to-8-bit S-boxes computed as
// x^7 in GF(2^8) under per-row moduli with per-row XOR offsets, a fixed 32-bit
// P-box, a 40-bit expansion with a keyed swap of bits between its halves, and
// a key schedule that rotates the key bits through the subkeys.
#include "crypto/ciphers/ice.h"

#include "crypto/bytes.h"

#include <cstring>

namespace qvr {

namespace {

// Irreducible polynomials (moduli) and XOR offsets, per S-box and row.
constexpr unsigned kSMod[4][4] = {
    {333, 313, 505, 369},
    {379, 375, 319, 391},
    {361, 445, 451, 397},
    {397, 425, 395, 505},
};
constexpr unsigned kSXor[4][4] = {
    {0x83, 0x85, 0x9b, 0xcd},
    {0xcc, 0xa7, 0xad, 0x41},
    {0x4b, 0x2e, 0xd4, 0x33},
    {0xea, 0xcb, 0x2e, 0x04},
};

// The P-box: bit i of the S-box output word moves to kPBox[i].
constexpr std::uint32_t kPBox[32] = {
    0x00000001, 0x00000080, 0x00000400, 0x00002000, 0x00080000, 0x00200000, 0x01000000, 0x40000000,
    0x00000008, 0x00000020, 0x00000100, 0x00004000, 0x00010000, 0x00800000, 0x04000000, 0x20000000,
    0x00000004, 0x00000010, 0x00000200, 0x00008000, 0x00020000, 0x00400000, 0x08000000, 0x10000000,
    0x00000002, 0x00000040, 0x00000800, 0x00001000, 0x00040000, 0x00100000, 0x02000000, 0x80000000,
};

// Order in which the four 16-bit key words feed the eight subkeys of a group;
// the second half is used for the group filled from the end of the schedule.
constexpr int kKeyRot[16] = {0, 1, 2, 3, 2, 1, 3, 0, 1, 3, 2, 0, 3, 1, 0, 2};

// Multiplication in GF(2^8) modulo m.
unsigned GfMult(unsigned a, unsigned b, unsigned m)
{
    unsigned res = 0;
    while (b) {
        if (b & 1)
            res ^= a;
        a <<= 1;
        b >>= 1;
        if (a >= 256)
            a ^= m;
    }
    return res;
}

// b^7 in GF(2^8) modulo m.
unsigned GfExp7(unsigned b, unsigned m)
{
    if (b == 0)
        return 0;
    unsigned x = GfMult(b, b, m); // b^2
    x = GfMult(b, x, m);          // b^3
    x = GfMult(x, x, m);          // b^6
    return GfMult(b, x, m);       // b^7
}

std::uint32_t Perm32(std::uint32_t x)
{
    std::uint32_t res = 0;
    for (int i = 0; x; ++i, x >>= 1)
        if (x & 1)
            res |= kPBox[i];
    return res;
}

// The expansion of a 32-bit half into two 20-bit halves, as the round
// function does it, and back (every bit of the half appears in it).
inline __attribute__((always_inline)) std::uint32_t ExpandLeft(std::uint32_t p)
{
    return ((p >> 16) & 0x3FF) | (((p >> 14) | (p << 18)) & 0xFFC00);
}
inline __attribute__((always_inline)) std::uint32_t ExpandRight(std::uint32_t p)
{
    return (p & 0x3FF) | ((p << 2) & 0xFFC00);
}
inline __attribute__((always_inline)) std::uint32_t Unexpand(std::uint32_t tl, std::uint32_t tr)
{
    return (tr & 0x3FF) | ((tr >> 2) & 0x3FC00) | ((tl & 0x3FF) << 16) | (((tl >> 10) & 0xFF) << 24);
}

struct SpBoxHolder {
    dcp_ice::SpBoxTables t;
    // The expansion is linear, so E(l ^ F(r)) = E(l) ^ E(F(r)): these hold
    // the two expanded halves of every table entry, which lets a chain of
    // rounds keep its halves expanded (see EncryptCBCRounds).
    std::uint32_t el[4][1024], er[4][1024];
    SpBoxHolder()
    {
        // The outer bits (9 and 0) of the 10-bit input select the row, the
        // middle eight the column.
        for (unsigned i = 0; i < 1024; ++i) {
            const unsigned col = (i >> 1) & 0xFF;
            const unsigned row = (i & 1) | ((i & 0x200) >> 8);
            for (int s = 0; s < 4; ++s) {
                const std::uint32_t x = GfExp7(col ^ kSXor[s][row], kSMod[s][row]);
                t[s][i] = Perm32(x << (24 - 8 * s));
                el[s][i] = ExpandLeft(t[s][i]);
                er[s][i] = ExpandRight(t[s][i]);
            }
        }
    }
};

const SpBoxHolder& Holder()
{
    static const SpBoxHolder holder;
    return holder;
}

// The round function on the right half p with one subkey.
inline __attribute__((always_inline)) std::uint32_t F(const dcp_ice::SpBoxTables& sp, std::uint32_t p, const std::uint32_t* sk)
{
    // Expand to two 20-bit halves.
    const std::uint32_t tl = ((p >> 16) & 0x3FF) | (((p >> 14) | (p << 18)) & 0xFFC00);
    const std::uint32_t tr = (p & 0x3FF) | ((p << 2) & 0xFFC00);

    // Keyed permutation: swap the bits selected by sk[2], then add the key.
    std::uint32_t al = sk[2] & (tl ^ tr);
    std::uint32_t ar = al ^ tr;
    al ^= tl;
    al ^= sk[0];
    ar ^= sk[1];

    return sp[0][al >> 10] | sp[1][al & 0x3FF] | sp[2][ar >> 10] | sp[3][ar & 0x3FF];
}

// Builds eight subkeys starting at ks[first] from the four key words kb,
// which rotate as they are consumed and carry over to the next group.
void BuildGroup(dcp_ice::KeySchedule& ks, std::uint16_t kb[4], int first, const int* keyrot)
{
    for (int i = 0; i < 8; ++i) {
        const int kr = keyrot[i];
        std::uint32_t* isk = ks[first + i];
        isk[0] = isk[1] = isk[2] = 0;
        for (int j = 0; j < 15; ++j) {
            std::uint32_t& sk = isk[j % 3];
            for (int k = 0; k < 4; ++k) {
                std::uint16_t& w = kb[(kr + k) & 3];
                const unsigned bit = w & 1;
                sk = (sk << 1) | bit;
                w = std::uint16_t((w >> 1) | ((bit ^ 1) << 15));
            }
        }
    }
}

} // namespace

const dcp_ice::SpBoxTables& dcp_ice::Tables()
{
    return Holder().t;
}

void dcp_ice::SetKey(KeySchedule& ks, int level, int rounds, const std::uint8_t key[16])
{
    std::uint16_t kb[4];
    auto loadWords = [&](const std::uint8_t* p) {
        // Big-endian 16-bit words, the first key word last.
        for (int j = 0; j < 4; ++j)
            kb[3 - j] = std::uint16_t(p[2 * j] << 8 | p[2 * j + 1]);
    };
    if (level < 1) {
        loadWords(key);
        BuildGroup(ks, kb, 0, kKeyRot);
    } else {
        // Each 8-byte group fills eight subkeys from the front and eight
        // from the back of the schedule.
        for (int i = 0; i < level; ++i) {
            loadWords(key + 8 * i);
            BuildGroup(ks, kb, 8 * i, kKeyRot);
            BuildGroup(ks, kb, rounds - 8 - 8 * i, kKeyRot + 8);
        }
    }
    BurnBytes(kb, sizeof kb, 0x00);
}

namespace {

// One round on expanded halves: (rl, rr) = E(r) feed the S-boxes, and
// E(F(r)) is added to (ll, lr) = E(l) straight from the expanded tables. The
// round thus skips the expansion on its chain of dependent steps.
inline __attribute__((always_inline)) void ExpandedRound(const SpBoxHolder& h, std::uint32_t& ll, std::uint32_t& lr,
                                                         std::uint32_t rl, std::uint32_t rr, const std::uint32_t* sk)
{
    const std::uint32_t swap = sk[2] & (rl ^ rr);
    const std::uint32_t al = swap ^ (rl ^ sk[0]);
    const std::uint32_t ar = swap ^ (rr ^ sk[1]);
    const unsigned i0 = al >> 10, i1 = al & 0x3FF, i2 = ar >> 10, i3 = ar & 0x3FF;
    ll ^= (h.el[0][i0] ^ h.el[1][i1]) ^ (h.el[2][i2] ^ h.el[3][i3]);
    lr ^= (h.er[0][i0] ^ h.er[1][i1]) ^ (h.er[2][i2] ^ h.er[3][i3]);
}

template <int Rounds>
void EncryptCBCRounds(const dcp_ice::KeySchedule& ks, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                      std::size_t blocks)
{
    const SpBoxHolder& h = Holder();
    // The chaining value, expanded: E(first half), E(second half).
    std::uint32_t c0 = dcp_bytes::LoadBE32(cv), c1 = dcp_bytes::LoadBE32(cv + 4);
    std::uint32_t cl0 = ExpandLeft(c0), cr0 = ExpandRight(c0), cl1 = ExpandLeft(c1), cr1 = ExpandRight(c1);
    for (; blocks; --blocks, in += 8, out += 8) {
        const std::uint32_t p0 = dcp_bytes::LoadBE32(in), p1 = dcp_bytes::LoadBE32(in + 4);
        std::uint32_t ll = ExpandLeft(p0) ^ cl0, lr = ExpandRight(p0) ^ cr0;
        std::uint32_t rl = ExpandLeft(p1) ^ cl1, rr = ExpandRight(p1) ^ cr1;
        for (int i = 0; i < Rounds; i += 2) {
            ExpandedRound(h, ll, lr, rl, rr, ks[i]);
            ExpandedRound(h, rl, rr, ll, lr, ks[i + 1]);
        }
        // Output (r, l).
        cl0 = rl;
        cr0 = rr;
        cl1 = ll;
        cr1 = lr;
        dcp_bytes::StoreBE32(out, Unexpand(rl, rr));
        dcp_bytes::StoreBE32(out + 4, Unexpand(ll, lr));
    }
    dcp_bytes::StoreBE32(cv, Unexpand(cl0, cr0));
    dcp_bytes::StoreBE32(cv + 4, Unexpand(cl1, cr1));
}

// W blocks side by side: their chains of look-ups overlap.
template <int Rounds, int W>
inline __attribute__((always_inline)) void DecryptMany(const dcp_ice::KeySchedule& ks, const std::uint8_t* in,
                                                       std::uint8_t* out)
{
    const SpBoxHolder& h = Holder();
    std::uint32_t ll[W], lr[W], rl[W], rr[W];
    for (int w = 0; w < W; ++w) {
        const std::uint32_t l = dcp_bytes::LoadBE32(in + 8 * w), r = dcp_bytes::LoadBE32(in + 8 * w + 4);
        ll[w] = ExpandLeft(l);
        lr[w] = ExpandRight(l);
        rl[w] = ExpandLeft(r);
        rr[w] = ExpandRight(r);
    }
    for (int i = Rounds - 1; i > 0; i -= 2) {
        for (int w = 0; w < W; ++w)
            ExpandedRound(h, ll[w], lr[w], rl[w], rr[w], ks[i]);
        for (int w = 0; w < W; ++w)
            ExpandedRound(h, rl[w], rr[w], ll[w], lr[w], ks[i - 1]);
    }
    for (int w = 0; w < W; ++w) {
        dcp_bytes::StoreBE32(out + 8 * w, Unexpand(rl[w], rr[w]));
        dcp_bytes::StoreBE32(out + 8 * w + 4, Unexpand(ll[w], lr[w]));
    }
}

template <int Rounds>
void DecryptBlocksRounds(const dcp_ice::KeySchedule& ks, const std::uint8_t* in,
                         std::uint8_t* out, std::size_t blocks)
{
    for (; blocks >= 4; blocks -= 4, in += 32, out += 32)
        DecryptMany<Rounds, 4>(ks, in, out);
    for (; blocks; --blocks, in += 8, out += 8)
        DecryptMany<Rounds, 1>(ks, in, out);
}

} // namespace

void dcp_ice::EncryptBlock(const SpBoxTables& sp, const KeySchedule& ks, int rounds, const std::uint8_t* in,
                           std::uint8_t* out)
{
    std::uint32_t l = dcp_bytes::LoadBE32(in), r = dcp_bytes::LoadBE32(in + 4);
    for (int i = 0; i < rounds; i += 2) {
        l ^= F(sp, r, ks[i]);
        r ^= F(sp, l, ks[i + 1]);
    }
    dcp_bytes::StoreBE32(out, r);
    dcp_bytes::StoreBE32(out + 4, l);
}

void dcp_ice::DecryptBlock(const SpBoxTables& sp, const KeySchedule& ks, int rounds, const std::uint8_t* in,
                           std::uint8_t* out)
{
    std::uint32_t l = dcp_bytes::LoadBE32(in), r = dcp_bytes::LoadBE32(in + 4);
    for (int i = rounds - 1; i > 0; i -= 2) {
        l ^= F(sp, r, ks[i]);
        r ^= F(sp, l, ks[i - 1]);
    }
    dcp_bytes::StoreBE32(out, r);
    dcp_bytes::StoreBE32(out + 4, l);
}

void dcp_ice::EncryptCBC(const SpBoxTables& sp, const KeySchedule& ks, int rounds, std::uint8_t* cv,
                         const std::uint8_t* in, std::uint8_t* out, std::size_t blocks)
{
    switch (rounds) {
    case 8: return EncryptCBCRounds<8>(ks, cv, in, out, blocks);
    case 16: return EncryptCBCRounds<16>(ks, cv, in, out, blocks);
    default: return EncryptCBCRounds<32>(ks, cv, in, out, blocks);
    }
}

void dcp_ice::DecryptBlocks(const SpBoxTables& sp, const KeySchedule& ks, int rounds, const std::uint8_t* in,
                            std::uint8_t* out, std::size_t blocks)
{
    switch (rounds) {
    case 8: return DecryptBlocksRounds<8>(ks, in, out, blocks);
    case 16: return DecryptBlocksRounds<16>(ks, in, out, blocks);
    default: return DecryptBlocksRounds<32>(ks, in, out, blocks);
    }
}

namespace {
// The author's certification triplet for one variant: encrypt, compare, and
// decrypt back.
template <class Cipher>
bool CheckTriplet(const std::uint8_t* key, unsigned bits, const std::uint8_t plain[8], const std::uint8_t cipher[8])
{
    Cipher c;
    c.Init(key, bits, nullptr);
    std::uint8_t block[8];
    c.EncryptECB(plain, block);
    const bool encOk = std::memcmp(block, cipher, 8) == 0;
    c.DecryptECB(block, block);
    return encOk && std::memcmp(block, plain, 8) == 0;
}

constexpr std::uint8_t kKey64[8] = {0xde, 0xad, 0xbe, 0xef, 0x01, 0x23, 0x45, 0x67};
constexpr std::uint8_t kKey128[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                      0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
constexpr std::uint8_t kPlain[8] = {0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
} // namespace

bool TDCP_ice::ClassSelfTest()
{
    static const std::uint8_t out[8] = {0x7d, 0x6e, 0xf1, 0xef, 0x30, 0xd4, 0x7a, 0x96};
    return CheckTriplet<TDCP_ice>(kKey64, 64, kPlain, out);
}

bool TDCP_thinice::ClassSelfTest()
{
    static const std::uint8_t out[8] = {0xde, 0x24, 0x0d, 0x83, 0xa0, 0x0a, 0x9c, 0xc0};
    return CheckTriplet<TDCP_thinice>(kKey64, 64, kPlain, out);
}

bool TDCP_ice2::ClassSelfTest()
{
    static const std::uint8_t out[8] = {0xf9, 0x48, 0x40, 0xd8, 0x69, 0x72, 0xf2, 0x1c};
    return CheckTriplet<TDCP_ice2>(kKey128, 128, kPlain, out);
}

} // namespace qvr
