// The texts and small rules of process control that do not need a window:
// log lines, the composed password, output paths and result names.
#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>

namespace qvr {

namespace ProcessText {

// "Date: dd.mm.yyyy\tTime: hh:mm:ss.zzz ms\t" + message.
QString ProcessLogLine(const QDateTime& date, const QDateTime& time, const QString& message);

// The date appended by "Bind with date": dd.mm.yyyy.
QString DateText(const QDate& date);

// XXencoding of the machine identifier's bytes: lines of at most 63 bytes,
// each a length character and four characters per three bytes; a short last
// group ends in "+"; lines joined by CR LF.
QString XXEncode(const QByteArray& bytes);

struct PasswordParts {
    QString base;          // the control string or the typed password
    bool bindWithDate = false;
    QDate date;
    bool bindWithDevice = false;
    QString machineId;
};
QString ComposeJobPassword(const PasswordParts& parts);

// Folder + "/" (unless present) + name (or defaultName when empty); the
// extension is appended unless the path already contains it anywhere
// (case-sensitive). Empty when the folder is empty.
QString OutputPath(const QString& folder, const QString& name, const QString& defaultName, const QString& extension);

// A name not yet used in this batch: "name.ext", then "name (2).ext",
// "name (3).ext", ... Compared without regard to case.
QString FreeResultName(const QString& name, const QSet<QString>& usedLowerCase);

// Names of sealed containers. A sealed lock of "report.pdf" is called
// "report.pdf.qvrs"; unsealing "x.qvrs" gives "x" (the ending in any letter
// case). A name without the ending, or nothing but it, stays as it is.
inline constexpr char kSealedSuffix[] = ".qvrs";
QString SealedLockName(const QString& name);
QString SealedUnlockName(const QString& name);
bool HasSealedSuffix(const QString& name);

// Nearest whole number, halves to the even neighbour.
int RoundHalfEven(double value);

// Progress after file i (0-based) of n in a batch: i * 100 / (n - 1), rounded
// half to even; -1 when n is 1 (the bar stays where it is).
int BatchProgress(int i, int n);

} // namespace ProcessText

} // namespace qvr
