// TEA structure with this system's own round function (see DCPtea.cpp).
#pragma once

#include "crypto/block_cipher.h"

namespace qvr {

// Burn zeroes the four key words, so they hold zeros from construction until PrepareKey and again
// after destruction.
class TDCP_tea final : public TDCP_blockcipherImpl<TDCP_tea, TDCP_blockcipher64> {
public:
    static constexpr int kId = 25;
    static constexpr const char* kAlgorithm = "Tea";
    static constexpr int kMaxKeySize = 128;
    static bool ClassSelfTest();

    TDCP_tea() { Burn(); }
    ~TDCP_tea() override { Burn(); }

    void Burn() override;
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;

protected:
    // size counts bits; a key shorter than 128 bits is padded with zero bytes.
    void PrepareKey(const std::uint8_t* key, unsigned size) override;

private:
    // k0..k3, big-endian words of the padded key.
    std::uint32_t KeyData[4];
};

} // namespace qvr
