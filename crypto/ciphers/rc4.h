// RC4 stream cipher. The permutation carries over from one Encrypt/Decrypt
// call to the next, but the two indices restart at zero with every call, so
// one call is exactly RC4 and the cut of the data into calls is part of the
// output.
#pragma once

#include "crypto/cipher.h"

#include <cstdint>

namespace qvr {

class TDCP_rc4 final : public TDCP_cipher {
public:
    static constexpr int kId = 19;
    static constexpr const char* kAlgorithm = "RC4";
    static constexpr int kMaxKeySize = 2048;
    static constexpr int kBlockSize = -1; // a stream cipher has no block
    static bool ClassSelfTest();

    TDCP_rc4() { Burn(); }
    ~TDCP_rc4() override { Burn(); }

    int GetId() const override { return kId; }
    std::string GetAlgorithm() const override { return kAlgorithm; }
    int GetMaxKeySize() const override { return kMaxKeySize; }
    bool SelfTest() const override { return ClassSelfTest(); }

    // The init vector is ignored.
    void Init(const void* key, unsigned size, const void* initVector) override;
    void Burn() override;
    // Restores the permutation left by the key schedule; no key check.
    void Reset() override;
    void Encrypt(const void* indata, void* outdata, std::size_t size) override;
    void Decrypt(const void* indata, void* outdata, std::size_t size) override;

private:
    // The permutation of the byte values 0..255, one per 32-bit word: a
    // word table is faster to index and to update than a byte table.
    std::uint32_t KeyData[256]; // the running permutation
    std::uint32_t KeyOrg[256];  // the permutation as left by the key schedule
};

} // namespace qvr
