// The update file on the maker's web server: a few text lines, the second of
// which names the newest release.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qvr {

namespace UpdateFile {

// Lines end with CR LF, a lone LF or a lone CR; a line break at the very end
// closes the last line and does not start another.
QStringList SplitLines(const QString& text);

// The version text of a downloaded update file (UTF-8): its second line as it
// stands. Empty when the file has no second line or that line is blank, so
// nothing can be said about updates.
QString NewestVersion(const QByteArray& body);

// Whether the version text names this release: it contains this build's
// version anywhere (a product name or build note around it does not matter).
bool NamesThisRelease(const QString& updateVersion, const QString& thisVersion);

} // namespace UpdateFile

} // namespace qvr
