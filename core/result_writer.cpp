#include "core/result_writer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <pthread.h>
#include <sys/random.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qvr {

namespace {
constexpr std::size_t kIoBuffer = 1 << 20;
constexpr std::size_t kPage = 4096;
// Reads and writes of at least this size, with nothing waiting in the
// buffer, go between the file and the caller's memory without a copy.
constexpr std::size_t kDirect = std::size_t(64) << 10;

// A buffer for about `bytes` bytes: whole pages, at least one, at most kIoBuffer.
std::size_t BufferFor(std::uint64_t bytes)
{
    const std::uint64_t pages = (bytes + kPage - 1) / kPage;
    return std::size_t(std::clamp<std::uint64_t>(pages * kPage, kPage, kIoBuffer));
}
constexpr std::uint64_t kWritebackStep = std::uint64_t(8) << 20;
// The most one write call hands the kernel. Larger calls into the page cache
// of a new file cost several times more on some file systems (ext4 on recent
// kernels spends its time setting up large pages: a 1 GiB file written in
// 1 MiB calls took ten times as long as in 256 KiB calls).
constexpr std::size_t kWriteCall = std::size_t(256) << 10;

std::string FolderOf(const std::string& path)
{
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

void SyncFolderOf(const std::string& path)
{
    int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

// What a file that is not a regular one is, for messages.
const char* KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISFIFO(mode))
        return "a FIFO (named pipe)";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// The path with every symbolic link of its last component followed; a link
// to a missing file gives the missing file's path.
std::string FollowLinks(const std::string& path)
{
    std::string p = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return p;
        std::vector<char> link(PATH_MAX + 1);
        const ssize_t n = ::readlink(p.c_str(), link.data(), link.size() - 1);
        if (n < 0)
            throw TFileError(SystemErrorText("cannot read link", path, errno));
        const std::string to(link.data(), std::size_t(n));
        p = to.front() == '/' ? to : FolderOf(p) + "/" + to;
    }
    throw TFileError(SystemErrorText("cannot write", path, ELOOP));
}

// ".qvr-" and twelve random letters and digits.
std::string RandomHiddenName()
{
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uint8_t bytes[12];
    if (::getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) {
        static std::atomic<unsigned> counter {0};
        const unsigned long seed = (unsigned long)::getpid() * 2654435761u + counter++ + (unsigned long)::time(nullptr);
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = std::uint8_t(seed >> ((i % 8) * 8)) ^ std::uint8_t(i * 37);
    }
    std::string name = ".qvr-";
    for (std::uint8_t b : bytes)
        name += kChars[b % (sizeof kChars - 1)];
    return name;
}

// The process umask, read without changing it (umask() would, for a moment,
// for every thread of the process).
mode_t CurrentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
    return 022;
}

// ------------------------------------------------- named temporaries on signals
// Names of temporaries that exist right now. A handler of SIGINT, SIGTERM and
// SIGHUP removes them and then ends the process as the signal would have.
constexpr int kPendingSlots = 64;
struct TPendingName {
    std::atomic<bool> used {false};
    char path[PATH_MAX];
};
TPendingName gPending[kPendingSlots];
std::mutex gPendingLock;
std::once_flag gHandlersInstalled;

// Naming a result through a hidden name (link, then rename) is one step for
// the handler: it waits for threads inside such a step to leave it, and a
// thread that would enter one once the handler runs never does. Otherwise a
// worker could link a hidden name just after the handler looked.
std::atomic<int> gNaming {0};
std::atomic<bool> gEnding {false};
std::atomic<void (*)()> gNamingPause {nullptr};

void RemovePendingAndEnd(int sig)
{
    const int saved = errno;
    gEnding.store(true);
    // Threads in a naming step block these signals, so none of them runs
    // this handler; a step takes microseconds, five seconds is a stuck disk.
    for (int waited = 0; gNaming.load() != 0 && waited < 5000; ++waited) {
        const struct timespec ms {0, 1000000};
        ::nanosleep(&ms, nullptr);
    }
    for (TPendingName& p : gPending)
        if (p.used.load(std::memory_order_acquire))
            ::unlink(p.path);
    ::signal(sig, SIG_DFL);
    ::raise(sig);
    errno = saved;
}

