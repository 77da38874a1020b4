#include "core/result_names.h"

#include "core/result_writer.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace qvr {

namespace {

bool Identify(const QString& path, std::pair<dev_t, ino_t>* id)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    *id = {st.st_dev, st.st_ino};
    return true;
}

} // namespace

TResultNames::TResultNames(const QString& folder, const QStringList& sourceNames) : fFolder(folder)
{
    for (const QString& name : sourceNames) {
        std::pair<dev_t, ino_t> id;
        if (!name.isEmpty() && !fEarlier.contains(name) && Identify(fFolder + name, &id))
            fEarlier.insert(name, id);
    }
}

int TResultNames::Reserve(const QString& name, QString* reason)
{
    ++fTries;
    try {
        if (!ReserveResultName(QFile::encodeName(fFolder + name).toStdString()))
            return 0;
    } catch (const std::exception& e) {
        *reason = QString::fromLocal8Bit(e.what());
        return -1;
    }
    fReserved.insert(name);
    return 1;
}

QString TResultNames::Take(const QString& name, QString* reason, bool* replaces)
{
    *replaces = false;
    const QString key = name.toLower();
    if (!fUsed.contains(key)) {
        fUsed.insert(key);
        // An earlier result that is still the same file is replaced.
        const auto earlier = fEarlier.constFind(name);
        std::pair<dev_t, ino_t> now;
        if (earlier != fEarlier.constEnd() && Identify(fFolder + name, &now) && now == *earlier) {
            *replaces = true;
            return name;
        }
        const int taken = Reserve(name, reason);
        if (taken != 0) {
            if (taken < 0)
                fUsed.remove(key);
            return taken > 0 ? name : QString();
        }
    }
    const QFileInfo info(name);
    const QString suffix = info.completeSuffix();
    const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
    for (int n = fLast.value(key, 1) + 1;; ++n) {
        const QString candidate = stem + QStringLiteral(" (%1)").arg(n) + (suffix.isEmpty() ? QString() : "." + suffix);
        const QString candidateKey = candidate.toLower();
        fLast[key] = n;
        if (fUsed.contains(candidateKey))
            continue;
        const int taken = Reserve(candidate, reason);
        if (taken < 0)
            return {};
        if (taken > 0) {
            fUsed.insert(candidateKey);
            return candidate;
        }
    }
}

void TResultNames::GiveBack(const QString& name)
{
    fUsed.remove(name.toLower());
    if (fReserved.remove(name))
        ReleaseResultName(QFile::encodeName(fFolder + name).toStdString());
}

} // namespace qvr
