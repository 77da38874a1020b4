// Reading a source and writing a result so that nothing partial is ever left
// behind: results go to a temporary file in the target's folder and are
// renamed over the target only when complete. Plain C++ over POSIX.
#pragma once

#include "DCPcrypt.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qvr {

// An I/O failure with the file name and the system's reason.
class TFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string SystemErrorText(const std::string& what, const std::string& path, int err);

// A source file opened read-only. Read delivers whole requests until the end
// of the file and throws TFileError on a failed read, so a read error is never
// taken for the end of the data.
class TInputFile : public TDCP_stream {
public:
    TInputFile() = default;
    ~TInputFile() override;
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    void Open(const std::string& path); // throws TFileError
    std::uint64_t Size() const { return fSize; }
    dev_t Device() const { return fDevice; }
    ino_t Inode() const { return fInode; }
    const std::string& Path() const { return fPath; }

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void*, std::size_t) override;

private:
    void Fill();
    std::size_t ReadFull(std::uint8_t* p, std::size_t count);

    int fFd = -1;
    std::string fPath;
    std::uint64_t fSize = 0;
    dev_t fDevice = 0;
    ino_t fInode = 0;
    // Sized to the file (at most 1 MiB) and left uninitialised: a batch of
    // small files must not pay for clearing a megabyte per file.
    std::unique_ptr<std::uint8_t[]> fBuffer;
    std::size_t fCapacity = 0;
    std::size_t fPos = 0, fEnd = 0;
    bool fEof = false;
};

// A result file under construction. Create makes a temporary file beside the
// target; Write buffers and throws TFileError on any failure (a full disk
// included); Commit renames it over the target. Without a Commit the
// temporary file is removed and an existing target stays as it was.
//
// A result that replaces an existing file (or one asked to be durable) is
// synced to the disk before the rename, so that a crash can never cost the
// file it replaces. A new file is not synced: a crash can only lose the new
// result while its source is still there. Whoever destroys a source on the
// strength of a result syncs that result first (SyncToDisk).
class TSafeOutput : public TDCP_stream {
public:
    TSafeOutput() = default;
    ~TSafeOutput() override;
    TSafeOutput(const TSafeOutput&) = delete;
    TSafeOutput& operator=(const TSafeOutput&) = delete;

    // Refuses (throws TFileError) when the target is the source itself: the
    // same device and inode, whatever the path text.
    void Create(const std::string& target, const TInputFile* source = nullptr, bool durable = false);
    std::size_t Read(void*, std::size_t) override;
    void Write(const void* buffer, std::size_t count) override;
    void Commit(); // throws TFileError
    bool Durable() const { return fDurable; }
    void Abandon();
    std::uint64_t Written() const { return fWritten; }
    const std::string& TempPath() const { return fTempPath; }

private:
    void Flush();
    void WriteOut(const std::uint8_t* p, std::size_t count);

    int fFd = -1;
    std::string fTarget;
    std::string fTempPath;
    // Starts at the size the source suggests and grows to 1 MiB when more
    // comes; never cleared, only written before it is read.
    std::unique_ptr<std::uint8_t[]> fBuffer;
    std::size_t fCapacity = 0;
    std::size_t fUsed = 0;
    std::uint64_t fWritten = 0;
    std::uint64_t fOnDisk = 0;        // bytes handed to the file
    std::uint64_t fWritebackFrom = 0; // start of the range not yet sent to disk
    bool fDurable = false;
};

// Writes a file and its folder entry to the disk; throws TFileError.
void SyncToDisk(const std::string& path);

// Throws TFileError when target names the same file as source (role names
// the file in the message).
void RefuseSameFile(const TInputFile& source, const std::string& target, const char* role = "source file");

} // namespace qvr
