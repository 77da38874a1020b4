#include "core/process_controller.h"

#include "core/file_helpers.h"
#include "core/jobs/encrypt_using_file.h"
#include "core/jobs/encrypt_using_password.h"
#include "core/jobs/sealed_container.h"
#include "core/jobs/standard_protect.h"
#include "core/jobs/standard_unprotect.h"
#include "core/kind_texts.h"
#include "core/process_text.h"
#include "core/result_check.h"
#include "core/result_names.h"
#include "core/result_writer.h"
#include "crypto/cipher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSemaphore>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace qvr {

using namespace ProcessControl;

TFileOutcome RunFileTask(const TFileTask& task, const TFileProgress& progress)
{
    TFileOutcome outcome;
    std::string reason;
    const std::string source = NativePath(task.source);
    const std::string target = NativePath(task.target);
    const std::u16string password = Utf16(task.password);
    TSealFailure failure = TSealFailure::None;
    switch (task.kind) {
    case pkPasswordLock:
    case pkPasswordUnlock:
        outcome.ok = PasswordLockFile(source, target, password,
                                      task.kind == pkPasswordLock ? TLockDirection::Lock : TLockDirection::Unlock,
                                      progress, &reason);
        break;
    case pkObjectFileLock:
    case pkObjectFileUnlock:
        if (NX_File::ExtractFileName(task.source).isEmpty())
            reason = "no source file";
        else
            outcome.ok = KeyFileLockFile(source, target, NativePath(task.keyFile), progress, &reason);
        break;
    case pkStandardEncryption:
    case pkStandardDecryption:
        if (task.sealed && task.kind == pkStandardEncryption) {
            TSealOptions options;
            options.limits = SealCostLimits(TSealCost::Moderate);
            outcome.ok = Seal(source, target, password, options, &reason, &failure);
        } else if (task.sealed) {
            TSealedInfo info;
            outcome.ok = Unseal(source, target, password, &reason, &failure, {}, &info);
            outcome.warning = NX_File::NameFromNative(QByteArray::fromStdString(info.warning));
        } else {
            const TDCP_cipherclass* cipher = task.cipher;
            const TDCP_hashclass* hash = task.hash;
            outcome.ok = RunStandardJob(
                task.kind == pkStandardEncryption ? &StandardProtect : &StandardUnprotect, task.source, task.target,
                task.password, [cipher] { return cipher ? *cipher : TDCP_cipherclass{}; },
                [hash] { return hash ? *hash : TDCP_hashclass{}; }, &reason);
        }
        break;
    case pkNone:
        reason = "no process";
        break;
    }
    outcome.detail = int(failure);
    if (!outcome.ok)
        outcome.reason = reason.empty() ? QStringLiteral("unknown error")
                                        : NX_File::NameFromNative(QByteArray::fromStdString(reason));
    return outcome;
}

// Why a file cannot start: its text is marked for translation, "%1" stands
// for the path. The log gets it in English, as every log line; the user sees
// it in the user's language.
struct TProcessRefusal {
    const char* text = nullptr;
    QString path;
    QString Logged() const { return QString::fromUtf8(text).arg(path); }
    QString Shown() const { return QCoreApplication::translate("ProcessControl", text).arg(path); }
};

