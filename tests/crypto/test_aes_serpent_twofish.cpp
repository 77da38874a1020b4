// Rules of the three 128-bit block ciphers that plain vectors do not show:
// how short and odd key sizes are padded, the AES round count per key size,
// the refusal to work once burnt, and the Twofish authors' chained tables.
#include "crypto/ciphers/rijndael.h"
#include "crypto/ciphers/serpent.h"
#include "crypto/ciphers/twofish.h"
#include "crypto/registry.h"
#include "tests/crypto/test_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace qvr;
using namespace qvr::test;

namespace {

using Block = std::array<std::uint8_t, 16>;

std::unique_ptr<TDCP_blockcipher> Make(const char* name)
{
    const TCipherEntry* entry = FindCipher(name);
    if (!entry)
        return nullptr;
    auto cipher = entry->cls.Create();
    auto* block = dynamic_cast<TDCP_blockcipher*>(cipher.get());
    if (!block)
        return nullptr;
    cipher.release();
    return std::unique_ptr<TDCP_blockcipher>(block);
}

std::string Encrypt(TDCP_blockcipher& c, const std::uint8_t* key, unsigned bits, const Block& plain)
{
    c.Init(key, bits, nullptr);
    Block out;
    c.EncryptECB(plain.data(), out.data());
    return ToHex(out.data(), out.size());
}

// A key of `shortBits` must act exactly like the key of `longBits` made of its
// first shortBits/8 bytes, zero bytes, and (Serpent) the padding marker.
struct PaddingCase {
    const char* cipher;
    unsigned shortBits;
    unsigned longBits;
    int markerByte; // -1: none
    std::uint8_t marker;
};

const PaddingCase kPaddingCases[] = {
    // AES pads by key bytes: up to 16 -> AES-128, up to 24 -> AES-192, else AES-256.
    {"aes", 160, 192, -1, 0},
    {"aes", 64, 128, -1, 0},
    {"aes", 132, 128, -1, 0}, // 16 whole bytes, the trailing half byte is ignored
    {"aes", 200, 256, -1, 0},
    {"aes", 4, 128, -1, 0}, // no whole key byte: the all-zero AES-128 key
    // Twofish pads by key size: up to 128 bits -> 16 bytes, up to 192 -> 24, else 32.
    {"twofish", 160, 192, -1, 0},
    {"twofish", 64, 128, -1, 0},
    {"twofish", 132, 192, -1, 0}, // above 128 bits: a 192-bit key
    {"twofish", 200, 256, -1, 0},
    {"twofish", 4, 128, -1, 0},
    // Serpent sets bit number `size` (counted from the low bit of byte 0);
    // a 256-bit key carries no padding bit.
    {"serpent", 128, 256, 16, 0x01},
    {"serpent", 160, 256, 20, 0x01},
    {"serpent", 192, 256, 24, 0x01},
    {"serpent", 248, 256, 31, 0x01},
    {"serpent", 100, 256, 12, 0x10},
    {"serpent", 12, 256, 1, 0x10}, // the trailing half byte is ignored
    {"serpent", 4, 256, 0, 0x10},
};

TEST(AesSerpentTwofish, ShortKeysArePaddedAsTheLongerKey)
{
    std::uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = std::uint8_t(0xA5 ^ (37 * i + 11)); // no zero byte, all bits in use
    const Block plain = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                         0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    for (const PaddingCase& c : kPaddingCases) {
        SCOPED_TRACE(std::string(c.cipher) + " " + std::to_string(c.shortBits) + " as " + std::to_string(c.longBits));
        auto cipher = Make(c.cipher);
        ASSERT_NE(cipher, nullptr);
        std::uint8_t padded[32] = {};
        std::copy(key, key + c.shortBits / 8, padded);
        if (c.markerByte >= 0)
            padded[c.markerByte] = c.marker;
        EXPECT_EQ(Encrypt(*cipher, key, c.shortBits, plain), Encrypt(*cipher, padded, c.longBits, plain));
        // Without the padding the result must differ (the cases are not vacuous).
        if (c.markerByte >= 0) {
            padded[c.markerByte] = 0;
            EXPECT_NE(Encrypt(*cipher, key, c.shortBits, plain), Encrypt(*cipher, padded, c.longBits, plain));
        }
    }
}

TEST(AesSerpentTwofish, Serpent256BitKeyHasNoPaddingBit)
{
    std::uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = std::uint8_t(i * 7 + 3);
    const Block plain{};
    TDCP_serpent serpent;
    // All 32 bytes are used as given: the last bit of the key matters, and
    // the key only meets the padded 248-bit key when its last byte is the
    // 0x01 that padding would put there.
    key[31] = 0x00;
    const std::string zeroTop = Encrypt(serpent, key, 256, plain);
    key[31] = 0x01;
    const std::string oneTop = Encrypt(serpent, key, 256, plain);
    EXPECT_NE(zeroTop, oneTop);
    EXPECT_EQ(oneTop, Encrypt(serpent, key, 248, plain)); // 248 bits: byte 31 := 0x01
    EXPECT_NE(zeroTop, Encrypt(serpent, key, 248, plain));
}

TEST(AesSerpentTwofish, RijndaelRoundsFollowTheKeyBytes)
{
    struct Case {
        unsigned bits;
        int rounds;
    };
    const Case cases[] = {{4, 10}, {128, 10}, {132, 10}, {136, 12}, {160, 12},
                          {192, 12}, {196, 12}, {200, 14}, {256, 14}};
    const std::uint8_t key[32] = {};
    TDCP_rijndael aes;
    EXPECT_EQ(aes.Rounds(), 0);
    for (const Case& c : cases) {
        aes.Init(key, c.bits, nullptr);
        EXPECT_EQ(aes.Rounds(), c.rounds) << c.bits << " bits";
    }
    aes.Burn();
    EXPECT_EQ(aes.Rounds(), 0);
}

TEST(AesSerpentTwofish, BurntCipherRefusesBlocks)
{
    const std::uint8_t key[32] = {1, 2, 3};
    for (const char* name : {"aes", "serpent", "twofish"}) {
        SCOPED_TRACE(name);
        auto cipher = Make(name);
        ASSERT_NE(cipher, nullptr);
        std::uint8_t block[16] = {};
        for (bool keyed : {false, true}) {
            if (keyed) {
                cipher->Init(key, 256, nullptr);
                cipher->EncryptECB(block, block);
                cipher->Burn();
            }
            EXPECT_FALSE(cipher->Initialized());
            const Block before = std::to_array(block);
            for (int dir = 0; dir < 2; ++dir) {
                try {
                    if (dir == 0)
                        cipher->EncryptECB(block, block);
                    else
                        cipher->DecryptECB(block, block);
                    ADD_FAILURE() << "no exception";
                } catch (const EDCP_blockcipher& e) {
                    EXPECT_STREQ(e.what(), "Cipher not initialized");
                }
            }
            EXPECT_EQ(ToHex(block, 16), ToHex(before.data(), 16));
        }
    }
}

// The Twofish authors' chained table (ECB_TBL.TXT): start from a zero key and
// block; each step encrypts, then the key becomes the previous block followed
// by the leading bytes of the previous key and the block becomes the result.
// Every step must decrypt back; the 49th result is the table's final value.
TEST(AesSerpentTwofish, TwofishChainedTables)
{
    struct Case {
        unsigned bits;
        const char* step3;
        const char* final;
    };
    const Case cases[] = {
        {128, "019f9809de1711858faac3a3ba20fbc3", "5d9d4eeffa9151575524f115815a12e0"},
        {192, "39da69d6ba4997d585b6dc073ca341b2", "e75449212beef9f4a390bd860a640941"},
        {256, "90afe91bb288544f2c32dc239b2635e6", "37fe26ff1cf66175f5ddf4c33b97a205"},
    };
    TDCP_twofish tf;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        std::uint8_t key[32] = {}, plain[16] = {}, cipher[16] = {}, back[16];
        for (int step = 1; step <= 49; ++step) {
            tf.Init(key, c.bits, nullptr);
            tf.EncryptECB(plain, cipher);
            tf.DecryptECB(cipher, back);
            ASSERT_EQ(ToHex(back, 16), ToHex(plain, 16)) << "step " << step;
            if (step == 3) {
                EXPECT_EQ(ToHex(cipher, 16), c.step3);
            }
            std::memmove(key + 16, key, c.bits / 8 - 16);
            std::memcpy(key, plain, 16);
            std::memcpy(plain, cipher, 16);
        }
        EXPECT_EQ(ToHex(cipher, 16), c.final);
    }
    EXPECT_TRUE(TDCP_twofish::ClassSelfTest());
}

} // namespace
