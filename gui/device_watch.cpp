#include "gui/device_watch.h"

#include <QFile>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

namespace qvr {

QString DriveLetterOfMask(quint32 unitMask)
{
    QString letter;
    for (int bit = 0; bit < 26; ++bit) {
        if (unitMask & (quint32(1) << bit))
            letter = QChar('A' + bit);
    }
    return letter;
}

namespace {

// Undoes the octal escapes (\040 space, \011 tab, \012 newline, \134
// backslash) the kernel puts into paths of the mount table.
QString DecodeMountField(const QByteArray& field)
{
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const char c = field[i];
        if (c == '\\' && i + 3 < field.size()) {
            const QByteArray digits = field.mid(i + 1, 3);
            bool ok = false;
            const int value = digits.toInt(&ok, 8);
            if (ok && digits.size() == 3) {
                out.append(char(value));
                i += 3;
                continue;
            }
        }
        out.append(c);
    }
    return QString::fromLocal8Bit(out);
}

} // namespace

QList<TMountEntry> ParseMountInfo(const QByteArray& text)
{
    // Line: id parent major:minor root mountpoint options [optional...] - fstype source superoptions
    QList<TMountEntry> entries;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        const qsizetype dash = fields.indexOf(QByteArray("-"));
        if (fields.size() < 5 || dash < 6 || dash + 2 >= fields.size())
            continue;
        entries.append({DecodeMountField(fields[4]), DecodeMountField(fields[dash + 2]),
                        QString::fromLatin1(fields[dash + 1])});
    }
    return entries;
}

bool IsVolume(const TMountEntry& entry)
{
    return entry.Source.startsWith(QLatin1String("/dev/")) && entry.FsType != QLatin1String("squashfs");
}

TMountWatch::TMountWatch(QObject* parent)
    : QObject(parent)
{
    SetTablePath(QStringLiteral("/proc/self/mountinfo"));
}

TMountWatch::~TMountWatch()
{
    if (Fd >= 0)
        ::close(Fd);
}

void TMountWatch::SetTablePath(const QString& path)
{
    Path = path;
    Known = ReadTable();
    Watch();
}

QHash<QString, bool> TMountWatch::ReadTable() const
{
    QHash<QString, bool> mounts;
    QFile file(Path);
    if (!file.open(QIODevice::ReadOnly))
        return mounts;
    for (const TMountEntry& entry : ParseMountInfo(file.readAll())) {
        // Several mounts on one point: it counts as a volume when any is one.
        bool& volume = mounts[entry.MountPoint];
        volume = volume || IsVolume(entry);
    }
    return mounts;
}

void TMountWatch::Watch()
{
    delete Notifier;
    Notifier = nullptr;
    if (Fd >= 0)
        ::close(Fd);
    // The kernel marks the mount table as urgent data when it changes; other
    // files never do, and are only read when Poll() is called.
    Fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
    if (Fd < 0)
        return;
    Notifier = new QSocketNotifier(Fd, QSocketNotifier::Exception, this);
    connect(Notifier, &QSocketNotifier::activated, this, &TMountWatch::Poll);
}

void TMountWatch::Poll()
{
    const QHash<QString, bool> now = ReadTable();
    const QHash<QString, bool> before = Known;
    Known = now;
    auto report = [this](const QHash<QString, bool>& from, const QHash<QString, bool>& other, int event) {
        QStringList points = from.keys();
        points.sort();
        for (const QString& point : points) {
            if (!other.contains(point))
                emit DeviceChange(event, from.value(point) ? DBT_DEVTYP_VOLUME : DBT_DEVTYP_OTHER, point);
        }
    };
    report(now, before, DBT_DEVICEARRIVAL);
    report(before, now, DBT_DEVICEREMOVECOMPLETE);
}

} // namespace qvr