namespace {

bool IsKeyFileKind(int kind)
{
    return kind == pkObjectFileLock || kind == pkObjectFileUnlock;
}

bool ValidKind(int kind)
{
    return kind >= pkPasswordLock && kind <= pkStandardDecryption;
}

// The password and standard kinds' jobs wait until their end has been
// handled (a single process: until the information window is closed).
bool EndIsWaitedFor(int kind)
{
    return !IsKeyFileKind(kind);
}

// The end of a file is being handled: counted, so that leaving can wait for
// the handler to return.
class TDepthGuard {
public:
    TDepthGuard(int& depth, TProcessHost* host) : fDepth(depth), fHost(host) { ++fDepth; }
    ~TDepthGuard()
    {
        if (--fDepth == 0)
            fHost->EndHandlerLeft();
    }

private:
    int& fDepth;
    TProcessHost* fHost;
};

// A copy an earlier version set aside under a hidden name and could not
// settle (it was interrupted): an earlier result like any other, wiped once a
// new result has the name.
QString WipeLeftAside(const QString& target)
{
    const QFileInfo info(target);
    const QString aside = QStringLiteral("%1/.%2.qvr-previous").arg(info.absolutePath(), info.fileName());
    const QFileInfo left(aside);
    if (!left.exists() || left.isSymLink() || !left.isFile())
        return {};
    try {
        NX_File::WipeFile(aside);
    } catch (const std::exception& e) {
        return QStringLiteral("Cannot wipe the earlier result: %1").arg(QString::fromLocal8Bit(e.what()));
    }
    return {};
}

// The names a batch's result tries after its first.
class TNextName : public qvr::TNameChooser {
public:
    TNextName(qvr::TResultNames& names, const QString& base) : fNames(names), fBase(base) {}
    std::string Next() override { return NativePath(fNames.Folder() + fNames.Next(fBase)); }

private:
    qvr::TResultNames& fNames;
    QString fBase;
};

TDisposal DisposalOf(const qvr::TFileTask& task)
{
    TDisposal disposal;
    disposal.kind = task.kind;
    disposal.sealed = task.sealed;
    disposal.source = task.source;
    disposal.result = task.target;
    disposal.password = task.password;
    disposal.keyFile = task.keyFile;
    disposal.cipher = task.cipher;
    disposal.hash = task.hash;
    return disposal;
}

} // namespace

// An earlier result of a key-file kind, held open by descriptor from before
// the job until the new result has its name. The job's result replaces the
// name in one step; the earlier file, then nameless, is overwritten through
// the descriptor. It is never moved aside: whatever interrupts the process,
// it is under its own name or has none (the system frees it). Each file's
// record below holds one, so it has the library's linkage.
class TEarlierResult {
public:
    TEarlierResult() = default;
    TEarlierResult(const TEarlierResult&) = delete;
    TEarlierResult& operator=(const TEarlierResult&) = delete;
    ~TEarlierResult()
    {
        if (fFd >= 0)
            ::close(fFd);
    }

