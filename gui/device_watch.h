// Watch of the mount table: reports volumes that arrive or leave, the way the
// main window's device-change handler expects them.
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

class QSocketNotifier;

namespace qvr {

inline constexpr int DBT_DEVICEARRIVAL = 0x8000;
inline constexpr int DBT_DEVICEREMOVECOMPLETE = 0x8004;
inline constexpr int DBT_DEVTYP_OTHER = 0;
inline constexpr int DBT_DEVTYP_VOLUME = 2;

// The letter of the highest of the 26 low bits that is set (bit 0 is "A",
// bit 25 is "Z"); empty when none of them is set.
QString DriveLetterOfMask(quint32 unitMask);

struct TMountEntry {
    QString MountPoint;
    QString Source;
    QString FsType;
};

// The entries of a /proc/<pid>/mountinfo text; lines that cannot be read are
// skipped. Escapes such as "\040" in paths are decoded.
QList<TMountEntry> ParseMountInfo(const QByteArray& text);

// A volume is a mounted block device; package images (squashfs) are not.
bool IsVolume(const TMountEntry& entry);

class TMountWatch : public QObject {
    Q_OBJECT
public:
    explicit TMountWatch(QObject* parent = nullptr);
    ~TMountWatch() override;

    // Watches this table (by default the process's own mount table); the
    // entries it holds now are the starting point.
    void SetTablePath(const QString& path);
    QString TablePath() const { return Path; }

    // Reads the table and reports every mount point that came or went since
    // the last reading. Runs by itself when the kernel signals a change.
    void Poll();

signals:
    // event: DBT_DEVICEARRIVAL or DBT_DEVICEREMOVECOMPLETE; deviceType:
    // DBT_DEVTYP_VOLUME for a volume, DBT_DEVTYP_OTHER for any other mount.
    void DeviceChange(int event, int deviceType, const QString& mountPoint);

private:
    QHash<QString, bool> ReadTable() const;
    void Watch();

    QString Path;
    QHash<QString, bool> Known; // mount point -> is a volume
    int Fd = -1;
    QSocketNotifier* Notifier = nullptr;
};

} // namespace qvr
