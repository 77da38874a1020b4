/*
 * Keeps file names as the raw bytes the system uses, and wipes files. NameFromNative and
 * NativeName convert in both directions between bytes and QString. Every system call here receives
 * NativeName of its path. WipeFile checks the file and its folder before changing anything. It
 * then runs OverwriteOpenFile, renames the file to a random hidden name, truncates it, unlinks it
 * and syncs the folder. OverwriteReachNote reports when overwriting may not reach the old blocks.
 */
#include "core/file_helpers.h"

#include "core/result_writer.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/random.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace qvr {

namespace NX_File {

namespace {
// Only bytes 0x80..0xFF can be invalid, since every byte below 0x80 is valid ASCII. So the escapes
// fill exactly U+DC80..U+DCFF.
constexpr char16_t kEscapeBase = 0xDC00; // U+DC80..U+DCFF stand for bytes 0x80..0xFF

// The length of the valid UTF-8 sequence at p (at most n bytes), 0 when the
// bytes there are not one (overlong forms, surrogates and values above
// U+10FFFF are not valid).
int Utf8SequenceAt(const unsigned char* p, qsizetype n)
{
    const unsigned char c = p[0];
    int len;
    char32_t min;
    if (c < 0x80)
        return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (n < len)
        return 0;
    // The mask keeps the lead byte's payload bits: 0x1F for 2 bytes, 0x0F for 3, 0x07 for 4.
    // Example: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is at least 0x80, so the length is 2.
    char32_t v = c & (0x7F >> len);
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        v = (v << 6) | (p[i] & 0x3F);
    }
    // Example: E0 80 80 decodes to 0, below 0x800, so it is overlong. ED A0 80 decodes to 0xD800,
    // a surrogate. Both return 0.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    return len;
}

bool IsEscapedByte(char16_t c)
{
    return c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF;
}
} // namespace

QString NameFromNative(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const int len = Utf8SequenceAt(p + i, n - i);
        if (len == 0) {
            // Example: the bytes "a", 0xFF, "b" give "a", U+DCFF, "b".
            text += QChar(char16_t(kEscapeBase + p[i]));
            ++i;
            continue;
        }
        text += QString::fromUtf8(reinterpret_cast<const char*>(p + i), len);
        i += len;
    }
    return text;
}

QByteArray NativeName(const QString& name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype runStart = 0;
    // Runs between escapes are encoded as whole stretches, so a surrogate pair is never cut in
    // two. Valid UTF-8 never decodes to a surrogate, so a real character cannot be mistaken for an
    // escape.
    auto flushRun = [&](qsizetype end) {
        if (end > runStart)
            bytes += QStringView(name).mid(runStart, end - runStart).toUtf8();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!IsEscapedByte(c))
            continue;
        flushRun(i);
        bytes += char(c - kEscapeBase);
        runStart = i + 1;
    }
    flushRun(name.size());
    return bytes;
}

QString ShownName(const QString& name)
{
    if (!HasUndecodableBytes(name))
        return name;
    QString shown;
    for (const QChar ch : name) {
        if (IsEscapedByte(ch.unicode()))
            shown += QStringLiteral("\\x%1").arg(int(ch.unicode() - kEscapeBase), 2, 16, QLatin1Char('0'));
        else
            shown += ch;
    }
    return shown;
}

bool HasUndecodableBytes(const QString& name)
{
    for (const QChar ch : name)
        if (IsEscapedByte(ch.unicode()))
            return true;
    return false;
}

QString AbsoluteName(const QString& path)
{
    if (path.startsWith('/'))
        return path;
    std::string cwd(4096, '\0');
    // The buffer doubles while getcwd reports ERANGE. Any other failure returns the path still
    // relative.
    while (!::getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE)
            return path;
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    QString base = NameFromNative(QByteArray::fromStdString(cwd));
    QString rest = path;
    // Only leading "./" is removed; ".." and inner parts are kept as given. Example: working
    // folder "/home/u" and "./a" give "/home/u/a"; "." gives "/home/u/".
    while (rest.startsWith(QLatin1String("./")))
        rest.remove(0, 2);
    if (rest == QLatin1String("."))
        rest.clear();
    return IncludeTrailingSeparator(base) + rest;
}

bool NameExists(const QString& path)
{
    struct stat st {};
    return ::lstat(NativeName(path).constData(), &st) == 0;
}

