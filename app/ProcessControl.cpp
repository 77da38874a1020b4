// Process control of the main window: preparing a lock or an unlock,
// starting the job of the prepared kind for one file or for every line of
// the file-list panel, the end of a job, cancelling, the password panel and
// the "System settings ..." command.
#include "ProcessControl.h"

#include "Forms.h"
#include "MainMenuUnit.h"
#include "MessageBox.h"
#include "NX_File.h"
#include "ProcessText.h"
#include "QvrApplication.h"
#include "SafeFile.h"
#include "ShellViews.h"
#include "jobs/DecryptUsingFileUnit.h"
#include "jobs/DecryptUsingPasswordUnit.h"
#include "jobs/EncryptUsingFileUnit.h"
#include "jobs/EncryptUsingPasswordUnit.h"
#include "jobs/SealedContainer.h"
#include "jobs/StandardProtectUnit.h"
#include "jobs/StandardUnprotectUnit.h"
#include "jobs/XorTransform.h"
#include "online/InfoUnit.h"
#include "settings/NX_System.h"
#include "settings/StandardEncriptingUnit.h"
#include "settings/SystemSettingsUnit.h"

#include "DCPblockciphers.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTextCursor>
#include <QToolButton>

#include <sys/stat.h>

#include <cstring>
#include <exception>

