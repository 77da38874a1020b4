// RIPEMD-160 (Dobbertin, Bosselaers, Preneel): 160-bit digest, 64-byte
// blocks, little-endian words, length and digest.
#pragma once

#include "crypto/hash_base.h"

namespace qvr {

// Blocks are 64 bytes; WriteLength puts the bit count at byte 56 of the last block and WriteDigest
// writes the five chaining words little-endian.
class TDCP_ripemd160 final : public TDCP_hashImpl<TDCP_ripemd160, 64, 56, 0x80> {
public:
    static constexpr int kId = 10;
    static constexpr const char* kAlgorithm = "RipeMD-160";
    static constexpr int kHashSize = 160;
    static bool ClassSelfTest();

    TDCP_ripemd160() = default;
    ~TDCP_ripemd160() override { Burn(); }

private:
    // Lets the base template reach the private hooks below.
    friend TDCP_hashImpl<TDCP_ripemd160, 64, 56, 0x80>;

    void LoadInitialValues();
    void BurnState();
    void Compress(const std::uint8_t* blocks, std::size_t count);
    // Only bitsLo is stored, little-endian in bytes 56 to 63; bitsHi is not used.
    void WriteLength(std::uint8_t* block, std::uint64_t bitsLo, std::uint64_t bitsHi) const;
    void WriteDigest(std::uint8_t* digest) const;

    // The five chaining words; zero until LoadInitialValues runs.
    std::uint32_t CurrentHash[5] = {};
};

} // namespace qvr
