// The catalogue of the thirteen ciphers and ten hashes: class references,
// display names and the short names accepted on the command line.
#pragma once

#include "crypto/cipher.h"

#include <span>
#include <string>
#include <string_view>

namespace qvr {

struct TCipherEntry {
    TDCP_cipherclass cls;
    const char* shortName;   // "aes", "blowfish", ...
    const char* displayName; // UTF-8, as shown in the settings window's list
};

struct THashEntry {
    TDCP_hashclass cls;
    const char* shortName;
    const char* displayName;
};

// Entries in the settings window's order: sorted by display name, ignoring case.
std::span<const TCipherEntry> CipherCatalogue();
std::span<const THashEntry> HashCatalogue();

// Case-insensitive match against the algorithm text, the display name or a
// short name ("aes" and "rijndael" both name Rijndael). Null when unknown.
const TCipherEntry* FindCipher(std::string_view name);
const THashEntry* FindHash(std::string_view name);
const TCipherEntry* FindCipherById(int id);
const THashEntry* FindHashById(int id);

// Effective key size of the standard process: min(cipher max key, digest size).
int EffectiveKeySize(int maxKeySize, int hashSize);

} // namespace qvr
