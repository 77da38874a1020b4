// ICE, RC2 and RC4: the rules beyond plain vectors (tests/data/block/ice.vec,
// rc2.vec, rc4.vec): class-level answers, key padding and expansion, the
// "Cipher not initialized" errors, and the RC4 keystream restart per call.
#include "crypto/registry.h"
#include "crypto/ciphers/ice.h"
#include "crypto/ciphers/rc2.h"
#include "crypto/ciphers/rc4.h"
#include "tests/crypto/test_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

using namespace qvr;
using namespace qvr::test;

namespace {

using BlockFactory = std::function<std::unique_ptr<TDCP_blockcipher>()>;

template <class T>
BlockFactory Make()
{
    return [] { return std::make_unique<T>(); };
}

Bytes EncryptBlock(TDCP_blockcipher& c, const Bytes& key, unsigned bits, const Bytes& plain)
{
    c.Init(key.data(), bits, nullptr);
    Bytes out(8);
    c.EncryptECB(plain.data(), out.data());
    return out;
}

// ---------------------------------------------------------------------------
// Class-level answers, as the catalogue and an instance give them
// ---------------------------------------------------------------------------
struct ClassCase {
    const char* name;
    int id;
    const char* algorithm;
    int maxKeySize;
    int blockSize;
};

TEST(IceRc2Rc4, ClassLevelAnswers)
{
    const ClassCase cases[] = {
        {"ice", 20, "Ice", 64, 64},   {"thinice", 21, "Thin Ice", 64, 64}, {"ice2", 22, "Ice2", 128, 64},
        {"rc2", 1, "RC2", 1024, 64},  {"rc4", 19, "RC4", 2048, -1},
    };
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TCipherEntry* entry = FindCipher(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->cls.GetId(), c.id);
        EXPECT_EQ(entry->cls.GetAlgorithm(), c.algorithm);
        EXPECT_EQ(entry->cls.GetMaxKeySize(), c.maxKeySize);
        EXPECT_EQ(entry->cls.GetBlockSize(), c.blockSize);
        auto cipher = entry->cls.Create();
        EXPECT_EQ(cipher->GetId(), c.id);
        EXPECT_EQ(cipher->GetAlgorithm(), c.algorithm);
        EXPECT_EQ(cipher->GetMaxKeySize(), c.maxKeySize);
        EXPECT_FALSE(cipher->Initialized());
        EXPECT_EQ(dynamic_cast<TDCP_blockcipher*>(cipher.get()) != nullptr, c.blockSize > 0);
    }
}

