// Cipher and hash framework: the abstract bases every algorithm derives from,
// the exceptions with their fixed texts, and the stream interface used by the
// stream operations. Plain C++, no Qt.
#pragma once

#include "crypto/locked_memory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qvr {

// ---------------------------------------------------------------------------
// Exceptions
// ---------------------------------------------------------------------------
class EDCP_hash : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EDCP_cipher : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EDCP_blockcipher : public EDCP_cipher {
public:
    using EDCP_cipher::EDCP_cipher;
};

inline constexpr const char* kTextHashNotInitialized = "Hash not initialized";
inline constexpr const char* kTextCipherNotInitialized = "Cipher not initialized";
inline constexpr const char* kTextInvalidKeySize = "Invalid key size";
inline constexpr const char* kTextDigestMemory = "Unable to allocate sufficient memory for hash digest";

// ---------------------------------------------------------------------------
// Streams
// ---------------------------------------------------------------------------
// A byte source/sink for the stream operations. Read returns the number of
// bytes delivered (0 at the end or on a failed read); Write either writes all
// bytes or throws (a short write is never silently accepted).
class TDCP_stream {
public:
    virtual ~TDCP_stream() = default;
    virtual std::size_t Read(void* buffer, std::size_t count) = 0;
    virtual void Write(const void* buffer, std::size_t count) = 0;
};

// Fixed chunk of the stream operations. The cut of the data into Encrypt calls
// is part of the RC4 format, so it never changes.
inline constexpr std::size_t kStreamChunk = 8192;

// ---------------------------------------------------------------------------
// Hash
// ---------------------------------------------------------------------------
// Hash states and key schedules are secrets: objects made with new live in
// locked memory that is wiped when they go.
class TDCP_hash : public qvr::TLockedObject {
public:
    virtual ~TDCP_hash() = default;
    TDCP_hash(const TDCP_hash&) = delete;
    TDCP_hash& operator=(const TDCP_hash&) = delete;

    virtual int GetId() const { return -1; }
    virtual std::string GetAlgorithm() const { return {}; }
    virtual int GetHashSize() const { return -1; }
    virtual bool SelfTest() const { return false; }
    virtual void Init() {}
    virtual void Final(void* /*digest*/) {}
    virtual void Burn() {}
    virtual void Update(const void* /*buffer*/, std::size_t /*size*/) {}

    // Feeds Size bytes read from the stream in chunks of 8192 bytes.
    void UpdateStream(TDCP_stream& stream, std::uint64_t size);
    // Feeds as many bytes of the text's UTF-16LE storage as the text has code
    // units: "abcd" feeds 61 00 62 00, "abc" feeds 61 00 62.
    void UpdateStr(std::u16string_view str);

    bool Initialized() const { return fInitialized; }
    int Id() const { return GetId(); }
    std::string Algorithm() const { return GetAlgorithm(); }
    int HashSize() const { return GetHashSize(); }

protected:
    TDCP_hash() = default;
    bool fInitialized = false;
};

// A reference to a hash class: its class-level answers and its constructor.
struct TDCP_hashclass {
    int (*GetId)();
    std::string (*GetAlgorithm)();
    int (*GetHashSize)();
    bool (*SelfTest)();
    std::unique_ptr<TDCP_hash> (*Create)();
};

template <class T>
constexpr TDCP_hashclass HashClassOf()
{
    return TDCP_hashclass{
        [] { return T::kId; },
        [] { return std::string(T::kAlgorithm); },
        [] { return T::kHashSize; },
        [] { return T::ClassSelfTest(); },
        []() -> std::unique_ptr<TDCP_hash> { return std::make_unique<T>(); },
    };
}

// ---------------------------------------------------------------------------
// Cipher
// ---------------------------------------------------------------------------
enum TDCP_ciphermode { cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR };

class TDCP_cipher : public qvr::TLockedObject {
public:
    virtual ~TDCP_cipher() = default;
    TDCP_cipher(const TDCP_cipher&) = delete;
    TDCP_cipher& operator=(const TDCP_cipher&) = delete;

    virtual int GetId() const { return -1; }
    virtual std::string GetAlgorithm() const { return {}; }
    virtual int GetMaxKeySize() const { return -1; }
    virtual bool SelfTest() const { return false; }
    // Keys the cipher with the first size/8 bytes of key (size in bits).
    // initVector: one block, or null (block ciphers then use E(0)).
    virtual void Init(const void* key, unsigned size, const void* initVector);
    virtual void Burn();
    virtual void Reset() {}
    virtual void Encrypt(const void* /*indata*/, void* /*outdata*/, std::size_t /*size*/) {}
    virtual void Decrypt(const void* /*indata*/, void* /*outdata*/, std::size_t /*size*/) {}
    virtual std::string EncryptString(const std::string& str);
    virtual std::string DecryptString(const std::string& str);

    void InitStr(std::u16string_view key, const TDCP_hashclass& hashType);
    // Encrypt/decrypt Size bytes from one stream to the other in 8192-byte
    // chunks, each one Encrypt call. Result: the number of bytes read.
    // kToTheEnd as the size: until the input ends (a chunk comes back short).
    static constexpr std::uint64_t kToTheEnd = ~std::uint64_t(0);
    std::uint64_t EncryptStream(TDCP_stream& in, TDCP_stream& out, std::uint64_t size);
    std::uint64_t DecryptStream(TDCP_stream& in, TDCP_stream& out, std::uint64_t size);

    bool Initialized() const { return fInitialized; }
    int Id() const { return GetId(); }
    std::string Algorithm() const { return GetAlgorithm(); }
    int MaxKeySize() const { return GetMaxKeySize(); }

protected:
    TDCP_cipher() = default;
    bool fInitialized = false;
};

struct TDCP_cipherclass {
    int (*GetId)();
    std::string (*GetAlgorithm)();
    int (*GetMaxKeySize)();
    int (*GetBlockSize)(); // bits; -1 for the stream cipher
    bool (*SelfTest)();
    std::unique_ptr<TDCP_cipher> (*Create)();
};

template <class T>
constexpr TDCP_cipherclass CipherClassOf()
{
    return TDCP_cipherclass{
        [] { return T::kId; },
        [] { return std::string(T::kAlgorithm); },
        [] { return T::kMaxKeySize; },
        [] { return T::kBlockSize; },
        [] { return T::ClassSelfTest(); },
        []() -> std::unique_ptr<TDCP_cipher> { return std::make_unique<T>(); },
    };
}

// Overwrites memory in a way the optimiser may not drop.
void BurnBytes(void* p, std::size_t n, std::uint8_t fill);

template <class T>
void BurnObject(T& obj, std::uint8_t fill)
{
    BurnBytes(&obj, sizeof(T), fill);
}

} // namespace qvr
