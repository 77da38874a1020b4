// Process control of the main window: preparing a lock or an unlock,
// starting the job of the prepared kind for one file or for every line of
// the file-list panel, the end of a job, cancelling, the password panel and
// the "System settings ..." command.
#include "core/kind_texts.h"
#include "core/result_check.h"

#include "gui/forms.h"
#include "gui/main_window.h"
#include "gui/main_panels.h"
#include "gui/main_text.h"
#include "gui/message_box.h"
#include "core/file_helpers.h"
#include "core/process_text.h"
#include "gui/application.h"
#include "core/result_writer.h"
#include "gui/shell_views.h"
#include "core/jobs/decrypt_using_file.h"
#include "core/jobs/decrypt_using_password.h"
#include "core/jobs/encrypt_using_file.h"
#include "core/jobs/encrypt_using_password.h"
#include "core/jobs/sealed_container.h"
#include "core/jobs/standard_protect.h"
#include "core/jobs/standard_unprotect.h"
#include "core/jobs/xor_transform.h"
#include "gui/online/info_window.h"
#include "core/job_state.h"
#include "gui/settings/standard_settings_window.h"
#include "gui/settings/system_settings_window.h"

#include "crypto/block_cipher.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTextCursor>
#include <QToolBar>
#include <QToolButton>

#include <sys/stat.h>

#include <cstring>
#include <exception>

