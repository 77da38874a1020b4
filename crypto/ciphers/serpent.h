// Serpent, 32 rounds, in the bitsliced form of its authors' description.
#pragma once

#include "crypto/block_cipher.h"

namespace qvr {

class TDCP_serpent final : public TDCP_blockcipherImpl<TDCP_serpent, TDCP_blockcipher128> {
public:
    static constexpr int kId = 26;
    static constexpr const char* kAlgorithm = "Serpent";
    static constexpr int kMaxKeySize = 256;
    static bool ClassSelfTest();

    TDCP_serpent() { Burn(); }
    ~TDCP_serpent() override { Burn(); }

    void Burn() override;
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    // CBC decryption hands many blocks at once: 16 or 8 of them go through
    // the rounds side by side in AVX-512 or AVX2 registers when available.
    void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;
    // CBC encryption with AVX-512 instructions on one block at a time; 0
    // (not done) without them.
    std::size_t EncryptCBCBlocks(std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks) const;

protected:
    void PrepareKey(const std::uint8_t* key, unsigned size) override;

private:
    // 33 subkeys of four words each.
    std::uint32_t l_key[132];
    // Blocks side by side in DecryptBlocks (1, 8 or 16), chosen by PrepareKey.
    int fLanes;
};

} // namespace qvr
