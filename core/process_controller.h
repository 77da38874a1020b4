// What a process is, without a window: one file or a batch of files of a
// prepared kind, each file's job on a thread of its own with its own
// parameters, the end of each file (log lines, counters, the source after a
// success, a hidden result, an earlier key-file result) handled in list
// order, and cancelling. The main window drives it and so does the
// command-line tool; each tells it what the settings say and hears back
// through TProcessHost.
#pragma once

#include "core/job_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace qvr {

struct TDCP_cipherclass;
struct TDCP_hashclass;

// One file of a process as its routine sees it: everything it needs, nothing
// read from the shared job state.
struct TFileTask {
    TProcessKind kind = pkNone;
    bool sealed = false; // a standard kind that seals or unseals
    QString source, target, password, keyFile;
    const TDCP_cipherclass* cipher = nullptr;
    const TDCP_hashclass* hash = nullptr;
};

struct TFileOutcome {
    bool ok = false;
    QString reason;  // why not, with the file's name
    int detail = 0;  // a sealed kind's TSealFailure
    QString target;  // where the result went, when not the task's target
    QString warning; // the result is there, but something about it fell short
};

using TFileProgress = std::function<void(int percent)>;
using TFileRunner = std::function<TFileOutcome(const TFileTask&, const TFileProgress&)>;

// The routine of each kind, run for one file (on any thread).
TFileOutcome RunFileTask(const TFileTask& task, const TFileProgress& progress);

// The settings a process depends on, asked for whenever they are needed.
struct TProcessOptions {
    bool hideResults = false;  // a single result gets a hidden name
    bool autoDelete = false;   // a lock's source is wiped, an unlock's moved to the backup folder
    bool sealNewLocks = false; // the standard lock writes a sealed container
    QString cipherName;        // names for the log lines of the standard kinds
    QString hashName;
    // The classes the standard kinds use, looked up when a file starts.
    std::function<const TDCP_cipherclass*()> cipher;
    std::function<const TDCP_hashclass*()> hash;
};

// How the controller reaches whoever drives it. Everything is called on the
// controller's thread.
class TProcessHost {
public:
    virtual ~TProcessHost() = default;
    virtual TProcessOptions ProcessOptions() const = 0;
    // The kind prepared now; pkNone once the process was cancelled.
    virtual TProcessKind PreparedKind() const = 0;
    // Lines for the process log, time-stamped, with the empty line that ends
    // each file. During a batch they come in groups.
    virtual void AppendLogLines(const QStringList& lines) = 0;
    // A single process could not start, or its source could not be wiped.
    virtual void ShowError(const QString& text) {}
    // Long work began (on) or everything has ended (off).
    virtual void SetBusyCursor(bool on) {}
    // The running file's progress in percent (only while one file runs at a
    // time).
    virtual void ProgressChanged(int percent) {}
    // The password lock has begun to write.
    virtual void ProcessIndicatorOn() {}
    // A single process was started; no other may start until it has ended.
    virtual void JobStarted(TProcessKind kind) {}
    // The counters (during a batch, with each group of log lines).
    virtual void CountersChanged(int locks, int unlocks) {}
    // A single process has ended: its log lines are written, its source is
    // settled. text is what the information window says.
    virtual void ProcessEnded(TProcessKind kind, bool ok, const QString& text) {}
    // A batch starts its next file only while this says so.
    virtual bool BatchMayGoOn(TProcessKind kind) const { return true; }
    // The batch's position after a file, in percent.
    virtual void BatchProgress(int percent) {}
    // One file of a batch has ended (in list order): its result, or why not.
    virtual void BatchFileEnded(const QString& source, const QString& result, bool ok, const QString& reason) {}
    // The end of a file has been handled completely (see InEndHandler).
    virtual void EndHandlerLeft() {}
};

struct TBatchSummary {
    TProcessKind kind = pkNone;
    int done = 0;
    int failed = 0;
    int total = 0;
};

struct TProcessRefusal;
namespace ProcessControl {
struct TKindTexts;
}

class TProcessController : public QObject {
    Q_OBJECT
public:
    explicit TProcessController(TProcessHost* host, QObject* parent = nullptr);
    ~TProcessController() override;

    // Starts a single process of a kind for NX_System::JobSourceFile with the
    // bare result name in NX_System::JobTargetFile, which becomes the full
    // path in the kind's result folder. The password kinds take
    // NX_System::JobPassword, the standard kinds typedPassword, the key-file
    // kinds NX_System::ObjectFile. True when its job started; false, after
    // reporting why, when none did. The end comes through ProcessEnded.
    bool StartKind(TProcessKind kind, const QString& typedPassword);

