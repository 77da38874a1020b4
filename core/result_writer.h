// Reading a source and writing a result so that nothing partial is ever left
// behind: a result is written into an unnamed file on the target's file
// system and gets its name only when complete. Plain C++ over POSIX.
#pragma once

#include "crypto/cipher.h"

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

// The descriptor a name stands for when it names one the process has open
// ("/dev/stdin", "/dev/stdout", "/dev/stderr", "/dev/fd/N", "/proc/self/fd/N"),
// else -1.
int DescriptorOfName(const std::string& path);
// Whether TInputFile::Open and TSafeOutput::Create take such names as the
// descriptor itself, read or written as a stream (off by default: a
// program that lets users pick files keeps refusing what is not a regular
// file).
void AcceptDescriptorNames(bool accept);

// A source file opened read-only. Read delivers whole requests until the end
// of the file and throws TFileError on a failed read, so a read error is never
// taken for the end of the data. Only regular files open: a FIFO, socket or
// device is refused at once instead of blocking or reading without end. A
// file whose size reads as 0 (the kernel's generated files) is read to its end
// when it is small, so that Size() holds what is really there, and refused
// when it is not.
class TInputFile : public TDCP_stream {
public:
    TInputFile() = default;
    ~TInputFile() override;
    TInputFile(const TInputFile&) = delete;
    TInputFile& operator=(const TInputFile&) = delete;

    void Open(const std::string& path); // throws TFileError
    // Reads from an open descriptor (a pipe, a terminal, a file the shell
    // opened), from where it stands; the descriptor itself stays open.
    void OpenDescriptor(int fd, const std::string& name); // throws TFileError
    // The bytes left to read are known: a regular file. A stream (a pipe)
    // has Size() 0 and is read until it ends.
    bool Sized() const { return fSized; }
    // Opened with OpenDescriptor: the name is not a file's.
    bool IsDescriptor() const { return fDescriptor; }
    // True when nothing is left to read (may wait for a stream's next byte).
    bool AtEnd();
    std::uint64_t Size() const { return fSize; }
    dev_t Device() const { return fDevice; }
    ino_t Inode() const { return fInode; }
    mode_t Mode() const { return fMode; } // permission bits
    // True when other names the same file (device and inode).
    bool SameFile(const TInputFile& other) const { return fDevice == other.fDevice && fInode == other.fInode; }
    const std::string& Path() const { return fPath; }

    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void*, std::size_t) override;

private:
    void Fill();
    void MeasureByReading();
    std::size_t ReadFull(std::uint8_t* p, std::size_t count);

    int fFd = -1;
    std::string fPath;
    std::uint64_t fSize = 0;
    dev_t fDevice = 0;
    ino_t fInode = 0;
    mode_t fMode = 0;
    // Sized to the file (at most 1 MiB) and left uninitialised: a batch of
    // small files must not pay for clearing a megabyte per file.
    std::unique_ptr<std::uint8_t[]> fBuffer;
    std::size_t fCapacity = 0;
    std::size_t fPos = 0, fEnd = 0;
    bool fEof = false;
    bool fSized = true;
    bool fDescriptor = false;
};

// Where a result may go when its name is taken. While a TChooseNames lives on
// a thread, every result committed on that thread takes a name that no file
// has, in one step (a link or rename that never replaces): its own first,
// then Next() in turn. taken is the name it got.
class TNameChooser {
public:
    virtual ~TNameChooser() = default;
    virtual std::string Next() = 0;
    std::string taken;
};
class TChooseNames {
public:
    explicit TChooseNames(TNameChooser& chooser);
    ~TChooseNames();
    TChooseNames(const TChooseNames&) = delete;
    TChooseNames& operator=(const TChooseNames&) = delete;

private:
    TNameChooser* fOuter;
};

// A result file under construction. Create makes an unnamed file (O_TMPFILE)
// on the target's file system; Write buffers and throws TFileError on any
// failure (a full disk included); Commit gives it the target's name. Without a
// Commit nothing named is left, whatever ends the process, and an existing
// target stays as it was. Where the file system has no unnamed files, a
// hidden temporary ".qvr-XXXXXXXXXXXX" beside the target is used instead; it
// is removed on failure and when SIGINT, SIGTERM or SIGHUP end the process.
//
// The target must be a regular file or missing: a device, FIFO, socket or
// folder is refused and left untouched, as is a file the user may not write
// and a file with other names (hard links), which a replacement would split
// from them. A symbolic link stays a link: the file it points to is replaced.
// A replaced file keeps its permission bits (and, where allowed, its owner);
// a new one follows the umask and is never more readable than its source.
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
    // same device and inode, whatever the path text or links.
    void Create(const std::string& target, const TInputFile* source = nullptr, bool durable = false);
    // Writes straight into an open descriptor (a pipe, standard output),
    // which stays open: Commit only hands over what is buffered, Abandon
    // drops it. What was handed over before a failure cannot be taken back.
    void CreateStream(int fd, const std::string& name);
    bool IsStream() const { return fStream; }
    std::size_t Read(void*, std::size_t) override;
    void Write(const void* buffer, std::size_t count) override;
    void Commit(); // throws TFileError
    bool Durable() const { return fDurable; }
    void Abandon();
    std::uint64_t Written() const { return fWritten; }
    // The named temporary, or empty while the result is an unnamed file.
    const std::string& TempPath() const { return fTempPath; }
    // The file the result replaces or creates: the target with its symbolic
    // links followed.
    const std::string& ResolvedTarget() const { return fPath; }

    // Whether results are written into unnamed files where the file system
    // has them (the default). Off, every result takes the named temporary.
    static void UseUnnamedFiles(bool use);
    // Whether an existing target is replaced (the default). Off, a target
    // that exists when the result is created or named is left as it is and
    // the result fails with EEXIST ("File exists").
    static void ReplaceExistingTargets(bool replace);
    // For tests: called while a replacing result is linked under its hidden
    // name and not yet renamed over the file it replaces.
    static void SetNamingPause(void (*pause)());

private:
    void Flush();
    void WriteOut(const std::uint8_t* p, std::size_t count);
    void LinkInPlace();
    int LinkTo(const std::string& to);
    void CommitNewName();

    int fFd = -1;
    TNameChooser* fChooser = nullptr; // a new name, never a replacement
    std::string fTarget;
    std::string fPath;
    std::string fTempPath;
    int fPendingSlot = -1; // the named temporary's entry in the signal clean-up list
    mode_t fMode = 0600;   // given to the result before it is named
    bool fReplaces = false;
    uid_t fOwner = uid_t(-1);
    gid_t fGroup = gid_t(-1);
    // Starts at the size the source suggests and grows to 1 MiB when more
    // comes; never cleared, only written before it is read.
    std::unique_ptr<std::uint8_t[]> fBuffer;
    std::size_t fCapacity = 0;
    std::size_t fUsed = 0;
    std::uint64_t fWritten = 0;
    std::uint64_t fOnDisk = 0;        // bytes handed to the file
    std::uint64_t fWritebackFrom = 0; // start of the range not yet sent to disk
    bool fDurable = false;
    bool fStream = false;
};

// Writes a file and its folder entry to the disk; throws TFileError.
void SyncToDisk(const std::string& path);

// Throws TFileError when target names the same file as source (role names
// the file in the message). Symbolic links are followed.
void RefuseSameFile(const TInputFile& source, const std::string& target, const char* role = "source file");

} // namespace qvr
