// HAVAL (Zheng, Pieprzyk, Seberry), version 1, five passes, 256-bit output,
// 128-byte blocks, in this system's form: the first padding byte is 0x80
// (HAVAL as published uses 0x01), so its digests differ from published HAVAL
// digests for every message. The rest of the trailer is HAVAL's own: byte 118
// = 0x29, byte 119 = 0x40 (version 1, 5 passes, 256 bits), then the 64-bit
// little-endian bit count at bytes 120-127. Digest: the eight chaining words,
// each little-endian; a 256-bit output needs no folding.
#pragma once

#include "crypto/hash_base.h"

#include <array>

namespace qvr {

namespace dcp_haval_detail {
inline constexpr char kTextName[] = "Haval (";
inline constexpr char kTextSize[] = "256bit, ";
inline constexpr char kTextPasses[] = "5 passes)";

template <std::size_t A, std::size_t B, std::size_t C>
constexpr std::array<char, A + B + C - 2> Join(const char (&a)[A], const char (&b)[B], const char (&c)[C])
{
    std::array<char, A + B + C - 2> text{};
    std::size_t n = 0;
    for (std::size_t i = 0; i + 1 < A; ++i)
        text[n++] = a[i];
    for (std::size_t i = 0; i + 1 < B; ++i)
        text[n++] = b[i];
    for (std::size_t i = 0; i < C; ++i) // with the terminating zero
        text[n++] = c[i];
    return text;
}

inline constexpr auto kAlgorithmText = Join(kTextName, kTextSize, kTextPasses);
} // namespace dcp_haval_detail

class TDCP_haval final : public TDCP_hashImpl<TDCP_haval, 128, 118, 0x80> {
public:
    static constexpr int kId = 14;
    static constexpr const char* kAlgorithm = dcp_haval_detail::kAlgorithmText.data();
    static constexpr int kHashSize = 256;
    static bool ClassSelfTest();

    TDCP_haval() = default;
    ~TDCP_haval() override { Burn(); }

private:
    friend TDCP_hashImpl<TDCP_haval, 128, 118, 0x80>;

    void LoadInitialValues();
    void BurnState();
    void Compress(const std::uint8_t* blocks, std::size_t count);
    void WriteLength(std::uint8_t* block, std::uint64_t bitsLo, std::uint64_t bitsHi) const;
    void WriteDigest(std::uint8_t* digest) const;

    std::uint32_t CurrentHash[8] = {};
};

} // namespace qvr