    // Runs kind over every source, at most jobs files at once, and returns
    // when the batch has ended (the event loop runs meanwhile). Results are
    // named after their sources in the kind's result folder; a second source
    // of a name, or a name another program took while the batch runs, gets a
    // free name. The log, the counters and BatchFileEnded follow the list's
    // order whatever the order the files finish in. password is the composed
    // one (password kinds), typedPassword the standard kinds'.
    TBatchSummary RunBatch(TProcessKind kind, const QStringList& sources, const QString& password,
                           const QString& typedPassword, int jobs = 1);
    // A running batch starts no further file; the running ones finish.
    void StopBatch();

    // The routine each file runs (by default qvr::RunFileTask). Tests put one
    // in that holds files until they let them go.
    void SetFileRunner(qvr::TFileRunner runner);

    // A process or batch runs (from its start until its last end was handled).
    bool Busy() const { return fRun != nullptr; }
    bool BatchRunning() const;
    // Any thread of the controller still runs: a job, the read-back of a
    // result before its source is wiped.
    bool WorkRunning() const;
    // Waits, with the event loop running, until WorkRunning() is false.
    void WaitForWork();
    // The end of a file is being handled further down the stack; a single
    // process's job waits for that (EndHandlerLeft follows).
    bool InEndHandler() const { return fEndHandlerDepth > 0; }

    // The thread of the single process's job, and of its source's disposal.
    QThread* CurrentJob() const { return fJob; }
    void SetCurrentJob(QThread* job) { fJob = job; }
    QThread* SourceDisposal() const { return fDisposal; }

    int LockCount() const { return fLockNo; }
    int UnlockCount() const { return fUnlockNo; }
    void ResetCounters();

    // The kind a lock (F11) or an unlock (F12) prepares: the standard process,
    // its simple protection key (the password lock), or the object-file lock.
    static TProcessKind KindFor(bool lock, bool standardProcess, bool simpleKey);
    // The result folder of a kind: the lock or the unlock files folder.
    static QString ResultFolder(int kind);

    // Appends a time-stamped line to the process log; nothing in packet mode.
    void AddProcessInfo(const QString& message);
    // Writes a log line even in packet mode (failures, moved sources).
    void LogAlways(const QString& message);

protected:
    bool event(QEvent* event) override;

private:
    struct TFile;
    struct TRun;

    bool Dispatch(const std::shared_ptr<TRun>& run, int i);
    static bool SealsOrUnseals(TProcessKind kind, const QString& source, bool sealNewLocks);
    static QString BatchResultName(TProcessKind kind, const QString& source, bool sealed);
    bool PrepareFile(TRun& run, TFile& file, TProcessRefusal* reason);
    void StartWorker(const std::shared_ptr<TRun>& run, int i);
    void Arrived(const std::shared_ptr<TRun>& run, int i);
    void StartDisposal(const std::shared_ptr<TRun>& run, int i);
    void FileDone(const std::shared_ptr<TRun>& run, int i);
    void Pump(const std::shared_ptr<TRun>& run);
    void HandleEnd(TRun& run, TFile& file);
    static ProcessControl::TKindTexts TextsFor(TProcessKind kind, const TFile& file, const TProcessOptions& options, bool single);
    void Finish(const std::shared_ptr<TRun>& run);
    QString HideResult(const QString& result);
    void MoveSourceToBackup(const QString& source);
    void AppendLog(const QString& line);
    void FlushLog();
    void CountSuccess(int kind);

    TProcessHost* fHost;
    qvr::TFileRunner fRunner;
    std::shared_ptr<TRun> fRun;
    QPointer<QThread> fJob;
    QPointer<QThread> fDisposal;
    // Threads of this controller that may still touch it, waited for when it
    // goes.
    QList<QPointer<QThread>> fThreads;
    // The threads a batch's files run on, kept from one file to the next.
    QThreadPool fBatchThreads;
    std::atomic<int> fTasksRunning{0};
    int fEndHandlerDepth = 0;
    int fLockNo = 0;
    int fUnlockNo = 0;
    // Log lines and counters not yet given to the host (a batch hands them
    // over in groups).
    QStringList fPendingLog;
    bool fCountersPending = false;
    QTimer fLogFlush;
};

} // namespace qvr