// Holds off the ending signals on this thread for one naming step.
class TNamingStep {
public:
    TNamingStep()
    {
        sigset_t ending;
        sigemptyset(&ending);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&ending, sig);
        ::pthread_sigmask(SIG_BLOCK, &ending, &fBefore);
        gNaming.fetch_add(1);
        // The process is ending: this thread waits for it.
        while (gEnding.load())
            ::pause();
    }
    ~TNamingStep()
    {
        gNaming.fetch_sub(1);
        ::pthread_sigmask(SIG_SETMASK, &fBefore, nullptr);
    }
    TNamingStep(const TNamingStep&) = delete;
    TNamingStep& operator=(const TNamingStep&) = delete;

private:
    sigset_t fBefore;
};

void InstallSignalCleanup()
{
    // Only where the signal would end the process anyway: a program that
    // ignores or handles a signal keeps doing so.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction act {};
        act.sa_handler = RemovePendingAndEnd;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_RESETHAND;
        ::sigaction(sig, &act, nullptr);
    }
}

int RegisterPending(const std::string& path)
{
    std::call_once(gHandlersInstalled, InstallSignalCleanup);
    if (path.size() >= PATH_MAX)
        return -1;
    std::lock_guard<std::mutex> guard(gPendingLock);
    for (int i = 0; i < kPendingSlots; ++i) {
        if (!gPending[i].used.load(std::memory_order_relaxed)) {
            std::memcpy(gPending[i].path, path.c_str(), path.size() + 1);
            gPending[i].used.store(true, std::memory_order_release);
            return i;
        }
    }
    return -1;
}

void ReleasePending(int& slot)
{
    if (slot < 0)
        return;
    std::lock_guard<std::mutex> guard(gPendingLock);
    gPending[slot].used.store(false, std::memory_order_release);
    slot = -1;
}

// Creates a hidden temporary in folder, private to the owner, registered for
// removal on signals. Returns the descriptor; path and slot are set.
int CreateNamedTemporary(const std::string& folder, const std::string& target, std::string& path, int& slot)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = folder + "/" + RandomHiddenName();
        // Registered before it exists, so that no moment leaves it unlisted.
        slot = RegisterPending(name);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            path = name;
            return fd;
        }
        const int err = errno;
        ReleasePending(slot);
        if (err != EEXIST)
            throw TFileError(SystemErrorText("cannot create", target, err));
    }
    throw TFileError(SystemErrorText("cannot create", target, EEXIST));
}

std::atomic<bool> gUseUnnamedFiles {true};
thread_local TNameChooser* tChooser = nullptr;
std::atomic<bool> gReplaceExisting {true};
std::atomic<bool> gAcceptDescriptorNames {false};

[[noreturn]] void ThrowExists(const std::string& target)
{
    throw TFileError(SystemErrorText("cannot write", target, EEXIST));
}

// Checks what the result would replace; true when a file is there. Throws
// TFileError for what must not be replaced.
bool InspectTarget(const std::string& shown, const std::string& path, struct stat& st)
{
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return false;
        throw TFileError(SystemErrorText("cannot create", shown, errno));
    }
    if (!S_ISREG(st.st_mode))
        throw TFileError("cannot write " + shown + ": the target is " + KindOf(st.st_mode)
                         + ", not a regular file; it is left as it is");
    if (st.st_nlink > 1)
        throw TFileError("cannot write " + shown + ": the target has " + std::to_string(st.st_nlink - 1)
                         + " other name(s) (hard links); replacing it would part it from them");
    // A file the user may not write is not replaced, even where the folder
    // would allow it.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        throw TFileError(SystemErrorText("cannot create", shown, errno));
    return true;
}
} // namespace

std::string SystemErrorText(const std::string& what, const std::string& path, int err)
{
    return what + " " + path + ": " + std::strerror(err);
}

