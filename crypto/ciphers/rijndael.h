// AES (Rijndael with a 128-bit block), FIPS 197.
#pragma once

#include "crypto/block_cipher.h"

namespace qvr {

class TDCP_rijndael final : public TDCP_blockcipherImpl<TDCP_rijndael, TDCP_blockcipher128> {
public:
    static constexpr int kId = 9;
    static constexpr const char* kAlgorithm = "Rijndael";
    static constexpr int kMaxKeySize = 256;
    static constexpr int kMaxRounds = 14;
    static bool ClassSelfTest();

    TDCP_rijndael() { Burn(); }
    ~TDCP_rijndael() override { Burn(); }

    void Burn() override;
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
    // Whole-block CBC with the AES instructions (decryption eight blocks
    // interleaved, or sixteen with vector AES); 0 when this key runs the
    // portable code.
    std::size_t EncryptCBCBlocks(std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks) const;
    std::size_t DecryptCBCBlocks(std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks) const;

    // 10, 12 or 14 while keyed; 0 after Burn.
    int Rounds() const { return numrounds; }

protected:
    void PrepareKey(const std::uint8_t* key, unsigned size) override;

private:
    void EncryptBlockPortable(const std::uint8_t* in, std::uint8_t* out) const;
    void DecryptBlockPortable(const std::uint8_t* in, std::uint8_t* out) const;

    // Which code runs this key, chosen by PrepareKey from the processor's
    // features: the portable tables, the AES instructions, or those plus
    // vector AES on 512-bit registers for CBC decryption.
    enum Path : std::uint8_t { kPortable, kAesNi, kVaes512 };

    int numrounds;
    Path fAesPath;
    // Round keys as big-endian column words: rk for encryption, drk for the
    // equivalent inverse cipher (reversed order, InvMixColumns applied to the
    // inner rounds).
    std::uint32_t rk[kMaxRounds + 1][4];
    std::uint32_t drk[kMaxRounds + 1][4];
    // The same round keys as bytes in state order, for the AES instructions.
    alignas(16) std::uint8_t ekb[kMaxRounds + 1][16];
    alignas(16) std::uint8_t dkb[kMaxRounds + 1][16];
};

} // namespace qvr
