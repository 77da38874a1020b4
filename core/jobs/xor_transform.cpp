#include "core/jobs/xor_transform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvr {

TMemoryKey::TMemoryKey(const std::vector<std::uint8_t>& key, std::size_t longestRun)
    : fLength(key.size()), fRun(std::clamp<std::size_t>(longestRun, 1, kXorBuffer))
{
    if (key.empty())
        throw TFileError("the key is empty");
    // Long enough for the longest run starting at any phase below fLength.
    fExpanded.resize(fLength + fRun);
    for (std::size_t i = 0; i < fExpanded.size(); i += fLength)
        std::memcpy(fExpanded.data() + i, key.data(), std::min(fLength, fExpanded.size() - i));
}

TMemoryKey::~TMemoryKey()
{
    BurnBytes(fExpanded.data(), fExpanded.size(), 0);
}

const std::uint8_t* TMemoryKey::Next(std::size_t n)
{
    if (n > fRun)
        throw std::logic_error("key run longer than prepared");
    const std::uint8_t* p = fExpanded.data() + fPhase;
    fPhase = std::size_t((fPhase + n) % fLength);
    return p;
}

// ---------------------------------------------------------------------------
TFileKey::TFileKey(const std::string& path, std::size_t longestRun) : fPath(path)
{
    fFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fFd < 0)
        throw TFileError(SystemErrorText("cannot open key file", path, errno));
    struct stat st {};
    if (::fstat(fFd, &st) != 0) {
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
        const std::size_t want = std::size_t(std::min<std::uint64_t>(n - filled, fLength - fPosition));
        const ssize_t k = ::pread(fFd, fBuffer.data() + filled, want, off_t(fPosition));
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0)
            throw TFileError(SystemErrorText("cannot read key file", fPath, errno));
        if (k == 0)
            throw TFileError("cannot read key file " + fPath + ": the file changed while it was used");
        filled += std::size_t(k);
        fPosition += std::uint64_t(k);
        if (fPosition == fLength)
            fPosition = 0;
    }
    return fBuffer.data();
}

std::unique_ptr<TCyclicKey> OpenKeyFile(TInputFile& keyFile, std::size_t longestRun)
{
    if (keyFile.Size() > kKeyInMemory)
        return std::make_unique<TFileKey>(keyFile.Path(), longestRun);
    std::vector<std::uint8_t> key(std::size_t(keyFile.Size()));
    if (keyFile.Read(key.data(), key.size()) != key.size())
        throw TFileError("cannot read key file " + keyFile.Path() + ": the file changed while it was read");
    auto result = std::make_unique<TMemoryKey>(key, longestRun);
    BurnBytes(key.data(), key.size(), 0);
    return result;
}

// ---------------------------------------------------------------------------
void XorBytes(std::uint8_t* __restrict data, const std::uint8_t* __restrict key, std::size_t n)
{
    // Eight bytes per step; the compiler widens this further where it can.
    std::size_t i = 0;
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
    std::vector<std::uint8_t> buffer(std::size_t(std::min<std::uint64_t>(size, kXorBuffer)));
    std::uint64_t done = 0;
    while (done < size) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(size - done, kXorBuffer));
        if (in.Read(buffer.data(), n) != n)
            throw TFileError("cannot read " + name + ": the file changed while it was read");
        XorBytes(buffer.data(), key.Next(n), n);
        out.Write(buffer.data(), n);
        done += n;
        if (onProcessed)
            onProcessed(done);
    }
    BurnBytes(buffer.data(), buffer.size(), 0);
}

void XorStream(TInputFile& in, TSafeOutput& out, TCyclicKey& key,
               const std::function<void(std::uint64_t)>& onProcessed)
{
    XorStream(in, in.Size(), in.Path(), out, key, onProcessed);
}

} // namespace qvr