bool IsFolder(const QString& path)
{
    struct stat st {};
    return ::stat(NativeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void FillRandomBlock(void* block, std::size_t size)
{
    auto p = static_cast<std::uint8_t*>(block);
    // getrandom may fill less than asked, so the loop continues from where it stopped. A call
    // interrupted by a signal is retried.
    while (size) {
        ssize_t k = ::getrandom(p, size, 0);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            throw qvr::TFileError(std::string("random source failed: ") + std::strerror(errno));
        }
        p += k;
        size -= std::size_t(k);
    }
}

void OverwriteOpenFile(int fd, const std::string& shown, const std::function<void(int, std::size_t)>& onWrite)
{
    std::uint8_t block[kWipeBlock];
    struct stat st {};
    for (int pass = 0; pass < kWipePasses; ++pass) {
        FillRandomBlock(block, sizeof block);
        // The size is read again on each pass, so every pass covers the file as it is at that
        // moment.
        if (::fstat(fd, &st) != 0)
            throw qvr::TFileError(qvr::SystemErrorText("cannot read", shown, errno));
        std::uint64_t left = std::uint64_t(st.st_size);
        off_t offset = 0;
        while (left) {
            // Example: a 10000-byte file gets writes of 4096, 4096 and 1808 bytes on every pass. A
            // short write just moves the offset on.
            std::size_t n = left < kWipeBlock ? std::size_t(left) : kWipeBlock;
            ssize_t k = ::pwrite(fd, block, n, offset);
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0)
                throw qvr::TFileError(qvr::SystemErrorText("cannot write", shown, errno));
            if (onWrite)
                onWrite(pass, std::size_t(k));
            offset += k;
            left -= std::uint64_t(k);
        }
        ::fsync(fd);
    }
}

void WipeFile(const QString& path, const std::function<void(int, std::size_t)>& onWrite)
{
    const QByteArray native = NativeName(path);
    // A symbolic link is not followed and a file with other names (hard
    // links) is not touched: overwriting would destroy a file the user did
    // not name, while the link or the name alone would go.
    int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        const int err = errno;
        // O_NOFOLLOW makes open fail with ELOOP when the last part of the name is a symbolic link.
        if (err == ELOOP)
            throw qvr::TFileError("cannot wipe " + native.toStdString() + ": it is a symbolic link");
        throw qvr::TFileError(qvr::SystemErrorText("cannot open", native.toStdString(), err));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int err = errno;
        ::close(fd);
        throw qvr::TFileError(S_ISREG(st.st_mode) ? qvr::SystemErrorText("cannot open", native.toStdString(), err)
                                                  : "cannot open " + native.toStdString() + ": not a regular file");
    }
    if (st.st_nlink > 1) {
        ::close(fd);
        throw qvr::TFileError("cannot wipe " + native.toStdString() + ": the file has " + std::to_string(st.st_nlink - 1)
                              + " other name(s) (hard links)");
    }
    // The name must be removable, or the file would stay overwritten under
    // its name and the wipe would look done: checked before a byte changes.
    const QString absolute = AbsoluteName(path);
    // The folder is the text before the last "/". For "/a" that position is 0, so the max keeps
    // "/".
    const QByteArray folder = NativeName(absolute.left(std::max<qsizetype>(1, absolute.lastIndexOf('/'))));
    struct stat dir {};
    // Removing a name needs write and search rights on the folder. In a sticky folder, a user
    // other than root must also own the file or the folder.
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0 || ::stat(folder.constData(), &dir) != 0
        || ((dir.st_mode & S_ISVTX) && ::geteuid() != 0 && st.st_uid != ::geteuid() && dir.st_uid != ::geteuid())) {
        ::close(fd);
        throw qvr::TFileError(qvr::SystemErrorText("cannot wipe", native.toStdString(), EACCES)
                              + " (the folder does not allow removing the name)");
    }
    try {
        OverwriteOpenFile(fd, native.toStdString(), onWrite);
        // Neither the name nor the size may linger in the folder: the file
        // takes a random name, loses its length, and only then goes.
        QByteArray hidden;
        bool renamed = false;
        // Nine random bytes give 18 hex digits after a dot. RENAME_NOREPLACE fails with EEXIST
        // when that name is taken, and only then is another name drawn, up to 100 times.
        for (int attempt = 0; attempt < 100 && !renamed; ++attempt) {
            std::uint8_t r[9];
            FillRandomBlock(r, sizeof r);
            hidden = folder + "/." + QByteArray(reinterpret_cast<const char*>(r), sizeof r).toHex();
            renamed = ::renameat2(AT_FDCWD, native.constData(), AT_FDCWD, hidden.constData(), RENAME_NOREPLACE) == 0;
            // Without RENAME_NOREPLACE on this file system, a name of 72
            // random bits is fresh enough to take as it is.
            if (!renamed && (errno == EINVAL || errno == ENOSYS))
                renamed = ::rename(native.constData(), hidden.constData()) == 0;
            if (!renamed && errno != EEXIST)
                throw qvr::TFileError(qvr::SystemErrorText("cannot remove", native.toStdString(), errno));
        }
        if (!renamed)
            throw qvr::TFileError(qvr::SystemErrorText("cannot remove", native.toStdString(), EEXIST));
        // The descriptor still refers to the file under its hidden name, so it can be cut to zero
        // length before its last name goes.
        if (::ftruncate(fd, 0) != 0 || ::fsync(fd) != 0)
            throw qvr::TFileError(qvr::SystemErrorText("cannot write", native.toStdString(), errno));
        if (::unlink(hidden.constData()) != 0)
            throw qvr::TFileError(qvr::SystemErrorText("cannot remove", native.toStdString(), errno));
        // Syncing the folder writes the rename and the removal to disk. If the folder cannot be
        // opened, this step is skipped.
        const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
}

