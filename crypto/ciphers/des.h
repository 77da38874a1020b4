// DES (FIPS 46) and triple DES in encrypt-decrypt-encrypt form.
#pragma once

#include "crypto/block_cipher.h"

namespace qvr {

// The DES machinery both classes share: the key schedule, the initial and
// final permutations and the sixteen rounds over precomputed S-box/P tables.
namespace dcp_des {
// One key schedule: two words per round, holding the round key's eight 6-bit
// groups in the order the round function consumes them.
inline constexpr int kScheduleWords = 32;

// Key schedule of the 8 key bytes (parity bits ignored).
void KeySchedule(const std::uint8_t* key8, std::uint32_t* ks);
// Single DES with one schedule.
void EncryptBlock(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out);
void DecryptBlock(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out);
// E(K1) D(K2) E(K3) and its inverse D(K3) E(K2) D(K1), ks = three schedules.
void EncryptBlockEDE(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out);
void DecryptBlockEDE(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out);
// CBC encryption of whole blocks (cv: the chaining value, updated) and the
// decryption of many independent blocks, single or triple.
void EncryptCBC(const std::uint32_t* ks, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                std::size_t blocks);
void EncryptCBCEDE(const std::uint32_t* ks, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                   std::size_t blocks);
void DecryptBlocks(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
void DecryptBlocksEDE(const std::uint32_t* ks, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks);
} // namespace dcp_des

// Common base of TDCP_des and TDCP_3des.
template <class Derived>
class TDCP_customdes : public TDCP_blockcipherImpl<Derived, TDCP_blockcipher64> {
protected:
    TDCP_customdes() = default;

    static void MakeSchedule(const std::uint8_t* key8, std::uint32_t* ks) { dcp_des::KeySchedule(key8, ks); }
};

class TDCP_des final : public TDCP_customdes<TDCP_des> {
public:
    static constexpr int kId = 23;
    static constexpr const char* kAlgorithm = "DES";
    static constexpr int kMaxKeySize = 64;
    static bool ClassSelfTest();

    TDCP_des() { Burn(); }
    ~TDCP_des() override { Burn(); }

    void Burn() override;
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const { dcp_des::EncryptBlock(KeyData, in, out); }
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const { dcp_des::DecryptBlock(KeyData, in, out); }
    std::size_t EncryptCBCBlocks(std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks) const
    {
        dcp_des::EncryptCBC(KeyData, cv, in, out, blocks);
        return blocks;
    }
    void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const
    {
        dcp_des::DecryptBlocks(KeyData, in, out, blocks);
    }

protected:
    void PrepareKey(const std::uint8_t* key, unsigned size) override;

private:
    std::uint32_t KeyData[dcp_des::kScheduleWords];
};

class TDCP_3des final : public TDCP_customdes<TDCP_3des> {
public:
    static constexpr int kId = 24;
    static constexpr const char* kAlgorithm = "3DES";
    static constexpr int kMaxKeySize = 192;
    static bool ClassSelfTest();

    TDCP_3des() { Burn(); }
    ~TDCP_3des() override { Burn(); }

    void Burn() override;
    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const { dcp_des::EncryptBlockEDE(KeyData, in, out); }
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const { dcp_des::DecryptBlockEDE(KeyData, in, out); }
    std::size_t EncryptCBCBlocks(std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks) const
    {
        dcp_des::EncryptCBCEDE(KeyData, cv, in, out, blocks);
        return blocks;
    }
    void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const
    {
        dcp_des::DecryptBlocksEDE(KeyData, in, out, blocks);
    }

protected:
    void PrepareKey(const std::uint8_t* key, unsigned size) override;

private:
    // K1, K2 and K3 schedules one after the other.
    std::uint32_t KeyData[3 * dcp_des::kScheduleWords];
};

} // namespace qvr
