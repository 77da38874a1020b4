// Blowfish, 16 rounds, keys of 1 to 56 bytes.
#pragma once

#include "crypto/block_cipher.h"

namespace qvr {

class TDCP_blowfish final : public TDCP_blockcipherImpl<TDCP_blowfish, TDCP_blockcipher64> {
public:
    static constexpr int kId = 5;
    static constexpr const char* kAlgorithm = "Blowfish";
    static constexpr int kMaxKeySize = 448;
    static bool ClassSelfTest();

    TDCP_blowfish() { Burn(); }
    ~TDCP_blowfish() override { Burn(); }

    void Burn() override;
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    // CBC encryption with the chaining value kept in registers.
    std::size_t EncryptCBCBlocks(std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks) const;
    // CBC decryption: four blocks at a time through the rounds side by side.
    void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;

protected:
    void PrepareKey(const std::uint8_t* key, unsigned size) override;

private:
    std::uint32_t SBox[4][256];
    std::uint32_t PBox[18];
};

} // namespace qvr