    // Looks at what the result would replace; false with the reason when it
    // may not be replaced.
    bool Open(const QString& target, const QString& source, TProcessRefusal* reason)
    {
        const QByteArray path = NX_File::NativeName(target);
        struct stat st {};
        if (::stat(path.constData(), &st) != 0)
            return true;
        struct stat src {};
        if (::stat(NX_File::NativeName(source).constData(), &src) == 0 && src.st_dev == st.st_dev
            && src.st_ino == st.st_ino) {
            *reason = {QT_TRANSLATE_NOOP("ProcessControl", "The result would replace the source file %1."), source};
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            *reason = {QT_TRANSLATE_NOOP("ProcessControl", "The result name %1 is taken by a folder."), target};
            return false;
        }
        // One the user may not write is left to the writer, which refuses it.
        fFd = ::open(path.constData(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        fShown = target.toStdString();
        return true;
    }

    // After the job: an earlier result that lost its name to a new one is
    // overwritten; otherwise it stays as it was. Returns what went wrong.
    QString Settle(bool ok)
    {
        QString note;
        struct stat st {};
        if (ok && fFd >= 0 && ::fstat(fFd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) {
            try {
                NX_File::OverwriteOpenFile(fFd, fShown);
                if (::ftruncate(fFd, 0) != 0)
                    throw qvr::TFileError(qvr::SystemErrorText("cannot write", fShown, errno));
            } catch (const std::exception& e) {
                note = QStringLiteral("Cannot wipe the earlier result: %1").arg(QString::fromLocal8Bit(e.what()));
            }
        }
        if (fFd >= 0)
            ::close(fFd);
        fFd = -1;
        return note;
    }

private:
    int fFd = -1;
    std::string fShown;
};

// One file of a process: its task as dispatched, its result name, and what
// came of it.
struct TProcessController::TFile {
    QString source;
    QString name;           // the bare result name
    qvr::TFileTask task;
    bool wipeSource = false; // read the lock result back, then wipe the source
    bool newName = false;    // a batch's result that never replaces a file
    bool refused = false;    // the job could not start: reason says why
    QString shownReason;     // that reason in the user's language
    bool done = false;       // its work has ended (job and disposal)
    bool skipped = false;    // it waited for a core and never started (a stop came first)
    std::shared_ptr<TEarlierResult> earlier;
    qvr::TFileOutcome outcome;
    QString settleNote;      // what went wrong with the earlier result
    // After a disposal: why the source was kept (empty: wiped), whether that
    // was an error, and what the overwrite may not have reached.
    bool disposed = false;
    QString kept;
    bool disposalFailed = false;
    std::string reach;
    std::shared_ptr<QSemaphore> endHandled; // the job waits for it
};

// A process: one file (single) or a batch.
struct TProcessController::TRun {
    TProcessKind kind = pkNone;
    bool single = false;
    int jobs = 1;
    QString password, typedPassword;
    std::vector<TFile> files;
    std::optional<qvr::TResultNames> names; // a batch's result names
    int dispatched = 0, handled = 0, inFlight = 0;
    // No further file starts; read by the threads too, where a file that
    // waits for a free core sees it before it starts.
    std::atomic<bool> stop {false};
    bool finished = false;
    // The host's callbacks may run the event loop: an end that arrives
    // meanwhile is handled by the pump already running, never by a second.
    bool pumping = false, again = false;
    TBatchSummary summary;
    std::function<void()> onFinished;
};

TProcessController::TProcessController(TProcessHost* host, QObject* parent)
    : QObject(parent), fHost(host), fRunner(qvr::RunFileTask)
{
    fLogFlush.setInterval(100);
    connect(&fLogFlush, &QTimer::timeout, this, &TProcessController::FlushLog);
}

TProcessController::~TProcessController()
{
    // Threads that still run post to this object: they are let go and waited
    // for first.
    if (fRun)
        for (TFile& file : fRun->files)
            if (file.endHandled)
                file.endHandled->release();
    for (const QPointer<QThread>& thread : std::as_const(fThreads))
        if (thread)
            thread->wait();
    fBatchThreads.waitForDone();
}

void TProcessController::SetFileRunner(qvr::TFileRunner runner)
{
    fRunner = runner ? std::move(runner) : qvr::TFileRunner(qvr::RunFileTask);
}

// ------------------------------------------------------------------ the log

// The texts of a file's kind. A batch in packet mode logs none and says
// no single result: they are not even composed.
TKindTexts TProcessController::TextsFor(TProcessKind kind, const TFile& file, const TProcessOptions& options,
                                        bool single)
{
    if (NX_System::PacketModeOn && !single)
        return {};
    return file.task.sealed ? SealedKindTexts(kind, file.source)
                            : KindTexts(kind, file.source, options.cipherName, options.hashName);
}

void TProcessController::AddProcessInfo(const QString& message)
{
    if (NX_System::PacketModeOn)
        return;
    LogAlways(message);
}

void TProcessController::LogAlways(const QString& message)
{
    // The clock is read once for the date and once more for the time.
    const QDateTime date = QDateTime::currentDateTime();
    const QDateTime time = QDateTime::currentDateTime();
    AppendLog(ProcessText::ProcessLogLine(date, time, message));
}

void TProcessController::AppendLog(const QString& line)
{
    fPendingLog << line;
    // A batch hands its lines over a few times a second; otherwise at once.
    if (!BatchRunning())
        FlushLog();
}

void TProcessController::FlushLog()
{
    if (!fPendingLog.isEmpty())
        fHost->AppendLogLines(std::exchange(fPendingLog, {}));
    if (std::exchange(fCountersPending, false))
        fHost->CountersChanged(fLockNo, fUnlockNo);
}

void TProcessController::CountSuccess(int kind)
{
    if (IsLockKind(kind))
        ++fLockNo;
    else if (IsUnlockKind(kind))
        ++fUnlockNo;
    // A batch's counters go with its log lines, a few times a second: the
    // window then paints them a few times a second, not once per file.
    fCountersPending = true;
    if (!BatchRunning())
        FlushLog();
}

void TProcessController::ResetCounters()
{
    fLockNo = 0;
    fUnlockNo = 0;
}

TProcessKind TProcessController::KindFor(bool lock, bool standardProcess, bool simpleKey)
{
    if (!standardProcess)
        return lock ? pkObjectFileLock : pkObjectFileUnlock;
    if (simpleKey)
        return lock ? pkPasswordLock : pkPasswordUnlock;
    return lock ? pkStandardEncryption : pkStandardDecryption;
}

QString TProcessController::ResultFolder(int kind)
{
    if (IsLockKind(kind))
        return NX_System::ProtectedFolder;
    if (IsUnlockKind(kind))
        return NX_System::UnlockFolder;
    return {};
}

// ---------------------------------------------------------------- threads

bool TProcessController::BatchRunning() const
{
    return fRun && !fRun->single;
}

void TProcessController::StopBatch()
{
    if (fRun && !fRun->single)
        fRun->stop = true;
}

bool TProcessController::WorkRunning() const
{
    return (fJob && fJob->isRunning()) || (fDisposal && fDisposal->isRunning()) || fTasksRunning > 0;
}

void TProcessController::WaitForWork()
{
    // The end of a file may need this thread, and may start reading its
    // result back: the loop runs until all of it has ended.
    QEventLoop loop;
    QTimer check;
    connect(&check, &QTimer::timeout, &loop, [this, &loop] {
        if (!WorkRunning())
            loop.quit();
    });
    check.start(20);
    if (WorkRunning())
        loop.exec();
}

bool TProcessController::event(QEvent* event)
{
    if (int(event->type()) == WM_PROGRESS_POS) {
        fHost->ProgressChanged(qBound(0, int(static_cast<TProcessMessage*>(event)->LParam), 100));
        return true;
    }
    return QObject::event(event);
}

// ------------------------------------------------------------------- starting

bool TProcessController::StartKind(TProcessKind kind, const QString& typedPassword)
{
    if (fRun || !ValidKind(kind))
        return false;
    if (IsKeyFileKind(kind))
        fHost->SetBusyCursor(true);
    auto run = std::make_shared<TRun>();
    run->kind = kind;
    run->single = true;
    run->password = NX_System::JobPassword;
    run->typedPassword = typedPassword;
    run->summary.kind = kind;
    run->summary.total = 1;
    TFile file;
    file.source = NX_System::JobSourceFile;
    file.name = NX_System::JobTargetFile;
    run->files.push_back(std::move(file));
    fRun = run;
    if (Dispatch(run, 0)) {
        run->dispatched = 1;
        return true;
    }
    // Nothing started: the reason is logged (in English) and shown (in the
    // user's language).
    fRun.reset();
    const TFile& refused = run->files.front();
    LogAlways(QStringLiteral("Process failed: %1").arg(refused.outcome.reason));
    AppendLog(QString());
    fHost->SetBusyCursor(false);
    fHost->ShowError(refused.shownReason.isEmpty() ? refused.outcome.reason : refused.shownReason);
    return false;
}

TBatchSummary TProcessController::RunBatch(TProcessKind kind, const QStringList& sources, const QString& password,
                                           const QString& typedPassword, int jobs)
{
    TBatchSummary summary;
    summary.kind = kind;
    summary.total = int(sources.size());
    if (fRun || sources.isEmpty() || !ValidKind(kind))
        return summary;
    auto run = std::make_shared<TRun>();
    run->kind = kind;
    run->jobs = qBound(1, jobs, 64);
    fBatchThreads.setMaxThreadCount(run->jobs);
    run->password = password;
    run->typedPassword = typedPassword;
    run->summary = summary;
    QStringList names;
    const bool sealNewLocks = fHost->ProcessOptions().sealNewLocks;
    for (const QString& source : sources) {
        TFile file;
        file.source = source;
        names << BatchResultName(kind, source, SealsOrUnseals(kind, source, sealNewLocks));
        run->files.push_back(std::move(file));
    }
    const QString folder = ResultFolder(kind);
    if (!folder.isEmpty())
        run->names.emplace(NX_File::IncludeTrailingSeparator(folder), names);

    QEventLoop loop;
    run->onFinished = [&loop] { loop.quit(); };
    fRun = run;
    fLogFlush.start();
    QMetaObject::invokeMethod(this, [this, run] { Pump(run); }, Qt::QueuedConnection);
    loop.exec();
    fLogFlush.stop();
    FlushLog();
    return run->summary;
}

// A standard lock seals when the settings ask for it; a standard unlock
// unseals whatever they say when the source is a sealed container.
bool TProcessController::SealsOrUnseals(TProcessKind kind, const QString& source, bool sealNewLocks)
{
    return (kind == pkStandardEncryption && sealNewLocks)
           || (kind == pkStandardDecryption && qvr::IsSealedContainer(NativePath(source)));
}

// The name a batch's result starts from: the source's, with the sealed ending
// added to a sealed lock and taken from an unsealed one.
QString TProcessController::BatchResultName(TProcessKind kind, const QString& source, bool sealed)
{
    const QString name = NX_File::ExtractFileName(source);
    if (!sealed)
        return name;
    return kind == pkStandardEncryption ? ProcessText::SealedLockName(name) : ProcessText::SealedUnlockName(name);
}

// What file i runs with: its name, the settings now, an earlier result.
bool TProcessController::PrepareFile(TRun& run, TFile& file, TProcessRefusal* reason)
{
    const TProcessOptions options = fHost->ProcessOptions();
    qvr::TFileTask& task = file.task;
    task.kind = run.kind;
    task.source = file.source;
    task.keyFile = NX_System::ObjectFile;
    task.password = IsKeyFileKind(run.kind) ? QString()
                    : run.kind == pkStandardEncryption || run.kind == pkStandardDecryption ? run.typedPassword
                                                                                          : run.password;
    task.sealed = SealsOrUnseals(run.kind, file.source, options.sealNewLocks);
    task.cipher = options.cipher ? options.cipher() : nullptr;
    task.hash = options.hash ? options.hash() : nullptr;
    file.wipeSource = options.autoDelete && IsLockKind(run.kind);

    const QString folder = ResultFolder(run.kind);
    if (folder.isEmpty()) {
        *reason = {QT_TRANSLATE_NOOP("ProcessControl", "The folder for the result is not set."), {}};
        return false;
    }
    bool replaces = true;
    if (run.names) {
        file.name = run.names->First(BatchResultName(run.kind, file.source, task.sealed), &replaces);
        file.newName = !replaces;
    } else if (!IsBareFileName(file.name)) {
        *reason = {QT_TRANSLATE_NOOP("ProcessControl", "The result name %1 is not a file name."), file.name};
        return false;
    } else if (task.sealed) {
        // Sealed results have names of their own: a sealed lock always
        // carries the ".qvrs" ending, and unsealing "x.qvrs" under its own
        // name gives "x". A name the user typed for the unlock is kept.
        if (run.kind == pkStandardEncryption && !ProcessText::HasSealedSuffix(file.name))
            file.name = ProcessText::SealedLockName(file.name);
        else if (run.kind == pkStandardDecryption && file.name == NX_File::ExtractFileName(file.source))
            file.name = ProcessText::SealedUnlockName(file.name);
    }
    task.target = NX_File::IncludeTrailingSeparator(folder) + file.name;
    if (run.single)
        NX_System::JobTargetFile = task.target;
    if (IsKeyFileKind(run.kind) && replaces) {
        file.earlier = std::make_shared<TEarlierResult>();
        if (!file.earlier->Open(task.target, file.source, reason)) {
            file.earlier.reset();
            if (run.names)
                run.names->GiveBack(file.name);
            return false;
        }
    }
    AddProcessInfo(TextsFor(run.kind, file, options, run.single).startLine);
    return true;
}

bool TProcessController::Dispatch(const std::shared_ptr<TRun>& run, int i)
{
    TFile& file = run->files[std::size_t(i)];
    TProcessRefusal reason;
    if (!PrepareFile(*run, file, &reason)) {
        file.refused = file.done = true;
        file.outcome.reason = reason.Logged();
        file.shownReason = reason.Shown();
        return false;
    }
    if (run->single && run->kind == pkObjectFileLock)
        fHost->ProgressChanged(0);
    StartWorker(run, i);
    return true;
}

void TProcessController::StartWorker(const std::shared_ptr<TRun>& run, int i)
{
    TFile& file = run->files[std::size_t(i)];
    if (run->single && EndIsWaitedFor(run->kind))
        file.endHandled = std::make_shared<QSemaphore>();
    // Progress of the file that runs, while one runs at a time (the window's
    // bar).
    qvr::TFileProgress progress;
    if (run->jobs == 1 && !IsKeyFileKind(run->kind))
        progress = [this](int percent) { PostProcessMessage(this, WM_PROGRESS_POS, 0, percent); };
    // A file handed out while every core is busy waits for one; only such a
    // file can still be held back by a stop (the others have their core).
    const bool waits = !run->single && run->inFlight >= run->jobs;
    ++run->inFlight;
    ++fTasksRunning;
    if (run->single) {
        if (!IsKeyFileKind(run->kind))
            fHost->SetBusyCursor(true);
        if (run->kind == pkPasswordLock)
            fHost->ProcessIndicatorOn();
        fHost->JobStarted(run->kind);
    }

    QMutexLocker locker(&NX_System::ProcessLock);
    auto work =
        [this, run, i, runner = fRunner, task = file.task, earlier = file.earlier, gate = file.endHandled, progress,
         waits, newName = file.newName ? NX_File::ExtractFileName(file.source) : QString()] {
            if (waits && run->stop) {
                // Waited for a core while the batch was stopped: it never
                // starts, as if it had never been handed out.
                QMetaObject::invokeMethod(
                    this,
                    [this, run, i] {
                        run->files[std::size_t(i)].skipped = true;
                        FileDone(run, i);
                    },
                    Qt::QueuedConnection);
                return;
            }
            qvr::TFileOutcome outcome;
            if (newName.isEmpty()) {
                outcome = runner(task, progress);
            } else {
                // Where the name is taken (by a program writing into the
                // same folder meanwhile), the result takes the next one.
                TNextName chooser(*run->names, newName);
                const qvr::TChooseNames scope(chooser);
                outcome = runner(task, progress);
                if (outcome.ok && !chooser.taken.empty())
                    outcome.target = NX_File::NameFromNative(QByteArray::fromStdString(chooser.taken));
            }
            const QString note = earlier ? earlier->Settle(outcome.ok) : QString();
            QMetaObject::invokeMethod(
                this,
                [this, run, i, outcome = std::move(outcome), note] {
                    TFile& file = run->files[std::size_t(i)];
                    file.outcome = outcome;
                    file.settleNote = note;
                    Arrived(run, i);
                },
                Qt::QueuedConnection);
            if (gate)
                gate->acquire();
        };
    file.earlier.reset();
    if (!run->single) {
        // A batch's files run on threads kept for the batch: a thread made
        // and ended for each of thousands of small files cost the window
        // more than the files themselves.
        fBatchThreads.start(std::move(work));
        return;
    }
    QThread* worker = QThread::create(std::move(work));
    worker->setObjectName(QStringLiteral("ProcessJob"));
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    fThreads.removeAll(nullptr);
    fThreads << worker;
    fJob = worker;
    worker->start();
}

// ------------------------------------------------------------ end of a file

void TProcessController::Arrived(const std::shared_ptr<TRun>& run, int i)
{
    TFile& file = run->files[std::size_t(i)];
    if (!file.outcome.target.isEmpty() && file.outcome.target != file.task.target) {
        file.task.target = file.outcome.target;
        file.name = NX_File::ExtractFileName(file.task.target);
    }
    if (file.outcome.ok && file.wipeSource) {
        StartDisposal(run, i);
        return;
    }
    FileDone(run, i);
}

void TProcessController::StartDisposal(const std::shared_ptr<TRun>& run, int i)
{
    // Reading a large result back takes a while: it runs on a thread of its
    // own, and the end of the file follows when it is done.
    struct TResult {
        QString kept;
        std::string reach;
        bool failed = false;
    };
    auto result = std::make_shared<TResult>();
    const TDisposal disposal = DisposalOf(run->files[std::size_t(i)].task);
    if (run->single)
        fHost->SetBusyCursor(true);
    QThread* worker = QThread::create([disposal, result] {
        result->reach = NX_File::OverwriteReachNote(disposal.source);
        result->kept = WipeSourceIfResultGivesItBack(disposal, &result->failed);
    });
    worker->setObjectName(QStringLiteral("SourceDisposal"));
    connect(worker, &QThread::finished, this, [this, worker, run, i, result] {
        worker->deleteLater();
        TFile& file = run->files[std::size_t(i)];
        file.disposed = true;
        file.kept = result->kept;
        file.reach = result->reach;
        file.disposalFailed = result->failed;
        FileDone(run, i);
    });
    fThreads.removeAll(nullptr);
    fThreads << worker;
    if (run->single)
        fDisposal = worker;
    worker->start();
}

void TProcessController::FileDone(const std::shared_ptr<TRun>& run, int i)
{
    run->files[std::size_t(i)].done = true;
    --run->inFlight;
    --fTasksRunning;
    Pump(run);
}

void TProcessController::Pump(const std::shared_ptr<TRun>& run)
{
    if (run->pumping) {
        run->again = true;
        return;
    }
    run->pumping = true;
    const auto done = qScopeGuard([&run] { run->pumping = false; });
    const int n = int(run->files.size());
    // Several files at once: as many again wait for a core, so that a core
    // that is done starts its next file at once instead of waiting for this
    // thread to hand one out.
    const int depth = run->jobs > 1 ? 2 * run->jobs : 1;
    auto mayDispatch = [&] {
        if (run->single || run->stop)
            return false;
        if (!fHost->BatchMayGoOn(run->kind)) {
            run->stop = true;
            return false;
        }
        return run->dispatched < n && run->inFlight < depth;
    };
    for (;;) {
        run->again = false;
        // With several files at once, a core that has become free gets its
        // next file before the ends are handled: the window's part of each
        // end (texts, counters, painting) then runs beside the files
        // instead of between them. One file at a time keeps the described
        // order: the end of a file, then the start of the next.
        while (run->jobs > 1 && mayDispatch())
            Dispatch(run, run->dispatched++);
        // Ends are handled in list order, whatever order they came in.
        while (run->handled < run->dispatched && run->files[std::size_t(run->handled)].done) {
            TFile& file = run->files[std::size_t(run->handled)];
            HandleEnd(*run, file);
            ++run->handled;
            const int position = ProcessText::BatchProgress(run->handled - 1, n);
            if (!run->single && !file.skipped && position >= 0)
                fHost->BatchProgress(position);
        }
        if (mayDispatch()) {
            Dispatch(run, run->dispatched++);
            continue;
        }
        if (run->again)
            continue;
        if (run->inFlight == 0 && run->handled == run->dispatched)
            Finish(run);
        return;
    }
}

void TProcessController::HandleEnd(TRun& run, TFile& file)
{
    if (file.skipped) {
        // Never started: nothing to say, count or settle.
        if (run.names)
            run.names->GiveBack(file.name);
        return;
    }
    const TDepthGuard depth(fEndHandlerDepth, fHost);
    const qvr::TFileOutcome& outcome = file.outcome;
    const bool ok = outcome.ok;
    if (file.refused) {
        // The job never started: said in the log, counted as failed.
        LogAlways(QStringLiteral("Process failed: %1").arg(outcome.reason));
        AppendLog(QString());
        ++run.summary.failed;
        fHost->BatchFileEnded(file.source, {}, false, outcome.reason);
        return;
    }
    if (!ok && run.names)
        run.names->GiveBack(file.name);
    // The kind prepared now: a cancel meanwhile leaves this file's end unsaid
    // and uncounted.
    const TProcessKind now = fHost->PreparedKind();
    const TProcessOptions options = fHost->ProcessOptions();
    const TKindTexts texts = TextsFor(now, file, options, run.single);
    AddProcessInfo(now == pkNone ? QString() : texts.endLine);
    QString result = file.task.target;
    if (ok && run.single && options.hideResults)
        result = HideResult(result);
    QString failureText;
    if (ok) {
        AddProcessInfo(QStringLiteral("Result file save as %1").arg(result));
        // For example, a stored modification time the file system cannot hold.
        if (!outcome.warning.isEmpty())
            LogAlways(QStringLiteral("Warning: %1").arg(outcome.warning));
    } else {
        LogAlways(QStringLiteral("Process failed: %1").arg(outcome.reason));
        // A sealed container tells a wrong password from a damaged file.
        if (file.task.sealed)
            failureText = QCoreApplication::translate(
                "ProcessControl", qvr::SealFailureText(qvr::TSealFailure(outcome.detail)));
    }
    if (!file.settleNote.isEmpty())
        LogAlways(file.settleNote);
    if (ok && IsKeyFileKind(run.kind)) {
        const QString note = WipeLeftAside(file.task.target);
        if (!note.isEmpty())
            LogAlways(note);
    }
    // What became of the source belongs to this file's lines.
    if (ok && file.disposed) {
        if (file.kept.isEmpty() && !file.reach.empty())
            LogAlways(QStringLiteral("Source file wiped, but %1").arg(QString::fromStdString(file.reach)));
        if (!file.kept.isEmpty()) {
            LogAlways(QStringLiteral("Source file kept: %1").arg(file.kept));
            if (file.disposalFailed && run.single)
                fHost->ShowError(file.kept);
        }
    } else if (ok && options.autoDelete && IsUnlockKind(run.kind)) {
        MoveSourceToBackup(file.source);
    }
    AppendLog(QString());
    if (ok) {
        CountSuccess(now);
        ++run.summary.done;
    } else {
        ++run.summary.failed;
    }
    file.task.password.fill(QChar(0));
    file.task.password.clear();
    if (!run.single) {
        fHost->BatchFileEnded(file.source, ok ? result : QString(), ok, outcome.reason);
        return;
    }
    // The process has ended: another may start from here on, while the
    // job waits until this handler has returned.
    run.finished = true;
    if (fRun.get() == &run)
        fRun.reset();
    QString text;
    if (!ok)
        text = failureText.isEmpty() ? FailureText() : failureText;
    else if (now != pkNone)
        text = texts.singleResult;
    const auto release = qScopeGuard([gate = file.endHandled] {
        if (gate)
            gate->release();
    });
    fHost->ProcessEnded(now, ok, text);
}

void TProcessController::Finish(const std::shared_ptr<TRun>& run)
{
    if (fRun == run)
        fRun.reset();
    run->finished = true;
    if (run->onFinished)
        std::exchange(run->onFinished, {})();
}

QString TProcessController::HideResult(const QString& resultPath)
{
    // Hidden here means a name that begins with a dot. The result is renamed
    // before its log line is written, so that the log (and whatever is done
    // with the result afterwards) names the file that exists.
    const QFileInfo result(resultPath);
    if (result.fileName().startsWith(QLatin1Char('.')))
        return resultPath;
    const QString hidden = result.absolutePath() + QStringLiteral("/.") + result.fileName();
    if (::rename(NX_File::NativeName(result.absoluteFilePath()).constData(), NX_File::NativeName(hidden).constData()) != 0) {
        LogAlways(QStringLiteral("Cannot hide %1: %2").arg(resultPath, QString::fromLocal8Bit(strerror(errno))));
        return resultPath;
    }
    NX_System::JobTargetFile = hidden;
    return hidden;
}

void TProcessController::MoveSourceToBackup(const QString& source)
{
    // None of the formats can tell a wrong password or key: the locked
    // source may be the only copy, so it is kept in the backup files folder
    // instead of being wiped.
    const QString folder = NX_System::BackupFolder;
    if (folder.isEmpty()) {
        LogAlways(QStringLiteral("Source file kept: the backup files folder is not set"));
        return;
    }
    NX_File::ForcePath(folder);
    const QString target =
        NX_File::IncludeTrailingSeparator(folder) + FreeNameInFolder(folder, NX_File::ExtractFileName(source));
    if (!QFile::rename(source, target)) {
        LogAlways(QStringLiteral("Source file kept: it cannot be moved to %1").arg(target));
        return;
    }
    LogAlways(QStringLiteral("Source file moved to %1").arg(target));
}

} // namespace qvr
