// The XOR transformation shared by the password lock and the object-file
// lock: output byte i = input byte i XOR key byte (i mod K), done in large
// buffers. Locking and unlocking are the same transformation.
#pragma once

#include "core/result_writer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qvr {

// Bytes per read/XOR/write round.
inline constexpr std::size_t kXorBuffer = std::size_t(256) << 10;
// Key files up to this size are held in memory; larger ones are read while
// they are used.
inline constexpr std::uint64_t kKeyInMemory = std::uint64_t(16) << 20;

// The longest run XorStream asks of a key when it transforms `size` bytes.
inline std::size_t XorRunFor(std::uint64_t size)
{
    return size < kXorBuffer ? std::size_t(size ? size : 1) : kXorBuffer;
}

// The same for a whole source; a stream of unknown length takes full buffers.
inline std::size_t XorRunFor(const TInputFile& in)
{
    return in.Sized() ? XorRunFor(in.Size()) : kXorBuffer;
}

// Key bytes repeated without end, starting with the key's first byte.
class TCyclicKey {
public:
    virtual ~TCyclicKey() = default;
    virtual std::uint64_t Length() const = 0;
    // The next n key bytes (n at most the key's longest run), valid until
    // the next call.
    virtual const std::uint8_t* Next(std::size_t n) = 0;
    // data[i] ^= the next n key bytes (the same bytes Next(n) gives).
    virtual void XorNext(std::uint8_t* data, std::size_t n);
};

// A key held in memory. The key is stored repeated to cover the longest run
// from any starting phase, so Next only moves a pointer.
class TMemoryKey final : public TCyclicKey {
public:
    // key not empty; longestRun at most kXorBuffer.
    explicit TMemoryKey(const TSecretBytes& key, std::size_t longestRun = kXorBuffer);
    ~TMemoryKey() override;
    std::uint64_t Length() const override { return fLength; }
    const std::uint8_t* Next(std::size_t n) override;
    // A short key is applied from the start of its stored copy, a whole
    // number of key lengths at a time: the key bytes read stay in the
    // processor's cache instead of streaming a run as long as the data.
    void XorNext(std::uint8_t* data, std::size_t n) override;

private:
    TSecretBytes fExpanded;
    std::size_t fLength;
    std::size_t fRun;
    std::size_t fPhase = 0;
};

// A key file read piece by piece while it is used, going back to its start
// after its last byte.
class TFileKey final : public TCyclicKey {
public:
    // Throws TFileError.
    explicit TFileKey(const std::string& path, std::size_t longestRun = kXorBuffer);
    ~TFileKey() override;
    TFileKey(const TFileKey&) = delete;
    TFileKey& operator=(const TFileKey&) = delete;
    std::uint64_t Length() const override { return fLength; }
    const std::uint8_t* Next(std::size_t n) override;

private:
    int fFd = -1;
    std::string fPath;
    std::uint64_t fLength = 0;
    std::uint64_t fPosition = 0;
    TSecretBytes fBuffer;
};

// Opens the key file (already checked to be a readable, non-empty regular
// file by the caller) as the fitting kind of key, for runs of at most
// longestRun bytes.
std::unique_ptr<TCyclicKey> OpenKeyFile(TInputFile& keyFile, std::size_t longestRun = kXorBuffer);

// data[i] ^= key[i] for i < n.
void XorBytes(std::uint8_t* data, const std::uint8_t* key, std::size_t n);

// Writes size bytes of in XOR key to out; a source that ends early is an
// error (naming `name`). onProcessed(done) after every buffer.
void XorStream(TDCP_stream& in, std::uint64_t size, const std::string& name, TDCP_stream& out, TCyclicKey& key,
               const std::function<void(std::uint64_t done)>& onProcessed = {});
// The whole source file (in.Size() bytes; a source that shrinks while it is
// read is an error). A stream is read to its end; onProcessed is then not
// called, since there is no share to report.
void XorStream(TInputFile& in, TSafeOutput& out, TCyclicKey& key,
               const std::function<void(std::uint64_t done)>& onProcessed = {});

} // namespace qvr