int DescriptorOfName(const std::string& path)
{
    if (path == "/dev/stdin")
        return STDIN_FILENO;
    if (path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    std::string number;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"})
        if (path.rfind(prefix, 0) == 0)
            number = path.substr(std::strlen(prefix));
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    const int fd = std::stoi(number);
    return ::fcntl(fd, F_GETFD) == -1 ? -1 : fd;
}

void AcceptDescriptorNames(bool accept)
{
    gAcceptDescriptorNames = accept;
}

// ---------------------------------------------------------------------------
TInputFile::~TInputFile()
{
    if (fFd >= 0)
        ::close(fFd);
}

void TInputFile::Open(const std::string& path)
{
    if (gAcceptDescriptorNames) {
        const int fd = DescriptorOfName(path);
        if (fd >= 0)
            return OpenDescriptor(fd, path);
    }
    fPath = path;
    // A FIFO would block the open, a device could answer without end: look
    // first, and open without waiting in case the file changed meanwhile.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        throw TFileError(SystemErrorText("cannot open", path, errno));
    if (!S_ISREG(st.st_mode))
        throw TFileError("cannot open " + path + ": it is " + KindOf(st.st_mode) + ", not a regular file");
    fFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fFd < 0)
        throw TFileError(SystemErrorText("cannot open", path, errno));
    if (::fstat(fFd, &st) != 0)
        throw TFileError(SystemErrorText("cannot read", path, errno));
    if (!S_ISREG(st.st_mode))
        throw TFileError("cannot open " + path + ": it is " + KindOf(st.st_mode) + ", not a regular file");
    ::fcntl(fFd, F_SETFL, ::fcntl(fFd, F_GETFL) & ~O_NONBLOCK);
    fSize = std::uint64_t(st.st_size);
    fCapacity = BufferFor(fSize);
    fDevice = st.st_dev;
    fInode = st.st_ino;
    fMode = st.st_mode & 07777;
    ::posix_fadvise(fFd, 0, 0, POSIX_FADV_SEQUENTIAL);
    if (fSize == 0)
        MeasureByReading();
}

void TInputFile::OpenDescriptor(int fd, const std::string& name)
{
    fPath = name;
    fDescriptor = true;
    fFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    struct stat st {};
    if (fFd < 0 || ::fstat(fFd, &st) != 0)
        throw TFileError(SystemErrorText("cannot read", name, errno));
    if (S_ISDIR(st.st_mode))
        throw TFileError("cannot read " + name + ": it is a folder");
    fDevice = st.st_dev;
    fInode = st.st_ino;
    fMode = st.st_mode & 07777;
    // A regular file is read from where the descriptor stands to its end.
    const off_t at = S_ISREG(st.st_mode) ? ::lseek(fFd, 0, SEEK_CUR) : off_t(-1);
    fSized = at >= 0 && at <= st.st_size;
    fSize = fSized ? std::uint64_t(st.st_size - at) : 0;
    fCapacity = fSized ? BufferFor(fSize) : kIoBuffer;
}

bool TInputFile::AtEnd()
{
    if (fPos < fEnd)
        return false;
    if (fEof)
        return true;
    if (!fBuffer)
        fBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(fCapacity);
    fPos = 0;
    fEnd = ReadFull(fBuffer.get(), 1);
    return fEnd == 0;
}

