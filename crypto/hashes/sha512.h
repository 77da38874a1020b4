// SHA-384 and SHA-512 (FIPS 180): 128-byte blocks, 64-bit words, 128-bit
// big-endian bit count at bytes 112-127. Both share TDCP_sha512base; they
// differ only in their initial values and in how many words form the digest.
// The constants of the SHA-2 family are computed here at compile time from
// their published construction (roots of the first primes).
#pragma once

#include "crypto/hash_base.h"

#include <array>

namespace qvr {

namespace dcp_sha2 {

// Fixed-width unsigned integer of 32-bit limbs (least significant first), just
// enough for the exact integer roots below.
struct Wide {
    std::uint32_t limb[7] = {};
};

// a * b modulo 2^224. Zero limbs of a and the zero top of b are skipped, which
// keeps the compile-time evaluation short.
constexpr Wide WideMul(const Wide& a, const Wide& b)
{
    int lengthB = 7;
    while (lengthB > 0 && b.limb[lengthB - 1] == 0)
        --lengthB;
    Wide r;
    for (int i = 0; i < 7; ++i) {
        if (a.limb[i] == 0)
            continue;
        std::uint64_t carry = 0;
        for (int j = 0; i + j < 7 && (j < lengthB || carry); ++j) {
            const std::uint64_t t = std::uint64_t(a.limb[i]) * (j < lengthB ? b.limb[j] : 0) + r.limb[i + j] + carry;
            r.limb[i + j] = std::uint32_t(t);
            carry = t >> 32;
        }
    }
    return r;
}

constexpr bool WideLessEqual(const Wide& a, const Wide& b)
{
    for (int i = 6; i >= 0; --i)
        if (a.limb[i] != b.limb[i])
            return a.limb[i] < b.limb[i];
    return true;
}

// The first 64 bits of the fractional part of the degree-th root (2 or 3) of
// n: the largest f with (m * 2^64 + f)^degree <= n * 2^(64 * degree), where m
// is the integer part of the root. Exact, found bit by bit.
constexpr std::uint64_t FracRoot(std::uint32_t n, int degree)
{
    std::uint32_t m = 1;
    while ((degree == 2 ? (m + 1) * (m + 1) : (m + 1) * (m + 1) * (m + 1)) <= n)
        ++m;
    Wide target;
    target.limb[2 * degree] = n;
    std::uint64_t f = 0;
    for (int bit = 63; bit >= 0; --bit) {
        const std::uint64_t trial = f | (std::uint64_t(1) << bit);
        Wide r;
        r.limb[0] = std::uint32_t(trial);
        r.limb[1] = std::uint32_t(trial >> 32);
        r.limb[2] = m;
        Wide power = WideMul(r, r);
        if (degree == 3)
            power = WideMul(power, r);
        if (WideLessEqual(power, target))
            f = trial;
    }
    return f;
}

// The first Count primes.
template <std::size_t Count>
constexpr std::array<std::uint32_t, Count> FirstPrimes()
{
    std::array<std::uint32_t, Count> primes{};
    std::size_t found = 0;
    for (std::uint32_t candidate = 2; found < Count; ++candidate) {
        bool prime = true;
        for (std::size_t i = 0; i < found && primes[i] * primes[i] <= candidate; ++i)
            if (candidate % primes[i] == 0) {
                prime = false;
                break;
            }
        if (prime)
            primes[found++] = candidate;
    }
    return primes;
}

// Count values: the degree-th roots of the primes with indexes first,
// first + 1, ... (index 0 is 2).
template <std::size_t Count>
constexpr std::array<std::uint64_t, Count> PrimeRoots(int first, int degree)
{
    const auto primes = FirstPrimes<80>();
    std::array<std::uint64_t, Count> out{};
    for (std::size_t i = 0; i < Count; ++i)
        out[i] = FracRoot(primes[std::size_t(first) + i], degree);
    return out;
}

// The 80 round constants: cube roots of the first 80 primes. SHA-256 uses the
// first 32 bits of the first 64 of them; likewise its initial values are the
// first 32 bits of SHA-512's.
const std::array<std::uint64_t, 80>& RoundConstants512();
const std::array<std::uint64_t, 8>& InitialValues512(); // square roots of primes 1-8
const std::array<std::uint64_t, 8>& InitialValues384(); // square roots of primes 9-16

// Compresses count 128-byte blocks into the eight chaining words.
void Compress512(std::uint64_t* state, const std::uint8_t* blocks, std::size_t count);

} // namespace dcp_sha2

// Common part of SHA-384 and SHA-512; Derived supplies kId, kAlgorithm,
// kHashSize, ClassSelfTest and InitialValues().
template <class Derived>
class TDCP_sha512base : public TDCP_hashImpl<Derived, 128, 112, 0x80> {
public:
    void LoadInitialValues()
    {
        const auto& iv = Derived::InitialValues();
        for (int i = 0; i < 8; ++i)
            CurrentHash[i] = iv[i];
    }
    void BurnState() { BurnBytes(CurrentHash, sizeof CurrentHash, 0); }
    void Compress(const std::uint8_t* blocks, std::size_t count) { dcp_sha2::Compress512(CurrentHash, blocks, count); }
    void WriteLength(std::uint8_t* block, std::uint64_t bitsLo, std::uint64_t bitsHi) const
    {
        dcp_bytes::StoreBE64(block + 112, bitsHi);
        dcp_bytes::StoreBE64(block + 120, bitsLo);
    }
    void WriteDigest(std::uint8_t* digest) const
    {
        for (int i = 0; i < Derived::kHashSize / 64; ++i)
            dcp_bytes::StoreBE64(digest + 8 * i, CurrentHash[i]);
    }

protected:
    TDCP_sha512base() = default;
    ~TDCP_sha512base() override { BurnState(); }
    std::uint64_t CurrentHash[8] = {};
};

class TDCP_sha384 final : public TDCP_sha512base<TDCP_sha384> {
public:
    static constexpr int kId = 29;
    static constexpr const char* kAlgorithm = "SHA384";
    static constexpr int kHashSize = 384;
    static bool ClassSelfTest();
    static const std::array<std::uint64_t, 8>& InitialValues() { return dcp_sha2::InitialValues384(); }
};

class TDCP_sha512 final : public TDCP_sha512base<TDCP_sha512> {
public:
    static constexpr int kId = 30;
    static constexpr const char* kAlgorithm = "SHA512";
    static constexpr int kHashSize = 512;
    static bool ClassSelfTest();
    static const std::array<std::uint64_t, 8>& InitialValues() { return dcp_sha2::InitialValues512(); }
};

} // namespace qvr
