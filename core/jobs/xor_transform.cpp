/*
 * XORs data with a key repeated end to end. TMemoryKey holds a small key expanded so that any run
 * up to its prepared length is one flat span from the current phase. TFileKey reads a large key
 * file run by run with pread, wrapping at the file's end, and OpenKeyFile chooses between the two
 * by size. XorBytes does the XOR with AVX2 or portable vector loops. The XorStream functions pass
 * a stream through one buffer that is wiped when they leave.
 */
#include "core/jobs/xor_transform.h"

#include "crypto/cpu_features.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvr {

// The run is kept between 1 and kXorBuffer bytes, and Next and XorNext throw for any longer run.
TMemoryKey::TMemoryKey(const TSecretBytes& key, std::size_t longestRun)
    : fLength(key.size()), fRun(std::clamp<std::size_t>(longestRun, 1, kXorBuffer))
{
    if (key.empty())
        throw TFileError("the key is empty");
    // Long enough for the longest run starting at any phase below fLength.
    // The key once, then what is there doubled (a whole number of key
    // lengths each time) until the end: a few large copies, not one per key.
    fExpanded.resize(fLength + fRun);
    std::uint8_t* const p = fExpanded.data();
    const std::size_t size = fExpanded.size();
    std::memcpy(p, key.data(), std::min(fLength, size));
    // Each copy doubles what is already there, taking it from the start. A 3-byte key abc with a
    // run of 10 fills 13 bytes in steps of 3, 6, 12 and 13, giving abcabcabcabca.
    for (std::size_t filled = fLength; filled < size;) {
        const std::size_t n = std::min(filled, size - filled);
        std::memcpy(p + filled, p, n);
        filled += n;
    }
}

TMemoryKey::~TMemoryKey()
{
    BurnBytes(fExpanded.data(), fExpanded.size(), 0);
}

const std::uint8_t* TMemoryKey::Next(std::size_t n)
{
    if (n > fRun)
        throw std::logic_error("key run longer than prepared");
    // Any phase below fLength plus a run of at most fRun stays inside the fLength + fRun expanded
    // bytes.
    const std::uint8_t* p = fExpanded.data() + fPhase;
    // With key length 3, phase 2 and n 10, the next phase is 12 % 3 = 0.
    fPhase = std::size_t((fPhase + n) % fLength);
    return p;
}

void TCyclicKey::XorNext(std::uint8_t* data, std::size_t n)
{
    XorBytes(data, Next(n), n);
}

void TMemoryKey::XorNext(std::uint8_t* data, std::size_t n)
{
    if (n > fRun)
        throw std::logic_error("key run longer than prepared");
    // The longest whole number of key lengths within a few pages (and within
    // the stored run); a key longer than that is used run by run.
    constexpr std::size_t kCached = 16 * 1024;
    // A key length of 1000 with a run of at least 16 KiB gives a span of 16000. A key longer than
    // the cached size or the run gives 0 and falls back to Next.
    const std::size_t span = std::min(fRun, kCached) / fLength * fLength;
    if (span == 0 || n <= span) {
        XorBytes(data, Next(n), n);
        return;
    }
    // Every piece but the last is a whole number of key lengths, so each
    // starts at the same phase.
    const std::uint8_t* key = fExpanded.data() + fPhase;
    std::size_t done = 0;
    // Every piece rereads the same span bytes of fExpanded. With a span of 16000, 40000 bytes go
    // as 16000, 16000 and 8000, and the phase moves by 40000 % 1000 = 0.
    for (; n - done > span; done += span)
        XorBytes(data + done, key, span);
    XorBytes(data + done, key, n - done);
    fPhase = std::size_t((fPhase + n) % fLength);
}

