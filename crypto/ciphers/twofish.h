// Twofish, 16 rounds, with the full key-dependent S-box table.
#pragma once

#include "crypto/block_cipher.h"

namespace qvr {

class TDCP_twofish final : public TDCP_blockcipherImpl<TDCP_twofish, TDCP_blockcipher128> {
public:
    static constexpr int kId = 6;
    static constexpr const char* kAlgorithm = "Twofish";
    static constexpr int kMaxKeySize = 256;
    static bool ClassSelfTest();

    TDCP_twofish();
    ~TDCP_twofish() override { Burn(); }

    void Burn() override;
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    // CBC decryption: two blocks at a time through the rounds side by side.
    void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;

protected:
    void PrepareKey(const std::uint8_t* key, unsigned size) override;

private:
    // K0..K7 whitening, K8..K39 round subkeys.
    std::uint32_t SubKeys[40];
    // sbox[i][x]: the MDS column i times the key-dependent substitution of
    // byte x in position i, so g(X) is four lookups.
    std::uint32_t sbox[4][256];
};

} // namespace qvr
