// Twofish, 16 rounds, as in its authors' paper: key bytes padded with
// zeros to 16 bytes (size <= 128 bits), 24 bytes (size <= 192) or 32 bytes,
// so a 160-bit key is a 192-bit key ending in four zero bytes. Key and block
// bytes are read as little-endian words.
//
// The fixed permutations q0 and q1 are built from their 4-bit tables t0..t3;
// a process-wide table combines the outer q of each byte position with the
// matching MDS column. The key schedule then fills a key-dependent table of
// 4 x 256 words so that g() costs four lookups.
#include "crypto/ciphers/twofish.h"

#include "crypto/bytes.h"

#include <cstring>

namespace qvr {

namespace {

using dcp_bytes::LoadLE32;
using dcp_bytes::Rol32;
using dcp_bytes::Ror32;
using dcp_bytes::StoreLE32;

// GF(2^8) product modulo the given polynomial (x^8 + ... as a 9-bit value).
std::uint8_t GfMul(std::uint8_t a, std::uint8_t b, unsigned poly)
{
    unsigned r = 0, x = a;
    for (; b; b >>= 1) {
        if (b & 1)
            r ^= x;
        x <<= 1;
        if (x & 0x100)
            x ^= poly;
    }
    return std::uint8_t(r);
}

constexpr unsigned kMdsPoly = 0x169; // x^8 + x^6 + x^5 + x^3 + 1
constexpr unsigned kRsPoly = 0x14D;  // x^8 + x^6 + x^3 + x^2 + 1

constexpr std::uint8_t kMds[4][4] = {
    {0x01, 0xEF, 0x5B, 0x5B},
    {0x5B, 0xEF, 0xEF, 0x01},
    {0xEF, 0x5B, 0x01, 0xEF},
    {0xEF, 0x01, 0xEF, 0x5B},
};

constexpr std::uint8_t kRs[4][8] = {
    {0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
    {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
    {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
    {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03},
};

// The 4-bit tables t0..t3 of q0 and q1.
constexpr std::uint8_t kQt[2][4][16] = {
    {{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
     {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
     {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
     {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}},
    {{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
     {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
     {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
     {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}},
};

std::uint8_t QPermute(const std::uint8_t (&t)[4][16], std::uint8_t x)
{
    auto ror4 = [](unsigned v) { return ((v >> 1) | (v << 3)) & 0xF; };
    unsigned a = x >> 4, b = x & 0xF;
    unsigned a1 = a ^ b, b1 = (a ^ ror4(b) ^ (8 * a)) & 0xF;
    unsigned a2 = t[0][a1], b2 = t[1][b1];
    unsigned a3 = a2 ^ b2, b3 = (a2 ^ ror4(b2) ^ (8 * a2)) & 0xF;
    unsigned a4 = t[2][a3], b4 = t[3][b3];
    return std::uint8_t(16 * b4 + a4);
}

struct TwofishTables {
    std::uint8_t q[2][256];
    // mds[i][x]: MDS column i times qOuter_i(x), with the outer permutations
    // q1, q0, q1, q0 of the byte positions 0..3.
    std::uint32_t mds[4][256];

    TwofishTables()
    {
        for (int x = 0; x < 256; ++x) {
            q[0][x] = QPermute(kQt[0], std::uint8_t(x));
            q[1][x] = QPermute(kQt[1], std::uint8_t(x));
        }
        static constexpr int outer[4] = {1, 0, 1, 0};
        for (int col = 0; col < 4; ++col)
            for (int x = 0; x < 256; ++x) {
                const std::uint8_t y = q[outer[col]][x];
                std::uint32_t w = 0;
                for (int row = 0; row < 4; ++row)
                    w |= std::uint32_t(GfMul(kMds[row][col], y, kMdsPoly)) << (8 * row);
                mds[col][x] = w;
            }
    }
};

const TwofishTables& Tables()
{
    static const TwofishTables tables;
    return tables;
}

// The byte chain of h() for byte position j, up to but excluding the outer
// permutation: l[0..k-1] are the key words of the list L.
std::uint8_t HChain(const TwofishTables& t, int j, std::uint8_t y, const std::uint32_t* l, int k)
{
    auto lb = [&](int i) { return std::uint8_t(l[i] >> (8 * j)); };
    // Per position, the permutation (0 = q0, 1 = q1) of the k = 4 stage, the
    // k >= 3 stage and the two inner stages every key length runs.
    static constexpr std::uint8_t sel[4][4] = {{1, 1, 0, 0}, {0, 1, 1, 0}, {0, 0, 0, 1}, {1, 0, 1, 1}};
    if (k == 4)
        y = t.q[sel[j][0]][y] ^ lb(3);
    if (k >= 3)
        y = t.q[sel[j][1]][y] ^ lb(2);
    y = t.q[sel[j][2]][y] ^ lb(1);
    y = t.q[sel[j][3]][y] ^ lb(0);
    return y;
}

std::uint32_t H(const TwofishTables& t, std::uint32_t x, const std::uint32_t* l, int k)
{
    std::uint32_t r = 0;
    for (int j = 0; j < 4; ++j)
        r ^= t.mds[j][HChain(t, j, std::uint8_t(x >> (8 * j)), l, k)];
    return r;
}

constexpr std::uint32_t kRho = 0x01010101;
constexpr int kRounds = 16;

} // namespace

TDCP_twofish::TDCP_twofish()
{
    Tables(); // build the shared table now, before any worker thread runs
    Burn();
}

void TDCP_twofish::PrepareKey(const std::uint8_t* key, unsigned size)
{
    const TwofishTables& t = Tables();
    const int keyBytes = size <= 128 ? 16 : size <= 192 ? 24 : 32;
    const int k = keyBytes / 8;
    std::uint8_t m[32] = {};
    std::memcpy(m, key, size / 8);

    std::uint32_t me[4], mo[4], s[4];
    for (int i = 0; i < k; ++i) {
        me[i] = LoadLE32(m + 8 * i);
        mo[i] = LoadLE32(m + 8 * i + 4);
        // S_i = RS * (m[8i] .. m[8i+7]); g() uses the list (S_{k-1}, .., S_0).
        std::uint32_t si = 0;
        for (int row = 0; row < 4; ++row) {
            std::uint8_t acc = 0;
            for (int col = 0; col < 8; ++col)
                acc ^= GfMul(kRs[row][col], m[8 * i + col], kRsPoly);
            si |= std::uint32_t(acc) << (8 * row);
        }
        s[k - 1 - i] = si;
    }

    for (int i = 0; i < 20; ++i) {
        const std::uint32_t a = H(t, 2 * i * kRho, me, k);
        const std::uint32_t b = Rol32(H(t, (2 * i + 1) * kRho, mo, k), 8);
        SubKeys[2 * i] = a + b;
        SubKeys[2 * i + 1] = Rol32(a + 2 * b, 9);
    }
    for (int j = 0; j < 4; ++j)
        for (int x = 0; x < 256; ++x)
            sbox[j][x] = t.mds[j][HChain(t, j, std::uint8_t(x), s, k)];

    BurnBytes(m, sizeof m, 0);
    BurnBytes(me, sizeof me, 0);
    BurnBytes(mo, sizeof mo, 0);
    BurnBytes(s, sizeof s, 0);
}

void TDCP_twofish::Burn()
{
    BurnBytes(SubKeys, sizeof SubKeys, 0xFF);
    BurnBytes(sbox, sizeof sbox, 0xFF);
    TDCP_blockcipher128::Burn();
}

#define TF_G0(x) (sbox[0][(x) & 0xFF] ^ sbox[1][((x) >> 8) & 0xFF] ^ sbox[2][((x) >> 16) & 0xFF] ^ sbox[3][(x) >> 24])
#define TF_G1(x) (sbox[0][(x) >> 24] ^ sbox[1][(x) & 0xFF] ^ sbox[2][((x) >> 8) & 0xFF] ^ sbox[3][((x) >> 16) & 0xFF])

void TDCP_twofish::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const
{
    std::uint32_t x0 = LoadLE32(in) ^ SubKeys[0];
    std::uint32_t x1 = LoadLE32(in + 4) ^ SubKeys[1];
    std::uint32_t x2 = LoadLE32(in + 8) ^ SubKeys[2];
    std::uint32_t x3 = LoadLE32(in + 12) ^ SubKeys[3];
    const std::uint32_t* k = SubKeys + 8;
    for (int r = 0; r < kRounds; r += 2, k += 4) {
        std::uint32_t t0 = TF_G0(x0), t1 = TF_G1(x1); // TF_G1(x) = g(x <<< 8)
        x2 = Ror32(x2 ^ (t0 + t1 + k[0]), 1);
        x3 = Rol32(x3, 1) ^ (t0 + 2 * t1 + k[1]);
        t0 = TF_G0(x2);
        t1 = TF_G1(x3);
        x0 = Ror32(x0 ^ (t0 + t1 + k[2]), 1);
        x1 = Rol32(x1, 1) ^ (t0 + 2 * t1 + k[3]);
    }
    // The last round's swap is undone: output (x2, x3, x0, x1).
    StoreLE32(out, x2 ^ SubKeys[4]);
    StoreLE32(out + 4, x3 ^ SubKeys[5]);
    StoreLE32(out + 8, x0 ^ SubKeys[6]);
    StoreLE32(out + 12, x1 ^ SubKeys[7]);
}

void TDCP_twofish::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const
{
    std::uint32_t x2 = LoadLE32(in) ^ SubKeys[4];
    std::uint32_t x3 = LoadLE32(in + 4) ^ SubKeys[5];
    std::uint32_t x0 = LoadLE32(in + 8) ^ SubKeys[6];
    std::uint32_t x1 = LoadLE32(in + 12) ^ SubKeys[7];
    const std::uint32_t* k = SubKeys + 8 + 2 * (kRounds - 2);
    for (int r = 0; r < kRounds; r += 2, k -= 4) {
        std::uint32_t t0 = TF_G0(x2), t1 = TF_G1(x3);
        x1 = Ror32(x1 ^ (t0 + 2 * t1 + k[3]), 1);
        x0 = Rol32(x0, 1) ^ (t0 + t1 + k[2]);
        t0 = TF_G0(x0);
        t1 = TF_G1(x1);
        x3 = Ror32(x3 ^ (t0 + 2 * t1 + k[1]), 1);
        x2 = Rol32(x2, 1) ^ (t0 + t1 + k[0]);
    }
    StoreLE32(out, x0 ^ SubKeys[0]);
    StoreLE32(out + 4, x1 ^ SubKeys[1]);
    StoreLE32(out + 8, x2 ^ SubKeys[2]);
    StoreLE32(out + 12, x3 ^ SubKeys[3]);
}

// W blocks through the rounds side by side: the chains of table look-ups of
// different blocks overlap (CBC decryption has independent blocks).
template <int W>
inline __attribute__((always_inline)) void TwofishDecryptMany(const std::uint32_t* SubKeys,
                                                              const std::uint32_t (*sbox)[256],
                                                              const std::uint8_t* in, std::uint8_t* out)
{
    std::uint32_t x0[W], x1[W], x2[W], x3[W];
    for (int w = 0; w < W; ++w) {
        x2[w] = LoadLE32(in + 16 * w) ^ SubKeys[4];
        x3[w] = LoadLE32(in + 16 * w + 4) ^ SubKeys[5];
        x0[w] = LoadLE32(in + 16 * w + 8) ^ SubKeys[6];
        x1[w] = LoadLE32(in + 16 * w + 12) ^ SubKeys[7];
    }
    const std::uint32_t* k = SubKeys + 8 + 2 * (kRounds - 2);
    for (int r = 0; r < kRounds; r += 2, k -= 4) {
        for (int w = 0; w < W; ++w) {
            const std::uint32_t t0 = TF_G0(x2[w]), t1 = TF_G1(x3[w]);
            x1[w] = Ror32(x1[w] ^ (t0 + 2 * t1 + k[3]), 1);
            x0[w] = Rol32(x0[w], 1) ^ (t0 + t1 + k[2]);
        }
        for (int w = 0; w < W; ++w) {
            const std::uint32_t t0 = TF_G0(x0[w]), t1 = TF_G1(x1[w]);
            x3[w] = Ror32(x3[w] ^ (t0 + 2 * t1 + k[1]), 1);
            x2[w] = Rol32(x2[w], 1) ^ (t0 + t1 + k[0]);
        }
    }
    for (int w = 0; w < W; ++w) {
        StoreLE32(out + 16 * w, x0[w] ^ SubKeys[0]);
        StoreLE32(out + 16 * w + 4, x1[w] ^ SubKeys[1]);
        StoreLE32(out + 16 * w + 8, x2[w] ^ SubKeys[2]);
        StoreLE32(out + 16 * w + 12, x3[w] ^ SubKeys[3]);
    }
}

void TDCP_twofish::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const
{
    for (; blocks >= 2; blocks -= 2, in += 32, out += 32)
        TwofishDecryptMany<2>(SubKeys, sbox, in, out);
    if (blocks)
        DecryptBlock(in, out);
}

#undef TF_G0
#undef TF_G1

bool TDCP_twofish::ClassSelfTest()
{
    // The authors' table of 49 chained encryptions per key length: start with
    // a zero key and block; each step's key is the previous block followed by
    // the leading bytes of the previous key, its block the previous result.
    // The result of the 49th step is compared.
    static const std::uint8_t finals[3][16] = {
        {0x5D, 0x9D, 0x4E, 0xEF, 0xFA, 0x91, 0x51, 0x57, 0x55, 0x24, 0xF1, 0x15, 0x81, 0x5A, 0x12, 0xE0},
        {0xE7, 0x54, 0x49, 0x21, 0x2B, 0xEE, 0xF9, 0xF4, 0xA3, 0x90, 0xBD, 0x86, 0x0A, 0x64, 0x09, 0x41},
        {0x37, 0xFE, 0x26, 0xFF, 0x1C, 0xF6, 0x61, 0x75, 0xF5, 0xDD, 0xF4, 0xC3, 0x3B, 0x97, 0xA2, 0x05},
    };
    TDCP_twofish tf;
    bool ok = true;
    for (int n = 0; n < 3; ++n) {
        const unsigned bits = 128 + 64 * unsigned(n);
        std::uint8_t key[32] = {}, plain[16] = {}, cipher[16] = {}, check[16];
        for (int i = 0; i < 49; ++i) {
            tf.Init(key, bits, nullptr);
            tf.EncryptECB(plain, cipher);
            tf.DecryptECB(cipher, check);
            ok = ok && std::memcmp(check, plain, 16) == 0;
            std::memmove(key + 16, key, bits / 8 - 16);
            std::memcpy(key, plain, 16);
            std::memcpy(plain, cipher, 16);
        }
        ok = ok && std::memcmp(cipher, finals[n], 16) == 0;
    }
    return ok;
}

} // namespace qvr
