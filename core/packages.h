// Zip packages: writing one of a folder, and archives opened like folders in
// the file picker. Opening an archive lays
// its tree out in a private temporary folder: every folder of the archive
// becomes a folder and every file a placeholder with the file's size and date
// but no contents yet, so a large archive opens at once. The one file that is
// chosen gets its real bytes (Materialize) before anyone reads it. The
// folders live as long as this object.
#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QTemporaryDir;

namespace qvr {

class TArchiveFolders {
public:
    TArchiveFolders();
    ~TArchiveFolders();
    TArchiveFolders(const TArchiveFolders&) = delete;
    TArchiveFolders& operator=(const TArchiveFolders&) = delete;

    // Whether a file is opened as an archive (by its name: ".zip" in any case).
    static bool IsArchive(const QString& path);

    // The folder that shows the archive; an archive opened before, and not
    // changed since, gives the same folder again. Entries whose names would
    // lead out of the folder (absolute, "..") are left out. Throws
    // qvr::TFileError when the archive cannot be read.
    QString Open(const QString& archive);

    // The archive whose folder holds path (a folder or file below it, or its
    // root), or an empty string.
    QString ArchiveOf(const QString& path) const;
    // Whether path is the root folder of an opened archive.
    bool IsRoot(const QString& path) const;

    // Gives the file at path (inside an archive's folder) its real contents
    // from the archive, once. Paths outside every archive folder are left
    // alone. Throws qvr::TFileError (archive changed or damaged, entry
    // encrypted, disk full); the placeholder then stays as it was.
    void Materialize(const QString& path);

private:
    struct TView;
    TView* ViewOf(const QString& path, QString* relative = nullptr) const;
    std::vector<std::unique_ptr<TView>> fViews;
};

namespace Packages {

// A zip archive (deflate) of every file below sourceFolder, each under its
// path relative to the folder with "/" separators, in sorted order. Written
// to a temporary file and renamed over zipPath when complete. Throws
// qvr::TFileError with the reason on failure; an existing archive survives.
// progress, when given, receives the part done (0 to 1) while the archive is
// written; cancelled, when given, is asked as often and ends the work (as a
// failure, nothing written) once it returns true. Both are called on the
// calling thread.
using Progress = std::function<void(double)>;
using Cancelled = std::function<bool()>;
void CreatePackage(const QString& sourceFolder, const QString& zipPath, const Progress& progress = {},
                   const Cancelled& cancelled = {});

} // namespace Packages

} // namespace qvr
