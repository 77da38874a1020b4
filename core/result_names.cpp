/*
 * Hands out result names for one folder under one lock. The constructor records the device and
 * inode of each source name already present. First gives a name itself once, and marks it as
 * replacing only if that file is unchanged. Later requests for a name, and Next, count on with "
 * (n)" suffixes. GiveBack frees a name that was never written.
 */
#include "core/result_names.h"

#include "core/file_helpers.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace qvr {

namespace {

// lstat identifies a symbolic link itself, not its target; false when the name cannot be looked
// at.
bool Identify(const QString& path, std::pair<dev_t, ino_t>* id)
{
    struct stat st {};
    if (::lstat(NX_File::NativeName(path).constData(), &st) != 0)
        return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

} // namespace

TResultNames::TResultNames(const QString& folder, const QStringList& sourceNames) : fFolder(folder)
{
    for (const QString& name : sourceNames) {
        std::pair<dev_t, ino_t> id;
        // Empty, repeated and absent names are skipped.
        if (!name.isEmpty() && !fEarlier.contains(name) && Identify(fFolder + name, &id))
            fEarlier.insert(name, id);
    }
}

QString TResultNames::First(const QString& name, bool* replaces)
{
    const std::lock_guard<std::mutex> lock(fLock);
    *replaces = false;
    const QString key = name.toLower();
    // A second source whose name differs only in case goes straight to numbered names.
    if (fUsed.contains(key))
        return NextLocked(name);
    ++fTries;
    fUsed.insert(key);
    // An earlier result that is still the same file is replaced.
    const auto earlier = fEarlier.constFind(name);
    std::pair<dev_t, ino_t> now;
    *replaces = earlier != fEarlier.constEnd() && Identify(fFolder + name, &now) && now == *earlier;
    return name;
}

QString TResultNames::Next(const QString& name)
{
    const std::lock_guard<std::mutex> lock(fLock);
    return NextLocked(name);
}

QString TResultNames::NextLocked(const QString& name)
{
    const QString key = name.toLower();
    const QFileInfo info(name);
    const QString suffix = info.completeSuffix();
    // completeSuffix is everything after the first dot: "a.tar.gz" gives "a (2).tar.gz".
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    for (int n = fLast.value(key, 1) + 1;; ++n) {
        ++fTries;
        fLast[key] = n;
        QString candidate = stem + QStringLiteral(" (%1)").arg(n) + (suffix.isEmpty() ? QString() : "." + suffix);
        const QString candidateKey = candidate.toLower();
        if (!fUsed.contains(candidateKey)) {
            fUsed.insert(candidateKey);
            return candidate;
        }
    }
}

void TResultNames::GiveBack(const QString& given)
{
    const std::lock_guard<std::mutex> lock(fLock);
    // fLast keeps its count, so Next never offers this number for the same name again.
    fUsed.remove(given.toLower());
}

int TResultNames::Tries() const
{
    const std::lock_guard<std::mutex> lock(fLock);
    return fTries;
}

} // namespace qvr
