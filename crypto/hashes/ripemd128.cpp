// RIPEMD-128 compression: two parallel lines of four 16-step rounds over the
// same message block, combined into the chaining value at the end. The
// message word order, the rotations and the boolean functions are those of
// the first four rounds of RIPEMD-160; there is no fifth word.
//
// The 64 steps of each line are unrolled at compile time; the working words
// live in an array indexed only by constants (kept in registers), and the
// renaming after each step (A := D, D := C, C := B, B := new) is a shift of
// the indices.
#include "crypto/hashes/ripemd128.h"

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
constexpr std::uint32_t kConstL[4] = {0x00000000, 0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC};
constexpr std::uint32_t kConstR[4] = {0x50A28BE6, 0x5C4DD124, 0x6D703EF3, 0x00000000};

// The four boolean functions; the left line uses them in the order 0..3,
// the right line in the order 3..0.
template <int F>
DCP_FORCE_INLINE std::uint32_t Boolean(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
    if constexpr (F == 0)
        return x ^ y ^ z;
    else if constexpr (F == 1)
        return (x & y) + (~x & z); // disjoint parts: + is |, and joins the step's sum
    else if constexpr (F == 2)
        return (x | ~y) ^ z;
    else
        return (x & z) + (y & ~z);
}

// Step J of one line; v holds the working words, renamed by J (see above).
template <bool Right, int J>
DCP_FORCE_INLINE void Step(std::uint32_t (&v)[4], const std::uint32_t* x)
{
    constexpr int round = J / 16;
    constexpr int f = Right ? 3 - round : round;
    constexpr int word = Right ? kWordR[J] : kWordL[J];
    constexpr int shift = Right ? kShiftR[J] : kShiftL[J];
    constexpr std::uint32_t k = Right ? kConstR[round] : kConstL[round];
    std::uint32_t& a = v[(64 - J) % 4];
    const std::uint32_t b = v[(65 - J) % 4];
    const std::uint32_t c = v[(66 - J) % 4];
    const std::uint32_t d = v[(67 - J) % 4];
    a = Rol32(a + Boolean<f>(b, c, d) + x[word] + k, shift);
}

// Both lines step by step side by side: each line is one long chain of
// dependent steps, and two independent chains keep the processor busy.
template <int... J>
DCP_FORCE_INLINE void Lines(std::uint32_t (&l)[4], std::uint32_t (&r)[4], const std::uint32_t* x,
                     std::integer_sequence<int, J...>)
{
    ((Step<false, J>(l, x), Step<true, J>(r, x)), ...);
}

} // namespace

void TDCP_ripemd128::LoadInitialValues()
{
    CurrentHash[0] = 0x67452301;
    CurrentHash[1] = 0xEFCDAB89;
    CurrentHash[2] = 0x98BADCFE;
    CurrentHash[3] = 0x10325476;
}

void TDCP_ripemd128::BurnState() { BurnBytes(CurrentHash, sizeof CurrentHash, 0); }

void TDCP_ripemd128::Compress(const std::uint8_t* blocks, std::size_t count)
{
    std::uint32_t h0 = CurrentHash[0], h1 = CurrentHash[1], h2 = CurrentHash[2], h3 = CurrentHash[3];
    std::uint32_t x[16];
    for (; count; --count, blocks += 64) {
        for (int i = 0; i < 16; ++i)
            x[i] = dcp_bytes::LoadLE32(blocks + 4 * i);
        std::uint32_t l[4] = {h0, h1, h2, h3};
        std::uint32_t r[4] = {h0, h1, h2, h3};
        Lines(l, r, x, std::make_integer_sequence<int, 64>());
        // After 64 steps the renaming is back at the starting positions.
        const std::uint32_t t = h1 + l[2] + r[3];
        h1 = h2 + l[3] + r[0];
        h2 = h3 + l[0] + r[1];
        h3 = h0 + l[1] + r[2];
        h0 = t;
    }
    CurrentHash[0] = h0;
    CurrentHash[1] = h1;
    CurrentHash[2] = h2;
    CurrentHash[3] = h3;
    BurnBytes(x, sizeof x, 0);
}

void TDCP_ripemd128::WriteLength(std::uint8_t* block, std::uint64_t bitsLo, std::uint64_t) const
{
    dcp_bytes::StoreLE64(block + 56, bitsLo);
}

void TDCP_ripemd128::WriteDigest(std::uint8_t* digest) const
{
    for (int i = 0; i < 4; ++i)
        dcp_bytes::StoreLE32(digest + 4 * i, CurrentHash[i]);
}

// Test set of the RIPEMD-128 authors.
bool TDCP_ripemd128::ClassSelfTest()
{
    return HashDigestsAre<TDCP_ripemd128>({
        {"", "cdf26213a150dc3ecb610f18f6b38b46"},
        {"abc", "c14a12199c66e4ba84636b0f69144c77"},
        {"abcdefghijklmnopqrstuvwxyz", "fd2aa607f71dc8f510714922b371834e"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "3f45ef194732c2dbb2c4a2c769795fa3"},
    });
}

} // namespace qvr
