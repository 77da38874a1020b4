// RIPEMD-160 compression: two parallel lines of five 16-step rounds over the
// same message block, combined into the chaining value at the end.
//
// The 80 steps of each line are unrolled at compile time. The five working
// words live in a small array that is only ever indexed by constants, so the
// compiler keeps them in registers; the usual renaming of the words after
// each step (A := E, E := D, D := C <<< 10, C := B, B := new) becomes a
// shift of the indices instead of moves.
#include "crypto/hashes/ripemd160.h"

#include "crypto/bytes.h"
#include "crypto/hashes/ripemd_steps.h"

#include <cstring>
#include <string_view>
#include <utility>

namespace qvr {

namespace {
using dcp_bytes::Rol32;

using dcp_ripemd::kShiftL;
using dcp_ripemd::kShiftR;
using dcp_ripemd::kWordL;
using dcp_ripemd::kWordR;

// Round constants: left line, right line.
constexpr std::uint32_t kConstL[5] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xA953FD4E};
constexpr std::uint32_t kConstR[5] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x7A6D76E9, 0x00000000};

// The five boolean functions; the left line uses them in the order 0..4,
// the right line in the order 4..0.
template <int F>
DCP_FORCE_INLINE std::uint32_t Boolean(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    if constexpr (F == 0)
        return x ^ y ^ z;
    else if constexpr (F == 1)
        return (x & y) + (~x & z); // disjoint parts: + is |, and joins the step's sum
    else if constexpr (F == 2)
        return (x | ~y) ^ z;
    else if constexpr (F == 3)
        return (x & z) + (y & ~z);
    else
        return x ^ (y | ~z);
}

// Step J of one line; v holds the working words, renamed by J (see above).
template <bool Right, int J>
DCP_FORCE_INLINE void Step(std::uint32_t (&v)[5], const std::uint32_t* x)
{
    constexpr int round = J / 16;
    constexpr int f = Right ? 4 - round : round;
    constexpr int word = Right ? kWordR[J] : kWordL[J];
    constexpr int shift = Right ? kShiftR[J] : kShiftL[J];
    constexpr std::uint32_t k = Right ? kConstR[round] : kConstL[round];
    std::uint32_t& a = v[(80 - J) % 5];
    std::uint32_t& b = v[(81 - J) % 5];
    std::uint32_t& c = v[(82 - J) % 5];
    std::uint32_t& d = v[(83 - J) % 5];
    std::uint32_t& e = v[(84 - J) % 5];
    a = Rol32(a + Boolean<f>(b, c, d) + x[word] + k, shift) + e;
    c = Rol32(c, 10);
}

// Both lines step by step side by side: each line is one long chain of
// dependent steps, and two independent chains keep the processor busy.
template <int... J>
DCP_FORCE_INLINE void Lines(std::uint32_t (&l)[5], std::uint32_t (&r)[5], const std::uint32_t* x,
                     std::integer_sequence<int, J...>)
{
    ((Step<false, J>(l, x), Step<true, J>(r, x)), ...);
}

} // namespace

void TDCP_ripemd160::LoadInitialValues()
{
    CurrentHash[0] = 0x67452301;
    CurrentHash[1] = 0xEFCDAB89;
    CurrentHash[2] = 0x98BADCFE;
    CurrentHash[3] = 0x10325476;
    CurrentHash[4] = 0xC3D2E1F0;
}

void TDCP_ripemd160::BurnState() { BurnBytes(CurrentHash, sizeof CurrentHash, 0); }

void TDCP_ripemd160::Compress(const std::uint8_t* blocks, std::size_t count)
{
    std::uint32_t h0 = CurrentHash[0], h1 = CurrentHash[1], h2 = CurrentHash[2], h3 = CurrentHash[3],
                  h4 = CurrentHash[4];
    std::uint32_t x[16];
    for (; count; --count, blocks += 64) {
        for (int i = 0; i < 16; ++i)
            x[i] = dcp_bytes::LoadLE32(blocks + 4 * i);
        std::uint32_t l[5] = {h0, h1, h2, h3, h4};
        std::uint32_t r[5] = {h0, h1, h2, h3, h4};
        Lines(l, r, x, std::make_integer_sequence<int, 80>());
        // After 80 steps the renaming has come round to (80 mod 5 = 0) the
        // starting positions.
        const std::uint32_t t = h1 + l[2] + r[3];
        h1 = h2 + l[3] + r[4];
        h2 = h3 + l[4] + r[0];
        h3 = h4 + l[0] + r[1];
        h4 = h0 + l[1] + r[2];
        h0 = t;
    }
    CurrentHash[0] = h0;
    CurrentHash[1] = h1;
    CurrentHash[2] = h2;
    CurrentHash[3] = h3;
    CurrentHash[4] = h4;
    BurnBytes(x, sizeof x, 0);
}

void TDCP_ripemd160::WriteLength(std::uint8_t* block, std::uint64_t bitsLo, std::uint64_t) const
{
    dcp_bytes::StoreLE64(block + 56, bitsLo);
}

void TDCP_ripemd160::WriteDigest(std::uint8_t* digest) const
{
    for (int i = 0; i < 5; ++i)
        dcp_bytes::StoreLE32(digest + 4 * i, CurrentHash[i]);
}

// Test set of the RIPEMD-160 authors.
bool TDCP_ripemd160::ClassSelfTest()
{
    return HashDigestsAre<TDCP_ripemd160>({
        {"", "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
        {"abc", "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
        {"abcdefghijklmnopqrstuvwxyz", "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    });
}

} // namespace qvr
