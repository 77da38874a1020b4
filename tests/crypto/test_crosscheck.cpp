// Independent cross-check: for every algorithm that OpenSSL or Botan also
// implements, random keys of every size the standard process produces and
// random blocks (ciphers, ECB) or messages (hashes) must agree with that
// library. OpenSSL's low-level interfaces are used for the legacy ciphers so
// that no provider needs loading.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "crypto/block_cipher.h"
#include "crypto/registry.h"
#include "tests/crypto/test_bytes.h"

#include <botan/block_cipher.h>
#include <botan/hash.h>
#include <gtest/gtest.h>
#include <openssl/aes.h>
#include <openssl/blowfish.h>
#include <openssl/cast.h>
#include <openssl/des.h>
#include <openssl/evp.h>
#include <openssl/md4.h>
#include <openssl/rc2.h>
#include <openssl/rc4.h>
#include <openssl/ripemd.h>

#include <functional>
#include <random>

using namespace qvr;
using namespace qvr::test;

namespace {

// Returns a copy of key resized to n bytes, with zero bytes added at the end; a key longer than n
// would be cut to n. For example, a 20-byte key padded to 24 gets four zero bytes, which is how
// the AES, Twofish, Serpent and triple DES references fill out short keys.
Bytes Padded(const Bytes& key, std::size_t n)
{
    Bytes k = key;
    k.resize(n, 0);
    return k;
}

// Reference encryption of one block (or of the whole message for RC4) with
// the key bytes the standard process would pass (key.size() * 8 bits).
using Reference = std::function<Bytes(const Bytes& key, const Bytes& block)>;

// Builds a reference that creates a fresh Botan cipher on every call, keys it with the bytes
// mapKey derives from the raw key, and encrypts exactly one block. The name pointer is captured as
// is, so it must outlive the returned function; here it is always a string literal.
Reference Botan(const char* name, std::function<Bytes(const Bytes&)> mapKey)
{
    return [name, mapKey](const Bytes& key, const Bytes& block) {
        auto cipher = Botan::BlockCipher::create_or_throw(name);
        const Bytes k = mapKey(key);
        cipher->set_key(k.data(), k.size());
        Bytes out(block.size());
        cipher->encrypt(block.data(), out.data());
        return out;
    };
}

// k24 must hold at least 24 bytes. Bytes 0-7, 8-15 and 16-23 each become a DES schedule, and
// DES_ecb3_encrypt runs encrypt, decrypt, encrypt with them. The unchecked setter takes each key
// without checking parity or weak keys.
Bytes DesEde(const Bytes& k24, const Bytes& block)
{
    DES_key_schedule s[3];
    for (int i = 0; i < 3; ++i)
        DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(const_cast<std::uint8_t*>(k24.data() + 8 * i)), &s[i]);
    DES_cblock in, out;
    std::memcpy(in, block.data(), 8);
    DES_ecb3_encrypt(&in, &out, &s[0], &s[1], &s[2], DES_ENCRYPT);
    return Bytes(out, out + 8);
}

// keyBits lists the key sizes tried for this cipher; reference receives the key as bits/8 random
// bytes plus the data our implementation encrypted.
struct CipherCase {
    const char* name;
    std::vector<int> keyBits;
    Reference reference;
};

