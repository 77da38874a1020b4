/*
 * Builds the plain texts of process control: log lines stamped from two date-times, the XXencoded
 * machine identifier and the job password composed from it, output paths, collision-free and
 * sealed result names, and batch percentages. The functions are pure; ComposeJobPassword builds on
 * DateText and XXEncode.
 */
#include "core/process_text.h"

#include "core/file_helpers.h"

#include <QFileInfo>

#include <cmath>

namespace qvr {

namespace ProcessText {

QString DateText(const QDate& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy"));
}

QString ProcessLogLine(const QDateTime& date, const QDateTime& time, const QString& message)
{
    // Only the date part of date and the time part of time are used, so the two may come from
    // different moments.
    return QStringLiteral("Date: ") + DateText(date.date()) + QLatin1Char('\t') + QStringLiteral("Time: ") +
           time.time().toString(QStringLiteral("hh:mm:ss.zzz")) + QStringLiteral(" ms") + QLatin1Char('\t') + message;
}

QString XXEncode(const QByteArray& bytes)
{
    static const char alphabet[] = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QString out;
    // Each line starts with alphabet[count] as its length, so 100 bytes give a line of 63 and one
    // of 37.
    for (qsizetype start = 0; start < bytes.size(); start += 63) {
        if (start)
            out += QStringLiteral("\r\n");
        const qsizetype count = std::min<qsizetype>(63, bytes.size() - start);
        out += QLatin1Char(alphabet[count]);
        for (qsizetype i = 0; i < count; i += 3) {
            const qsizetype have = std::min<qsizetype>(3, count - i);
            quint32 v = 0;
            for (qsizetype k = 0; k < 3; ++k)
                v = v << 8 | (k < have ? quint8(bytes[start + i + k]) : 0);
            for (int k = 0; k < 4; ++k) {
                // A group of one byte keeps two characters, of two bytes three.
                if (k > have)
                    out += QLatin1Char('+');
                else
                    out += QLatin1Char(alphabet[(v >> (18 - 6 * k)) & 63]);
            }
        }
    }
    return out;
}

QString ComposeJobPassword(const PasswordParts& parts)
{
    // The parts go in this order: base, then the date, then the encoded machine identifier; with
    // both flags off the password is base alone.
    QString password = parts.base;
    if (parts.bindWithDate)
        password += DateText(parts.date);
    if (parts.bindWithDevice)
        password += XXEncode(parts.machineId.toLatin1());
    return password;
}

QString OutputPath(const QString& folder, const QString& name, const QString& defaultName, const QString& extension)
{
    if (folder.isEmpty())
        return {};
    QString path = NX_File::IncludeTrailingSeparator(folder) + (name.isEmpty() ? defaultName : name);
    // The test finds the extension anywhere, so with ".enc" the name "a.enc.bak" gets nothing
    // added.
    if (!path.contains(extension))
        path += extension;
    return path;
}

QString FreeResultName(const QString& name, const QSet<QString>& usedLowerCase)
{
    if (!usedLowerCase.contains(name.toLower()))
        return name;
    const QFileInfo info(name);
    const QString suffix = info.completeSuffix();
    // completeSuffix takes everything after the first dot, so "a.tar.gz" becomes "a (2).tar.gz".
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    for (int n = 2;; ++n) {
        QString candidate = stem + QStringLiteral(" (%1)").arg(n) + (suffix.isEmpty() ? QString() : "." + suffix);
        if (!usedLowerCase.contains(candidate.toLower()))
            return candidate;
    }
}

bool HasSealedSuffix(const QString& name)
{
    const QLatin1String suffix(kSealedSuffix);
    return name.size() > suffix.size() && name.endsWith(suffix, Qt::CaseInsensitive);
}

QString SealedLockName(const QString& name)
{
    return name + QLatin1String(kSealedSuffix);
}

QString SealedUnlockName(const QString& name)
{
    return HasSealedSuffix(name) ? name.chopped(int(qstrlen(kSealedSuffix))) : name;
}

int RoundHalfEven(double value)
{
    return int(std::nearbyint(value)); // the default rounding mode rounds halves to even
}

int BatchProgress(int i, int n)
{
    if (n <= 1)
        return -1;
    // With n = 9, file 1 gives 12.5, which rounds to 12; the last file, i = n - 1, gives 100.
    return RoundHalfEven(double(i) * 100.0 / double(n - 1));
}

} // namespace ProcessText

} // namespace qvr
