#include "core/process_controller.h"

#include "core/file_helpers.h"
#include "core/job_state.h"
#include "core/jobs/decrypt_using_file.h"
#include "core/jobs/decrypt_using_password.h"
#include "core/jobs/encrypt_using_file.h"
#include "core/jobs/encrypt_using_password.h"
#include "core/jobs/sealed_container.h"
#include "core/jobs/standard_protect.h"
#include "core/jobs/standard_unprotect.h"
#include "core/kind_texts.h"
#include "core/process_text.h"
#include "core/result_check.h"
#include "crypto/cipher.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QThreadPool>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

using namespace ProcessControl;

namespace {

// Two paths name the same file (same device and inode).
bool SameFile(const QString& a, const QString& b)
{
    struct stat sa {}, sb {};
    if (::stat(QFile::encodeName(a).constData(), &sa) != 0 || ::stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool IsKeyFileKind(int kind)
{
    return kind == pkObjectFileLock || kind == pkObjectFileUnlock;
}

// The end of a job is being handled: counted, so that leaving can wait for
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

} // namespace

// One file of a batch, as the worker thread runs it: everything it needs is
// here, nothing is read from the shared job state.
struct TProcessController::TFileTask {
    int kind = 0;
    bool sealed = false;
    QString source, target, password, keyFile;
    const TDCP_cipherclass* cipher = nullptr;
    const TDCP_hashclass* hash = nullptr;
    // Read the lock result back and wipe the source when it gives it again.
    bool wipeSource = false;
};

struct TProcessController::TFileOutcome {
    bool ok = false;
    // The job could not start (nothing ran); the reason says why.
    bool refused = false;
    QString reason;
    // After a wipe of the source: why it was kept (empty: wiped), whether
    // that was an error, and what the overwrite may not have reached.
    bool disposed = false;
    QString kept;
    bool disposalFailed = false;
    std::string reach;
};

TProcessController::TProcessController(TProcessHost* host, QObject* parent) : QObject(parent), fHost(host)
{
    fLogFlush.setInterval(100);
    connect(&fLogFlush, &QTimer::timeout, this, &TProcessController::FlushLog);
}

TProcessController::~TProcessController() = default;

// ------------------------------------------------------------------ the log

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
    if (!fBatchActive)
        FlushLog();
}

void TProcessController::FlushLog()
{
    if (fPendingLog.isEmpty())
        return;
    fHost->AppendLogLines(std::exchange(fPendingLog, {}));
}

void TProcessController::CountSuccess(int kind)
{
    if (IsLockKind(kind))
        ++fLockNo;
    else if (IsUnlockKind(kind))
        ++fUnlockNo;
    fHost->CountersChanged(fLockNo, fUnlockNo);
}

void TProcessController::ResetCounters()
{
    fLockNo = 0;
    fUnlockNo = 0;
}

int TProcessController::KindFor(bool lock, bool standardProcess, bool simpleKey)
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

bool TProcessController::WorkRunning() const
{
    return (fJob && fJob->isRunning()) || (fDisposal && fDisposal->isRunning()) || fTasksRunning > 0;
}

void TProcessController::WaitForWork()
{
    // The job's end may need this thread (it is sent here and waited for),
    // and may start reading its result back: the loop runs until all of it
    // has ended.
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
    switch (int(event->type())) {
    case WM_END_PROCESS: {
        const TDepthGuard depth(fEndHandlerDepth, fHost);
        EndProcessEvent(static_cast<TProcessMessage*>(event));
        return true;
    }
    case WM_PROGRESS_POS:
        fHost->ProgressChanged(qBound(0, int(static_cast<TProcessMessage*>(event)->LParam), 100));
        return true;
    default:
        return QObject::event(event);
    }
}

// ------------------------------------------------------------------- starting

bool TProcessController::SetPreviousResultAside(const QString& target, const QString& source, QString* aside,
                                                const char** reason, QString* reasonPath)
{
    // An earlier result of that name is wiped, but only once the new one is
    // complete: until then it is kept aside under a hidden name, so a failed
    // job does not cost the earlier result. The source itself is never
    // touched (a source inside the result folder).
    aside->clear();
    if (!QFileInfo::exists(target))
        return true;
    if (SameFile(target, source)) {
        *reason = QT_TRANSLATE_NOOP("ProcessControl", "The result would replace the source file %1.");
        *reasonPath = source;
        return false;
    }
    const QFileInfo info(target);
    if (!info.isFile()) {
        *reason = QT_TRANSLATE_NOOP("ProcessControl", "The result name %1 is taken by a folder.");
        *reasonPath = target;
        return false;
    }
    const QString hidden = QStringLiteral("%1/.%2.qvr-previous").arg(info.absolutePath(), info.fileName());
    if (QFileInfo::exists(hidden) || !QFile::rename(target, hidden)) {
        *reason = QT_TRANSLATE_NOOP("ProcessControl", "Cannot set the earlier result %1 aside.");
        *reasonPath = target;
        return false;
    }
    *aside = hidden;
    return true;
}

bool TProcessController::StartKind(int kind, const QString& typedPassword)
{
    if (fJobActive || kind < pkPasswordLock || kind > pkStandardDecryption)
        return false;
    const bool keyFile = IsKeyFileKind(kind);
    if (keyFile)
        fHost->SetBusyCursor(true);

    // Nothing starts that could not: the reason is logged (in English, as
    // every log line) and shown in the user's language.
    auto refuse = [this](const char* reason, const QString& path = {}) {
        LogAlways(QStringLiteral("Process failed: %1").arg(QString::fromUtf8(reason).arg(path)));
        AppendLog(QString());
        fHost->SetBusyCursor(false);
        fHost->ShowError(QCoreApplication::translate("ProcessControl", reason).arg(path));
        return false;
    };

    // A standard lock seals when the settings ask for it; a standard unlock
    // unseals whatever they say when the source is a sealed container.
    const TProcessOptions options = fHost->ProcessOptions();
    const bool sealed = (kind == pkStandardEncryption && options.sealNewLocks)
                        || (kind == pkStandardDecryption && qvr::IsSealedContainer(NativePath(NX_System::JobSourceFile)));
    // Sealed results have names of their own: a sealed lock always carries
    // the ".qvrs" ending, and unsealing "x.qvrs" under its own name gives "x".
    // A name the user typed for the unlock is kept.
    QString name = NX_System::JobTargetFile;
    if (sealed && kind == pkStandardEncryption && !ProcessText::HasSealedSuffix(name))
        name = ProcessText::SealedLockName(name);
    else if (sealed && kind == pkStandardDecryption && name == NX_File::ExtractFileName(NX_System::JobSourceFile))
        name = ProcessText::SealedUnlockName(name);
    const QString folder = ResultFolder(kind);
    if (folder.isEmpty())
        return refuse(QT_TRANSLATE_NOOP("ProcessControl", "The folder for the result is not set."));
    NX_System::JobTargetFile = folder + name;

    fPreviousResult.clear();
    if (keyFile) {
        const char* reason = nullptr;
        QString path;
        if (!SetPreviousResultAside(NX_System::JobTargetFile, NX_System::JobSourceFile, &fPreviousResult, &reason,
                                    &path))
            return refuse(reason, path);
    }

    AddProcessInfo(sealed ? SealedKindTexts(kind, NX_System::JobSourceFile).startLine
                          : KindTexts(kind, NX_System::JobSourceFile, options.cipherName, options.hashName).startLine);
    if (kind == pkObjectFileLock)
        fHost->ProgressChanged(0);

    QMutexLocker locker(&NX_System::ProcessLock);
    TProcessJob* job = nullptr;
    fJobGivenPassword = NX_System::JobPassword;
    fJobCipherClass = nullptr;
    fJobHashClass = nullptr;
    switch (kind) {
    case pkPasswordLock: {
        auto* lockJob = new TEncriptUsingPassword(this);
        connect(lockJob, &TEncriptUsingPassword::ProcessIndicatorOn, this, [this] { fHost->ProcessIndicatorOn(); },
                Qt::QueuedConnection);
        job = lockJob;
        break;
    }
    case pkPasswordUnlock:
        job = new TDecriptUsingPassword(this);
        break;
    case pkObjectFileLock: {
        auto* fileJob = new TEncriptUsingFile(this);
        fileJob->TargetName = name;
        job = fileJob;
        break;
    }
    case pkObjectFileUnlock: {
        auto* fileJob = new TDecryptUsingFile(this);
        fileJob->TargetName = name;
        job = fileJob;
        break;
    }
    default: {
        // The standard jobs look the selections up while they run; what they
        // took is kept for reading the result back.
        auto cipher = [this, lookUp = options.cipher]() -> TDCP_cipherclass {
            const TDCP_cipherclass* c = lookUp ? lookUp() : nullptr;
            fJobCipherClass = c;
            return c ? *c : TDCP_cipherclass{};
        };
        auto hash = [this, lookUp = options.hash]() -> TDCP_hashclass {
            const TDCP_hashclass* h = lookUp ? lookUp() : nullptr;
            fJobHashClass = h;
            return h ? *h : TDCP_hashclass{};
        };
        fJobGivenPassword = typedPassword;
        if (sealed) {
            auto* sealJob = new TSealProcess(this, kind == pkStandardEncryption);
            sealJob->SourceFile = NX_System::JobSourceFile;
            sealJob->TargetFile = NX_System::JobTargetFile;
            sealJob->Password = fJobGivenPassword;
            job = sealJob;
        } else if (kind == pkStandardEncryption) {
            auto* standardJob = new TStandardProtectProcess(this, cipher, hash);
            standardJob->SourceFile = NX_System::JobSourceFile;
            standardJob->TargetFile = NX_System::JobTargetFile;
            standardJob->Password = fJobGivenPassword;
            job = standardJob;
        } else {
            auto* standardJob = new TStandardUnprotectProcess(this, cipher, hash);
            standardJob->SourceFile = NX_System::JobSourceFile;
            standardJob->TargetFile = NX_System::JobTargetFile;
            standardJob->Password = fJobGivenPassword;
            job = standardJob;
        }
        break;
    }
    }
    if (!keyFile)
        fHost->SetBusyCursor(true);
    job->SetFreeOnTerminate(true);
    fJobActive = true;
    fJobKind = kind;
    fJobSealed = sealed;
    fHost->JobStarted(kind);
    fJob = job;
    job->start();
    return true;
}

// ------------------------------------------------------------ end of a process

void TProcessController::SettlePreviousResult(QString& aside, const QString& target, bool ok)
{
    if (aside.isEmpty())
        return;
    const QString previous = std::exchange(aside, QString());
    if (ok) {
        try {
            NX_File::WipeFile(previous);
        } catch (const std::exception& e) {
            LogAlways(QStringLiteral("Cannot wipe the earlier result: %1").arg(QString::fromLocal8Bit(e.what())));
        }
    } else if (QFileInfo::exists(target) || !QFile::rename(previous, target)) {
        LogAlways(QStringLiteral("The earlier result is kept as %1").arg(previous));
    }
}

void TProcessController::EndProcessEvent(TProcessMessage* message)
{
    const int kind = fHost->PreparedKind();
    const bool ok = message && message->WParam != 0;
    const TProcessOptions options = fHost->ProcessOptions();
    const TKindTexts texts = fJobSealed
                                 ? SealedKindTexts(kind, NX_System::JobSourceFile)
                                 : KindTexts(kind, NX_System::JobSourceFile, options.cipherName, options.hashName);

    AddProcessInfo(kind == 0 ? QString() : texts.endLine);
    if (ok && options.hideResults)
        HideResult();
    QString failureText;
    if (ok) {
        AddProcessInfo(QStringLiteral("Result file save as %1").arg(NX_System::JobTargetFile));
    } else {
        const QString reason = message && !message->Reason.isEmpty() ? message->Reason : QStringLiteral("unknown error");
        LogAlways(QStringLiteral("Process failed: %1").arg(reason));
        // A sealed container tells a wrong password from a damaged file.
        if (fJobSealed && message)
            failureText = QCoreApplication::translate(
                "ProcessControl", qvr::SealFailureText(qvr::TSealFailure(message->LParam)));
    }
    SettlePreviousResult(fPreviousResult, NX_System::JobTargetFile, ok);
    // What became of the source belongs to this process's lines.
    if (ok && options.autoDelete) {
        if (IsLockKind(fJobKind)) {
            // Reading a large result back takes a while: it runs on a thread
            // of its own while the window stays live (and busy), and the end
            // of the process follows when it is done.
            WipeSourceInBackground([this, kind, ok, single = texts.singleResult, failureText] {
                FinishProcess(kind, ok, false, single, failureText);
            });
            return;
        }
        if (IsUnlockKind(fJobKind))
            MoveSourceToBackup(NX_System::JobSourceFile);
    }
    FinishProcess(kind, ok, false, texts.singleResult, failureText);
}

void TProcessController::FinishProcess(int kind, bool ok, bool inBatch, const QString& singleResult,
                                       const QString& failureText)
{
    AppendLog(QString());
    if (ok)
        CountSuccess(kind);
    fJobGivenPassword.fill(QChar(0));
    fJobGivenPassword.clear();
    fJobActive = false;
    NX_System::ProcessDone = true;
    if (inBatch)
        return;
    QString text;
    if (!ok)
        text = failureText.isEmpty() ? FailureText() : failureText;
    else if (kind != 0)
        text = singleResult;
    fHost->ProcessEnded(kind, ok, text);
}

void TProcessController::HideResult()
{
    // Hidden here means a name that begins with a dot. The result is renamed
    // before its log line is written, so that the log (and whatever is done
    // with the result afterwards) names the file that exists.
    const QFileInfo result(NX_System::JobTargetFile);
    if (result.fileName().startsWith(QLatin1Char('.')))
        return;
    const QString hidden = result.absolutePath() + QStringLiteral("/.") + result.fileName();
    if (::rename(QFile::encodeName(result.absoluteFilePath()).constData(), QFile::encodeName(hidden).constData()) != 0) {
        LogAlways(QStringLiteral("Cannot hide %1: %2").arg(NX_System::JobTargetFile, QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    NX_System::JobTargetFile = hidden;
}

void TProcessController::WipeSourceInBackground(std::function<void()> then)
{
    TDisposal disposal;
    disposal.kind = fJobKind;
    disposal.sealed = fJobSealed;
    disposal.source = NX_System::JobSourceFile;
    disposal.result = NX_System::JobTargetFile;
    disposal.password = fJobGivenPassword;
    disposal.keyFile = NX_System::ObjectFile;
    disposal.cipher = fJobCipherClass;
    disposal.hash = fJobHashClass;
    struct TOutcome {
        QString kept;
        std::string reach;
        bool failed = false;
    };
    auto outcome = std::make_shared<TOutcome>();
    fHost->SetBusyCursor(true);
    QThread* worker = QThread::create([disposal, outcome] {
        outcome->reach = NX_File::OverwriteReachNote(disposal.source);
        outcome->kept = WipeSourceIfResultGivesItBack(disposal, &outcome->failed);
    });
    worker->setObjectName(QStringLiteral("SourceDisposal"));
    fDisposal = worker;
    connect(worker, &QThread::finished, this, [this, worker, outcome, then = std::move(then)] {
        worker->deleteLater();
        if (outcome->kept.isEmpty() && !outcome->reach.empty())
            LogAlways(QStringLiteral("Source file wiped, but %1").arg(QString::fromStdString(outcome->reach)));
        if (!outcome->kept.isEmpty()) {
            LogAlways(QStringLiteral("Source file kept: %1").arg(outcome->kept));
            if (outcome->failed)
                fHost->ShowError(outcome->kept);
        }
        then();
    });
    worker->start();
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

// ------------------------------------------------------------------ the batch

TProcessController::TFileOutcome TProcessController::RunFileTask(const TFileTask& task,
                                                                 const std::function<void(int)>& progress)
{
    TFileOutcome outcome;
    std::string reason;
    const std::string source = NativePath(task.source);
    const std::string target = NativePath(task.target);
    const std::u16string password = Utf16(task.password);
    qvr::TSealFailure failure = qvr::TSealFailure::None;
    switch (task.kind) {
    case pkPasswordLock:
    case pkPasswordUnlock:
        outcome.ok = qvr::PasswordLockFile(source, target, password,
                                           task.kind == pkPasswordLock ? qvr::TLockDirection::Lock
                                                                       : qvr::TLockDirection::Unlock,
                                           progress, &reason);
        break;
    case pkObjectFileLock:
    case pkObjectFileUnlock:
        if (NX_File::ExtractFileName(task.source).isEmpty())
            reason = "no source file";
        else
            outcome.ok = qvr::KeyFileLockFile(source, target, NativePath(task.keyFile), {}, &reason);
        break;
    default:
        if (task.sealed && task.kind == pkStandardEncryption) {
            qvr::TSealOptions options;
            options.limits = qvr::SealCostLimits(qvr::TSealCost::Moderate);
            outcome.ok = qvr::Seal(source, target, password, options, &reason, &failure);
        } else if (task.sealed) {
            outcome.ok = qvr::Unseal(source, target, password, &reason, &failure);
        } else {
            const TDCP_cipherclass* cipher = task.cipher;
            const TDCP_hashclass* hash = task.hash;
            outcome.ok = qvr::RunStandardJob(
                task.kind == pkStandardEncryption ? &qvr::StandardProtect : &qvr::StandardUnprotect, task.source,
                task.target, task.password, [cipher] { return cipher ? *cipher : TDCP_cipherclass{}; },
                [hash] { return hash ? *hash : TDCP_hashclass{}; }, &reason);
        }
        break;
    }
    if (!outcome.ok) {
        outcome.reason = reason.empty() ? QStringLiteral("unknown error") : QString::fromLocal8Bit(reason.c_str());
        return outcome;
    }
    if (task.wipeSource) {
        TDisposal disposal;
        disposal.kind = task.kind;
        disposal.sealed = task.sealed;
        disposal.source = task.source;
        disposal.result = task.target;
        disposal.password = task.password;
        disposal.keyFile = task.keyFile;
        disposal.cipher = task.cipher;
        disposal.hash = task.hash;
        outcome.disposed = true;
        outcome.reach = NX_File::OverwriteReachNote(task.source);
        outcome.kept = WipeSourceIfResultGivesItBack(disposal, &outcome.disposalFailed);
    }
    return outcome;
}

TBatchSummary TProcessController::RunBatch(int kind, const QStringList& sources, const QString& password,
                                           const QString& typedPassword, int jobs)
{
    TBatchSummary summary;
    summary.kind = kind;
    summary.total = int(sources.size());
    if (fBatchActive || fJobActive || sources.isEmpty() || kind < pkPasswordLock || kind > pkStandardDecryption)
        return summary;
    jobs = qBound(1, jobs, 64);
    fBatchActive = true;
    fBatchStop = false;
    fLogFlush.start();

    const int n = int(sources.size());
    // Per file: its task as dispatched, an earlier key-file result set
    // aside, and its outcome once known.
    struct TSlot {
        TFileTask task;
        QString name;
        QString aside;
        std::optional<TFileOutcome> outcome;
    };
    std::vector<TSlot> entries(std::size_t(n), TSlot{});
    // Result names of this batch, lower case: those written and those of the
    // files still running.
    QSet<QString> taken;
    int dispatched = 0, handled = 0, inFlight = 0;
    QThreadPool pool;
    pool.setMaxThreadCount(jobs);
    // Progress of the file that runs (one at a time: the window's bar).
    auto progress = [this, jobs](int percent) {
        if (jobs == 1)
            PostProcessMessage(this, WM_PROGRESS_POS, 0, percent);
    };
    QEventLoop loop;
    std::function<void()> pump;

    auto handle = [&](int i) {
        TSlot& slot = entries[std::size_t(i)];
        const TFileOutcome& outcome = *slot.outcome;
        if (!outcome.ok)
            taken.remove(slot.name.toLower());
        if (outcome.refused) {
            // The job never started: said in the log, counted as failed.
            LogAlways(QStringLiteral("Process failed: %1").arg(outcome.reason));
            AppendLog(QString());
            ++summary.failed;
            fHost->BatchFileEnded(slot.task.source, {}, false, outcome.reason);
            return;
        }
        // The kind prepared now: a cancel meanwhile leaves this file's end
        // unsaid and uncounted.
        const int now = fHost->PreparedKind();
        const TProcessOptions options = fHost->ProcessOptions();
        const TKindTexts texts = slot.task.sealed
                                     ? SealedKindTexts(now, slot.task.source)
                                     : KindTexts(now, slot.task.source, options.cipherName, options.hashName);
        AddProcessInfo(now == 0 ? QString() : texts.endLine);
        if (outcome.ok)
            AddProcessInfo(QStringLiteral("Result file save as %1").arg(slot.task.target));
        else
            LogAlways(QStringLiteral("Process failed: %1").arg(outcome.reason));
        SettlePreviousResult(slot.aside, slot.task.target, outcome.ok);
        if (outcome.ok && outcome.disposed) {
            if (outcome.kept.isEmpty() && !outcome.reach.empty())
                LogAlways(QStringLiteral("Source file wiped, but %1").arg(QString::fromStdString(outcome.reach)));
            if (!outcome.kept.isEmpty())
                LogAlways(QStringLiteral("Source file kept: %1").arg(outcome.kept));
        } else if (outcome.ok && options.autoDelete && IsUnlockKind(kind)) {
            MoveSourceToBackup(slot.task.source);
        }
        AppendLog(QString());
        if (outcome.ok) {
            CountSuccess(now);
            ++summary.done;
        } else {
            ++summary.failed;
        }
        fHost->BatchFileEnded(slot.task.source, outcome.ok ? slot.task.target : QString(), outcome.ok,
                              outcome.reason);
    };

    auto dispatch = [&](int i) {
        TSlot& slot = entries[std::size_t(i)];
        const QString source = sources.at(i);
        NX_System::JobSourceFile = source;
        const TProcessOptions options = fHost->ProcessOptions();
        TFileTask& task = slot.task;
        task.kind = kind;
        task.source = source;
        task.keyFile = NX_System::ObjectFile;
        task.password = kind == pkStandardEncryption || kind == pkStandardDecryption ? typedPassword : password;
        task.sealed = (kind == pkStandardEncryption && options.sealNewLocks)
                      || (kind == pkStandardDecryption && qvr::IsSealedContainer(NativePath(source)));
        // A second file of the same name must not replace the first one's
        // result: it gets a free name. Sealed results carry the sealed ending.
        QString name = NX_File::ExtractFileName(source);
        if (task.sealed)
            name = kind == pkStandardEncryption ? ProcessText::SealedLockName(name) : ProcessText::SealedUnlockName(name);
        slot.name = ProcessText::FreeResultName(name, taken);
        taken.insert(slot.name.toLower());
        NX_System::JobTargetFile = slot.name;
        NX_System::ProcessDone = false;
        task.cipher = options.cipher ? options.cipher() : nullptr;
        task.hash = options.hash ? options.hash() : nullptr;
        task.wipeSource = options.autoDelete && IsLockKind(kind);

        QString reason;
        const QString folder = ResultFolder(kind);
        if (folder.isEmpty()) {
            reason = QStringLiteral("The folder for the result is not set.");
        } else {
            task.target = folder + slot.name;
            const char* refusal = nullptr;
            QString path;
            if (IsKeyFileKind(kind) && !SetPreviousResultAside(task.target, source, &slot.aside, &refusal, &path))
                reason = QString::fromUtf8(refusal).arg(path);
        }
        if (!reason.isEmpty()) {
            TFileOutcome refused;
            refused.refused = true;
            refused.reason = reason;
            slot.outcome = refused;
            return;
        }
        AddProcessInfo(task.sealed ? SealedKindTexts(kind, source).startLine
                                   : KindTexts(kind, source, options.cipherName, options.hashName).startLine);
        ++inFlight;
        ++fTasksRunning;
        pool.start([this, &pump, &entries, &inFlight, i, task, progress] {
            TFileOutcome outcome = RunFileTask(task, progress);
            QMetaObject::invokeMethod(
                this,
                [this, &pump, &entries, &inFlight, i, outcome = std::move(outcome)]() mutable {
                    entries[std::size_t(i)].outcome = std::move(outcome);
                    --inFlight;
                    --fTasksRunning;
                    pump();
                },
                Qt::QueuedConnection);
        });
    };

    // The host's callbacks may run the event loop (a progress bar's watcher,
    // a cancel): an end that arrives meanwhile is handled by the pump that
    // is already running, never by a second one.
    bool pumping = false, again = false;
    pump = [&] {
        if (pumping) {
            again = true;
            return;
        }
        pumping = true;
        const auto done = qScopeGuard([&pumping] { pumping = false; });
        for (;;) {
            again = false;
            // Ends are handled in list order, whatever order they came in.
            while (handled < dispatched && entries[std::size_t(handled)].outcome) {
                handle(handled);
                ++handled;
                const int position = ProcessText::BatchProgress(handled - 1, n);
                if (position >= 0)
                    fHost->BatchProgress(position);
            }
            const bool goOn = !fBatchStop && fHost->BatchMayGoOn(kind);
            if (goOn && dispatched < n && inFlight < jobs) {
                dispatch(dispatched++);
                continue;
            }
            if (again)
                continue;
            if (inFlight == 0 && handled == dispatched)
                loop.quit();
            return;
        }
    };

    QMetaObject::invokeMethod(this, [&pump] { pump(); }, Qt::QueuedConnection);
    loop.exec();

    fLogFlush.stop();
    fBatchActive = false;
    FlushLog();
    return summary;
}