const std::vector<CipherCase>& CipherCases()
{
    // A function-local static, built on the first call and shared by later calls.
    static const std::vector<CipherCase> cases = {
        {"aes", {128, 160, 192, 256},
         [](const Bytes& key, const Bytes& block) {
             // Picks the AES variant from the key length in bytes: a 160-bit key (20 bytes) is
             // padded to 24 bytes and run as AES-192, and 256 bits stays AES-256.
             const Bytes k = Padded(key, key.size() <= 16 ? 16 : key.size() <= 24 ? 24 : 32);
             AES_KEY s;
             AES_set_encrypt_key(k.data(), int(k.size() * 8), &s);
             Bytes out(16);
             AES_encrypt(block.data(), out.data(), &s);
             return out;
         }},
        {"twofish", {128, 160, 192, 256},
         Botan("Twofish", [](const Bytes& k) { return Padded(k, k.size() <= 16 ? 16 : k.size() <= 24 ? 24 : 32); })},
        // A Serpent key shorter than 256 bits gets a 1 bit after its end: the
        // same as the full-length key with that bit written out.
        {"serpent", {128, 160, 192, 256},
         Botan("Serpent",
               [](const Bytes& k) {
                   // A 20-byte key gets 0x01 at index 20 and then zeros up to 32 bytes. A 32-byte
                   // key takes neither step and is used unchanged.
                   Bytes full = k;
                   if (full.size() < 32)
                       full.push_back(0x01);
                   return Padded(full, 32);
               })},
        {"blowfish", {128, 160, 192, 256, 384, 448},
         [](const Bytes& key, const Bytes& block) {
             BF_KEY s;
             // The key length goes through unchanged, so OpenSSL's own schedule decides how a
             // short Blowfish key fills the subkeys.
             BF_set_key(&s, int(key.size()), key.data());
             Bytes out(8);
             BF_ecb_encrypt(block.data(), out.data(), &s, BF_ENCRYPT);
             return out;
         }},
        {"cast128", {128},
         [](const Bytes& key, const Bytes& block) {
             CAST_KEY s;
             CAST_set_key(&s, int(key.size()), key.data());
             Bytes out(8);
             CAST_ecb_encrypt(block.data(), out.data(), &s, CAST_ENCRYPT);
             return out;
         }},
        {"des", {64},
         [](const Bytes& key, const Bytes& block) {
             DES_key_schedule s;
             DES_set_key_unchecked(reinterpret_cast<const_DES_cblock*>(const_cast<std::uint8_t*>(key.data())), &s);
             DES_cblock in, out;
             std::memcpy(in, block.data(), 8);
             DES_ecb_encrypt(&in, &out, &s, DES_ENCRYPT);
             return Bytes(out, out + 8);
         }},
        // 128 bits: two-key triple DES (K3 = K1); 160: K3 = bytes 16-19 and
        // four zero bytes; 192: three keys.
        {"3des", {128, 160, 192},
         [](const Bytes& key, const Bytes& block) {
             // Bytes 16-23 start as zeros, so a 20-byte key gives K3 as bytes 16-19 followed by
             // four zero bytes.
             Bytes k = Padded(key, 24);
             if (key.size() == 16)
                 std::copy(key.begin(), key.begin() + 8, k.begin() + 16);
             return DesEde(k, block);
         }},
        // Effective key bits are 1024 whatever the key length.
        {"rc2", {128, 160, 192, 256, 384, 512},
         [](const Bytes& key, const Bytes& block) {
             RC2_KEY s;
             // The last argument fixes the effective key bits at 1024 for every key length.
             RC2_set_key(&s, int(key.size()), key.data(), 1024);
             Bytes out(8);
             RC2_ecb_encrypt(block.data(), out.data(), &s, RC2_ENCRYPT);
             return out;
         }},
        // One Encrypt call is exactly RC4 over the message.
        {"rc4", {128, 160, 192, 256, 384, 512},
         [](const Bytes& key, const Bytes& message) {
             RC4_KEY s;
             // RC4 has no blocks, so the whole message runs through a single keystream from a
             // fresh key schedule.
             RC4_set_key(&s, int(key.size()), key.data());
             Bytes out(message.size());
             RC4(&s, message.size(), message.data(), out.data());
             return out;
         }},
    };
    return cases;
}

