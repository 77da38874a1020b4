// Tiger compression and its S-boxes.
//
// The four 256-entry S-boxes are not stored: they are generated once per
// process by the procedure the designers published with the algorithm. The
// generator starts from boxes whose entry i has every byte equal to i and, in
// five passes, swaps bytes within each byte column of each box, choosing the
// partner entries from the bytes of a running three-word state. Every third
// step the state is advanced by the Tiger compression function itself, run
// with the boxes as they are at that moment over a fixed 64-byte string.
#include "crypto/hashes/tiger.h"

#include "crypto/bytes.h"

#include <cstring>
#include <string_view>

namespace qvr {

namespace {
using SBoxes = std::uint64_t[4][256];

constexpr std::uint64_t kInit0 = 0x0123456789ABCDEF;
constexpr std::uint64_t kInit1 = 0xFEDCBA9876543210;
constexpr std::uint64_t kInit2 = 0xF096A5B4C3B2E187;

DCP_FORCE_INLINE std::size_t Byte(std::uint64_t v, unsigned n) { return std::size_t(v >> (8 * n)) & 0xFF; }

DCP_FORCE_INLINE void Round(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, std::uint64_t x, unsigned mul,
                  const SBoxes& t)
{
    c ^= x;
    a -= t[0][Byte(c, 0)] ^ t[1][Byte(c, 2)] ^ t[2][Byte(c, 4)] ^ t[3][Byte(c, 6)];
    b += t[3][Byte(c, 1)] ^ t[2][Byte(c, 3)] ^ t[1][Byte(c, 5)] ^ t[0][Byte(c, 7)];
    b *= mul;
}

DCP_FORCE_INLINE void Pass(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, const std::uint64_t* x, unsigned mul,
                 const SBoxes& t)
{
    Round(a, b, c, x[0], mul, t);
    Round(b, c, a, x[1], mul, t);
    Round(c, a, b, x[2], mul, t);
    Round(a, b, c, x[3], mul, t);
    Round(b, c, a, x[4], mul, t);
    Round(c, a, b, x[5], mul, t);
    Round(a, b, c, x[6], mul, t);
    Round(b, c, a, x[7], mul, t);
}

// Mixes the eight message words between passes.
DCP_FORCE_INLINE void KeySchedule(std::uint64_t* x)
{
    x[0] -= x[7] ^ 0xA5A5A5A5A5A5A5A5;
    x[1] ^= x[0];
    x[2] += x[1];
    x[3] -= x[2] ^ (~x[1] << 19);
    x[4] ^= x[3];
    x[5] += x[4];
    x[6] -= x[5] ^ (~x[4] >> 23);
    x[7] ^= x[6];
    x[0] += x[7];
    x[1] -= x[0] ^ (~x[7] << 19);
    x[2] ^= x[1];
    x[3] += x[2];
    x[4] -= x[3] ^ (~x[2] >> 23);
    x[5] ^= x[4];
    x[6] += x[5];
    x[7] -= x[6] ^ 0x0123456789ABCDEF;
}

// One 64-byte block: three passes with multipliers 5, 7, 9, then the
// feed-forward.
DCP_FORCE_INLINE void CompressBlock(std::uint64_t& a, std::uint64_t& b, std::uint64_t& c, const std::uint8_t* block,
                          const SBoxes& t)
{
    std::uint64_t x[8];
    for (int i = 0; i < 8; ++i)
        x[i] = dcp_bytes::LoadLE64(block + 8 * i);
    const std::uint64_t aa = a, bb = b, cc = c;
    Pass(a, b, c, x, 5, t);
    KeySchedule(x);
    Pass(c, a, b, x, 7, t);
    KeySchedule(x);
    Pass(b, c, a, x, 9, t);
    a ^= aa;
    b -= bb;
    c += cc;
}

struct TigerTables {
    SBoxes t;

    TigerTables()
    {
        static const char seed[] = "Tiger - A Fast New Hash Function, by Ross Anderson and Eli Biham";
        static_assert(sizeof seed == 65);
        const auto* seedBytes = reinterpret_cast<const std::uint8_t*>(seed);

        for (int box = 0; box < 4; ++box)
            for (int i = 0; i < 256; ++i)
                t[box][i] = std::uint64_t(i) * 0x0101010101010101;

        std::uint64_t state[3] = {kInit0, kInit1, kInit2};
        int word = 2;
        for (int pass = 0; pass < 5; ++pass)
            for (int i = 0; i < 256; ++i)
                for (int box = 0; box < 4; ++box) {
                    if (++word == 3) {
                        word = 0;
                        CompressBlock(state[0], state[1], state[2], seedBytes, t);
                    }
                    // Swap byte `col` of entry i with byte `col` of the entry
                    // named by byte `col` of the current state word.
                    for (unsigned col = 0; col < 8; ++col) {
                        std::uint64_t& here = t[box][i];
                        std::uint64_t& there = t[box][Byte(state[word], col)];
                        const std::uint64_t mask = std::uint64_t(0xFF) << (8 * col);
                        const std::uint64_t diff = (here ^ there) & mask;
                        here ^= diff;
                        there ^= diff;
                    }
                }
    }
};

const SBoxes& Tables()
{
    static const TigerTables tables;
    return tables.t;
}

} // namespace

// Building the shared tables on construction keeps their (thread-safe, one-
// time) initialisation off the hashing path.
TDCP_tiger::TDCP_tiger() { Tables(); }

void TDCP_tiger::LoadInitialValues()
{
    CurrentHash[0] = kInit0;
    CurrentHash[1] = kInit1;
    CurrentHash[2] = kInit2;
}

void TDCP_tiger::BurnState() { BurnBytes(CurrentHash, sizeof CurrentHash, 0); }

void TDCP_tiger::Compress(const std::uint8_t* blocks, std::size_t count)
{
    const SBoxes& t = Tables();
    std::uint64_t a = CurrentHash[0], b = CurrentHash[1], c = CurrentHash[2];
    for (; count; --count, blocks += 64)
        CompressBlock(a, b, c, blocks, t);
    CurrentHash[0] = a;
    CurrentHash[1] = b;
    CurrentHash[2] = c;
}

void TDCP_tiger::WriteLength(std::uint8_t* block, std::uint64_t bitsLo, std::uint64_t) const
{
    dcp_bytes::StoreLE64(block + 56, bitsLo);
}

void TDCP_tiger::WriteDigest(std::uint8_t* digest) const
{
    for (int i = 0; i < 3; ++i)
        dcp_bytes::StoreLE64(digest + 8 * i, CurrentHash[i]);
}

// Digests published with Tiger (first padding byte 0x01).
bool TDCP_tiger::ClassSelfTest()
{
    return HashDigestsAre<TDCP_tiger>({
        {"", "3293ac630c13f0245f92bbb1766e16167a4e58492dde73f3"},
        {"abc", "2aab1484e8c158f2bfb8c5ff41b57a525129131c957b5f93"},
        {"Tiger", "dd00230799f5009fec6debc838bb6a27df2b9d6f110c7937"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-",
         "f71c8583902afb879edfe610f82c0d4786a3a534504486b5"},
    });
}

} // namespace qvr
