// The names a batch gives its results in one folder.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <mutex>
#include <utility>

namespace qvr {

// A result is named after its source. The first source of a name replaces
// an earlier result of that name, a file that was there when the batch
// began (as the kinds describe). Every other result takes a name no file
// has: the name itself, or "name (2).ext", "name (3).ext", ..., given here
// and taken on the disk by the result writer in one step (TChooseNames), so
// that a program writing into the same folder meanwhile neither loses its
// result nor takes the batch's. Names are compared without regard to case
// within the batch; each name counts on from the last number it gave, so n
// names cost O(n) however many are alike. Safe to use from several threads.
class TResultNames {
public:
    // folder ends with "/"; sourceNames are the bare names of the batch's
    // sources, looked up once now.
    TResultNames(const QString& folder, const QStringList& sourceNames);

    // The first name to try for the result of a source called name;
    // replaces says whether it is an earlier result's, to be replaced.
    QString First(const QString& name, bool* replaces);
    // The next name to try when the last one given for name was taken.
    QString Next(const QString& name);
    // The result of a name given was not written: the name is free again.
    void GiveBack(const QString& given);
    // Names looked at so far.
    int Tries() const;

    const QString& Folder() const { return fFolder; }

private:
    QString NextLocked(const QString& name);

    const QString fFolder;
    mutable std::mutex fLock;
    QHash<QString, std::pair<dev_t, ino_t>> fEarlier; // name -> the file there at the start
    QSet<QString> fUsed;                              // lower-case names given
    QHash<QString, int> fLast;                        // lower-case name -> last number looked at
    int fTries = 0;
};

} // namespace qvr
