// The common part of the job threads: one file per job on its own thread,
// the receiver of the job's messages (any QObject in a thread with an event
// loop), the result and the reason of a failure, and the end message. The
// process controller runs the routines directly (qvr::RunFileTask); these
// classes serve whoever wants a job that reads the shared job state.
#pragma once

#include <QString>
#include <QThread>

#include <string>

namespace qvr {

class TProcessJob : public QThread {
    Q_OBJECT
public:
    // How WM_END_PROCESS reaches the receiver: sent (the job waits until the
    // receiver has handled it) or posted (queued, not waited for).
    enum TEndDelivery { EndSent, EndPosted };

    // receiver gets WM_PROGRESS_POS and WM_END_PROCESS; it must live in a
    // thread that runs an event loop (the user-interface thread).
    TProcessJob(QObject* receiver, TEndDelivery delivery, QObject* parent = nullptr);

    // Deletes the job (deleteLater) once its thread has finished.
    void SetFreeOnTerminate(bool on);

    // Readable after the end message: true when the work ran to its end;
    // otherwise the reason, with the file name, in FailureReason.
    bool ProcessResult = false;
    QString FailureReason() const { return fFailureReason; }

protected:
    // The thread body.
    void run() final;
    virtual void Execute() = 0;

    QObject* Receiver() const { return fReceiver; }
    // Records the outcome and delivers WM_END_PROCESS with wParam 1 (success)
    // or 0 (failure), lParam detail (what kind of failure, for jobs that tell
    // kinds apart; 0 otherwise) and the reason. Called once, as the job's last
    // act; run() ends a job that did not call it (an unexpected exception) as
    // failed.
    void EndProcess(bool ok, const std::string& reason, qintptr detail = 0);

private:
    QObject* fReceiver;
    TEndDelivery fDelivery;
    QString fFailureReason;
    bool fEnded = false;
    bool fFreeOnTerminate = false;
};

// Paths as the file routines take them: the bytes of the name (NX_File::NativeName).
std::string NativePath(const QString& path);
std::u16string Utf16(const QString& text);

} // namespace qvr
