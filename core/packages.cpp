/*
 * Lays out zip archives as folders of placeholder files in temporary directories, fills each
 * placeholder from its archive entry only when asked, and packs folders into zip packages. Open
 * checks the archive and either reuses an unchanged view or lays out a new one. ViewOf maps any
 * path back to its view by the cleaned root prefix, and Materialize uses that mapping to re-check
 * the archive and stream one entry over its placeholder. Views are only appended to fViews, so
 * every temporary folder lasts as long as the TArchiveFolders object. CreatePackage builds a
 * hidden part file beside the destination and renames it into place.
 */
#include "core/packages.h"

#include "core/result_writer.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTemporaryDir>

#include <zip.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvr {

namespace {

// Every archive error ends here, so the TFileError text always names the archive that failed.
[[noreturn]] void Fail(const QString& archive, const std::string& reason)
{
    throw qvr::TFileError("cannot open archive " + archive.toStdString() + ": " + reason);
}

// Closes an archive opened for reading when it goes out of scope.
struct TZipReader {
    zip_t* zip = nullptr;
    // On failure libzip's error code is turned into its message and Fail throws, so a constructed
    // reader always holds a non-null zip for the destructor.
    explicit TZipReader(const QString& path)
    {
        int error = 0;
        zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
        if (!zip) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            const std::string reason = zip_error_strerror(&ze);
            zip_error_fini(&ze);
            Fail(path, reason);
        }
    }
    // zip_discard closes without writing, which fits an archive opened only for reading.
    ~TZipReader() { zip_discard(zip); }
    TZipReader(const TZipReader&) = delete;
    TZipReader& operator=(const TZipReader&) = delete;
};

// The entry name as a relative path with "/" separators, or an empty string
// for a name that must not become a file: absolute, with "." or ".."
// parts, or empty. A trailing "/" marks a folder and is kept.
QString SafeRelativeName(const char* raw)
{
    QString name = QString::fromUtf8(raw);
    // Backslashes count as separators, so "a\..\b" is rejected like "a/../b", and "dir\sub/"
    // becomes the folder name "dir/sub/".
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)))
        return {};
    const bool folder = name.endsWith(QLatin1Char('/'));
    // SkipEmptyParts collapses doubled slashes: "a//b" is kept as "a/b".
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return {};
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String(".."))
            return {};
    }
    return parts.join(QLatin1Char('/')) + (folder ? QStringLiteral("/") : QString());
}

// Absolute and cleaned, so paths compare by text: "/tmp/x/../y" and "/tmp/y" give the same string.
QString Clean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

struct TArchiveFolders::TView {
    QString archive;            // the archive's absolute path
    qint64 size = 0;            // the archive's size and date when it was opened
    QDateTime modified;
    std::unique_ptr<QTemporaryDir> dir;
    QString root;               // cleaned path of dir
    // Only the first entry of each name is recorded; later duplicates are skipped in Open.
    QHash<QString, zip_uint64_t> files; // relative path -> entry index
    // Names whose bytes have been written; Materialize returns at once for these.
    QSet<QString> materialized;
};

TArchiveFolders::TArchiveFolders() = default;
TArchiveFolders::~TArchiveFolders() = default;

// Decided by the extension alone; the contents are not examined.
bool TArchiveFolders::IsArchive(const QString& path)
{
    return path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive);
}

