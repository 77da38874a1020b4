// Tiger/192 (Anderson, Biham), three passes, in its first published form:
// first padding byte 0x01, 64-bit little-endian bit count at bytes 56-63,
// digest = the three 64-bit chaining words, each little-endian.
#pragma once

#include "crypto/hash_base.h"

namespace qvr {

class TDCP_tiger final : public TDCP_hashImpl<TDCP_tiger, 64, 56, 0x01> {
public:
    static constexpr int kId = 18;
    static constexpr const char* kAlgorithm = "Tiger";
    static constexpr int kHashSize = 192;
    static bool ClassSelfTest();

    TDCP_tiger();
    ~TDCP_tiger() override { Burn(); }

private:
    friend TDCP_hashImpl<TDCP_tiger, 64, 56, 0x01>;

    void LoadInitialValues();
    void BurnState();
    void Compress(const std::uint8_t* blocks, std::size_t count);
    void WriteLength(std::uint8_t* block, std::uint64_t bitsLo, std::uint64_t bitsHi) const;
    void WriteDigest(std::uint8_t* digest) const;

    std::uint64_t CurrentHash[3] = {};
};

} // namespace qvr