// ---------------------------------------------------------------------------
TFileKey::TFileKey(const std::string& path, std::size_t longestRun) : fPath(path)
{
    fFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fFd < 0)
        throw TFileError(SystemErrorText("cannot open key file", path, errno));
    struct stat st {};
    if (::fstat(fFd, &st) != 0) {
        // errno is saved before close, which may change it. The constructor closes the descriptor
        // itself because the destructor does not run after the constructor throws.
        const int err = errno;
        ::close(fFd);
        throw TFileError(SystemErrorText("cannot read key file", path, err));
    }
    fLength = std::uint64_t(st.st_size);
    if (!S_ISREG(st.st_mode) || fLength == 0) {
        ::close(fFd);
        throw TFileError("cannot use key file " + path + (fLength ? ": not a regular file" : ": the file is empty"));
    }
    fBuffer.resize(std::clamp<std::size_t>(longestRun, 1, kXorBuffer));
}

TFileKey::~TFileKey()
{
    if (fFd >= 0)
        ::close(fFd);
    BurnBytes(fBuffer.data(), fBuffer.size(), 0);
}

const std::uint8_t* TFileKey::Next(std::size_t n)
{
    if (n > fBuffer.size())
        throw std::logic_error("key run longer than prepared");
    std::size_t filled = 0;
    while (filled < n) {
        // A read never crosses the file's end, so the position can wrap to 0. With key length 5,
        // position 3 and n 8, the reads take 2, 5 and then 1 bytes, leaving the position at 1.
        const std::size_t want = std::size_t(std::min<std::uint64_t>(n - filled, fLength - fPosition));
        // pread takes its own offset, so the descriptor's file position is neither used nor moved.
        const ssize_t k = ::pread(fFd, fBuffer.data() + filled, want, off_t(fPosition));
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0)
            throw TFileError(SystemErrorText("cannot read key file", fPath, errno));
        // Zero bytes before the known end means the file shrank after fstat.
        if (k == 0)
            throw TFileError("cannot read key file " + fPath + ": the file changed while it was used");
        filled += std::size_t(k);
        fPosition += std::uint64_t(k);
        if (fPosition == fLength)
            fPosition = 0;
    }
    // The same buffer is returned each time, so its bytes last only until the next call.
    return fBuffer.data();
}

std::unique_ptr<TCyclicKey> OpenKeyFile(TInputFile& keyFile, std::size_t longestRun)
{
    // A key over kKeyInMemory bytes is reopened by path and read as needed. A smaller key is read
    // once and copied into the expanded form, and the copy that was read is then wiped.
    if (keyFile.Size() > kKeyInMemory)
        return std::make_unique<TFileKey>(keyFile.Path(), longestRun);
    TSecretBytes key(std::size_t(keyFile.Size()));
    if (keyFile.Read(key.data(), key.size()) != key.size())
        throw TFileError("cannot read key file " + keyFile.Path() + ": the file changed while it was read");
    auto result = std::make_unique<TMemoryKey>(key, longestRun);
    BurnBytes(key.data(), key.size(), 0);
    return result;
}

// ---------------------------------------------------------------------------
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define QVR_XOR_AVX2 1
namespace {
// 128 bytes per step in four 256-bit registers; returns how many bytes it
// did (a multiple of 128).
__attribute__((target("avx2"))) std::size_t XorBytesAvx2(std::uint8_t* __restrict data,
                                                         const std::uint8_t* __restrict key, std::size_t n)
{
    using V32 = std::uint8_t __attribute__((vector_size(32)));
    std::size_t i = 0;
    // memcpy makes the loads and stores safe for unaligned addresses. The caller XORs the
    // remainder, which is under 128 bytes.
    for (; i + 128 <= n; i += 128) {
        V32 x0, x1, x2, x3, k0, k1, k2, k3;
        std::memcpy(&x0, data + i, 32);
        std::memcpy(&x1, data + i + 32, 32);
        std::memcpy(&x2, data + i + 64, 32);
        std::memcpy(&x3, data + i + 96, 32);
        std::memcpy(&k0, key + i, 32);
        std::memcpy(&k1, key + i + 32, 32);
        std::memcpy(&k2, key + i + 64, 32);
        std::memcpy(&k3, key + i + 96, 32);
        x0 ^= k0;
        x1 ^= k1;
        x2 ^= k2;
        x3 ^= k3;
        std::memcpy(data + i, &x0, 32);
        std::memcpy(data + i + 32, &x1, 32);
        std::memcpy(data + i + 64, &x2, 32);
        std::memcpy(data + i + 96, &x3, 32);
    }
    return i;
}
} // namespace
#endif