QString TArchiveFolders::Open(const QString& archive)
{
    const QFileInfo info(archive);
    if (!info.isFile())
        Fail(archive, "not a file");
    const QString absolute = Clean(archive);
    for (auto it = fViews.begin(); it != fViews.end(); ++it) {
        if ((*it)->archive != absolute)
            continue;
        // A view is reused only while the archive's size and date are unchanged and its temporary
        // folder still exists.
        if ((*it)->size == info.size() && (*it)->modified == info.lastModified() && QFileInfo((*it)->root).isDir())
            return (*it)->root;
        // Changed since it was opened: laid out again. Files taken from the
        // old folder are already in use; that folder stays until the end.
        break;
    }

    // The archive is opened before the temporary folder is made, so an unreadable archive throws
    // without leaving a folder behind.
    TZipReader reader(absolute);
    auto view = std::make_unique<TView>();
    view->archive = absolute;
    view->size = info.size();
    view->modified = info.lastModified();
    // QTemporaryDir replaces the trailing XXXXXX with a unique suffix, so opening the same archive
    // twice after a change gives two folders.
    view->dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/qvr-") + info.fileName()
                                                + QStringLiteral("-XXXXXX"));
    if (!view->dir->isValid())
        Fail(archive, "cannot make a folder for it: " + view->dir->errorString().toStdString());
    view->root = Clean(view->dir->path());
    const QDir root(view->root);

    const zip_int64_t count = zip_get_num_entries(reader.zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(reader.zip, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            continue;
        const QString name = SafeRelativeName(st.name);
        if (name.isEmpty())
            continue;
        // Folder entries only create folders; their names never enter files.
        if (name.endsWith(QLatin1Char('/'))) {
            root.mkpath(name);
            continue;
        }
        const QString path = root.filePath(name);
        if (view->files.contains(name) || QFileInfo(path).isDir())
            continue; // the first entry of a name counts
        // mkpath fails when a file of the archive already stands where a parent folder is needed,
        // and that entry is then left out.
        if (!root.mkpath(QFileInfo(name).path()))
            continue; // a file of the archive stands where a folder is needed
        // The placeholder: the entry's size, no bytes written (a sparse file).
        const QByteArray native = QFile::encodeName(path);
        // O_EXCL refuses to reuse any existing path, and 0600 keeps the placeholder private to the
        // user.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            Fail(archive, qvr::SystemErrorText("cannot lay out", path.toStdString(), errno));
        // An entry of unknown size gets an empty placeholder, and Materialize then accepts exactly
        // zero bytes for it.
        const off_t size = (st.valid & ZIP_STAT_SIZE) ? off_t(st.size) : 0;
        const bool sized = ::ftruncate(fd, size) == 0;
        // errno is saved before close, which could overwrite it.
        const int err = errno;
        ::close(fd);
        if (!sized)
            Fail(archive, qvr::SystemErrorText("cannot lay out", path.toStdString(), err));
        if (st.valid & ZIP_STAT_MTIME) {
            QFile placeholder(path);
            if (placeholder.open(QIODevice::ReadWrite))
                placeholder.setFileTime(QDateTime::fromSecsSinceEpoch(st.mtime), QFileDevice::FileModificationTime);
        }
        view->files.insert(name, zip_uint64_t(i));
    }
    const QString folder = view->root;
    // The view is stored only after every entry is laid out; a throw above discards the view and
    // its temporary folder with it.
    fViews.push_back(std::move(view));
    return folder;
}

TArchiveFolders::TView* TArchiveFolders::ViewOf(const QString& path, QString* relative) const
{
    if (path.isEmpty())
        return nullptr;
    const QString clean = Clean(path);
    // The newest view first: a changed archive's new folder wins.
    for (auto it = fViews.rbegin(); it != fViews.rend(); ++it) {
        const QString& root = (*it)->root;
        if (clean == root || clean.startsWith(root + QLatin1Char('/'))) {
            if (relative)
                *relative = clean.mid(root.size() + 1);
            return it->get();
        }
    }
    return nullptr;
}

QString TArchiveFolders::ArchiveOf(const QString& path) const
{
    const TView* view = ViewOf(path);
    return view ? view->archive : QString();
}

bool TArchiveFolders::IsRoot(const QString& path) const
{
    const TView* view = ViewOf(path);
    // Only the folder itself counts, not any path inside it.
    return view && Clean(path) == view->root;
}