TEST(CrossCheck, CiphersAgreeWithOpenSslAndBotan)
{
    // A fixed seed makes every run draw the same keys and data, so a failing case can be repeated.
    std::mt19937_64 gen(20261212);
    for (const CipherCase& c : CipherCases()) {
        const TCipherEntry* entry = FindCipher(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        auto cipher = entry->cls.Create();
        // block is null for a cipher without the block interface (RC4 here); that cipher then gets
        // a message of 1 to 3000 bytes instead of one block.
        auto* block = dynamic_cast<TDCP_blockcipher*>(cipher.get());
        for (int bits : c.keyBits) {
            for (int round = 0; round < 25; ++round) {
                SCOPED_TRACE(std::string(c.name) + " key " + std::to_string(bits) + " round " + std::to_string(round));
                // bits/8 key bytes: for example 160 bits gives 20 random bytes.
                const Bytes key = Random(gen, std::size_t(bits / 8));
                const Bytes data = Random(gen, block ? std::size_t(block->GetBlockSize() / 8) : 1 + gen() % 3000);
                cipher->Init(key.data(), unsigned(bits), nullptr);
                Bytes ours(data.size());
                if (block) {
                    block->EncryptECB(data.data(), ours.data());
                    Bytes back(data.size());
                    // The round trip through DecryptECB is checked before the comparison with the
                    // library.
                    block->DecryptECB(ours.data(), back.data());
                    EXPECT_EQ(back, data);
                } else {
                    cipher->Encrypt(data.data(), ours.data(), data.size());
                }
                // ASSERT ends the test at the first mismatch, so the trace names that exact
                // cipher, key size and round.
                ASSERT_EQ(ours, c.reference(key, data));
            }
        }
    }
}

struct CrossHashCase {
    const char* name;
    std::function<Bytes(const Bytes&)> reference;
};

std::function<Bytes(const Bytes&)> Evp(const EVP_MD* md)
{
    // The output length comes from the digest itself, for example 20 bytes for SHA-1 and 64 for
    // SHA-512.
    return [md](const Bytes& m) {
        Bytes out(EVP_MD_get_size(md));
        unsigned n = 0;
        EVP_Digest(m.data(), m.size(), out.data(), &n, md, nullptr);
        return out;
    };
}

TEST(CrossCheck, HashesAgreeWithOpenSslAndBotan)
{
    const std::vector<CrossHashCase> cases = {
        {"sha1", Evp(EVP_sha1())},
        {"sha256", Evp(EVP_sha256())},
        {"sha384", Evp(EVP_sha384())},
        {"sha512", Evp(EVP_sha512())},
        {"md5", Evp(EVP_md5())},
        {"md4",
         [](const Bytes& m) {
             Bytes out(MD4_DIGEST_LENGTH);
             MD4(m.data(), m.size(), out.data());
             return out;
         }},
        {"ripemd160",
         [](const Bytes& m) {
             Bytes out(RIPEMD160_DIGEST_LENGTH);
             RIPEMD160(m.data(), m.size(), out.data());
             return out;
         }},
        {"tiger",
         [](const Bytes& m) {
             // Tiger with a 24-byte output and 3 passes.
             auto h = Botan::HashFunction::create_or_throw("Tiger(24,3)");
             auto d = h->process(m.data(), m.size());
             return Bytes(d.begin(), d.end());
         }},
    };
    std::mt19937_64 gen(77);
    for (const CrossHashCase& c : cases) {
        const THashEntry* entry = FindHash(c.name);
        ASSERT_NE(entry, nullptr) << c.name;
        auto hash = entry->cls.Create();
        // GetHashSize is in bits, so dividing by 8 gives the byte count that Final writes.
        Bytes digest(std::size_t(hash->GetHashSize() / 8));
        // Every length up to three blocks of the largest block size, then a
        // few long messages fed in random cuts.
        for (std::size_t len = 0; len < 400; ++len) {
            // Each length from 0 to 399 gets a fresh Init, so padding is tested at every offset
            // within the final block.
            const Bytes m = Random(gen, len);
            hash->Init();
            hash->Update(m.data(), m.size());
            hash->Final(digest.data());
            ASSERT_EQ(digest, c.reference(m)) << c.name << " length " << len;
        }
        for (int round = 0; round < 5; ++round) {
            // Long messages of 10000 to 109999 bytes.
            const Bytes m = Random(gen, 10000 + gen() % 100000);
            hash->Init();
            for (std::size_t pos = 0; pos < m.size();) {
                // A cut can be 0, which makes a zero-length Update call. The min keeps the last
                // piece inside the message.
                std::size_t cut = std::min<std::size_t>(m.size() - pos, gen() % 5000);
                hash->Update(m.data() + pos, cut);
                pos += cut;
            }
            hash->Final(digest.data());
            // The digest of the cut-up message must equal the one-shot reference digest of the
            // same bytes.
            ASSERT_EQ(digest, c.reference(m)) << c.name << " long message " << round;
        }
    }
}

} // namespace