// data and key are __restrict, so they must not overlap.
void XorBytes(std::uint8_t* __restrict data, const std::uint8_t* __restrict key, std::size_t n)
{
#ifdef QVR_XOR_AVX2
    // AVX2 is tried only for 1024 bytes or more and only when the CPU reports it. With 1100 bytes,
    // AVX2 does 1024, the 64-byte loop does 64, the 8-byte loop does 8 and the last loop does 4.
    if (n >= 1024 && dcp_cpu::Enabled(dcp_cpu::kAvx2)) {
        const std::size_t done = XorBytesAvx2(data, key, n);
        data += done;
        key += done;
        n -= done;
    }
#endif
    std::size_t i = 0;
#if defined(__GNUC__) || defined(__clang__)
    // 64 bytes per step in four 128-bit vector registers.
    using V16 = std::uint8_t __attribute__((vector_size(16)));
    auto load = [](const std::uint8_t* p) {
        V16 v;
        std::memcpy(&v, p, 16);
        return v;
    };
    for (; i + 64 <= n; i += 64) {
        const V16 x0 = load(data + i) ^ load(key + i);
        const V16 x1 = load(data + i + 16) ^ load(key + i + 16);
        const V16 x2 = load(data + i + 32) ^ load(key + i + 32);
        const V16 x3 = load(data + i + 48) ^ load(key + i + 48);
        std::memcpy(data + i, &x0, 16);
        std::memcpy(data + i + 16, &x1, 16);
        std::memcpy(data + i + 32, &x2, 16);
        std::memcpy(data + i + 48, &x3, 16);
    }
#endif
    for (; i + 8 <= n; i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, data + i, 8);
        std::memcpy(&b, key + i, 8);
        a ^= b;
        std::memcpy(data + i, &a, 8);
    }
    for (; i < n; ++i)
        data[i] ^= key[i];
}

void XorStream(TDCP_stream& in, std::uint64_t size, const std::string& name, TDCP_stream& out, TCyclicKey& key,
               const std::function<void(std::uint64_t)>& onProcessed)
{
    // Not cleared first: only bytes just read are ever used.
    const std::size_t capacity = std::size_t(std::min<std::uint64_t>(size, kXorBuffer));
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
    // The guard is declared after the buffer, so it is destroyed first and wipes the buffer even
    // when a read throws.
    struct Burn {
        std::uint8_t* p;
        std::size_t n;
        ~Burn() { BurnBytes(p, n, 0); }
    } burn {buffer.get(), capacity};
    std::uint64_t done = 0;
    while (done < size) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(size - done, kXorBuffer));
        // The size is known, so each read must give exactly n bytes. onProcessed receives the
        // running total.
        if (in.Read(buffer.get(), n) != n)
            throw TFileError("cannot read " + name + ": the file changed while it was read");
        key.XorNext(buffer.get(), n);
        out.Write(buffer.get(), n);
        done += n;
        if (onProcessed)
            onProcessed(done);
    }
}

void XorStream(TInputFile& in, TSafeOutput& out, TCyclicKey& key,
               const std::function<void(std::uint64_t)>& onProcessed)
{
    if (in.Sized())
        return XorStream(in, in.Size(), in.Path(), out, key, onProcessed);
    const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kXorBuffer);
    struct Burn {
        std::uint8_t* p;
        ~Burn() { BurnBytes(p, kXorBuffer, 0); }
    } burn {buffer.get()};
    // An input of unknown size is read until a read returns less than a full buffer, possibly 0
    // bytes, and those bytes still go through XorNext and Write. No progress is reported. The key
    // must have been prepared for runs of kXorBuffer bytes, or XorNext throws.
    for (std::size_t n = kXorBuffer; n == kXorBuffer;) {
        n = in.Read(buffer.get(), kXorBuffer);
        key.XorNext(buffer.get(), n);
        out.Write(buffer.get(), n);
    }
}

} // namespace qvr
