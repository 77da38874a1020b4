// Process-wide shared job state, the process kinds and the messages that the
// job threads send to their receiver. The main window writes the state for a
// single process; the job classes of core/jobs read it. A batch gives each
// file its own parameters and writes none of it.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QString>
#include <QStringList>

namespace qvr {

namespace NX_System {

extern QString JobSourceFile;
extern QString JobTargetFile;
extern QString JobPassword;
extern QString ObjectFile;
extern bool PacketModeOn;
// The machine identifier as last computed (core/machine_id.h).
extern QString MachineIdText;
// Working folders; each ends with "/".
extern QString BackupFolder;
extern QString ProtectedFolder;
extern QString UnlockFolder;
extern QString ControlFolder;
// Held by the user-interface thread around the creation and start of a job.
extern QMutex ProcessLock;

} // namespace NX_System

// Window messages to a job's receiver (and the tray's to the main window), as
// custom event types with these numbers.
inline constexpr int WM_END_PROCESS = 1024;
inline constexpr int WM_PROGRESS_POS = 1025;
inline constexpr int WM_TRAY_NOTIFY = 1026;

// Process kinds (the main window's ProcessID): odd values lock, even unlock.
enum TProcessKind : quint16 {
    pkNone = 0,
    pkPasswordLock = 1,
    pkPasswordUnlock = 2,
    pkObjectFileLock = 3,
    pkObjectFileUnlock = 4,
    pkStandardEncryption = 5,
    pkStandardDecryption = 6,
};

// A window message with its two parameters. For WM_END_PROCESS, wParam is the
// job's result (1 success, 0 failure) and Reason says why a job failed; for
// WM_PROGRESS_POS, lParam is the percentage.
class TProcessMessage : public QEvent {
public:
    TProcessMessage(int message, qintptr wParam, qintptr lParam, const QString& reason = {})
        : QEvent(QEvent::Type(message)), WParam(wParam), LParam(lParam), Reason(reason)
    {
    }
    qintptr WParam;
    qintptr LParam;
    QString Reason;
};

// "Posted": queued to the receiver's thread, never waited for.
void PostProcessMessage(QObject* receiver, int message, qintptr wParam, qintptr lParam, const QString& reason = {});
// "Sent": delivered on the receiver's thread while the calling thread waits
// until the handler has returned (called directly on the receiver's thread).
void SendProcessMessage(QObject* receiver, int message, qintptr wParam, qintptr lParam, const QString& reason = {});

} // namespace qvr
