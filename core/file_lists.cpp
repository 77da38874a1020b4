/*
 * Reads and writes the line lists of packet mode and walks folder trees. LoadListFile and
 * SaveListFile keep a file's encoding and byte-order mark, so a list read in is written back the
 * same way. LoadNameList reads raw name bytes through NX_File. ListFolderTree and SearchFiles pass
 * each found path to Append and call Pump after every entry.
 */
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

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace qvr {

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
    // Only a byte-order mark is detected. Without one, the text is taken in the locale's encoding.
    if (auto bom = QStringConverter::encodingForData(data)) {
        found.encoding = *bom;
        found.byteOrderMark = true;
    }
    // ConvertInitialBom keeps the mark as U+FEFF in the text. It is removed only when a mark was
    // detected.
    QStringDecoder decoder(found.encoding, QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(data);
    if (found.byteOrderMark && text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The empty piece after a final line break is dropped: "a\nb\n" gives "a", "b", and an empty
    // file gives no lines. The encoding is reported only when reading succeeds.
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
        // A read interrupted by a signal is retried. Any other error gives the empty optional.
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
        // Lines of only whitespace are skipped. Other names keep their spaces, since only the
        // check uses the trimmed form. Example: "a\r\n\r\nb" gives "a" and "b".
        if (!line.trimmed().isEmpty())
            names << NX_File::NameFromNative(line);
    }
    return names;
}

void SaveListFile(const QString& path, const QStringList& lines, const ListEncoding& encoding)
{
    QStringEncoder encoder(encoding.encoding,
                           encoding.byteOrderMark ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
    // The lines are joined without a trailing CR LF, so a list loaded by LoadListFile is saved
    // without gaining a line.
    QByteArray data = encoder.encode(lines.join(QStringLiteral("\r\n")));
    if (lines.isEmpty() && encoding.byteOrderMark) {
        // An empty text gives no bytes, not even the mark: the mark alone is
        // encoded as a character by an encoder that adds none of its own.
        QStringEncoder plain(encoding.encoding);
        data = plain.encode(QString(QChar(0xFEFF)));
    }
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old list whole.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw qvr::TFileError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

namespace {
QDir::Filters AllEntries()
{
    // NoDotAndDotDot keeps "." and ".." out, which would otherwise make the recursion endless.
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
        // Links to folders are listed but not entered, so a link that points back up cannot make
        // the walk endless. With NoSort, the order is whatever the system gives.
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
    // The mask applies only to the entries directly in folder. Everything below a matching folder
    // is listed unfiltered, through ListFolderTree.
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

} // namespace FileLists

} // namespace qvr
