// The names a batch gives its results in one folder.
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <utility>

namespace qvr {

// A result is named after its source. The first source of a name replaces
// an earlier result of that name, a file that was there when the batch
// began (as the kinds describe). Every other result takes a free name,
// "name (2).ext", "name (3).ext", ..., made on the disk at once (see
// ReserveResultName), so that a program running beside the batch into the
// same folder can neither take it too nor lose its own result to it. Names
// are compared without regard to case within the batch; each name counts on
// from the last number it gave, so n names cost O(n) tries however many are
// alike.
class TResultNames {
public:
    // folder ends with "/"; sourceNames are the bare names of the batch's
    // sources, looked up once now.
    TResultNames(const QString& folder, const QStringList& sourceNames);

    // A name for the result of a source called name; empty, with the reason,
    // when none can be taken. replaces says whether it is an earlier result's.
    QString Take(const QString& name, QString* reason, bool* replaces);
    // The result of a name taken was not written: the name is free again.
    void GiveBack(const QString& name);
    // Names tried on the disk so far.
    int Tries() const { return fTries; }

private:
    // 1 when taken, 0 when the name exists, -1 on another failure (reason set).
    int Reserve(const QString& name, QString* reason);

    QString fFolder;
    QHash<QString, std::pair<dev_t, ino_t>> fEarlier; // name -> the file there at the start
    QSet<QString> fUsed;                              // lower-case names given
    QHash<QString, int> fLast;                        // lower-case name -> last number given
    QSet<QString> fReserved;                          // names taken on the disk
    int fTries = 0;
};

} // namespace qvr
