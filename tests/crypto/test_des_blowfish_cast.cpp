// Rules of DES, triple DES, Blowfish and CAST-128 that are not plain vectors:
// how a key of a given size becomes the algorithm's key, the CAST-128 round
// count, the ciphers inside the chaining modes, and the burnt state.
#include "crypto/block_cipher.h"
#include "crypto/registry.h"
#include "crypto/ciphers/blowfish.h"
#include "crypto/ciphers/cast128.h"
#include "crypto/ciphers/des.h"
#include "tests/crypto/test_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qvr;
using namespace qvr::test;

namespace {

std::unique_ptr<TDCP_blockcipher> Make(const std::string& name)
{
    const TCipherEntry* entry = FindCipher(name);
    if (!entry)
        return nullptr;
    auto cipher = entry->cls.Create();
    return std::unique_ptr<TDCP_blockcipher>(dynamic_cast<TDCP_blockcipher*>(cipher.release()));
}

// ECB encryption of three fixed blocks under the given key.
std::vector<std::uint8_t> EncryptSample(const std::string& name, const std::string& keyHex, unsigned bits)
{
    static const std::vector<std::uint8_t> sample = FromHex("0123456789abcdef0000000000000000ffffffffffffffff");
    auto cipher = Make(name);
    EXPECT_NE(cipher, nullptr) << name;
    if (!cipher)
        return {};
    std::vector<std::uint8_t> key = FromHex(keyHex);
    key.resize(32, 0xA5); // bytes beyond the key size must not matter
    cipher->Init(key.data(), bits, nullptr);
    std::vector<std::uint8_t> out(sample.size());
    for (std::size_t i = 0; i < sample.size(); i += 8)
        cipher->EncryptECB(sample.data() + i, out.data() + i);
    return out;
}

struct KeyRuleCase {
    const char* what;
    const char* cipher;
    const char* keyA;
    unsigned bitsA;
    const char* keyB;
    unsigned bitsB;
    bool same; // whether both keys give the same cipher
};

const KeyRuleCase kKeyRules[] = {
    {"3DES 128 bits is two-key triple DES (K3 = K1)", "3des", "0123456789abcdef23456789abcdef01", 128,
     "0123456789abcdef23456789abcdef010123456789abcdef", 192, true},
    {"3DES 160 bits is K3 = bytes 16-19 and four zero bytes", "3des", "0123456789abcdef23456789abcdef01456789ab",
     160, "0123456789abcdef23456789abcdef01456789ab00000000", 192, true},
    {"3DES 192 bits uses its own K3", "3des", "0123456789abcdef23456789abcdef01456789abcdef0123", 192,
     "0123456789abcdef23456789abcdef01", 128, false},
    {"3DES 136 bits already has its own K3", "3des", "0123456789abcdef23456789abcdef0145", 136,
     "0123456789abcdef23456789abcdef01", 128, false},
    {"DES ignores the parity bits", "des", "0123456789abcdef", 64, "0022446688aaccee", 64, true},
    {"DES pads a short key with zero bytes", "des", "01234567", 32, "0123456700000000", 64, true},
    {"DES ignores a trailing part of a byte", "des", "01234567ff", 36, "01234567", 32, true},
    {"Blowfish takes a 4-bit key as one zero byte", "blowfish", "ff", 4, "00", 8, true},
    {"Blowfish ignores a trailing part of a byte", "blowfish", "41ff", 12, "41", 8, true},
    {"Blowfish uses a short key cyclically, not zero-padded", "blowfish", "0123456789abcdef", 64,
     "0123456789abcdef0123456789abcdef", 128, true},
    {"Blowfish distinguishes a zero-padded key", "blowfish", "0123456789abcdef", 64,
     "0123456789abcdef0000000000000000", 128, false},
    {"CAST-128 pads with zero bytes at 16 rounds (88 bits)", "cast128", "0123456712345678234500", 88,
     "01234567123456782345000000000000", 128, true},
    {"CAST-128 pads with zero bytes at 12 rounds (40 bits)", "cast128", "0123456712", 40,
     "01234567120000000000", 80, true},
    {"CAST-128 80 bits runs fewer rounds than the padded 128-bit key", "cast128", "01234567123456782345", 80,
     "01234567123456782345000000000000", 128, false},
};

class KeyRules : public ::testing::TestWithParam<KeyRuleCase> {};

TEST_P(KeyRules, KeySizeRule)
{
    const KeyRuleCase& c = GetParam();
    SCOPED_TRACE(c.what);
    const auto a = EncryptSample(c.cipher, c.keyA, c.bitsA);
    const auto b = EncryptSample(c.cipher, c.keyB, c.bitsB);
    if (c.same)
        EXPECT_EQ(a, b);
    else
        EXPECT_NE(a, b);
}

INSTANTIATE_TEST_SUITE_P(DesBlowfishCast, KeyRules, ::testing::ValuesIn(kKeyRules));

// CAST-128 runs 12 rounds for keys of up to 80 bits (at most 10 whole key
// bytes) and 16 rounds from 88 bits on. The key bytes below zero-padded to
// 16 are the same for every size, so only the round count can change the
// result: 12 rounds give the RFC 2144 80-bit vector.
TEST(Cast128, RoundCountFollowsKeySize)
{
    static const std::uint8_t key[16] = {0x01, 0x23, 0x45, 0x67, 0x12, 0x34, 0x56, 0x78, 0x23, 0x45};
    static const std::uint8_t plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    const auto twelve = FromHex("eb6a711a2c02271b");  // RFC 2144 B.1, 80-bit key
    const auto sixteen = FromHex("753de29f5d167d03"); // the same padded key, 16 rounds
    const struct {
        unsigned bits;
        const std::vector<std::uint8_t>& expected;
    } cases[] = {{80, twelve}, {84, twelve}, {88, sixteen}, {92, sixteen}, {128, sixteen}};
    TDCP_cast128 cipher;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        cipher.Init(key, c.bits, nullptr);
        std::vector<std::uint8_t> block(8);
        cipher.EncryptECB(plain, block.data());
        EXPECT_EQ(block, c.expected);
        cipher.DecryptECB(block.data(), block.data());
        EXPECT_EQ(0, std::memcmp(block.data(), plain, 8));
    }
    EXPECT_NE(twelve, sixteen);
}

