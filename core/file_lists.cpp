#include "core/file_lists.h"

#include "core/file_helpers.h"
#include "core/result_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <zip.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace FileLists {

std::optional<QStringList> LoadListFile(const QString& path, ListEncoding* encoding)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    ListEncoding found;
    if (auto bom = QStringConverter::encodingForData(data)) {
        found.encoding = *bom;
        found.byteOrderMark = true;
    }
    QStringDecoder decoder(found.encoding, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(data);
    if (found.byteOrderMark && text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (encoding)
        *encoding = found;
    return lines;
}

std::optional<QStringList> LoadNameList(const QString& path)
{
    const int fd = ::open(NX_File::NativeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    QByteArray data;
    char buffer[65536];
    for (;;) {
        const ssize_t k = ::read(fd, buffer, sizeof buffer);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (k == 0)
            break;
        data.append(buffer, k);
    }
    ::close(fd);
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringList names;
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.trimmed().isEmpty())
            names << NX_File::NameFromNative(line);
    }
    return names;
}

void SaveListFile(const QString& path, const QStringList& lines, const ListEncoding& encoding)
{
    QStringEncoder encoder(encoding.encoding,
                           encoding.byteOrderMark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    QByteArray data = encoder.encode(lines.join(QStringLiteral("\r\n")));
    if (lines.isEmpty() && encoding.byteOrderMark) {
        // An empty text gives no bytes, not even the mark: the mark alone is
        // encoded as a character by an encoder that adds none of its own.
        QStringEncoder plain(encoding.encoding);
        data = plain.encode(QString(QChar(0xFEFF)));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw qvr::TFileError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

namespace {
QDir::Filters AllEntries()
{
    return QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
}

QString Join(const QString& folder, const QString& name)
{
    return NX_File::IncludeTrailingSeparator(folder) + name;
}
} // namespace

void ListFolderTree(const QString& folder, const Append& append, const Pump& pump)
{
    const QFileInfoList entries = QDir(folder).entryInfoList(AllEntries(), QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString path = Join(folder, entry.fileName());
        if (entry.isDir() && !entry.isSymLink())
            ListFolderTree(path, append, pump);
        append(path);
        if (pump)
            pump();
    }
}

void SearchFiles(const QString& mask, const QString& folder, const Append& append, const Pump& pump)
{
    QDir dir(folder);
    dir.setNameFilters({mask});
    const QFileInfoList entries = dir.entryInfoList(AllEntries(), QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        const QString path = Join(folder, entry.fileName());
        if (entry.isDir() && !entry.isSymLink())
            ListFolderTree(path, append, pump);
        append(path);
        if (pump)
            pump();
    }
}

void CreatePackage(const QString& sourceFolder, const QString& zipPath, const Progress& progress,
                   const Cancelled& cancelled)
{
    const QFileInfo source(sourceFolder);
    if (!source.isDir())
        throw qvr::TFileError("cannot create package: the folder " + sourceFolder.toStdString() + " does not exist");

    // Build the archive beside its destination, then rename it into place.
    const QFileInfo target(zipPath);
    const QString temp = target.absolutePath() + "/." + target.fileName() + ".qvr-part";

    // A package kept in the folder it packs does not pack itself (an
    // earlier one of that name, or its part file).
    QStringList files;
    QDirIterator it(sourceFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString absolute = QFileInfo(file).absoluteFilePath();
        if (absolute != target.absoluteFilePath() && absolute != QFileInfo(temp).absoluteFilePath())
            files << file;
    }
    files.sort();

    QFile::remove(temp);
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(temp).constData(), ZIP_CREATE | ZIP_EXCL, &error);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, error);
        std::string reason = zip_error_strerror(&ze);
        zip_error_fini(&ze);
        throw qvr::TFileError("cannot create package " + zipPath.toStdString() + ": " + reason);
    }
    auto fail = [&](const std::string& reason) {
        zip_discard(archive);
        QFile::remove(temp);
        throw qvr::TFileError("cannot create package " + zipPath.toStdString() + ": " + reason);
    };
    const QDir base(sourceFolder);
    for (const QString& file : files) {
        const QByteArray name = base.relativeFilePath(file).toUtf8();
        zip_source_t* src = zip_source_file(archive, QFile::encodeName(file).constData(), 0, -1); // -1: to the end of the file
        if (!src)
            fail(zip_strerror(archive));
        const zip_int64_t index = zip_file_add(archive, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(src);
            fail(zip_strerror(archive));
        }
        if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0)
            fail(zip_strerror(archive));
    }
    if (progress) {
        zip_register_progress_callback_with_state(
            archive, 0.01,
            [](zip_t*, double done, void* state) { (*static_cast<const Progress*>(state))(done); }, nullptr,
            const_cast<Progress*>(&progress));
    }
    if (cancelled) {
        zip_register_cancel_callback_with_state(
            archive, [](zip_t*, void* state) { return (*static_cast<const Cancelled*>(state))() ? 1 : 0; }, nullptr,
            const_cast<Cancelled*>(&cancelled));
    }
    if (files.isEmpty()) {
        // libzip writes nothing for an empty archive; an empty package is
        // still a valid zip file: the end-of-central-directory record alone.
        zip_discard(archive);
        QFile f(temp);
        static const char empty[22] = {'P', 'K', 5, 6};
        if (!f.open(QIODevice::WriteOnly) || f.write(empty, 22) != 22 || !f.flush()) {
            QFile::remove(temp);
            throw qvr::TFileError("cannot create package " + zipPath.toStdString() + ": " + f.errorString().toStdString());
        }
        f.close();
    } else if (zip_close(archive) != 0) {
        fail(zip_strerror(archive));
    }
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(zipPath).constData()) != 0) {
        int err = errno;
        QFile::remove(temp);
        throw qvr::TFileError(qvr::SystemErrorText("cannot create package", zipPath.toStdString(), err));
    }
}

} // namespace FileLists
