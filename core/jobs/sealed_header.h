// The sealed container's header and first record: the byte layout, the
// checks a reader makes before it opens any content, and the keys. The
// container's routines (sealed_container.h) and the fuzz targets build on it.
#pragma once

#include "core/jobs/sealed_container.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qvr {

namespace sealed {

inline constexpr std::uint8_t kMagic[8] = {'Q', 'V', 'R', '-', 'S', 'E', 'A', 'L'};
inline constexpr std::uint8_t kKdfArgon2id13 = 2; // the library's own number for Argon2id v1.3
inline constexpr std::size_t kSaltBytes = 16;
inline constexpr std::size_t kStreamHeaderBytes = 24;
inline constexpr std::size_t kCheckBytes = 16;
inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kMetaFixedBytes = 22;
inline constexpr std::size_t kMaxNameBytes = 4096;

// Header offsets.
inline constexpr std::size_t kOffVersion = 8;
inline constexpr std::size_t kOffKdf = 9;
inline constexpr std::size_t kOffMetaLength = 10;
inline constexpr std::size_t kOffChunk = 12;
inline constexpr std::size_t kOffOps = 16;
inline constexpr std::size_t kOffMem = 24;
inline constexpr std::size_t kOffSalt = 32;
inline constexpr std::size_t kOffStream = 48;
inline constexpr std::size_t kOffCheck = 72;
inline constexpr std::size_t kOffChecksum = 88;

// What a reader accepts: the library's minimum cost up to the sensitive one,
// and chunks of 1 KiB to 16 MiB, so a crafted header cannot demand more than
// the costliest seal.
inline constexpr std::uint32_t kMinChunk = 1024;
inline constexpr std::uint32_t kMaxChunk = 16u << 20;

void PutLe(std::uint8_t* p, std::uint64_t v, int bytes);
std::uint64_t GetLe(const std::uint8_t* p, int bytes);

// Starts the cryptographic library; throws TSealError when it cannot.
void InitLibrary();

// True when the limits are within what a reader accepts.
bool LimitsAccepted(const TSealLimits& limits);

// The two subkeys of a container, in locked memory that is wiped when they
// go.
class TKeys {
public:
    TKeys();
    ~TKeys();
    TKeys(const TKeys&) = delete;
    TKeys& operator=(const TKeys&) = delete;
    std::uint8_t* Stream() { return fBytes; }
    std::uint8_t* Check() { return fBytes + kKeyBytes; }

private:
    std::uint8_t* fBytes;
};

// Argon2id over the UTF-8 of the NFC form of the whole password, then two
// independent subkeys: one for the content, one for the check value.
void DeriveKeys(std::u16string_view password, const std::uint8_t* salt, const TSealLimits& limits, TKeys& keys);
// The key check value of header bytes 0..71 into out (16 bytes).
void KeyCheckValue(const std::uint8_t* header, TKeys& keys, std::uint8_t* out);
// The unkeyed checksum of header bytes 0..87 into out (16 bytes).
void HeaderChecksum(const std::uint8_t* header, std::uint8_t* out);

// "the file P is damaged or was changed (detail)" as a TSealError.
[[noreturn]] void ThrowDamaged(const std::string& path, const std::string& detail);

// True when a header of kSealHeaderSize bytes was written as a sealed header:
// its magic is there, or its checksum matches once the magic is put back (a
// sealed file whose first bytes were damaged).
bool LooksSealed(const std::uint8_t* header);

// Checks a header read from path (kSealHeaderSize bytes); what it says about
// the container. Throws TSealError: not sealed, damaged, of another version,
// or with settings this program does not accept.
TSealedInfo ParseHeader(const std::uint8_t* header, const std::string& path);
// Reads the header from the start of in and checks it as ParseHeader does.
TSealedInfo ReadHeader(TInputFile& in, std::uint8_t* header);

// A new header for the limits, with random salt and stream bytes, its key
// check value and checksum; the keys derived from the password.
void BuildHeader(std::uint8_t* header, std::size_t metaLength, const TSealLimits& limits,
                 const TRandomSource& random, std::u16string_view password, TKeys& keys);

// The first record's plaintext: modification time, content length, name.
std::vector<std::uint8_t> EncodeMeta(std::int64_t mtimeSec, std::uint32_t mtimeNsec, std::uint64_t size,
                                     std::string name);
// Reads the first record's plaintext into info; throws "damaged" when its
// fields do not add up.
void DecodeMeta(const std::uint8_t* plain, std::size_t length, const std::string& path, TSealedInfo& info);

} // namespace sealed

} // namespace qvr