std::string OverwriteReachNote(unsigned long fileSystem, int rotational)
{
    struct TCopyOnWrite {
        unsigned long magic;
        const char* name;
    };
    // File systems that write changed data to new places, leaving the old
    // blocks as they were.
    static constexpr TCopyOnWrite kCopyOnWrite[] = {
        {0x9123683EUL, "btrfs"}, {0x2FC12FC1UL, "ZFS"}, {0xCA451A4EUL, "bcachefs"},
        {0xF2F52010UL, "F2FS"},  {0x3434UL, "NILFS"},
    };
    // The file system is checked before the device, so a copy-on-write file system is named even
    // on a device that rotates.
    for (const TCopyOnWrite& fs : kCopyOnWrite)
        if (fs.magic == fileSystem)
            return std::string("the file system (") + fs.name
                   + ") writes changed data to new places, so overwriting may not reach the old blocks";
    if (rotational == 0)
        return "the file is on a non-rotating device (solid-state or virtual), which places writes where it "
               "chooses, so overwriting may not reach the old blocks";
    // A rotating device (1) or an unknown flag (-1) gives no note.
    return {};
}

std::string OverwriteReachNote(const QString& path)
{
    const QByteArray native = NativeName(path);
    struct statfs fs {};
    struct stat st {};
    if (::statfs(native.constData(), &fs) != 0 || ::stat(native.constData(), &st) != 0)
        return {};
    // The block device of the file (or, for a partition, of its disk) says
    // whether it rotates.
    int rotational = -1;
    const std::string dev =
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    // The first path works when the device is a whole disk. A partition has no queue of its own,
    // so its parent disk's entry is read instead. A failed read resets the flag to unknown.
    for (const char* queue : {"/queue/rotational", "/../queue/rotational"}) {
        std::ifstream flag(dev + queue);
        if (flag >> rotational)
            break;
        rotational = -1;
    }
    // f_type is cut to its low 32 bits so that it compares with the 32-bit values in the table.
    return OverwriteReachNote((unsigned long)fs.f_type & 0xFFFFFFFFUL, rotational);
}

bool ForcePath(const QString& path)
{
    QString p = path;
    if (p.endsWith('/'))
        p.chop(1);
    if (p.isEmpty())
        return false;
    // The added "/" makes the last level end in a separator, so the loop also handles it. Starting
    // at 1 skips the leading "/" of an absolute path. Example: "/a/b" checks "/a", then "/a/b".
    p += '/';
    // Walk the path; each time a separator closes a level that does not
    // exist, create it.
    for (qsizetype i = 1; i < p.size(); ++i) {
        if (p[i] != '/')
            continue;
        const QByteArray prefix = NativeName(p.left(i));
        struct stat st {};
        if (::stat(prefix.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            continue;
        // Another program may make the same folder meanwhile: what counts
        // is that it is there.
        if (::mkdir(prefix.constData(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    // An existing non-folder at some level makes mkdir report EEXIST; this final check makes such
    // a path return false.
    return IsFolder(path);
}

QString GetSpecialFolder(int csidl)
{
    QString folder;
    // Only 46 is mapped; any other value gives an empty result.
    if (csidl == CSIDL_COMMON_DOCUMENTS)
        folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        return {};
    if (!QDir().mkpath(folder))
        return {};
    return folder;
}

QString IncludeTrailingSeparator(const QString& folder)
{
    return folder.endsWith('/') ? folder : folder + '/';
}

QString ExtractFileName(const QString& path)
{
    // With no "/", lastIndexOf gives -1, so the whole path is returned. A path ending in "/" gives
    // an empty name.
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace NX_File

} // namespace qvr
