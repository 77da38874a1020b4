// What a process is, without a window: starting the job of a prepared kind
// for one file, the end of that job (log lines, counters, the source after a
// success, a hidden result), cancelling, and a batch over a list of files.
// The main window drives it and so does the command-line tool; each tells
// it what the settings say and hears back through TProcessHost.
#pragma once

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>

struct TDCP_cipherclass;
struct TDCP_hashclass;
class TProcessMessage;

// The settings a process depends on, asked for whenever they are needed.
struct TProcessOptions {
    bool hideResults = false;  // a single result gets a hidden name
    bool autoDelete = false;   // a lock's source is wiped, an unlock's moved to the backup folder
    bool sealNewLocks = false; // the standard lock writes a sealed container
    QString cipherName;        // names for the log lines of the standard kinds
    QString hashName;
    // The classes the standard kinds use, looked up when a job needs them.
    std::function<const TDCP_cipherclass*()> cipher;
    std::function<const TDCP_hashclass*()> hash;
};

// How the controller reaches whoever drives it. Everything is called on the
// controller's thread.
class TProcessHost {
public:
    virtual ~TProcessHost() = default;
    virtual TProcessOptions ProcessOptions() const = 0;
    // The kind prepared now; 0 once the process was cancelled.
    virtual int PreparedKind() const = 0;
    // Lines for the process log, time-stamped, with the empty line that ends
    // each process. During a batch they come in groups.
    virtual void AppendLogLines(const QStringList& lines) = 0;
    // A single process could not start, or its source could not be wiped.
    virtual void ShowError(const QString& text) {}
    // Long work began (on) or everything has ended (off).
    virtual void SetBusyCursor(bool on) {}
    // The running job's progress in percent.
    virtual void ProgressChanged(int percent) {}
    // The password lock has begun to write.
    virtual void ProcessIndicatorOn() {}
    // A job was started; no other may start until it has ended.
    virtual void JobStarted(int kind) {}
    virtual void CountersChanged(int locks, int unlocks) {}
    // A single process has ended: its log lines are written, its source is
    // settled. text is what the information window says.
    virtual void ProcessEnded(int kind, bool ok, const QString& text) {}
    // A batch goes on to its next file only while this says so.
    virtual bool BatchMayGoOn(int kind) const { return true; }
    // The batch's position after a file, in percent.
    virtual void BatchProgress(int percent) {}
    // One file of a batch has ended (in list order): its result, or why not.
    virtual void BatchFileEnded(const QString& source, const QString& result, bool ok, const QString& reason) {}
    // The end of a job has been handled completely (see InEndHandler).
    virtual void EndHandlerLeft() {}
};

struct TBatchSummary {
    int kind = 0;
    int done = 0;
    int failed = 0;
    int total = 0;
};

class TProcessController : public QObject {
    Q_OBJECT
public:
    explicit TProcessController(TProcessHost* host, QObject* parent = nullptr);
    ~TProcessController() override;

    // Starts the job of a kind (1 to 6) for NX_System::JobSourceFile with the
    // bare result name in NX_System::JobTargetFile, which becomes the full
    // path in the kind's result folder. The password and object file are
    // those of NX_System; the standard kinds are given typedPassword. True
    // when a job started; false, after reporting why, when none did.
    bool StartKind(int kind, const QString& typedPassword);

    // Runs kind over every source, at most jobs files at once, and returns
    // when the batch has ended (the event loop runs meanwhile). Results are
    // named after their sources in the kind's result folder; a second source
    // of the same name gets a free name. The log, the counters and
    // BatchFileEnded follow the list's order whatever the order the files
    // finish in. password is the composed one (password kinds), typedPassword
    // the standard kinds'.
    TBatchSummary RunBatch(int kind, const QStringList& sources, const QString& password,
                           const QString& typedPassword, int jobs = 1);
    // A running batch stops after the files that run now.
    void StopBatch() { fBatchStop = true; }

    // A job has started and its end not yet been handled, or a batch runs.
    bool Busy() const { return fJobActive || fBatchActive; }
    bool BatchRunning() const { return fBatchActive; }
    // Any thread of the controller still runs: a job, a batch's files, the
    // read-back of a result before its source is wiped.
    bool WorkRunning() const;
    // Waits, with the event loop running, until WorkRunning() is false.
    void WaitForWork();
    // The end of a job is being handled further down the stack; its job
    // waits for that (EndHandlerLeft follows).
    bool InEndHandler() const { return fEndHandlerDepth > 0; }

    QThread* CurrentJob() const { return fJob; }
    void SetCurrentJob(QThread* job) { fJob = job; }
    QThread* SourceDisposal() const { return fDisposal; }

    int LockCount() const { return fLockNo; }
    int UnlockCount() const { return fUnlockNo; }
    void ResetCounters();

    // The kind a lock (F11) or an unlock (F12) prepares: the standard process,
    // its simple protection key (the password lock), or the object-file lock.
    static int KindFor(bool lock, bool standardProcess, bool simpleKey);
    // The result folder of a kind: the lock or the unlock files folder.
    static QString ResultFolder(int kind);

    // Appends a time-stamped line to the process log; nothing in packet mode.
    void AddProcessInfo(const QString& message);
    // Writes a log line even in packet mode (failures, moved sources).
    void LogAlways(const QString& message);

protected:
    bool event(QEvent* event) override;

private:
    struct TFileTask;
    struct TFileOutcome;

    void EndProcessEvent(TProcessMessage* message);
    void FinishProcess(int kind, bool ok, bool inBatch, const QString& singleResult, const QString& failureText);
    void HideResult();
    void SettlePreviousResult(QString& aside, const QString& target, bool ok);
    void WipeSourceInBackground(std::function<void()> then);
    void MoveSourceToBackup(const QString& source);
    void AppendLog(const QString& line);
    void FlushLog();
    void CountSuccess(int kind);
    // Sets an earlier key-file result of target aside; false when it may not
    // or cannot be, with the reason's English text (marked for translation)
    // and the path that fills its "%1".
    bool SetPreviousResultAside(const QString& target, const QString& source, QString* aside, const char** reason,
                                QString* reasonPath);
    static TFileOutcome RunFileTask(const TFileTask& task, const std::function<void(int)>& progress);

    TProcessHost* fHost;
    QPointer<QThread> fJob;
    QPointer<QThread> fDisposal;
    std::atomic<int> fTasksRunning{0};
    bool fJobActive = false;
    bool fBatchActive = false;
    bool fBatchStop = false;
    int fEndHandlerDepth = 0;
    int fLockNo = 0;
    int fUnlockNo = 0;
    // The running job: its kind as started, what unlocks its result, whether
    // it seals, and an earlier key-file result set aside until it has ended.
    int fJobKind = 0;
    bool fJobSealed = false;
    QString fJobGivenPassword;
    std::atomic<const TDCP_cipherclass*> fJobCipherClass{nullptr};
    std::atomic<const TDCP_hashclass*> fJobHashClass{nullptr};
    QString fPreviousResult;
    // Log lines not yet given to the host (a batch hands them over in groups).
    QStringList fPendingLog;
    QTimer fLogFlush;
};