// ---------------------------------------------------------------------------
// Block ciphers: a burnt (or never keyed) cipher refuses single blocks
// ---------------------------------------------------------------------------
TEST(IceRc2Rc4, BurntBlockCipherRaisesNotInitialized)
{
    const struct {
        const char* name;
        BlockFactory make;
    } cases[] = {
        {"ice", Make<TDCP_ice>()},
        {"thinice", Make<TDCP_thinice>()},
        {"ice2", Make<TDCP_ice2>()},
        {"rc2", Make<TDCP_rc2>()},
    };
    const Bytes key = FromHex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cipher = c.make();
        std::uint8_t block[8] = {};
        for (bool keyed : {false, true}) {
            if (keyed) {
                const unsigned bits = unsigned(std::min(cipher->GetMaxKeySize(), 128));
                cipher->Init(key.data(), bits, nullptr);
                EXPECT_NO_THROW(cipher->EncryptECB(block, block));
                cipher->Burn();
            }
            EXPECT_FALSE(cipher->Initialized());
            for (auto op : {&TDCP_blockcipher::EncryptECB, &TDCP_blockcipher::DecryptECB}) {
                try {
                    (cipher.get()->*op)(block, block);
                    ADD_FAILURE() << "no exception";
                } catch (const EDCP_blockcipher& e) {
                    EXPECT_STREQ(e.what(), "Cipher not initialized");
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------
// ICE: the key bytes are the first size/8 bytes, padded with zeros to 16
// ---------------------------------------------------------------------------
TEST(IceRc2Rc4, IceKeyPadding)
{
    const struct {
        const char* name;
        BlockFactory make;
        const char* key;
        unsigned shortBits; // keyed with the first shortBits of key ...
        unsigned fullBits;  // ... equals keyed with key zero-padded to fullBits
    } cases[] = {
        {"ice 32 bits", Make<TDCP_ice>(), "deadbeef", 32, 64},
        {"ice 60 bits: the half byte is ignored", Make<TDCP_ice>(), "deadbeef0123456f", 60, 64},
        {"thinice 56 bits", Make<TDCP_thinice>(), "deadbeef012345", 56, 64},
        {"thinice 4 bits: no key byte at all", Make<TDCP_thinice>(), "f0", 4, 64},
        {"ice2 64 bits: second group zero", Make<TDCP_ice2>(), "0011223344556677", 64, 128},
        {"ice2 120 bits", Make<TDCP_ice2>(), "00112233445566778899aabbccddee", 120, 128},
    };
    const Bytes plain = FromHex("fedcba9876543210");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes key = FromHex(c.key);
        Bytes padded(c.fullBits / 8, 0);
        std::copy_n(key.begin(), c.shortBits / 8, padded.begin());
        auto a = c.make();
        auto b = c.make();
        EXPECT_EQ(ToHex(EncryptBlock(*a, key, c.shortBits, plain)), ToHex(EncryptBlock(*b, padded, c.fullBits, plain)));
    }
}

// ---------------------------------------------------------------------------
// RC2: the expansion always runs with 1024 effective bits
// ---------------------------------------------------------------------------

// A T-byte key is expanded to 128 bytes with L[i] = PITABLE[L[i-1] + L[i-T]];
// keyed with those 128 bytes directly, the cipher must do no further
// expansion (only L[0] is substituted in both cases), so both give the same
// block. Keys are 00 01 02 ...; the appended bytes follow from RFC 2268's
// PITABLE: PITABLE[0x7e] = 0x1e; PITABLE[0x7d] = 0x66, PITABLE[0x66 + 1] = 0x57.
TEST(IceRc2Rc4, Rc2LongKeyIsNotExpandedFurther)
{
    const struct {
        std::size_t keyBytes;
        Bytes appended;
    } cases[] = {
        {127, {0x1e}},
        {126, {0x66, 0x57}},
    };
    const Bytes plain = FromHex("0123456789abcdef");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyBytes);
        Bytes key(c.keyBytes);
        std::iota(key.begin(), key.end(), std::uint8_t(0));
        Bytes full = key;
        full.insert(full.end(), c.appended.begin(), c.appended.end());
        ASSERT_EQ(full.size(), 128u);
        TDCP_rc2 a, b;
        EXPECT_EQ(ToHex(EncryptBlock(a, key, unsigned(key.size() * 8), plain)),
                  ToHex(EncryptBlock(b, full, 1024, plain)));
    }
}

// With the 128-byte key 00 01 ... 7f the subkeys are the key bytes with only
// byte 0 replaced by PITABLE[0x00] = 0xd9. Expected value from OpenSSL's
// RC2_set_key(bits = 1024) and from a Python script that runs the RC2 rounds
// over exactly those subkeys.
TEST(IceRc2Rc4, Rc2FullKeyOnlySubstitutesFirstByte)
{
    Bytes key(128);
    std::iota(key.begin(), key.end(), std::uint8_t(0));
    TDCP_rc2 rc2;
    EXPECT_EQ(ToHex(EncryptBlock(rc2, key, 1024, FromHex("0123456789abcdef"))), "6cb357e02ed2e03c");
}

// ---------------------------------------------------------------------------
// RC4
// ---------------------------------------------------------------------------
const Bytes kRc4Key40 = {0x01, 0x02, 0x03, 0x04, 0x05}; // RFC 6229 40-bit key

// Encrypts zero bytes in calls of the given sizes and returns all output.
Bytes Rc4Calls(TDCP_rc4& rc4, const std::vector<std::size_t>& calls)
{
    Bytes out;
    for (std::size_t n : calls) {
        Bytes chunk(n, 0);
        rc4.Encrypt(chunk.data(), chunk.data(), n);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// The permutation carries over from call to call, the indices restart at 0.
// One call is plain RC4 (RFC 6229: b2 39 63 ...); the values after the first
// call were computed with a Python script implementing exactly this rule.
TEST(IceRc2Rc4, Rc4IndicesRestartAtEveryCall)
{
    const struct {
        std::vector<std::size_t> calls;
        const char* out;
    } cases[] = {
        {{2}, "b239"},
        {{1, 1}, "b283"},           // second byte differs from the keystream's 39
        {{3, 3}, "b23963839b06"},
        {{0, 2}, "b239"},           // an empty call changes nothing
        {{2, 0}, "b239"},
        {{1, 1, 4}, "b283943ee9d2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        TDCP_rc4 rc4;
        rc4.Init(kRc4Key40.data(), 40, nullptr);
        EXPECT_EQ(ToHex(Rc4Calls(rc4, c.calls)), c.out);
        // Reset restores the permutation: one call reproduces the keystream.
        rc4.Reset();
        EXPECT_EQ(ToHex(Rc4Calls(rc4, {2})), "b239");
    }
}

TEST(IceRc2Rc4, Rc4EmptyCallTouchesNothing)
{
    TDCP_rc4 rc4;
    rc4.Init(kRc4Key40.data(), 40, nullptr);
    std::uint8_t in = 0x55, out = 0xAA;
    rc4.Encrypt(&in, &out, 0);
    rc4.Decrypt(&in, &out, 0);
    EXPECT_EQ(in, 0x55);
    EXPECT_EQ(out, 0xAA);
}

// One long call: i and j wrap around many times (RFC 6229, 40-bit key, rows
// at offsets 240 to 4096).
TEST(IceRc2Rc4, Rc4LongSingleCallMatchesRfc6229)
{
    const struct {
        std::size_t offset;
        const char* bytes;
    } rows[] = {
        {240, "28cb1132c96ce286421dcaadb8b69eae"},  {256, "1cfcf62b03eddb641d77dfcf7f8d8c93"},
        {1008, "45129048e6a0ed0b56b490338f078da5"}, {1024, "30abbcc7c20b01609f23ee2d5f6bb7df"},
        {4080, "068326a2118416d21f9d04b2cd1ca050"}, {4096, "ff25b58995996707e51fbdf08b34d875"},
    };
    TDCP_rc4 rc4;
    rc4.Init(kRc4Key40.data(), 40, nullptr);
    const Bytes stream = Rc4Calls(rc4, {4112});
    for (const auto& r : rows) {
        SCOPED_TRACE(r.offset);
        const auto from = stream.begin() + std::ptrdiff_t(r.offset);
        EXPECT_EQ(ToHex(Bytes(from, from + 16)), r.bytes);
    }
}

// Init on a keyed cipher replaces both the running and the saved permutation.
TEST(IceRc2Rc4, Rc4RekeyStartsFresh)
{
    const Bytes other = FromHex("0102030405060708");
    TDCP_rc4 rc4;
    rc4.Init(kRc4Key40.data(), 40, nullptr);
    Rc4Calls(rc4, {7});
    rc4.Init(other.data(), 64, nullptr);
    EXPECT_EQ(ToHex(Rc4Calls(rc4, {4})), "97ab8a1b");
    rc4.Reset();
    EXPECT_EQ(ToHex(Rc4Calls(rc4, {4})), "97ab8a1b");
}

// RC4 is no block cipher: its error is an EDCP_cipher, not an
// EDCP_blockcipher. Reset needs no key.
TEST(IceRc2Rc4, Rc4NotInitialized)
{
    TDCP_rc4 rc4;
    for (bool keyedThenBurnt : {false, true}) {
        SCOPED_TRACE(keyedThenBurnt);
        if (keyedThenBurnt) {
            rc4.Init(kRc4Key40.data(), 40, nullptr);
            rc4.Burn();
        }
        EXPECT_FALSE(rc4.Initialized());
        EXPECT_NO_THROW(rc4.Reset());
        std::uint8_t data[4] = {};
        for (auto op : {&TDCP_cipher::Encrypt, &TDCP_cipher::Decrypt}) {
            try {
                (rc4.*op)(data, data, sizeof data);
                ADD_FAILURE() << "no exception";
            } catch (const EDCP_cipher& e) {
                EXPECT_EQ(dynamic_cast<const EDCP_blockcipher*>(&e), nullptr);
                EXPECT_STREQ(e.what(), "Cipher not initialized");
            }
        }
    }
}

} // namespace
