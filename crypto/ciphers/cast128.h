// CAST-128 (RFC 2144), keys of 1 to 16 bytes.
#pragma once

#include "crypto/block_cipher.h"

namespace qvr {

class TDCP_cast128 final : public TDCP_blockcipherImpl<TDCP_cast128, TDCP_blockcipher64> {
public:
    static constexpr int kId = 7;
    static constexpr const char* kAlgorithm = "Cast128";
    static constexpr int kMaxKeySize = 128;
    static bool ClassSelfTest();

    TDCP_cast128() { Burn(); }
    ~TDCP_cast128() override { Burn(); }

    void Burn() override;
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    // CBC encryption with the chaining value kept in registers, and CBC
    // decryption four blocks at a time through the rounds side by side.
    std::size_t EncryptCBCBlocks(std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks) const;
    void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;

protected:
    void PrepareKey(const std::uint8_t* key, unsigned size) override;

private:
    // Masking subkeys Km1..Km16, then rotation subkeys Kr1..Kr16 (5 bits).
    std::uint32_t KeyData[32];
    int Rounds; // 12 or 16
};

} // namespace qvr