namespace qvr {

using namespace ProcessControl;

namespace {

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

void TMainMenuForm::AppendLogLines(const QStringList& lines)
{
    // Every line, an empty first one included, becomes a line of the panel
    // (an empty panel and one empty line look alike to the text document).
    // A batch hands its lines over in groups: one edit and one scroll each.
    QTextCursor cursor(fInformation->Log()->document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    for (const QString& line : lines) {
        if (LogStarted)
            cursor.insertBlock();
        cursor.insertText(line);
        LogStarted = true;
    }
    cursor.endEditBlock();
    fInformation->Log()->moveCursor(QTextCursor::End);
    fInformation->Log()->ensureCursorVisible();
}

QStringList TMainMenuForm::ProcessLogLines() const
{
    return LogStarted ? fInformation->Log()->toPlainText().split(QLatin1Char('\n')) : QStringList();
}

// ------------------------------------------------------ what the controller asks

TProcessOptions TMainMenuForm::ProcessOptions() const
{
    TProcessOptions options;
    if (TSystemSettingsForm* settings = SystemSettingsForm) {
        options.hideResults = settings->HideProtectedFiles->isChecked();
        options.autoDelete = settings->AutoDeleteSourceFile->isChecked();
        options.sealNewLocks = settings->SealNewLocks->isChecked();
    }
    options.cipherName = SelectedCipherName();
    options.hashName = SelectedHashName();
    options.cipher = [] { return StandardEncriptingForm ? StandardEncriptingForm->SelectedCipherClass() : nullptr; };
    options.hash = [] { return StandardEncriptingForm ? StandardEncriptingForm->SelectedHashClass() : nullptr; };
    return options;
}

void TMainMenuForm::ShowError(const QString& text)
{
    TQvrApplication::ShowError(text);
}

void TMainMenuForm::SetBusyCursor(bool on)
{
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        SetDefaultCursor();
}

void TMainMenuForm::JobStarted(TProcessKind)
{
    fProcessBar->StartButton()->setEnabled(false);
}

void TMainMenuForm::CountersChanged(int locks, int unlocks)
{
    fProcessBar->SetCounters(locks, unlocks);
}

bool TMainMenuForm::BatchMayGoOn(TProcessKind kind) const
{
    // Cancel (or another kind prepared meanwhile, or leaving) stops the
    // batch after the file that was running.
    return !Closing && kind != 0 && ProcessID == kind;
}

void TMainMenuForm::BatchProgress(int percent)
{
    fInformation->Progress()->setValue(percent);
}

void TMainMenuForm::EndHandlerLeft()
{
    if (ExitPending)
        QMetaObject::invokeMethod(
            this,
            [this] {
                ExitPending = false;
                close();
            },
            Qt::QueuedConnection);
}

// ---------------------------------------------------------------- small parts

void TMainMenuForm::SetStartButtonEnabled(bool on)
{
    StartWanted = on;
    fProcessBar->StartButton()->setEnabled(on && !ProcessBusy());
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
    if (!ShellTree()->SetSelectedPath(path))
        ShowFolderInList(path);
}

// ------------------------------------------------------------------ preparing

bool TMainMenuForm::ControlStringReplacesPassword() const
{
    // A region chosen on a key picture leaves a control string, but the
    // password is only replaced by it when "Control string protect" is on:
    // otherwise the typed password is used and its field must stay in view.
    const TSystemSettingsForm* settings = SystemSettingsForm;
    return settings && settings->UseControlString->isChecked()
           && settings->ControlStringLabel->text() != QLatin1String("N/A");
}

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
    RestoreMainWindow();

    fProcessBar->show();
    ReadyIndicator->setEnabled(true);
    SetStartButtonEnabled(true);
    // A lock lights the ready lamp with the process lamp's picture, an
    // unlock with its own.
    ReadyIndicator->setIcon(LampIcon(lock ? "lamp_process" : "lamp_ready"));

    TSystemSettingsForm* settings = SystemSettingsForm;
    if (!settings)
        return;
    ProcessID = TProcessController::KindFor(lock, settings->StandartEncription->isChecked(),
                                            settings->SimpleProtectionKey->isChecked());
    if (settings->StandartEncription->isChecked()) {
        PasswordAction->setChecked(true);
        DestinationFileAction->setChecked(true);
        if (ControlStringReplacesPassword())
            PasswordAction->setChecked(false);
        ObjectFilePanel->hide();
    } else {
        PasswordAction->setChecked(false);
        DestinationFileAction->setChecked(true);
        ObjectFilePanel->show();
    }
    DestinationFilePanel->setVisible(!settings->PacketMode->isChecked());
    fPassword->setVisible(PasswordAction->isChecked());
    fProcessBar->Caption()->setText(lock ? MainText::tr("Encrypt file") : MainText::tr("Decrypt file"));
    ReadyLabel->setText(lock ? MainText::tr("Encryption") : MainText::tr("Decryption"));
    AnnouncePreparedProcess();
    // After the focus has moved (see AnnouncePreparedProcess): a lock takes
    // the standard password when it is asked for.
    if (lock && fPassword->UseStandard()->isChecked() && StandardEncriptingForm)
        PasswordEdit()->setText(StandardEncriptingForm->PasswordText());
}

void TMainMenuForm::DescribePreparedProcess(const QString& text)
{
    for (QWidget* part : std::initializer_list<QWidget*>{ReadyIndicator, fProcessBar->StartButton(), PasswordEdit(), FileNameEdit})
        part->setAccessibleDescription(text);
}

void TMainMenuForm::AnnouncePreparedProcess()
{
    // The lamp, the start button and the fields of the process carry the
    // prepared kind ("Encrypt file: standard encryption"), and the keyboard
    // goes to the first field the kind needs: a screen reader names the field
    // with the kind at once.
    //: What a screen reader hears of the prepared process: %1 is the process caption ("Encrypt file"), %2 the kind ("standard encryption").
    DescribePreparedProcess(MainText::tr("%1: %2").arg(fProcessBar->Caption()->text(), KindName(ProcessID)));
    QWidget* first = fProcessBar->StartButton();
    if (!fPassword->isHidden())
        first = PasswordEdit();
    else if (!DestinationFilePanel->isHidden())
        first = FileNameEdit;
    if (first->hasFocus()) {
        // Already there (F11 pressed in the password field): said again.
        QAccessibleEvent event(first, QAccessible::Focus);
        QAccessible::updateAccessibility(&event);
    } else {
        // Reached by the shortcut, the password edit starts afresh as it does
        // when it is entered with Tab (a lock that takes the standard password
        // fills it next). The focus moves first, with the edit's text as it
        // is, and the text changes after: a caret event ahead of the focus
        // event makes a screen reader (Orca) take the field silently.
        first->setFocus(Qt::OtherFocusReason);
        if (first == PasswordEdit())
            StartNewPassword();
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
    parts.base = settings->UseControlString->isChecked() ? settings->ControlStringLabel->text() : PasswordEdit()->text();
    parts.bindWithDate = settings->BindWithDate->isChecked();
    parts.date = QDate::currentDate();
    parts.bindWithDevice = settings->DeviceCheck->isChecked();
    parts.machineId = NX_System::MachineIdText;
    NX_System::JobPassword = ProcessText::ComposeJobPassword(parts);

    // The standard jobs are given the typed password, not the composed one:
    // an empty edit is asked about for them as well, or they would lock with
    // an empty password without a word when a date or device is bound.
    const bool standard = ProcessID == pkStandardEncryption || ProcessID == pkStandardDecryption;
    if (NX_System::JobPassword.isEmpty() || (standard && PasswordEdit()->text().isEmpty())) {
        // Enter does not go on with an empty password: Cancel is the default.
        const auto answer = MessageBox::Show(this, QMessageBox::Warning, MainText::tr("No password entered.\n\rContinue?"),
                                             QMessageBox::Yes | QMessageBox::Cancel, QStringLiteral("QVR"),
                                             QMessageBox::Cancel);
        if (answer != QMessageBox::Yes)
            return;
    }

    if (NX_System::PacketModeOn) {
        PacketProcessAction->trigger();
        return;
    }

    if (FileNameEdit->text().isEmpty() || fBrowser->Folder().isEmpty()) {
        // Nothing to process: said in a box (which a screen reader reads out),
        // and the keyboard goes back to the file list to choose one.
        MessageBox::Show(this, QMessageBox::Warning, MainText::tr("No file selected. Select a file in the file list."));
        LocalFileList()->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!IsBareFileName(FileNameEdit->text())) {
        MessageBox::Show(this, QMessageBox::Warning,
                         MainText::tr("The result name must be a file name without a folder."));
        return;
    }
    NX_System::JobTargetFile = FileNameEdit->text();
    fInformation->Progress()->setVisible(settings->SimpleProtectionKey->isChecked());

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
    return Controller->StartKind(TProcessKind(kind), PasswordEdit()->text());
}

// ------------------------------------------------------------------ the batch

void TMainMenuForm::PacketProcessActionExecute()
{
    if (ProcessBusy())
        return;
    QStringList lines;
    for (const QString& line : fInformation->FileList()->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            lines << line;
    }
    const int n = int(lines.size());
    if (n == 0)
        return;

    const int kind = ProcessID;
    fProcessBar->StartButton()->setEnabled(false);
    SetProcessIndicatorEnabled(true);
    fInformation->Progress()->setRange(0, 100);
    fInformation->Progress()->show();

    const TBatchSummary summary =
        Controller->RunBatch(TProcessKind(kind), lines, NX_System::JobPassword, PasswordEdit()->text(), PacketJobs);

    SetProcessIndicatorEnabled(false);
    ReadyIndicator->setEnabled(false);
    fInformation->Progress()->setValue(0);
    if (ProcessID != 0)
        ShowResultFolder(TProcessController::ResultFolder(ProcessID));
    SetDefaultCursor();
    DestinationFilePanel->hide();
    fPassword->hide();
    ObjectFilePanel->hide();
    fInformation->Progress()->hide();
    if (SystemSettingsForm && SystemSettingsForm->AutoDeleteSourceFile->isChecked())
        fInformation->FileList()->clear();
    TakePendingSource();
    // The same batch can be started again at once, unless it was cancelled.
    SetStartButtonEnabled(StartWanted);
    if (InformationForm) {
        // The batch's own kind: a cancel has set ProcessID to 0 meanwhile,
        // and the text says how far the batch came.
        if (kind != 0)
            InformationForm->ResultLabel->setText(BatchResultText(kind, summary.done, summary.failed, summary.total));
        InformationForm->SetFailed(summary.failed > 0);
        if (!Closing)
            ShowResultWindow();
    }
    PasswordEdit()->clear();
}

// ------------------------------------------------------------ end of a process

void TMainMenuForm::ProcessEnded(TProcessKind kind, bool ok, const QString& text)
{
    TakePendingSource();
    if (kind != 0)
        ShowResultFolder(TProcessController::ResultFolder(kind));
    FileNameEdit->clear();
    PasswordEdit()->clear();
    if (ok && SystemSettingsForm && SystemSettingsForm->HideProtectedFiles->isChecked())
        LocalFileList()->Refresh();
    if (SystemSettingsForm && SystemSettingsForm->StandartEncription->isChecked())
        ObjectFilePanel->hide();
    fInformation->Progress()->hide();
    SetProcessIndicatorEnabled(false);
    ReadyIndicator->setEnabled(false);
    SetStartButtonEnabled(false);
    fPassword->hide();
    DestinationFilePanel->hide();
    fProcessBar->Caption()->setText(MainText::tr("Start process"));
    DescribePreparedProcess({});
    SetDefaultCursor();

    if (InformationForm) {
        if (!text.isEmpty())
            InformationForm->ResultLabel->setText(text);
        InformationForm->SetFailed(!ok);
        // Not while leaving: the window goes as soon as the job has ended.
        if (!Closing && !ExitPending && !WaitingForJob)
            ShowResultWindow();
    }
}

void TMainMenuForm::ShowResultWindow()
{
    // The result holds up the main window as a modal window does, except for
    // leaving: Ctrl+X in the result window, File > Exit and the tray's Exit
    // close it and end the application (see closeEvent). Over another modal
    // window (which holds the main window up anyway) it is modal as usual.
    if (QApplication::activeModalWidget()) {
        InformationForm->Execute();
        return;
    }
    const QList<QAction*> all = actions() + menuBar()->actions() + TrayMenu->actions()
                                + QList<QAction*>{PacketModeMenu->menuAction()};
    QSet<QAction*> commands(all.begin(), all.end());
    commands.remove(ExitAction);
    commands.remove(FileMenu->menuAction());
    QList<QPointer<QAction>> held;
    for (QAction* action : std::as_const(commands)) {
        if (action->isEnabled() && !action->isSeparator()) {
            action->setEnabled(false);
            held << action;
        }
    }
    // The window's own parts take no input meanwhile (see eventFilter).
    ResultShown = true;
    qApp->installEventFilter(this);
    InformationForm->addAction(ExitAction);
    InformationForm->ExecuteBeside();
    InformationForm->removeAction(ExitAction);
    qApp->removeEventFilter(this);
    ResultShown = false;
    for (const QPointer<QAction>& action : std::as_const(held)) {
        if (action)
            action->setEnabled(true);
    }
}

// ----------------------------------------------------------------- cancelling

void TMainMenuForm::CancelProcessActionExecute()
{
    ProcessID = 0;
    // A batch stops after the file that runs now; a running job finishes.
    if (Controller->BatchRunning())
        Controller->StopBatch();
    fInformation->Progress()->hide();
    fProcessBar->Caption()->setText(MainText::tr("Start Process"));
    ReadyLabel->setText(MainText::tr("Ready"));
    ObjectFilePanel->hide();
    fPassword->hide();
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
    fInformation->Progress()->setValue(qBound(0, percent, 100));
}

// ------------------------------------------------------------- password panel

void TMainMenuForm::PreviewPasswordClick(bool checked)
{
    PasswordEdit()->setEchoMode(checked ? QLineEdit::Normal : QLineEdit::Password);
}

void TMainMenuForm::UseStabdardPasswordClick(bool checked)
{
    if (checked && StandardEncriptingForm)
        PasswordEdit()->setText(StandardEncriptingForm->PasswordText());
}

void TMainMenuForm::StartNewPassword()
{
    PasswordEdit()->clear();
    QPalette palette = PasswordEdit()->palette();
    palette.setColor(QPalette::Text, QColor(192, 192, 192));
    PasswordEdit()->setPalette(palette);
}

void TMainMenuForm::PasswordActionExecute()
{
    fPassword->setVisible(PasswordAction->isChecked());
}

bool TMainMenuForm::eventFilter(QObject* watched, QEvent* event)
{
    if (ResultShown) {
        // While a result is shown only the menu bar (for File > Exit) takes
        // the user's input in this window.
        switch (event->type()) {
        case QEvent::MouseButtonPress: case QEvent::MouseButtonRelease: case QEvent::MouseButtonDblClick:
        case QEvent::Wheel: case QEvent::KeyPress: case QEvent::KeyRelease: case QEvent::ContextMenu:
        case QEvent::DragEnter: case QEvent::Drop:
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && widget->window() == this && widget != menuBar() && !menuBar()->isAncestorOf(widget))
                return true;
            break;
        default: break;
        }
    }
    if ((watched == PasswordEdit() || watched == FileNameEdit) && event->type() == QEvent::KeyPress) {
        // Enter in a field of the prepared process starts it, as the start
        // button does (with the same questions); a disabled button does not.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (fProcessBar->StartButton()->isEnabled())
                fProcessBar->StartButton()->click();
            return true;
        }
    }
    if (watched == PasswordEdit() && event->type() == QEvent::FocusIn) {
        // Entering the edit starts a new password. Focus that comes back with
        // the window (another window was active) is no entering.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason == Qt::MouseFocusReason || reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
            || reason == Qt::ShortcutFocusReason)
            StartNewPassword();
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
    SettingsApplied();
}

void TMainMenuForm::SettingsApplied()
{
    TSystemSettingsForm* settings = SystemSettingsForm;
    if (!settings)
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
        if (ControlStringReplacesPassword())
            fPassword->hide();
        fInformation->SetCaption(MainText::tr("File list"));
    }
}

} // namespace qvr