namespace ProcessControl {

TKindTexts KindTexts(int kind, const QString& source, const QString& cipher, const QString& hash)
{
    const QString protectedSingle = QStringLiteral("The selected file was protected.");
    const QString protectedBatch = QStringLiteral("The selected files were protected.");
    const QString readySingle = QStringLiteral("The selected file is ready for use.");
    const QString readyBatch = QStringLiteral("Selected files are ready for use.");
    switch (kind) {
    case 1:
        return {"Start lock file " + source + " using password.", "End lock file " + source + " using password.",
                protectedSingle, protectedBatch};
    case 2:
        return {"Start unlock file " + source + " using password.", "End unlock file " + source + " using password.",
                readySingle, readyBatch};
    case 3:
        // The object-file kinds end with "using password." like the password kinds.
        return {"Start lock file " + source + " using key file.", "End lock file " + source + " using password.",
                protectedSingle, protectedBatch};
    case 4:
        return {"Start unlock file " + source + " using key file.", "End unlock file " + source + " using password.",
                readySingle, readyBatch};
    case 5:
        return {"Encript file " + source + " using " + cipher + " cipher and " + hash + " hash algorithm.",
                "End encript file " + source + " using " + cipher + " cipher.",
                QStringLiteral("The selected file was encripted."), QStringLiteral("The selected files were encrypted.")};
    case 6:
        return {"Decript file " + source + " using " + cipher + " cipher and " + hash + " hash algorithm.",
                "End decript file " + source + " using " + cipher + " cipher.",
                QStringLiteral("The selected file was decripted."), QStringLiteral("The selected files were decrypted.")};
    default:
        return {};
    }
}

QString BatchResultText(int kind, int done, int failed, int total)
{
    const int skipped = total - done - failed;
    if (failed <= 0 && skipped <= 0)
        return KindTexts(kind, {}, {}, {}).batchResult;
    const char* verb = kind == 5 ? "encrypted" : kind == 6 ? "decrypted" : IsLockKind(kind) ? "protected" : "unlocked";
    QString text = QStringLiteral("%1 of %2 files %3 %4")
                       .arg(done)
                       .arg(total)
                       .arg(done == 1 ? QStringLiteral("was") : QStringLiteral("were"), QLatin1String(verb));
    if (failed > 0 && skipped > 0)
        text += QStringLiteral("; %1 failed and the rest were skipped.").arg(failed);
    else if (failed > 0)
        text += QStringLiteral("; %1 failed.").arg(failed);
    else
        text += QStringLiteral("; the rest were skipped.");
    return text;
}

TKindTexts SealedKindTexts(int kind, const QString& source)
{
    TKindTexts texts = KindTexts(kind, source, {}, {});
    if (kind == 5) {
        texts.startLine = "Seal file " + source + " (password checked, changes detected).";
        texts.endLine = "End seal file " + source + ".";
    } else if (kind == 6) {
        texts.startLine = "Unseal file " + source + " (password checked, changes detected).";
        texts.endLine = "End unseal file " + source + ".";
    }
    return texts;
}

namespace {

// Thrown by TCompareStream at the first byte that differs.
struct TMismatch {};

// A stream that takes what is written to it and compares it with the source,
// read in step; nothing is kept.
class TCompareStream : public TDCP_stream {
public:
    explicit TCompareStream(qvr::TInputFile& source)
        : fSource(source), fBuffer(qvr::XorRunFor(source.Size()))
    {
    }
    std::size_t Read(void*, std::size_t) override { throw qvr::TFileError("the comparison cannot be read"); }
    void Write(const void* buffer, std::size_t count) override
    {
        auto* p = static_cast<const std::uint8_t*>(buffer);
        while (count > 0) {
            const std::size_t n = std::min(count, fBuffer.size());
            if (fSource.Read(fBuffer.data(), n) != n || std::memcmp(fBuffer.data(), p, n) != 0)
                throw TMismatch{};
            p += n;
            count -= n;
        }
    }

private:
    qvr::TInputFile& fSource;
    std::vector<std::uint8_t> fBuffer;
};

QString MismatchText()
{
    return QStringLiteral("the result does not give the source back");
}

QString SizeText(std::uint64_t have, std::uint64_t expected)
{
    return QStringLiteral("the result has %1 bytes where %2 were expected").arg(have).arg(expected);
}

// Opens source and result and runs the comparison; the check fills in the key.
template <typename Check>
bool RunCheck(const QString& source, const QString& result, QString* reason, Check check)
{
    try {
        qvr::TInputFile src;
        src.Open(NativePath(source));
        qvr::TInputFile in;
        in.Open(NativePath(result));
        TCompareStream compare(src);
        QString why;
        if (!check(src, in, compare, why)) {
            if (reason)
                *reason = why;
            return false;
        }
        return true;
    } catch (const TMismatch&) {
        if (reason)
            *reason = MismatchText();
    } catch (const std::exception& e) {
        if (reason)
            *reason = QString::fromLocal8Bit(e.what());
    }
    return false;
}

} // namespace

bool CheckStandardResult(const QString& source, const QString& result, const QString& password,
                         const TDCP_cipherclass& cipherClass, const TDCP_hashclass& hashClass, QString* reason)
{
    return RunCheck(source, result, reason, [&](qvr::TInputFile& src, qvr::TInputFile& in, TCompareStream& compare,
                                                QString& why) {
        std::unique_ptr<TDCP_hash> hash = hashClass.Create();
        std::unique_ptr<TDCP_cipher> cipher = cipherClass.Create();
        const std::size_t vector = qvr::StandardVectorSize(*cipher);
        const std::uint64_t expected = qvr::kSaltSize + vector + src.Size();
        if (in.Size() != expected) {
            why = SizeText(in.Size(), expected);
            return false;
        }
        std::uint8_t salt[qvr::kSaltSize];
        in.Read(salt, sizeof salt);
        std::vector<std::uint8_t> key = qvr::DeriveStandardKey(*hash, salt, Utf16(password));
        const unsigned bits = unsigned(qvr::StandardKeySize(*cipher, *hash));
        if (auto* block = dynamic_cast<TDCP_blockcipher*>(cipher.get())) {
            std::vector<std::uint8_t> iv(vector);
            in.Read(iv.data(), iv.size());
            block->Init(key.data(), bits, iv.data());
            block->SetCipherMode(cmCBC);
        } else {
            cipher->Init(key.data(), bits, nullptr);
        }
        BurnBytes(key.data(), key.size(), 0);
        struct Burner {
            TDCP_cipher& c;
            ~Burner() { c.Burn(); }
        } burner{*cipher};
        cipher->DecryptStream(in, compare, src.Size());
        return true;
    });
}

bool CheckPasswordResult(const QString& source, const QString& result, const QString& password, QString* reason)
{
    return RunCheck(source, result, reason, [&](qvr::TInputFile& src, qvr::TInputFile& in, TCompareStream& compare,
                                                QString& why) {
        if (in.Size() != src.Size()) {
            why = SizeText(in.Size(), src.Size());
            return false;
        }
        std::vector<std::uint8_t> bytes = qvr::PasswordKeyBytes(Utf16(password));
        if (bytes.empty()) {
            why = QStringLiteral("the password is empty");
            return false;
        }
        qvr::TMemoryKey key(bytes, qvr::XorRunFor(in.Size()));
        BurnBytes(bytes.data(), bytes.size(), 0);
        qvr::XorStream(in, in.Size(), in.Path(), compare, key);
        return true;
    });
}

bool CheckKeyFileResult(const QString& source, const QString& result, const QString& keyFile, QString* reason)
{
    return RunCheck(source, result, reason, [&](qvr::TInputFile& src, qvr::TInputFile& in, TCompareStream& compare,
                                                QString& why) {
        if (in.Size() != src.Size()) {
            why = SizeText(in.Size(), src.Size());
            return false;
        }
        qvr::TInputFile keyInput;
        keyInput.Open(NativePath(keyFile));
        if (keyInput.Size() == 0) {
            why = QStringLiteral("the key file is empty");
            return false;
        }
        std::unique_ptr<qvr::TCyclicKey> key = qvr::OpenKeyFile(keyInput, qvr::XorRunFor(in.Size()));
        qvr::XorStream(in, in.Size(), in.Path(), compare, *key);
        return true;
    });
}

bool CheckSealedResult(const QString& source, const QString& result, const QString& password, QString* reason)
{
    return RunCheck(source, result, reason, [&](qvr::TInputFile& src, qvr::TInputFile& in, TCompareStream& compare,
                                                QString& why) {
        const qvr::TSealedInfo info = qvr::UnsealStream(in, compare, Utf16(password));
        if (info.size != src.Size()) {
            why = SizeText(info.size, src.Size());
            return false;
        }
        return true;
    });
}

QString WipeSourceIfResultGivesItBack(const TDisposal& d, bool* failed)
{
    *failed = false;
    try {
        QString reason;
        bool same = false;
        if (d.sealed) {
            same = CheckSealedResult(d.source, d.result, d.password, &reason);
        } else if (d.kind == pkPasswordLock) {
            same = CheckPasswordResult(d.source, d.result, d.password, &reason);
        } else if (d.kind == pkObjectFileLock) {
            same = CheckKeyFileResult(d.source, d.result, d.keyFile, &reason);
        } else if (d.cipher && d.hash) {
            same = CheckStandardResult(d.source, d.result, d.password, *d.cipher, *d.hash, &reason);
        } else {
            reason = QStringLiteral("the cipher or hash of the job is not known");
        }
        if (!same)
            return reason;
        // The result must be on the disk before its source is gone.
        qvr::SyncToDisk(QFile::encodeName(d.result).toStdString());
        NX_File::WipeFile(d.source);
        return {};
    } catch (const std::exception& e) {
        *failed = true;
        return QString::fromLocal8Bit(e.what());
    }
}

QString FreeNameInFolder(const QString& folder, const QString& name)
{
    QSet<QString> used;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        used.insert(entry.toLower());
    return ProcessText::FreeResultName(name, used);
}

bool IsBareFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

QString KindName(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("lock with the password");
    case 2: return QStringLiteral("unlock with the password");
    case 3: return QStringLiteral("lock with the object file");
    case 4: return QStringLiteral("unlock with the object file");
    case 5: return QStringLiteral("standard encryption");
    case 6: return QStringLiteral("standard decryption");
    default: return {};
    }
}

} // namespace ProcessControl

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

