// MD5 (RFC 1321): 64-byte blocks, 64-bit little-endian bit count at bytes
// 56-63, digest: the four chaining words, each little-endian.
#pragma once

#include "crypto/hash_base.h"

namespace qvr {

class TDCP_md5 final : public TDCP_hashImpl<TDCP_md5, 64, 56, 0x80> {
public:
    static constexpr int kId = 16;
    static constexpr const char* kAlgorithm = "MD5";
    static constexpr int kHashSize = 128;
    static bool ClassSelfTest();

    ~TDCP_md5() override { BurnState(); }

    void LoadInitialValues()
    {
        CurrentHash[0] = 0x67452301;
        CurrentHash[1] = 0xefcdab89;
        CurrentHash[2] = 0x98badcfe;
        CurrentHash[3] = 0x10325476;
    }
    void BurnState() { BurnBytes(CurrentHash, sizeof CurrentHash, 0); }
    void Compress(const std::uint8_t* blocks, std::size_t count);
    void WriteLength(std::uint8_t* block, std::uint64_t bitsLo, std::uint64_t bitsHi) const
    {
        dcp_bytes::StoreLE64(block + 56, bitsLo);
    }
    void WriteDigest(std::uint8_t* digest) const
    {
        for (int i = 0; i < 4; ++i)
            dcp_bytes::StoreLE32(digest + 4 * i, CurrentHash[i]);
    }

private:
    std::uint32_t CurrentHash[4] = {};
};

} // namespace qvr
