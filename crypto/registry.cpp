/*
 * Holds the fixed lists of cipher and hash classes that can be chosen, and looks entries up by
 * name or by numeric id. Name lookups compare without regard to case against each entry's short
 * name, display name and its class's algorithm name, and return the first match in list order, or
 * null. Id lookups scan the same lists in the same order.
 */
#include "crypto/registry.h"

#include "crypto/ciphers/blowfish.h"
#include "crypto/ciphers/cast128.h"
#include "crypto/ciphers/des.h"
#include "crypto/ciphers/ice.h"
#include "crypto/ciphers/rc2.h"
#include "crypto/ciphers/rc4.h"
#include "crypto/ciphers/rijndael.h"
#include "crypto/ciphers/serpent.h"
#include "crypto/ciphers/tea.h"
#include "crypto/ciphers/twofish.h"
#include "crypto/hashes/haval.h"
#include "crypto/hashes/md4.h"
#include "crypto/hashes/md5.h"
#include "crypto/hashes/ripemd128.h"
#include "crypto/hashes/ripemd160.h"
#include "crypto/hashes/sha1.h"
#include "crypto/hashes/sha256.h"
#include "crypto/hashes/sha512.h"
#include "crypto/hashes/tiger.h"

#include <algorithm>
#include <vector>
#include <cctype>

namespace qvr {

namespace {

// Order here is the order callers see through CipherCatalogue and the order in which name and id
// lookups try entries.
const std::vector<TCipherEntry> kCiphers = {
    {CipherClassOf<TDCP_rijndael>(), "aes", "Advanced Encryption Standard [AES or Rijndael]"},
    {CipherClassOf<TDCP_blowfish>(), "blowfish", "Blowfish"},
    {CipherClassOf<TDCP_cast128>(), "cast128", "CAST-128 [CAST-5]"},
    {CipherClassOf<TDCP_des>(), "des", "Data Encryption Standard [DES]"},
    {CipherClassOf<TDCP_ice>(), "ice", "Information Concealment Engine [ICE]"},
    {CipherClassOf<TDCP_ice2>(), "ice2", "Information Concealment Engine 2 [ICE-2]"},
    {CipherClassOf<TDCP_rc2>(), "rc2", "Ron\u2019s Code or Rivest\u2019s Cipher 2 [RC-2]"},
    {CipherClassOf<TDCP_rc4>(), "rc4", "Ron\u2019s Code or Rivest\u2019s Cipher 4 [RC-4]"},
    {CipherClassOf<TDCP_serpent>(), "serpent", "Serpent"},
    {CipherClassOf<TDCP_thinice>(), "thinice", "Thin-ICE [Information Concealment Engine]"},
    {CipherClassOf<TDCP_tea>(), "tea", "Tiny Encryption Algorithm [TEA]"},
    {CipherClassOf<TDCP_3des>(), "3des", "Triple DES [3DES]"},
    {CipherClassOf<TDCP_twofish>(), "twofish", "Twofish"},
};

const std::vector<THashEntry> kHashes = {
    {HashClassOf<TDCP_haval>(), "haval", "Haval [256 Bit, 5 passes]"},
    {HashClassOf<TDCP_md4>(), "md4", "Message Digest 4 [MD-4]"},
    {HashClassOf<TDCP_md5>(), "md5", "Message Digest 5 [MD-5]"},
    {HashClassOf<TDCP_ripemd128>(), "ripemd128", "RIPEMD-128"},
    {HashClassOf<TDCP_ripemd160>(), "ripemd160", "RIPEMD-160"},
    {HashClassOf<TDCP_sha1>(), "sha1", "Secure Hash Algorithm 1 [SHA-1]"},
    {HashClassOf<TDCP_sha256>(), "sha256", "SHA-256 (SHA-2 family)"},
    {HashClassOf<TDCP_sha384>(), "sha384", "SHA-384 (SHA-2 family)"},
    {HashClassOf<TDCP_sha512>(), "sha512", "SHA-512 (SHA-2 family)"},
    {HashClassOf<TDCP_tiger>(), "tiger", "Tiger"},
};

// Equal length is checked first, so the three-iterator std::equal never reads past the end of b.
bool SameText(std::string_view a, std::string_view b)
{
    // Each char goes through unsigned char because std::tolower on a negative value other than EOF
    // is undefined.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Returns the first entry that matches any of its three names; for example "MD5" finds the md5
// entry through its short name.
template <class Entry>
const Entry* Find(std::span<const Entry> list, std::string_view name)
{
    for (const Entry& e : list) {
        if (SameText(name, e.shortName) || SameText(name, e.displayName) || SameText(name, e.cls.GetAlgorithm()))
            return &e;
    }
    return nullptr;
}

} // namespace

std::span<const TCipherEntry> CipherCatalogue() { return kCiphers; }
std::span<const THashEntry> HashCatalogue() { return kHashes; }

const TCipherEntry* FindCipher(std::string_view name)
{
    // Maps "rijndael", in any case, onto the aes entry's short name before the general search.
    if (SameText(name, "rijndael"))
        name = "aes";
    return Find(CipherCatalogue(), name);
}

const THashEntry* FindHash(std::string_view name) { return Find(HashCatalogue(), name); }

// Linear scan comparing each class's GetId with id; null when none matches.
const TCipherEntry* FindCipherById(int id)
{
    for (const auto& e : kCiphers)
        if (e.cls.GetId() == id)
            return &e;
    return nullptr;
}

const THashEntry* FindHashById(int id)
{
    for (const auto& e : kHashes)
        if (e.cls.GetId() == id)
            return &e;
    return nullptr;
}

// The smaller of the two sizes; for example 448 and 256 give 256.
int EffectiveKeySize(int maxKeySize, int hashSize) { return std::min(maxKeySize, hashSize); }

} // namespace qvr