QIcon LampIcon(const char* on)
{
    QIcon icon;
    const QString picture = QStringLiteral(":/icons/%1.png").arg(QLatin1String(on));
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Active, QIcon::Selected})
        icon.addFile(picture, {}, mode);
    icon.addFile(QStringLiteral(":/icons/lamp_off.png"), {}, QIcon::Disabled);
    return icon;
}

QString SelectedCipherName()
{
    return StandardEncriptingForm ? StandardEncriptingForm->SelectedCipherName() : QString();
}

QString SelectedHashName()
{
    return StandardEncriptingForm ? StandardEncriptingForm->SelectedHashName() : QString();
}

} // namespace

// ------------------------------------------------------------------ the log

void TMainMenuForm::AddProcessInfo(const QString& message)
{
    if (NX_System::PacketModeOn)
        return;
    LogAlways(message);
}

void TMainMenuForm::LogAlways(const QString& message)
{
    // The clock is read once for the date and once more for the time.
    const QDateTime date = QDateTime::currentDateTime();
    const QDateTime time = QDateTime::currentDateTime();
    AppendLogLine(ProcessText::ProcessLogLine(date, time, message));
}

void TMainMenuForm::AppendLogLine(const QString& line)
{
    // Every line, an empty first one included, becomes a line of the panel
    // (an empty panel and one empty line look alike to the text document).
    QTextCursor cursor(DebugMemo->document());
    cursor.movePosition(QTextCursor::End);
    if (LogStarted)
        cursor.insertBlock();
    cursor.insertText(line);
    LogStarted = true;
    DebugMemo->moveCursor(QTextCursor::End);
    DebugMemo->ensureCursorVisible();
}

QStringList TMainMenuForm::ProcessLogLines() const
{
    return LogStarted ? DebugMemo->toPlainText().split(QLatin1Char('\n')) : QStringList();
}

// ---------------------------------------------------------------- small parts

void TMainMenuForm::SetStartButtonEnabled(bool on)
{
    StartWanted = on;
    StartProcessButton->setEnabled(on && !ProcessBusy());
}

void TMainMenuForm::SetProcessIndicatorEnabled(bool on)
{
    ProcessIndicator->setEnabled(on);
}