void TArchiveFolders::Materialize(const QString& path)
{
    QString name;
    TView* view = ViewOf(path, &name);
    // Folders, names outside any view and files already filled return silently, so repeated calls
    // cost nothing.
    if (!view || !view->files.contains(name) || view->materialized.contains(name))
        return;
    const QFileInfo now(view->archive);
    // The stored entry index is only meaningful for the archive as it was laid out, so a changed
    // archive is refused instead of being read.
    if (!now.isFile() || now.size() != view->size || now.lastModified() != view->modified)
        Fail(view->archive, "it changed after it was opened; open it again");

    TZipReader reader(view->archive);
    const zip_uint64_t index = view->files.value(name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(reader.zip, index, 0, &st) != 0)
        Fail(view->archive, zip_strerror(reader.zip));
    // Entries are opened with no password, so an encrypted one is refused with a clear reason.
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        Fail(view->archive, name.toStdString() + " is encrypted in the archive");
    zip_file_t* entry = zip_fopen_index(reader.zip, index, 0);
    if (!entry)
        Fail(view->archive, name.toStdString() + ": " + zip_strerror(reader.zip));
    // Declared after reader, so the entry is closed before the archive is discarded.
    struct TCloser {
        zip_file_t* f;
        ~TCloser() { zip_fclose(f); }
    } closer{entry};

    // Into a temporary file beside the placeholder, renamed over it only when
    // every byte the archive promised has come, and not one more.
    const std::uint64_t expected = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    qvr::TSafeOutput out;
    out.Create(QFile::encodeName(path).toStdString());
    std::vector<char> buffer(std::size_t(1) << 16);
    std::uint64_t total = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(entry, buffer.data(), buffer.size());
        if (n < 0)
            Fail(view->archive, name.toStdString() + ": " + zip_file_strerror(entry));
        if (n == 0)
            break;
        total += std::uint64_t(n);
        // The length is checked on every chunk, so an entry that runs long stops at its first
        // extra chunk without writing it.
        if (total > expected)
            Fail(view->archive, name.toStdString() + " holds more than the archive says");
        out.Write(buffer.data(), std::size_t(n));
    }
    if (total != expected)
        Fail(view->archive, name.toStdString() + " holds less than the archive says");
    out.Commit();
    // The entry's date is set after Commit, since writing gave the file the current time.
    if (st.valid & ZIP_STAT_MTIME) {
        QFile file(path);
        if (file.open(QIODevice::ReadWrite))
            file.setFileTime(QDateTime::fromSecsSinceEpoch(st.mtime), QFileDevice::FileModificationTime);
    }
    // Marked only after every step succeeded; a throw leaves the name to be tried again.
    view->materialized.insert(name);
}

namespace Packages {

void CreatePackage(const QString& sourceFolder, const QString& zipPath, const Progress& progress,
                   const Cancelled& cancelled)
{
    const QFileInfo source(sourceFolder);
    if (!source.isDir())
        throw qvr::TFileError("cannot create package: the folder " + sourceFolder.toStdString() + " does not exist");

    // Build the archive beside its destination, then rename it into place.
    const QFileInfo target(zipPath);
    // For "/out/pack.zip" the part file is "/out/.pack.zip.qvr-part", in the same folder so the
    // final rename stays on one file system.
    const QString temp = target.absolutePath() + "/." + target.fileName() + ".qvr-part";

    // A package kept in the folder it packs does not pack itself (an
    // earlier one of that name, or its part file).
    QStringList files;
    // Files only, hidden and system ones included, so an empty folder gets no entry in the
    // package.
    QDirIterator it(sourceFolder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString absolute = QFileInfo(file).absoluteFilePath();
        if (absolute != target.absoluteFilePath() && absolute != QFileInfo(temp).absoluteFilePath())
            files << file;
    }
    // Sorted so the entry order follows the paths, not the order of the directory listing.
    files.sort();

    // A part file left by an earlier run is removed, or ZIP_EXCL would fail.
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
    // Every later failure discards the unfinished archive and deletes the part file before
    // throwing.
    auto fail = [&](const std::string& reason) {
        zip_discard(archive);
        QFile::remove(temp);
        throw qvr::TFileError("cannot create package " + zipPath.toStdString() + ": " + reason);
    };
    const QDir base(sourceFolder);
    for (const QString& file : files) {
        // Entry names are relative to the source folder, for example "sub/a.txt", stored as UTF-8.
        const QByteArray name = base.relativeFilePath(file).toUtf8();
        zip_source_t* src = zip_source_file(archive, QFile::encodeName(file).constData(), 0, -1); // -1: to the end of the file
        if (!src)
            fail(zip_strerror(archive));
        const zip_int64_t index = zip_file_add(archive, name.constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        // When zip_file_add fails the source still belongs to the caller, so it is freed here.
        if (index < 0) {
            zip_source_free(src);
            fail(zip_strerror(archive));
        }
        // Level 0 asks libzip for its default deflate level.
        if (zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0) != 0)
            fail(zip_strerror(archive));
    }
    if (progress) {
        // The callbacks receive pointers to the caller's functions, which stay valid because
        // zip_close runs before this function returns; progress is reported in steps of at least
        // one percent.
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
    // With an empty list the archive is discarded, so the registered callbacks are never called.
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
    // rename replaces any existing package in one step, so the destination never holds a
    // half-written file.
    if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(zipPath).constData()) != 0) {
        int err = errno;
        QFile::remove(temp);
        throw qvr::TFileError(qvr::SystemErrorText("cannot create package", zipPath.toStdString(), err));
    }
}

} // namespace Packages

} // namespace qvr
