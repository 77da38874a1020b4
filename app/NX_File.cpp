#include "NX_File.h"

#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>

namespace NX_File {

void FillRandomBlock(void* block, std::size_t size)
{
    auto p = static_cast<std::uint8_t*>(block);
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

void WipeFile(const QString& path, const std::function<void(int, std::size_t)>& onWrite)
{
    const QByteArray native = QFile::encodeName(path);
    // A symbolic link is not followed and a file with other names (hard
    // links) is not touched: overwriting would destroy a file the user did
    // not name, while the link or the name alone would go.
    int fd = ::open(native.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        const int err = errno;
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
    std::uint8_t block[kWipeBlock];
    try {
        for (int pass = 0; pass < kWipePasses; ++pass) {
            FillRandomBlock(block, sizeof block);
            if (::fstat(fd, &st) != 0)
                throw qvr::TFileError(qvr::SystemErrorText("cannot read", native.toStdString(), errno));
            std::uint64_t left = std::uint64_t(st.st_size);
            off_t offset = 0;
            while (left) {
                std::size_t n = left < kWipeBlock ? std::size_t(left) : kWipeBlock;
                ssize_t k = ::pwrite(fd, block, n, offset);
                if (k < 0 && errno == EINTR)
                    continue;
                if (k <= 0)
                    throw qvr::TFileError(qvr::SystemErrorText("cannot write", native.toStdString(), errno));
                if (onWrite)
                    onWrite(pass, std::size_t(k));
                offset += k;
                left -= std::uint64_t(k);
            }
            ::fsync(fd);
        }
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    ::unlink(native.constData());
}

bool ForcePath(const QString& path)
{
    QString p = path;
    if (p.endsWith('/'))
        p.chop(1);
    if (p.isEmpty())
        return false;
    p += '/';
    // Walk the path; each time a separator closes a level that does not
    // exist, create it.
    for (qsizetype i = 1; i < p.size(); ++i) {
        if (p[i] != '/')
            continue;
        const QString prefix = p.left(i);
        QFileInfo info(prefix);
        if (info.isDir())
            continue;
        if (!QDir().mkdir(prefix))
            return false;
    }
    return true;
}

QString GetSpecialFolder(int csidl)
{
    QString folder;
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
    return path.mid(path.lastIndexOf('/') + 1);
}

} // namespace NX_File