void TMainMenuForm::SetDefaultCursor()
{
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TMainMenuForm::ShowResultFolder(const QString& folder)
{
    // The tree follows, as it does when a folder is opened in the list, so
    // that the tree, the directory bar and the list agree.
    const QString path = QDir::cleanPath(folder);
    if (!ShellTree->SetSelectedPath(path))
        ShowFolderInList(path);
}

QString TMainMenuForm::ResultFolder(int kind) const
{
    if (IsLockKind(kind))
        return NX_System::ProtectedFolder;
    if (IsUnlockKind(kind))
        return NX_System::UnlockFolder;
    return {};
}

// ------------------------------------------------------------------ preparing

void TMainMenuForm::EncriptReadyActionExecute()
{
    PrepareProcess(true);
}

void TMainMenuForm::DecriptReadyActionExecute()
{
    PrepareProcess(false);
}

void TMainMenuForm::PrepareProcess(bool lock)
{
    if (lock && UseStabdardPassword->isChecked() && StandardEncriptingForm)
        PasswordEdit->setText(StandardEncriptingForm->PasswordText());
    RestoreMainWindow();

    ProcessPanel->show();
    ReadyIndicator->setEnabled(true);
    SetStartButtonEnabled(true);
    // A lock lights the ready lamp with the process lamp's picture, an
    // unlock with its own.
    ReadyIndicator->setIcon(LampIcon(lock ? "lamp_process" : "lamp_ready"));

    TSystemSettingsForm* settings = SystemSettingsForm;
    if (!settings)
        return;
    if (settings->StandartEncription->isChecked()) {
        const bool simple = settings->SimpleProtectionKey->isChecked();
        ProcessID = lock ? (simple ? pkPasswordLock : pkStandardEncryption)
                         : (simple ? pkPasswordUnlock : pkStandardDecryption);
        PasswordAction->setChecked(true);
        DestinationFileAction->setChecked(true);
        if (settings->ControlStringLabel->text() != QLatin1String("N/A"))
            PasswordAction->setChecked(false);
        ObjectFilePanel->hide();
    } else {
        ProcessID = lock ? pkObjectFileLock : pkObjectFileUnlock;
        PasswordAction->setChecked(false);
        DestinationFileAction->setChecked(true);
        ObjectFilePanel->show();
    }
    DestinationFilePanel->setVisible(!settings->PacketMode->isChecked());
    PasswordPanel->setVisible(PasswordAction->isChecked());
    ProcessLabel->setText(lock ? QStringLiteral("Encrypt file") : QStringLiteral("Decrypt file"));
    ReadyLabel->setText(lock ? QStringLiteral("Encryption") : QStringLiteral("Decryption"));
    AnnouncePreparedProcess();
}

void TMainMenuForm::DescribePreparedProcess(const QString& text)
{
    for (QWidget* part : std::initializer_list<QWidget*>{ReadyIndicator, StartProcessButton, PasswordEdit, FileNameEdit})
        part->setAccessibleDescription(text);
}

void TMainMenuForm::AnnouncePreparedProcess()
{
    // The lamp, the start button and the fields of the process carry the
    // prepared kind ("Encrypt file: standard encryption"), and the keyboard
    // goes to the first field the kind needs: a screen reader names the field
    // with the kind at once.
    DescribePreparedProcess(ProcessLabel->text() + QStringLiteral(": ") + KindName(ProcessID));
    QWidget* first = StartProcessButton;
    if (!PasswordPanel->isHidden())
        first = PasswordEdit;
    else if (!DestinationFilePanel->isHidden())
        first = FileNameEdit;
    if (first->hasFocus()) {
        // Already there (F11 pressed in the password field): said again.
        QAccessibleEvent event(first, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    } else {
        // Reached by the shortcut, the password edit starts afresh as it does
        // when it is entered with Tab, unless the lock has just copied the
        // standard password into it.
        const bool copied = ProcessID % 2 == 1 && UseStabdardPassword->isChecked();
        first->setFocus(copied ? Qt::OtherFocusReason : Qt::ShortcutFocusReason);
    }
}

// ------------------------------------------------------------------- starting

void TMainMenuForm::StartProcessButtonClick()
{
    // The button is disabled while a process runs; a click that still
    // arrives (queued before it was disabled) is refused here.
    if (ProcessBusy())
        return;
    TSystemSettingsForm* settings = SystemSettingsForm;
    if (!settings)
        return;

    ProcessText::PasswordParts parts;
    parts.base = settings->UseControlString->isChecked() ? settings->ControlStringLabel->text() : PasswordEdit->text();
    parts.bindWithDate = settings->BindWithDate->isChecked();
    parts.date = QDate::currentDate();
    parts.bindWithDevice = settings->DeviceCheck->isChecked();
    parts.machineId = NX_System::MachineIdText;
    NX_System::JobPassword = ProcessText::ComposeJobPassword(parts);

    // The standard jobs are given the typed password, not the composed one:
    // an empty edit is asked about for them as well, or they would lock with
    // an empty password without a word when a date or device is bound.
    const bool standard = ProcessID == pkStandardEncryption || ProcessID == pkStandardDecryption;
    if (NX_System::JobPassword.isEmpty() || (standard && PasswordEdit->text().isEmpty())) {
        const auto answer = MessageBox::Show(this, QMessageBox::Warning, QStringLiteral("No password entered.\n\rContinue?"),
                                             QMessageBox::Yes | QMessageBox::Cancel);
        if (answer != QMessageBox::Yes)
            return;
    }

    if (NX_System::PacketModeOn) {
        PacketProcessAction->trigger();
        return;
    }

    if (FileNameEdit->text().isEmpty() || DirectoryLabel->text().isEmpty()) {
        // Nothing to process: said in a box (which a screen reader reads out),
        // and the keyboard goes back to the file list to choose one.
        MessageBox::Show(this, QMessageBox::Warning, QStringLiteral("No file selected. Select a file in the file list."));
        LocalFileList->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!IsBareFileName(FileNameEdit->text())) {
        MessageBox::Show(this, QMessageBox::Warning,
                         QStringLiteral("The result name must be a file name without a folder."));
        return;
    }
    NX_System::JobTargetFile = FileNameEdit->text();
    CryptoProgressBar->setVisible(settings->SimpleProtectionKey->isChecked());

    switch (ProcessID) {
    case pkPasswordLock: EncriptLocalFileUsingPasswordAction->trigger(); break;
    case pkPasswordUnlock: DecriptLocalFileUsingPasswordAction->trigger(); break;
    case pkObjectFileLock: EncriptLocalFileUsingFileAction->trigger(); break;
    case pkObjectFileUnlock: DecriptLocalFileUsingFileAction->trigger(); break;
    case pkStandardEncryption: EncryptUsingStandardProcessAction->trigger(); break;
    case pkStandardDecryption: DecryptUsingStandardProcessAction->trigger(); break;
    default: break;
    }
}

bool TMainMenuForm::StartKind(int kind)
{
    if (JobActive || kind < pkPasswordLock || kind > pkStandardDecryption)
        return false;
    const bool keyFile = kind == pkObjectFileLock || kind == pkObjectFileUnlock;
    if (keyFile)
        QApplication::setOverrideCursor(Qt::WaitCursor);

    // Nothing starts that could not: the reason is logged (in packet mode as
    // well) and, for a single file, shown.
    auto refuse = [this](const QString& reason) {
        LogAlways(QStringLiteral("Process failed: ") + reason);
        AppendLogLine(QString());
        if (!BatchActive) {
            SetDefaultCursor();
            TQvrApplication::ShowError(reason);
        }
        return false;
    };

    const QString name = NX_System::JobTargetFile;
    const QString folder = ResultFolder(kind);
    if (folder.isEmpty())
        return refuse(QStringLiteral("The folder for the result is not set."));
    NX_System::JobTargetFile = folder + name;

    PreviousResult.clear();
    if (keyFile && QFileInfo::exists(NX_System::JobTargetFile)) {
        // An earlier result of that name is wiped, but only once the new one
        // is complete: until then it is kept aside under a hidden name, so a
        // failed job does not cost the earlier result. The source itself is
        // never touched (a source inside the result folder).
        if (SameFile(NX_System::JobTargetFile, NX_System::JobSourceFile))
            return refuse(QStringLiteral("The result would replace the source file ") + NX_System::JobSourceFile + ".");
        if (!QFileInfo(NX_System::JobTargetFile).isFile())
            return refuse(QStringLiteral("The result name ") + NX_System::JobTargetFile + QStringLiteral(" is taken by a folder."));
        const QString aside = QStringLiteral("%1/.%2.qvr-previous").arg(QFileInfo(NX_System::JobTargetFile).absolutePath(), name);
        if (QFileInfo::exists(aside) || !QFile::rename(NX_System::JobTargetFile, aside))
            return refuse(QStringLiteral("Cannot set the earlier result ") + NX_System::JobTargetFile + QStringLiteral(" aside."));
        PreviousResult = aside;
    }

    // A standard lock seals when the settings ask for it; a standard unlock
    // unseals whatever they say when the source is a sealed container.
    const bool sealed = (kind == pkStandardEncryption && SystemSettingsForm && SystemSettingsForm->SealNewLocks->isChecked())
                        || (kind == pkStandardDecryption
                            && qvr::IsSealedContainer(NativePath(NX_System::JobSourceFile)));
    AddProcessInfo(sealed ? SealedKindTexts(kind, NX_System::JobSourceFile).startLine
                          : KindTexts(kind, NX_System::JobSourceFile, SelectedCipherName(), SelectedHashName()).startLine);
    if (kind == pkObjectFileLock)
        CryptoProgressBar->setValue(0);

    QMutexLocker locker(&NX_System::ProcessLock);
    TProcessJob* job = nullptr;
    JobGivenPassword = NX_System::JobPassword;
    JobCipherClass = nullptr;
    JobHashClass = nullptr;
    switch (kind) {
    case pkPasswordLock: {
        auto* lockJob = new TEncriptUsingPassword(this);
        connect(lockJob, &TEncriptUsingPassword::ProcessIndicatorOn, this,
                [this] { SetProcessIndicatorEnabled(true); }, Qt::QueuedConnection);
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
        auto cipher = [this]() -> TDCP_cipherclass {
            const TDCP_cipherclass* c = StandardEncriptingForm ? StandardEncriptingForm->SelectedCipherClass() : nullptr;
            JobCipherClass = c;
            return c ? *c : TDCP_cipherclass{};
        };
        auto hash = [this]() -> TDCP_hashclass {
            const TDCP_hashclass* h = StandardEncriptingForm ? StandardEncriptingForm->SelectedHashClass() : nullptr;
            JobHashClass = h;
            return h ? *h : TDCP_hashclass{};
        };
        JobGivenPassword = PasswordEdit->text();
        if (sealed) {
            auto* sealJob = new TSealProcess(this, kind == pkStandardEncryption);
            sealJob->SourceFile = NX_System::JobSourceFile;
            sealJob->TargetFile = NX_System::JobTargetFile;
            sealJob->Password = JobGivenPassword;
            job = sealJob;
        } else if (kind == pkStandardEncryption) {
            auto* standardJob = new TStandardProtectProcess(this, cipher, hash);
            standardJob->SourceFile = NX_System::JobSourceFile;
            standardJob->TargetFile = NX_System::JobTargetFile;
            standardJob->Password = JobGivenPassword;
            job = standardJob;
        } else {
            auto* standardJob = new TStandardUnprotectProcess(this, cipher, hash);
            standardJob->SourceFile = NX_System::JobSourceFile;
            standardJob->TargetFile = NX_System::JobTargetFile;
            standardJob->Password = JobGivenPassword;
            job = standardJob;
        }
        break;
    }
    }
    if (!keyFile)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    job->SetFreeOnTerminate(true);
    JobActive = true;
    JobKind = kind;
    JobSealed = sealed;
    StartProcessButton->setEnabled(false);
    SetCurrentJob(job);
    job->start();
    return true;
}

// ------------------------------------------------------------------ the batch

void TMainMenuForm::PacketProcessActionExecute()
{
    if (ProcessBusy())
        return;
    QStringList lines;
    for (const QString& line : FileListMemo->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    const int n = int(lines.size());
    if (n == 0)
        return;

    const int kind = ProcessID;
    BatchActive = true;
    BatchStop = false;
    BatchFailures = 0;
    BatchNames.clear();
    StartProcessButton->setEnabled(false);
    SetProcessIndicatorEnabled(true);
    CryptoProgressBar->setRange(0, 100);
    CryptoProgressBar->show();

    int done = 0;
    for (int i = 0; i < n; ++i) {
        // Cancel (or another kind prepared meanwhile, or leaving) stops the
        // batch after the file that was running.
        if (BatchStop || Closing || kind == 0 || ProcessID != kind)
            break;
        const QString source = lines.at(i);
        NX_System::JobSourceFile = source;
        // A second file of the same name must not replace the first one's
        // result: it gets a free name.
        const QString name = ProcessText::FreeResultName(NX_File::ExtractFileName(source), BatchNames);
        NX_System::JobTargetFile = name;
        NX_System::ProcessDone = false;
        LastJobOk = false;
        if (StartKind(kind)) {
            if (!NX_System::ProcessDone) {
                QEventLoop wait;
                BatchWait = &wait;
                wait.exec();
                BatchWait = nullptr;
            }
            if (LastJobOk) {
                BatchNames.insert(name.toLower());
                ++done;
            }
        } else {
            ++BatchFailures;
        }
        const int position = ProcessText::BatchProgress(i, n);
        if (position >= 0)
            CryptoProgressBar->setValue(position);
    }

    SetProcessIndicatorEnabled(false);
    ReadyIndicator->setEnabled(false);
    CryptoProgressBar->setValue(0);
    if (ProcessID != 0)
        ShowResultFolder(ResultFolder(ProcessID));
    SetDefaultCursor();
    DestinationFilePanel->hide();
    PasswordPanel->hide();
    ObjectFilePanel->hide();
    CryptoProgressBar->hide();
    if (SystemSettingsForm && SystemSettingsForm->AutoDeleteSourceFile->isChecked())
        FileListMemo->clear();
    BatchActive = false;
    TakePendingSource();
    // The same batch can be started again at once, unless it was cancelled.
    SetStartButtonEnabled(StartWanted);
    if (InformationForm) {
        // The batch's own kind: a cancel has set ProcessID to 0 meanwhile,
        // and the text says how far the batch came.
        if (kind != 0)
            InformationForm->ResultLabel->setText(BatchResultText(kind, done, BatchFailures, n));
        if (!Closing)
            InformationForm->Execute();
    }
    PasswordEdit->clear();
}

// ------------------------------------------------------------ end of a process

void TMainMenuForm::SettlePreviousResult(bool ok)
{
    if (PreviousResult.isEmpty())
        return;
    const QString aside = std::exchange(PreviousResult, QString());
    if (ok) {
        try {
            NX_File::WipeFile(aside);
        } catch (const std::exception& e) {
            LogAlways(QStringLiteral("Cannot wipe the earlier result: ") + QString::fromLocal8Bit(e.what()));
        }
    } else if (QFileInfo::exists(NX_System::JobTargetFile) || !QFile::rename(aside, NX_System::JobTargetFile)) {
        LogAlways(QStringLiteral("The earlier result is kept as ") + aside);
    }
}

void TMainMenuForm::WMEndProcessEvent(TProcessMessage* message)
{
    const int kind = ProcessID;
    const bool ok = message && message->WParam != 0;
    const bool inBatch = BatchActive;
    const TKindTexts texts = JobSealed ? SealedKindTexts(kind, NX_System::JobSourceFile)
                                       : KindTexts(kind, NX_System::JobSourceFile, SelectedCipherName(), SelectedHashName());

    AddProcessInfo(kind == 0 ? QString() : texts.endLine);
    if (ok && !inBatch && SystemSettingsForm && SystemSettingsForm->HideProtectedFiles->isChecked())
        HideResult();
    JobFailureText.clear();
    if (ok) {
        AddProcessInfo(QStringLiteral("Result file save as ") + NX_System::JobTargetFile);
    } else {
        const QString reason = message && !message->Reason.isEmpty() ? message->Reason : QStringLiteral("unknown error");
        LogAlways(QStringLiteral("Process failed: ") + reason);
        // A sealed container tells a wrong password from a damaged file.
        if (JobSealed && message)
            JobFailureText = QString::fromLatin1(qvr::SealFailureText(qvr::TSealFailure(message->LParam)));
        if (inBatch)
            ++BatchFailures;
    }
    SettlePreviousResult(ok);
    // What became of the source belongs to this process's lines.
    if (ok && SystemSettingsForm && SystemSettingsForm->AutoDeleteSourceFile->isChecked()) {
        if (IsLockKind(JobKind)) {
            // Reading a large result back takes a while: it runs on a thread
            // of its own while the window stays live (and busy), and the end
            // of the process follows when it is done.
            WipeSourceInBackground([this, kind, ok, inBatch, single = texts.singleResult] {
                FinishProcess(kind, ok, inBatch, single);
            });
            return;
        }
        if (IsUnlockKind(JobKind))
            MoveSourceToBackup();
    }
    FinishProcess(kind, ok, inBatch, texts.singleResult);
}

void TMainMenuForm::FinishProcess(int kind, bool ok, bool inBatch, const QString& singleResult)
{
    AppendLogLine(QString());

    if (ok) {
        if (IsLockKind(kind))
            ++LockNo;
        else if (IsUnlockKind(kind))
            ++UnlockNo;
        LockFileNo->setText(QString::number(LockNo));
        UnlockFilesNo->setText(QString::number(UnlockNo));
    }
    LastJobOk = ok;
    JobGivenPassword.fill(QChar(0));
    JobGivenPassword.clear();
    JobActive = false;
    NX_System::ProcessDone = true;
    if (BatchWait)
        BatchWait->quit();
    if (inBatch)
        return;
    TakePendingSource();

    if (kind != 0)
        ShowResultFolder(ResultFolder(kind));
    FileNameEdit->clear();
    PasswordEdit->clear();
    if (ok && SystemSettingsForm && SystemSettingsForm->HideProtectedFiles->isChecked())
        LocalFileList->Refresh();
    if (SystemSettingsForm && SystemSettingsForm->StandartEncription->isChecked())
        ObjectFilePanel->hide();
    CryptoProgressBar->hide();
    SetProcessIndicatorEnabled(false);
    ReadyIndicator->setEnabled(false);
    SetStartButtonEnabled(false);
    PasswordPanel->hide();
    DestinationFilePanel->hide();
    ProcessLabel->setText(QStringLiteral("Start process"));
    DescribePreparedProcess({});
    SetDefaultCursor();

    if (InformationForm) {
        if (!ok)
            InformationForm->ResultLabel->setText(JobFailureText.isEmpty() ? FailureText() : JobFailureText);
        else if (kind != 0)
            InformationForm->ResultLabel->setText(singleResult);
        // Not while leaving: the window goes as soon as the job has ended.
        if (!Closing && !ExitPending && !WaitingForJob)
            InformationForm->Execute();
    }
}

void TMainMenuForm::HideResult()
{
    // Hidden here means a name that begins with a dot. The result is renamed
    // before its log line is written, so that the log (and whatever is done
    // with the result afterwards) names the file that exists.
    const QFileInfo result(NX_System::JobTargetFile);
    if (result.fileName().startsWith(QLatin1Char('.')))
        return;
    const QString hidden = result.absolutePath() + QStringLiteral("/.") + result.fileName();
    if (::rename(QFile::encodeName(result.absoluteFilePath()).constData(), QFile::encodeName(hidden).constData()) != 0) {
        LogAlways(QStringLiteral("Cannot hide ") + NX_System::JobTargetFile + ": " + QString::fromLocal8Bit(strerror(errno)));
        return;
    }
    NX_System::JobTargetFile = hidden;
}

void TMainMenuForm::WipeSourceInBackground(std::function<void()> then)
{
    TDisposal disposal;
    disposal.kind = JobKind;
    disposal.sealed = JobSealed;
    disposal.source = NX_System::JobSourceFile;
    disposal.result = NX_System::JobTargetFile;
    disposal.password = JobGivenPassword;
    disposal.keyFile = NX_System::ObjectFile;
    disposal.cipher = JobCipherClass;
    disposal.hash = JobHashClass;
    struct TOutcome {
        QString kept;
        std::string reach;
        bool failed = false;
    };
    auto outcome = std::make_shared<TOutcome>();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QThread* worker = QThread::create([disposal, outcome] {
        outcome->reach = NX_File::OverwriteReachNote(disposal.source);
        outcome->kept = WipeSourceIfResultGivesItBack(disposal, &outcome->failed);
    });
    worker->setObjectName(QStringLiteral("SourceDisposal"));
    Disposal = worker;
    connect(worker, &QThread::finished, this, [this, worker, outcome, then = std::move(then)] {
        worker->deleteLater();
        QApplication::restoreOverrideCursor();
        if (outcome->kept.isEmpty() && !outcome->reach.empty())
            LogAlways(QStringLiteral("Source file wiped, but ") + QString::fromStdString(outcome->reach));
        if (!outcome->kept.isEmpty()) {
            LogAlways(QStringLiteral("Source file kept: ") + outcome->kept);
            if (outcome->failed && !BatchActive)
                TQvrApplication::ShowError(outcome->kept);
        }
        then();
    });
    worker->start();
}

void TMainMenuForm::MoveSourceToBackup()
{
    // None of the formats can tell a wrong password or key: the locked
    // source may be the only copy, so it is kept in the backup files folder
    // instead of being wiped.
    const QString source = NX_System::JobSourceFile;
    const QString folder = NX_System::BackupFolder;
    if (folder.isEmpty()) {
        LogAlways(QStringLiteral("Source file kept: the backup files folder is not set"));
        return;
    }
    NX_File::ForcePath(folder);
    const QString target =
        NX_File::IncludeTrailingSeparator(folder) + FreeNameInFolder(folder, NX_File::ExtractFileName(source));
    if (!QFile::rename(source, target)) {
        LogAlways(QStringLiteral("Source file kept: it cannot be moved to ") + target);
        return;
    }
    LogAlways(QStringLiteral("Source file moved to ") + target);
}

// ----------------------------------------------------------------- cancelling

void TMainMenuForm::CancelProcessActionExecute()
{
    ProcessID = 0;
    // A batch stops after the file that runs now; a running job finishes.
    if (BatchActive)
        BatchStop = true;
    CryptoProgressBar->hide();
    ProcessLabel->setText(QStringLiteral("Start Process"));
    ReadyLabel->setText(QStringLiteral("Ready"));
    ObjectFilePanel->hide();
    PasswordPanel->hide();
    DestinationFilePanel->hide();
    ReadyIndicator->setEnabled(false);
    SetStartButtonEnabled(false);
    SetProcessIndicatorEnabled(false);
    DescribePreparedProcess({});
    SetDefaultCursor();
}

// ------------------------------------------------------------------- progress

void TMainMenuForm::SetProgressPos(int percent)
{
    CryptoProgressBar->setValue(qBound(0, percent, 100));
}

// ------------------------------------------------------------- password panel

void TMainMenuForm::PreviewPasswordClick(bool checked)
{
    PasswordEdit->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
}

void TMainMenuForm::UseStabdardPasswordClick(bool checked)
{
    if (checked && StandardEncriptingForm)
        PasswordEdit->setText(StandardEncriptingForm->PasswordText());
}

void TMainMenuForm::PasswordActionExecute()
{
    PasswordPanel->setVisible(PasswordAction->isChecked());
}

bool TMainMenuForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PasswordEdit && event->type() == QEvent::FocusIn) {
        // Entering the edit starts a new password. Focus that comes back with
        // the window (another window was active) is no entering.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
            || reason == Qt::ShortcutFocusReason) {
            PasswordEdit->clear();
            QPalette palette = PasswordEdit->palette();
            palette.setColor(QPalette::Text, QColor(192, 192, 192));
            PasswordEdit->setPalette(palette);
        }
    }
    if (HandleDrop(watched, event))
        return true;
    return QMainWindow::eventFilter(watched, event);
}

// ------------------------------------------------------------ system settings

void TMainMenuForm::SystemSettingsActionExecute()
{
    CancelProcessActionExecute();
    TSystemSettingsForm* settings = SystemSettingsForm;
    if (!settings || !settings->Execute())
        return;
    ObjectFilePanel->setVisible(!settings->StandartEncription->isChecked());
    const bool packet = settings->PacketMode->isChecked();
    for (QToolButton* button : {NewFileListButton, LoadFileListButton, SaveFileListButton, CreatePackageButton})
        button->setEnabled(packet);
    PacketModeMenu->menuAction()->setEnabled(packet);
    SearchPanel->setVisible(packet);
    if (packet) {
        FileListAction->setChecked(true);
        FileListActionExecute();
        if (settings->ControlStringLabel->text() != QLatin1String("N/A"))
            PasswordPanel->hide();
        ProcessIntormationLabel->setText(QStringLiteral("File list"));
    }
}