// RFC 2144, Appendix B.2: a and b encrypt each other's halves a million times.
TEST(Cast128, FullMaintenanceTest)
{
    std::uint8_t a[16], b[16];
    const auto start = FromHex("0123456712345678234567893456789a");
    std::memcpy(a, start.data(), 16);
    std::memcpy(b, start.data(), 16);
    TDCP_cast128 cipher;
    for (int i = 0; i < 1000000; ++i) {
        cipher.Init(b, 128, a); // an IV is given only to skip the E(0) of Init
        cipher.EncryptECB(a, a);
        cipher.EncryptECB(a + 8, a + 8);
        cipher.Init(a, 128, b);
        cipher.EncryptECB(b, b);
        cipher.EncryptECB(b + 8, b + 8);
    }
    EXPECT_EQ(std::vector<std::uint8_t>(a, a + 16), FromHex("eea9d0a249fd3ba6b3436fb89d6dca92"));
    EXPECT_EQ(std::vector<std::uint8_t>(b, b + 16), FromHex("b2c95eb00c31ad7180ac05b8e83d696e"));
}

// The author's chaining-mode example for Blowfish (key 0123456789ABCDEF
// F0E1D2C3B4A59687, IV FEDCBA9876543210, the 29 bytes "7654321 Now is the
// time for " with its terminating zero). CBC runs over the text padded with
// zeros to 32 bytes; CFB and OFB over the 29 bytes, the last 5 being a tail.
TEST(Blowfish, PublishedChainingExamples)
{
    const auto key = FromHex("0123456789abcdeff0e1d2c3b4a59687");
    const auto iv = FromHex("fedcba9876543210");
    const std::string text("7654321 Now is the time for \0\0\0\0", 32);
    const struct {
        TDCP_ciphermode mode;
        std::size_t size;
        const char* out;
    } cases[] = {
        {cmCBC, 32, "6b77b4d63006dee605b156e27403979358deb9e7154616d959f1652bd5ff92cc"},
        {cmCFBblock, 29, "e73214a2822139caf26ecf6d2eb9e76e3da3de04d1517200519d57a6c3"},
        {cmOFB, 29, "e73214a2822139ca62b343cc5b65587310dd908d0c241b2263c2cf80da"},
    };
    TDCP_blowfish cipher;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        cipher.Init(key.data(), 128, iv.data());
        cipher.SetCipherMode(c.mode);
        std::vector<std::uint8_t> data(text.begin(), text.begin() + c.size);
        cipher.Encrypt(data.data(), data.data(), data.size());
        EXPECT_EQ(data, FromHex(c.out));
        cipher.Reset();
        cipher.Decrypt(data.data(), data.data(), data.size());
        EXPECT_EQ(std::string(data.begin(), data.end()), text.substr(0, c.size));
    }
}

class BurntCipher : public ::testing::TestWithParam<const char*> {};

TEST_P(BurntCipher, RefusesBlocks)
{
    auto cipher = Make(GetParam());
    ASSERT_NE(cipher, nullptr);
    const std::vector<std::uint8_t> key(24, 0x5A);
    cipher->Init(key.data(), unsigned(cipher->GetMaxKeySize() < 192 ? cipher->GetMaxKeySize() : 192), nullptr);
    std::uint8_t block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    cipher->EncryptECB(block, block);
    cipher->Burn();
    EXPECT_FALSE(cipher->Initialized());
    const std::uint8_t before[8] = {block[0], block[1], block[2], block[3], block[4], block[5], block[6], block[7]};
    for (int decrypt = 0; decrypt < 2; ++decrypt) {
        try {
            if (decrypt)
                cipher->DecryptECB(block, block);
            else
                cipher->EncryptECB(block, block);
            ADD_FAILURE() << "no exception, decrypt=" << decrypt;
        } catch (const EDCP_blockcipher& e) {
            EXPECT_STREQ(e.what(), "Cipher not initialized");
        }
    }
    EXPECT_EQ(0, std::memcmp(block, before, 8));
}

INSTANTIATE_TEST_SUITE_P(DesBlowfishCast, BurntCipher, ::testing::Values("des", "3des", "blowfish", "cast128"));

TEST(DesBlowfishCast, ClassDescription)
{
    const struct {
        const char* name;
        int id;
        const char* algorithm;
        int maxKeySize;
    } cases[] = {
        {"des", 23, "DES", 64},
        {"3des", 24, "3DES", 192},
        {"blowfish", 5, "Blowfish", 448},
        {"cast128", 7, "Cast128", 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cipher = Make(c.name);
        ASSERT_NE(cipher, nullptr);
        EXPECT_EQ(cipher->GetId(), c.id);
        EXPECT_EQ(cipher->GetAlgorithm(), c.algorithm);
        EXPECT_EQ(cipher->GetMaxKeySize(), c.maxKeySize);
        EXPECT_EQ(cipher->GetBlockSize(), 64);
        EXPECT_TRUE(cipher->SelfTest());
        EXPECT_FALSE(cipher->Initialized());
    }
}

} // namespace
