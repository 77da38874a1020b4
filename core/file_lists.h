// List files of packet mode and the search over folder trees.
#pragma once

#include <QString>
#include <QStringConverter>
#include <QStringList>

#include <functional>
#include <optional>

namespace qvr {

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

} // namespace FileLists

} // namespace qvr
