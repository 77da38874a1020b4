/*
 * Holds the shared job state and delivers a TProcessMessage to a receiver. Posting queues the
 * message and returns without waiting. Sending runs the receiver's handler on the receiver's
 * thread while the caller waits. A null receiver gets nothing.
 */
#include "core/job_state.h"

#include <QThread>

namespace qvr {

namespace NX_System {

QString JobSourceFile;
QString JobTargetFile;
QString JobPassword;
QString ObjectFile;
bool PacketModeOn = false;
QString MachineIdText;
QString BackupFolder;
QString ProtectedFolder;
QString UnlockFolder;
QString ControlFolder;
QMutex ProcessLock;

} // namespace NX_System

void PostProcessMessage(QObject* receiver, int message, qintptr wParam, qintptr lParam, const QString& reason)
{
    if (receiver)
        QCoreApplication::postEvent(receiver, new TProcessMessage(message, wParam, lParam, reason));
}

void SendProcessMessage(QObject* receiver, int message, qintptr wParam, qintptr lParam, const QString& reason)
{
    if (!receiver)
        return;
    auto deliver = [receiver, message, wParam, lParam, reason] {
        TProcessMessage event(message, wParam, lParam, reason);
        QCoreApplication::sendEvent(receiver, &event);
    };
    // A blocking queued call from the receiver's own thread would never return, so on that thread
    // the handler is called directly.
    if (receiver->thread() == QThread::currentThread())
        deliver();
    else
        QMetaObject::invokeMethod(receiver, deliver, Qt::BlockingQueuedConnection);
}

} // namespace qvr
