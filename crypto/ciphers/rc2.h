// RC2 (RFC 2268) with the effective key length fixed at 1024 bits.
#pragma once

#include "crypto/block_cipher.h"

namespace qvr {

class TDCP_rc2 final : public TDCP_blockcipherImpl<TDCP_rc2, TDCP_blockcipher64> {
public:
    static constexpr int kId = 1;
    static constexpr const char* kAlgorithm = "RC2";
    // Key sizes are counted in bits, as in the Init calls of the self-tests: 1024 bits is 128 key
    // bytes.
    static constexpr int kMaxKeySize = 1024;
    static bool ClassSelfTest();

    TDCP_rc2() { Burn(); }
    ~TDCP_rc2() override { Burn(); }

    void Burn() override;
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;

protected:
    void PrepareKey(const std::uint8_t* key, unsigned size) override;

private:
    // Sixty-four 16-bit words, 128 bytes in all, the same size as the largest key.
    std::uint16_t KeyData[64];
};

} // namespace qvr
