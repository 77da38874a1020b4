// SHA-1 (FIPS 180): 64-byte blocks, 64-bit big-endian bit count at bytes
// 56-63, digest: the five chaining words, each big-endian.
#pragma once

#include "crypto/hash_base.h"

namespace qvr {

class TDCP_sha1 final : public TDCP_hashImpl<TDCP_sha1, 64, 56, 0x80> {
public:
    static constexpr int kId = 2;
    static constexpr const char* kAlgorithm = "SHA1";
    static constexpr int kHashSize = 160;
    static bool ClassSelfTest();

    ~TDCP_sha1() override { BurnState(); }

    void LoadInitialValues();
    void BurnState() { BurnBytes(CurrentHash, sizeof CurrentHash, 0); }
    void Compress(const std::uint8_t* blocks, std::size_t count);
    void WriteLength(std::uint8_t* block, std::uint64_t bitsLo, std::uint64_t bitsHi) const
    {
        dcp_bytes::StoreBE64(block + 56, bitsLo);
    }
    void WriteDigest(std::uint8_t* digest) const
    {
        for (int i = 0; i < 5; ++i)
            dcp_bytes::StoreBE32(digest + 4 * i, CurrentHash[i]);
    }

private:
    std::uint32_t CurrentHash[5] = {};
};

} // namespace qvr
