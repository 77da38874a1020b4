/*
 * Implements the header and first record of the sealed container: little-endian helpers, library
 * startup, key derivation, and building and checking a header. BuildHeader writes the fixed
 * fields, draws salt and stream bytes, derives both subkeys from the password and that salt, then
 * stores a keyed check value over bytes 0..71 and an unkeyed checksum over bytes 0..87.
 * ParseHeader checks the same header in this order: magic, checksum, version, settings. ReadHeader
 * reads the bytes and hands them to ParseHeader. TKeys holds both subkeys in one guarded block
 * that DeriveKeys fills and KeyCheckValue reads, so derivation must come first.
 */
#include "core/jobs/sealed_header.h"

#include <QString>

#include <sodium.h>

#include <cstring>
#include <new>

namespace qvr {

namespace sealed {

namespace {

// The library takes exactly crypto_kdf_CONTEXTBYTES of this context, which the assertion below
// checks. Changing the context or either id gives different subkeys, so containers sealed before
// the change would no longer open.
constexpr char kKdfContext[9] = "QVRSEAL1";
constexpr std::uint64_t kStreamKeyId = 1;
constexpr std::uint64_t kCheckKeyId = 2;

// Ties the layout constants to the library's sizes at build time. The last assertion requires the
// checksum to end exactly at byte 104.
static_assert(kSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(kStreamHeaderBytes == crypto_secretstream_xchacha20poly1305_HEADERBYTES);
static_assert(kSealAuthBytes == crypto_secretstream_xchacha20poly1305_ABYTES);
static_assert(kKeyBytes == crypto_secretstream_xchacha20poly1305_KEYBYTES);
static_assert(sizeof kKdfContext - 1 == crypto_kdf_CONTEXTBYTES);
static_assert(kOffChecksum + kCheckBytes == kSealHeaderSize);

std::string NotSealed(const std::string& path)
{
    return "the file " + path + " is not a sealed container";
}

// The header's checksum as stored, compared with the one over bytes 0..87
// with the magic as it should be.
bool ChecksumMatchesWithMagic(const std::uint8_t* header)
{
    // Works on a copy so the caller's header keeps its damaged first bytes. Only bytes 0..87 are
    // copied, since the checksum covers nothing after them.
    std::uint8_t copy[kOffChecksum];
    std::memcpy(copy, header, sizeof copy);
    std::memcpy(copy, kMagic, sizeof kMagic);
    std::uint8_t sum[kCheckBytes];
    HeaderChecksum(copy, sum);
    return sodium_memcmp(sum, header + kOffChecksum, kCheckBytes) == 0;
}

} // namespace

// Byte i gets bits 8i..8i+7, so PutLe(p, 0x0102, 2) writes 02 01; bits above the given width are
// dropped.
void PutLe(std::uint8_t* p, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

// Starts from the last byte so the first byte ends in the low bits: 02 01 read as 2 bytes gives
// 0x0102.
std::uint64_t GetLe(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void InitLibrary()
{
    // sodium_init returns 1 when the library has already started, so only a negative result is a
    // failure and repeated calls are harmless.
    if (sodium_init() < 0)
        throw TSealError(TSealFailure::Other, "the cryptographic library cannot start");
}

bool LimitsAccepted(const TSealLimits& limits)
{
    return limits.opslimit >= crypto_pwhash_OPSLIMIT_MIN && limits.opslimit <= crypto_pwhash_OPSLIMIT_SENSITIVE
        && limits.memlimit >= crypto_pwhash_MEMLIMIT_MIN && limits.memlimit <= crypto_pwhash_MEMLIMIT_SENSITIVE;
}

// The library must have started before its guarded allocation (which
// otherwise aborts): keys start it themselves.
TKeys::TKeys() : fBytes((InitLibrary(), static_cast<std::uint8_t*>(sodium_malloc(2 * kKeyBytes))))
{
    // One block holds the stream key at bytes 0..31 and the check key at bytes 32..63.
    if (!fBytes)
        throw std::bad_alloc();
}

TKeys::~TKeys()
{
    sodium_free(fBytes); // wipes before it frees
}

void DeriveKeys(std::u16string_view password, const std::uint8_t* salt, const TSealLimits& limits, TKeys& keys)
{
    // The UTF-8 bytes go straight into locked memory; the normalised text
    // is wiped as soon as they are there.
    QString given = QString::fromUtf16(password.data(), qsizetype(password.size()));
    // With NFC, a password typed with composed or decomposed characters gives the same key, e.g. é
    // as one code point or as e plus a combining accent.
    QString normal = given.normalized(QString::NormalizationForm_C);
    QByteArray utf8 = normal.toUtf8();
    for (QString* text : {&given, &normal})
        sodium_memzero(text->data(), std::size_t(text->size()) * sizeof(QChar));
    const std::size_t length = std::size_t(utf8.size());
    // The password bytes and the master key share one guarded block, the key right after the text;
    // an empty password gives length 0, and the block holds only the key.
    std::uint8_t* bytes = static_cast<std::uint8_t*>(sodium_malloc(length + kKeyBytes));
    if (bytes)
        std::memcpy(bytes, utf8.constData(), length);
    // The UTF-8 copy is wiped whether or not the allocation worked, before any throw.
    sodium_memzero(utf8.data(), length);
    if (!bytes)
        throw std::bad_alloc();
    std::uint8_t* master = bytes + length;
    const int rc = crypto_pwhash(master, kKeyBytes, reinterpret_cast<const char*>(bytes), length, salt,
                                 limits.opslimit, std::size_t(limits.memlimit), crypto_pwhash_ALG_ARGON2ID13);
    // Subkeys are derived only when Argon2id succeeded; on failure the block, master key included,
    // is freed before the throw.
    if (rc == 0) {
        crypto_kdf_derive_from_key(keys.Stream(), kKeyBytes, kStreamKeyId, kKdfContext, master);
        crypto_kdf_derive_from_key(keys.Check(), kKeyBytes, kCheckKeyId, kKdfContext, master);
    }
    sodium_free(bytes);
    if (rc != 0)
        throw TSealError(TSealFailure::Other, "not enough memory to derive the key");
}

void KeyCheckValue(const std::uint8_t* header, TKeys& keys, std::uint8_t* out)
{
    // Keyed with the check subkey over bytes that include the salt and stream header, so a
    // different password gives a different value even when the header is intact.
    crypto_generichash(out, kCheckBytes, header, kOffCheck, keys.Check(), kKeyBytes);
}

void HeaderChecksum(const std::uint8_t* header, std::uint8_t* out)
{
    // Unkeyed, so it can be checked without the password. It also covers the check value, so
    // damage anywhere in bytes 0..87 shows.
    crypto_generichash(out, kCheckBytes, header, kOffChecksum, nullptr, 0);
}

void ThrowDamaged(const std::string& path, const std::string& detail)
{
    throw TSealError(TSealFailure::Damaged, "the file " + path + " is damaged or was changed (" + detail + ")");
}

bool LooksSealed(const std::uint8_t* header)
{
    return HasSealedMagic(header, kSealHeaderSize) || ChecksumMatchesWithMagic(header);
}

TSealedInfo ParseHeader(const std::uint8_t* header, const std::string& path)
{
    // Magic missing but the checksum matching once the magic is restored means the first bytes
    // were damaged (Damaged); otherwise the file is not a container (NotSealed).
    if (!HasSealedMagic(header, kSealHeaderSize)) {
        if (ChecksumMatchesWithMagic(header))
            ThrowDamaged(path, "its first bytes are not the sealed container's");
        throw TSealError(TSealFailure::NotSealed, NotSealed(path));
    }
    std::uint8_t sum[kCheckBytes];
    HeaderChecksum(header, sum);
    // The checksum is checked before the version, so a damaged version byte reports Damaged, not
    // Unsupported.
    if (sodium_memcmp(sum, header + kOffChecksum, kCheckBytes) != 0)
        ThrowDamaged(path, "its header does not match its checksum");
    if (header[kOffVersion] != kSealVersion)
        throw TSealError(TSealFailure::Unsupported, "the file " + path + " is a sealed container of version " +
                                                        std::to_string(header[kOffVersion]) +
                                                        ", which this program cannot read");
    TSealedInfo info;
    info.limits.opslimit = GetLe(header + kOffOps, 8);
    info.limits.memlimit = GetLe(header + kOffMem, 8);
    info.chunkSize = std::uint32_t(GetLe(header + kOffChunk, 4));
    const std::size_t meta = std::size_t(GetLe(header + kOffMetaLength, 2));
    // Only a lower bound of 22 is checked on the first record's length here.
    if (header[kOffKdf] != kKdfArgon2id13 || !LimitsAccepted(info.limits) || info.chunkSize < kMinChunk
        || info.chunkSize > kMaxChunk || meta < kMetaFixedBytes)
        throw TSealError(TSealFailure::Unsupported,
                         "the file " + path + " is sealed with settings this program does not accept");
    return info;
}

TSealedInfo ReadHeader(TInputFile& in, std::uint8_t* header)
{
    const std::size_t got = in.Read(header, kSealHeaderSize);
    // A short read whose bytes begin as the magic is a container that ends inside its header;
    // anything else short is not sealed.
    if (got < kSealHeaderSize) {
        if (HasSealedMagic(header, got))
            ThrowDamaged(in.Path(), "it ends inside its header");
        throw TSealError(TSealFailure::NotSealed, NotSealed(in.Path()));
    }
    return ParseHeader(header, in.Path());
}

void BuildHeader(std::uint8_t* header, std::size_t metaLength, const TSealLimits& limits,
                 const TRandomSource& random, std::u16string_view password, TKeys& keys)
{
    std::memset(header, 0, kSealHeaderSize);
    std::memcpy(header, kMagic, sizeof kMagic);
    header[kOffVersion] = kSealVersion;
    header[kOffKdf] = kKdfArgon2id13;
    PutLe(header + kOffMetaLength, metaLength, 2);
    // Always records kSealChunkSize (65536), whatever chunk sizes a reader would accept.
    PutLe(header + kOffChunk, kSealChunkSize, 4);
    PutLe(header + kOffOps, limits.opslimit, 8);
    PutLe(header + kOffMem, limits.memlimit, 8);
    // Order matters: the salt must be in place before DeriveKeys, the keys before KeyCheckValue,
    // and the check value before the checksum, since each step reads what the previous one wrote.
    random(header + kOffSalt, kSaltBytes);
    random(header + kOffStream, kStreamHeaderBytes);
    DeriveKeys(password, header + kOffSalt, limits, keys);
    KeyCheckValue(header, keys, header + kOffCheck);
    HeaderChecksum(header, header + kOffChecksum);
}

std::vector<std::uint8_t> EncodeMeta(std::int64_t mtimeSec, std::uint32_t mtimeNsec, std::uint64_t size,
                                     std::string name)
{
    // The name is cut to 4096 bytes, counted in bytes, so its length fits the two-byte field.
    if (name.size() > kMaxNameBytes)
        name.resize(kMaxNameBytes);
    // Layout: seconds at 0..7, nanoseconds at 8..11, size at 12..19, name length at 20..21, name
    // from 22; the name "a.txt" gives 27 bytes.
    std::vector<std::uint8_t> meta(kMetaFixedBytes + name.size());
    PutLe(meta.data(), std::uint64_t(mtimeSec), 8);
    PutLe(meta.data() + 8, mtimeNsec, 4);
    PutLe(meta.data() + 12, size, 8);
    PutLe(meta.data() + 20, name.size(), 2);
    std::memcpy(meta.data() + kMetaFixedBytes, name.data(), name.size());
    return meta;
}

void DecodeMeta(const std::uint8_t* plain, std::size_t length, const std::string& path, TSealedInfo& info)
{
    // The fixed fields are read before the length is checked, so plain must hold at least 22
    // bytes.
    info.mtimeSec = std::int64_t(GetLe(plain, 8));
    info.mtimeNsec = std::uint32_t(GetLe(plain + 8, 4));
    info.size = GetLe(plain + 12, 8);
    const std::size_t nameLength = std::size_t(GetLe(plain + 20, 2));
    // The length must match exactly, so extra or missing bytes count as damage, and the
    // nanoseconds must stay below one second.
    if (kMetaFixedBytes + nameLength != length || info.mtimeNsec >= 1000000000u)
        ThrowDamaged(path, "its first record is malformed");
    info.name.assign(reinterpret_cast<const char*>(plain + kMetaFixedBytes), nameLength);
}

} // namespace sealed

} // namespace qvr
