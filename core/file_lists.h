// List files of packet mode, the search over folder trees, and zip packages.
#pragma once

#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <functional>
#include <optional>

namespace FileLists {

// The encoding of a list file: the locale's 8-bit encoding unless the file
// began with a byte-order mark, which is then written again on saving.
struct ListEncoding {
    QStringConverter::Encoding encoding = QStringConverter::System;
    bool byteOrderMark = false;
};

// Lines of a list file (CR LF, LF or CR separated). Empty optional when it
// cannot be read.
std::optional<QStringList> LoadListFile(const QString& path, ListEncoding* encoding = nullptr);
// The names of a plain list of file names (one a line, as a shell or `find`
// writes it): lines split at line feeds only, a carriage return before the
// line feed dropped, a leading UTF-8 byte-order mark dropped, blank lines
// skipped; each name taken as the bytes it holds (NX_File::NameFromNative).
// Empty when the file cannot be read.
std::optional<QStringList> LoadNameList(const QString& path);

// Writes lines joined by CR LF, replacing an existing file only when the new
// one is complete. Throws qvr::TFileError on failure.
void SaveListFile(const QString& path, const QStringList& lines, const ListEncoding& encoding);

// Receives each found path; the second callback runs after every entry so
// that a caller can keep its window live (for example by processing events).
using Append = std::function<void(const QString&)>;
using Pump = std::function<void()>;

// Every file and folder below folder, depth-first: a folder's contents come
// before the folder's own line. Hidden entries included.
void ListFolderTree(const QString& folder, const Append& append, const Pump& pump = {});
// The entries of folder matching the mask ("*", "?"), each matching folder
// preceded by everything below it.
void SearchFiles(const QString& mask, const QString& folder, const Append& append, const Pump& pump = {});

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

} // namespace FileLists
