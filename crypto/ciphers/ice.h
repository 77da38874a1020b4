// ICE (Information Concealment Engine), a 64-bit Feistel cipher with keyed
// permutation, at level 0 (Thin-ICE, 8 rounds), level 1 (ICE, 16 rounds) and
// level 2 (ICE-2, 32 rounds).
//
// TDCP_customice<Derived> holds the whole algorithm: the key schedule for any
// level, the round function and the block transform. The three final classes
// only add their class-level answers and call InitIce with their level.
#pragma once

#include "crypto/block_cipher.h"

#include <cstdint>

namespace qvr {

namespace dcp_ice {

// The four S-boxes merged with the P-box: 4 tables of 1024 words, indexed by a
// 10-bit S-box input, each entry already permuted into its output position.
using SpBoxTables = std::uint32_t[4][1024];

// Built once per process on first use (thread-safe), then only read.
const SpBoxTables& Tables();

inline constexpr int kMaxRounds = 32;
using KeySchedule = std::uint32_t[kMaxRounds][3];

// Fills the first `rounds` subkeys (8, or 16 * level) from the 16 padded key
// bytes.
void SetKey(KeySchedule& ks, int level, int rounds, const std::uint8_t key[16]);

void EncryptBlock(const SpBoxTables& sp, const KeySchedule& ks, int rounds, const std::uint8_t* in,
                  std::uint8_t* out);
void DecryptBlock(const SpBoxTables& sp, const KeySchedule& ks, int rounds, const std::uint8_t* in,
                  std::uint8_t* out);
// CBC encryption of whole blocks (cv: the chaining value, updated) and the
// decryption of many independent blocks, four at a time side by side; the
// rounds unrolled for each level.
void EncryptCBC(const SpBoxTables& sp, const KeySchedule& ks, int rounds, std::uint8_t* cv, const std::uint8_t* in,
                std::uint8_t* out, std::size_t blocks);
void DecryptBlocks(const SpBoxTables& sp, const KeySchedule& ks, int rounds, const std::uint8_t* in,
                   std::uint8_t* out, std::size_t blocks);

} // namespace dcp_ice

template <class Derived>
class TDCP_customice : public TDCP_blockcipherImpl<Derived, TDCP_blockcipher64> {
public:
    void Burn() override
    {
        BurnBytes(ik_keysched, sizeof ik_keysched, 0x00);
        rounds = 0;
        TDCP_blockcipher64::Burn();
    }

    void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const
    {
        dcp_ice::EncryptBlock(*fSpBox, ik_keysched, rounds, in, out);
    }
    void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const
    {
        dcp_ice::DecryptBlock(*fSpBox, ik_keysched, rounds, in, out);
    }
    std::size_t EncryptCBCBlocks(std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                                 std::size_t blocks) const
    {
        dcp_ice::EncryptCBC(*fSpBox, ik_keysched, rounds, cv, in, out, blocks);
        return blocks;
    }
    void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const
    {
        dcp_ice::DecryptBlocks(*fSpBox, ik_keysched, rounds, in, out, blocks);
    }

protected:
    // The first ICE object of the process builds the shared S-box tables.
    TDCP_customice() : fSpBox(&dcp_ice::Tables()) {}

    // The common key set-up: the first size/8 key bytes, padded with zero
    // bytes to 16; 8 rounds at level 0, otherwise 16 per level.
    void InitIce(const std::uint8_t* key, unsigned size, int level)
    {
        std::uint8_t k[16] = {};
        const unsigned n = size / 8 < 16 ? size / 8 : 16;
        for (unsigned i = 0; i < n; ++i)
            k[i] = key[i];
        rounds = level < 1 ? 8 : 16 * level;
        dcp_ice::SetKey(ik_keysched, level, rounds, k);
        BurnBytes(k, sizeof k, 0x00);
    }

    int rounds = 0;
    dcp_ice::KeySchedule ik_keysched = {};

private:
    const dcp_ice::SpBoxTables* fSpBox;
};

class TDCP_ice final : public TDCP_customice<TDCP_ice> {
public:
    static constexpr int kId = 20;
    static constexpr const char* kAlgorithm = "Ice";
    static constexpr int kMaxKeySize = 64;
    static bool ClassSelfTest();

    TDCP_ice() { Burn(); }
    ~TDCP_ice() override { Burn(); }

protected:
    void PrepareKey(const std::uint8_t* key, unsigned size) override { InitIce(key, size, 1); }
};

class TDCP_thinice final : public TDCP_customice<TDCP_thinice> {
public:
    static constexpr int kId = 21;
    static constexpr const char* kAlgorithm = "Thin Ice";
    static constexpr int kMaxKeySize = 64;
    static bool ClassSelfTest();

    TDCP_thinice() { Burn(); }
    ~TDCP_thinice() override { Burn(); }

protected:
    void PrepareKey(const std::uint8_t* key, unsigned size) override { InitIce(key, size, 0); }
};

class TDCP_ice2 final : public TDCP_customice<TDCP_ice2> {
public:
    static constexpr int kId = 22;
    static constexpr const char* kAlgorithm = "Ice2";
    static constexpr int kMaxKeySize = 128;
    static bool ClassSelfTest();

    TDCP_ice2() { Burn(); }
    ~TDCP_ice2() override { Burn(); }

protected:
    void PrepareKey(const std::uint8_t* key, unsigned size) override { InitIce(key, size, 2); }
};

} // namespace qvr
