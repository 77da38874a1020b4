#include "core/update_file.h"

#include <QRegularExpression>

namespace qvr {

namespace UpdateFile {

QStringList SplitLines(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(lineBreak);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QString NewestVersion(const QByteArray& body)
{
    const QStringList lines = SplitLines(QString::fromUtf8(body));
    if (lines.size() < 2 || lines.at(1).trimmed().isEmpty())
        return {};
    return lines.at(1);
}

bool NamesThisRelease(const QString& updateVersion, const QString& thisVersion)
{
    return updateVersion.contains(thisVersion);
}

} // namespace UpdateFile

} // namespace qvr
