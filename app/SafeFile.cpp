#include "SafeFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace qvr {

namespace {
constexpr std::size_t kIoBuffer = 1 << 20;
constexpr std::size_t kPage = 4096;

// A buffer for about `bytes` bytes: whole pages, at least one, at most kIoBuffer.
std::size_t BufferFor(std::uint64_t bytes)
{
    const std::uint64_t pages = (bytes + kPage - 1) / kPage;
    return std::size_t(std::clamp<std::uint64_t>(pages * kPage, kPage, kIoBuffer));
}
constexpr std::uint64_t kWritebackStep = std::uint64_t(8) << 20;

std::string FolderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
void SyncFolderOf(const std::string& path)
{
    int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}
} // namespace

std::string SystemErrorText(const std::string& what, const std::string& path, int err)
{
    return what + " " + path + ": " + std::strerror(err);
}

// ---------------------------------------------------------------------------
TInputFile::~TInputFile()
{
    if (fFd >= 0)
        ::close(fFd);
}

void TInputFile::Open(const std::string& path)
{
    fPath = path;
    fFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fFd < 0)
        throw TFileError(SystemErrorText("cannot open", path, errno));
    struct stat st {};
    if (::fstat(fFd, &st) != 0)
        throw TFileError(SystemErrorText("cannot read", path, errno));
    if (!S_ISREG(st.st_mode))
        throw TFileError("cannot open " + path + ": not a regular file");
    fSize = std::uint64_t(st.st_size);
    fCapacity = BufferFor(fSize);
    fDevice = st.st_dev;
    fInode = st.st_ino;
    ::posix_fadvise(fFd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

// Reads up to count bytes into p, fewer only at the end of the file.
std::size_t TInputFile::ReadFull(std::uint8_t* p, std::size_t count)
{
    std::size_t got = 0;
    while (got < count) {
        ssize_t k = ::read(fFd, p + got, count - got);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            throw TFileError(SystemErrorText("cannot read", fPath, errno));
        }
        if (k == 0) {
            fEof = true;
            break;
        }
        got += std::size_t(k);
    }
    return got;
}

void TInputFile::Fill()
{
    if (!fBuffer)
        fBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(fCapacity);
    fPos = 0;
    fEnd = ReadFull(fBuffer.get(), fCapacity);
}

std::size_t TInputFile::Read(void* buffer, std::size_t count)
{
    auto out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        if (fPos == fEnd) {
            if (fEof)
                break;
            // A request of at least a buffer goes straight into the caller's
            // memory: one copy less for large transfers.
            if (count - done >= fCapacity) {
                done += ReadFull(out + done, count - done);
                break;
            }
            Fill();
            if (fPos == fEnd)
                break;
        }
        std::size_t take = std::min(count - done, fEnd - fPos);
        std::memcpy(out + done, fBuffer.get() + fPos, take);
        fPos += take;
        done += take;
    }
    return done;
}

void TInputFile::Write(const void*, std::size_t)
{
    throw TFileError("cannot write " + fPath + ": opened for reading");
}

// ---------------------------------------------------------------------------
void RefuseSameFile(const TInputFile& source, const std::string& target, const char* role)
{
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && st.st_dev == source.Device() && st.st_ino == source.Inode())
        throw TFileError("cannot write " + target + ": the target is the " + role + " itself");
}

TSafeOutput::~TSafeOutput()
{
    Abandon();
}

void TSafeOutput::Create(const std::string& target, const TInputFile* source, bool durable)
{
    if (source)
        RefuseSameFile(*source, target);
    fTarget = target;
    struct stat existing {};
    fDurable = durable || ::lstat(target.c_str(), &existing) == 0;
    std::string pattern = FolderOf(target) + "/." + NameOf(target) + ".qvr-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fFd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fFd < 0)
        throw TFileError(SystemErrorText("cannot create", target, errno));
    fTempPath = name.data();
    // mkstemp makes the file private; a result gets the usual permissions.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fFd, 0666 & ~mask);
    // The container adds a few dozen bytes to its source.
    fCapacity = source ? BufferFor(source->Size() + 64) : kIoBuffer;
    fBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(fCapacity);
    fUsed = 0;
    fWritten = 0;
    fOnDisk = 0;
    fWritebackFrom = 0;
}

std::size_t TSafeOutput::Read(void*, std::size_t)
{
    return 0;
}

void TSafeOutput::WriteOut(const std::uint8_t* p, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        ssize_t k = ::write(fFd, p + done, count - done);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            throw TFileError(SystemErrorText("cannot write", fTarget, errno));
        }
        done += std::size_t(k);
    }
    fOnDisk += count;
    // Start the disk writes early, so that the sync of Commit finds little
    // left to do and the data does not pile up in memory.
    if (fDurable && fOnDisk - fWritebackFrom >= kWritebackStep) {
        ::sync_file_range(fFd, off_t(fWritebackFrom), off_t(fOnDisk - fWritebackFrom), SYNC_FILE_RANGE_WRITE);
        fWritebackFrom = fOnDisk;
    }
}

void TSafeOutput::Flush()
{
    const std::size_t used = fUsed;
    fUsed = 0;
    WriteOut(fBuffer.get(), used);
}

void TSafeOutput::Write(const void* buffer, std::size_t count)
{
    if (fFd < 0)
        throw TFileError("cannot write " + fTarget + ": not open");
    auto in = static_cast<const std::uint8_t*>(buffer);
    fWritten += count;
    if (fUsed + count > fCapacity && fCapacity < kIoBuffer) {
        // More than the source suggested: the buffer takes its full size.
        auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(kIoBuffer);
        std::memcpy(larger.get(), fBuffer.get(), fUsed);
        fBuffer = std::move(larger);
        fCapacity = kIoBuffer;
    }
    if (fUsed + count > fCapacity) {
        Flush();
        // A block of at least a buffer is written straight from the
        // caller's memory.
        if (count >= fCapacity) {
            WriteOut(in, count);
            return;
        }
    }
    std::memcpy(fBuffer.get() + fUsed, in, count);
    fUsed += count;
}

void TSafeOutput::Commit()
{
    if (fFd < 0)
        throw TFileError("cannot write " + fTarget + ": not open");
    Flush();
    if (fDurable && ::fsync(fFd) != 0)
        throw TFileError(SystemErrorText("cannot write", fTarget, errno));
    if (::close(fFd) != 0) {
        fFd = -1;
        throw TFileError(SystemErrorText("cannot write", fTarget, errno));
    }
    fFd = -1;
    if (::rename(fTempPath.c_str(), fTarget.c_str()) != 0)
        throw TFileError(SystemErrorText("cannot write", fTarget, errno));
    fTempPath.clear();
    // Make the rename itself durable.
    if (fDurable)
        SyncFolderOf(fTarget);
}

void SyncToDisk(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw TFileError(SystemErrorText("cannot sync", path, errno));
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    if (rc != 0)
        throw TFileError(SystemErrorText("cannot sync", path, err));
    SyncFolderOf(path);
}

void TSafeOutput::Abandon()
{
    if (fFd >= 0) {
        ::close(fFd);
        fFd = -1;
    }
    if (!fTempPath.empty()) {
        ::unlink(fTempPath.c_str());
        fTempPath.clear();
    }
    fUsed = 0;
}

} // namespace qvr