// A file that reports no size may still have content (the kernel makes such
// files up as they are read). Up to a buffer of it is read now and becomes
// the size; more is refused, since the formats need the size in advance.
void TInputFile::MeasureByReading()
{
    fCapacity = kIoBuffer;
    Fill();
    if (fEnd == 0)
        return;
    std::uint8_t probe;
    if (!fEof && ReadFull(&probe, 1) != 0)
        throw TFileError("cannot read " + fPath + ": the file reports no size but holds more than "
                         + std::to_string(kIoBuffer) + " bytes");
    fEof = true;
    fSize = fEnd;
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
            // A large request goes straight into the caller's memory: one
            // copy less.
            if (count - done >= std::min(fCapacity, kDirect)) {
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

void TSafeOutput::UseUnnamedFiles(bool use)
{
    gUseUnnamedFiles = use;
}

TChooseNames::TChooseNames(TNameChooser& chooser) : fOuter(tChooser)
{
    tChooser = &chooser;
}

TChooseNames::~TChooseNames()
{
    tChooser = fOuter;
}

void TSafeOutput::ReplaceExistingTargets(bool replace)
{
    gReplaceExisting = replace;
}

void TSafeOutput::SetNamingPause(void (*pause)())
{
    gNamingPause = pause;
}

void TSafeOutput::CreateStream(int fd, const std::string& name)
{
    Abandon();
    fTarget = fPath = name;
    fStream = true;
    fDurable = fReplaces = false;
    fFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (fFd < 0)
        throw TFileError(SystemErrorText("cannot write", name, errno));
    fCapacity = kIoBuffer;
    fBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(fCapacity);
    fUsed = 0;
    fWritten = fOnDisk = fWritebackFrom = 0;
}

void TSafeOutput::Create(const std::string& target, const TInputFile* source, bool durable)
{
    if (gAcceptDescriptorNames) {
        const int fd = DescriptorOfName(target);
        if (fd >= 0) {
            // Written into the file being read, the data would feed itself.
            struct stat st {};
            if (source && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_dev == source->Device()
                && st.st_ino == source->Inode())
                throw TFileError("cannot write " + target + ": the target is the source file itself");
            return CreateStream(fd, target);
        }
    }
    Abandon();
    fStream = false;
    if (source)
        RefuseSameFile(*source, target);
    fTarget = target;
    fChooser = tChooser;
    // A result that takes a new name does not look at what has the name
    // now: whatever it is, it stays.
    struct stat link {};
    if (!fChooser && !gReplaceExisting && ::lstat(target.c_str(), &link) == 0)
        ThrowExists(target);
    fPath = fChooser ? target : FollowLinks(target);
    struct stat existing {};
    fReplaces = !fChooser && InspectTarget(target, fPath, existing);
    fDurable = durable || fReplaces;
    const std::string folder = FolderOf(fPath);

    mode_t fresh = 0;
    if (gUseUnnamedFiles) {
        // Created as a new file would be, so that the kernel applies the umask
        // (and a default ACL); no one can open it while it has no name.
        fFd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        struct stat st {};
        if (fFd >= 0 && ::fstat(fFd, &st) == 0)
            fresh = st.st_mode & 0777;
        else if (fFd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            throw TFileError(SystemErrorText("cannot create", target, errno));
    }
    if (fFd < 0) {
        fFd = CreateNamedTemporary(folder, target, fTempPath, fPendingSlot);
        fresh = 0666 & ~CurrentUmask();
    } else {
        // Private until it is named.
        ::fchmod(fFd, 0600);
    }
    if (fReplaces) {
        fMode = existing.st_mode & 07777;
        fOwner = existing.st_uid;
        fGroup = existing.st_gid;
    } else {
        // Never more readable than the source: the plaintext of a private
        // container stays private.
        fMode = source ? fresh & (source->Mode() | S_IWUSR) : fresh;
        fOwner = uid_t(-1);
        fGroup = gid_t(-1);
    }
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
        ssize_t k = ::write(fFd, p + done, std::min(count - done, kWriteCall));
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
    // A large block is written straight from the caller's memory, after
    // what is buffered: copying it first would only cost time.
    if (count >= kDirect) {
        Flush();
        WriteOut(in, count);
        return;
    }
    if (fUsed + count > fCapacity && fCapacity < kIoBuffer) {
        // More than the source suggested: the buffer takes its full size.
        auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(kIoBuffer);
        std::memcpy(larger.get(), fBuffer.get(), fUsed);
        fBuffer = std::move(larger);
        fCapacity = kIoBuffer;
    }
    if (fUsed + count > fCapacity)
        Flush();
    std::memcpy(fBuffer.get() + fUsed, in, count);
    fUsed += count;
}

void TSafeOutput::Commit()
{
    if (fFd < 0)
        throw TFileError("cannot write " + fTarget + ": not open");
    Flush();
    if (fStream) {
        const int closed = ::close(std::exchange(fFd, -1));
        if (closed != 0 && errno != EINTR)
            throw TFileError(SystemErrorText("cannot write", fTarget, errno));
        return;
    }
    if (fChooser) {
        CommitNewName();
        return;
    }
    // What is there now decides (another program may have made or changed
    // the target meanwhile).
    struct stat existing {};
    if (InspectTarget(fTarget, fPath, existing) && !fReplaces) {
        if (!gReplaceExisting)
            ThrowExists(fTarget);
        fReplaces = fDurable = true;
        fMode = existing.st_mode & 07777;
    }
    if (fReplaces && (fOwner != existing.st_uid || fGroup != existing.st_gid))
        if (::fchown(fFd, fOwner, fGroup) != 0) {
            // Root may give any owner; a user keeps what is allowed.
        }
    if (::fchmod(fFd, fMode) != 0)
        throw TFileError(SystemErrorText("cannot write", fTarget, errno));
    if (fDurable && ::fsync(fFd) != 0)
        throw TFileError(SystemErrorText("cannot write", fTarget, errno));
    if (fTempPath.empty()) {
        LinkInPlace();
    } else {
        if (::close(fFd) != 0) {
            fFd = -1;
            throw TFileError(SystemErrorText("cannot write", fTarget, errno));
        }
        fFd = -1;
        // The hidden name stays listed until it is gone: a signal after the
        // rename finds nothing under it.
        int renamed = 0;
        {
            TNamingStep step;
            renamed = fReplaces || gReplaceExisting
                          ? ::rename(fTempPath.c_str(), fPath.c_str())
                          : ::renameat2(AT_FDCWD, fTempPath.c_str(), AT_FDCWD, fPath.c_str(), RENAME_NOREPLACE);
            if (renamed != 0)
                renamed = errno;
            else
                ReleasePending(fPendingSlot);
        }
        if (renamed != 0)
            throw TFileError(SystemErrorText("cannot write", fTarget, renamed));
        fTempPath.clear();
    }
    // Make the new name itself durable.
    if (fDurable)
        SyncFolderOf(fPath);
}

int TSafeOutput::LinkTo(const std::string& to)
{
    const std::string self = "/proc/self/fd/" + std::to_string(fFd);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    // Without /proc, the descriptor itself (needs CAP_DAC_READ_SEARCH).
    if (errno == ENOENT && ::linkat(fFd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0)
        return 0;
    return errno;
}

// Names the result where no file has the name, in one step (a link fails
// where the name exists), trying the chooser's names in turn.
void TSafeOutput::CommitNewName()
{
    if (::fchmod(fFd, fMode) != 0)
        throw TFileError(SystemErrorText("cannot write", fTarget, errno));
    if (fDurable && ::fsync(fFd) != 0)
        throw TFileError(SystemErrorText("cannot write", fTarget, errno));
    for (;;) {
        const int err = fTempPath.empty() ? LinkTo(fPath)
                        : ::link(fTempPath.c_str(), fPath.c_str()) == 0 ? 0
                                                                        : errno;
        if (err == 0)
            break;
        if (err != EEXIST)
            throw TFileError(SystemErrorText("cannot write", fTarget, err));
        fPath = fTarget = fChooser->Next();
    }
    fChooser->taken = fPath;
    if (!fTempPath.empty()) {
        ReleasePending(fPendingSlot);
        ::unlink(fTempPath.c_str());
        fTempPath.clear();
    }
    const int closed = ::close(fFd);
    fFd = -1;
    if (closed != 0)
        throw TFileError(SystemErrorText("cannot write", fTarget, errno));
    if (fDurable)
        SyncFolderOf(fPath);
}

// Gives the unnamed file its name: directly where no file has it, else
// through a hidden name renamed over the file it replaces (a link cannot
// replace a name).
void TSafeOutput::LinkInPlace()
{
    auto link = [&](const std::string& to) { return LinkTo(to); };
    int err = fReplaces ? EEXIST : link(fPath);
    if (err == EEXIST && !fReplaces && !gReplaceExisting)
        ThrowExists(fTarget);
    if (err == EEXIST) {
        // Linked under a hidden name and renamed over the file it replaces,
        // in one step for the signal handler. Only kill -9 in the
        // microseconds between can leave the complete result under that name.
        const std::string folder = FolderOf(fPath);
        TNamingStep step;
        for (int attempt = 0; attempt < 100 && err == EEXIST; ++attempt) {
            fTempPath = folder + "/" + RandomHiddenName();
            fPendingSlot = RegisterPending(fTempPath);
            err = link(fTempPath);
            if (err != 0) {
                ReleasePending(fPendingSlot);
                fTempPath.clear();
            }
        }
        if (err == 0) {
            if (auto pause = gNamingPause.load())
                pause();
            if (::rename(fTempPath.c_str(), fPath.c_str()) != 0) {
                err = errno;
                ::unlink(fTempPath.c_str());
            }
            ReleasePending(fPendingSlot);
            fTempPath.clear();
        }
    }
    if (err != 0)
        throw TFileError(SystemErrorText("cannot write", fTarget, err));
    const int closed = ::close(fFd);
    fFd = -1;
    if (closed != 0)
        throw TFileError(SystemErrorText("cannot write", fTarget, errno));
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
    ReleasePending(fPendingSlot);
    fUsed = 0;
}

} // namespace qvr
