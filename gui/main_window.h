// The main window: the commands (menus, toolbar, tray menu and shortcuts),
// and the panels (gui/main_panels.h) it places and wires: the browser, the
// information panel, the password panel and the process bar; beside them the
// search, object-file and destination bars and the tray icon.
#pragma once

#include "core/file_lists.h"
#include "core/process_controller.h"

#include <QMainWindow>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <functional>
#include <optional>

class QAction;
class QCheckBox;
class QEventLoop;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QProcess;
class QProgressBar;
class QSplitter;
class QSystemTrayIcon;
class QToolBar;
class QToolButton;
class QUrl;
class QWidget;

namespace qvr {

class TBrowserPanel;
class TInformationPanel;
class TMountWatch;
class TPasswordPanel;
class TProcessPanel;
class TProcessMessage;
class TShellList;
class TShellTree;
struct TDCP_cipherclass;
struct TDCP_hashclass;

// A list of strings kept sorted without regard to case; an entry equal to an
// existing one (ignoring case) is not added.
class TSortedStringList {
public:
    bool Add(const QString& entry);
    void Clear() { Items.clear(); }
    int Count() const { return int(Items.size()); }
    const QStringList& Strings() const { return Items; }

private:
    QStringList Items;
};

class TMainMenuForm : public QMainWindow, private TProcessHost {
    Q_OBJECT
public:
    explicit TMainMenuForm(QWidget* parent = nullptr);
    ~TMainMenuForm() override;

    // ---- State of the window (the process kind and the browser history)
    int ProcessID = 0;
    // Files of a batch run at once: one per core.
    int PacketJobs = QThread::idealThreadCount();
    TSortedStringList AddressList;
    QStringList ShellHistory;
    int HistoryPosition = 0;
    bool HistoryProcess = false;

    // ---- Jobs. The process control starts one job thread at a time and
    // registers it here; leaving the application waits for it.
    void SetCurrentJob(QThread* job) { Controller->SetCurrentJob(job); }
    QThread* CurrentJob() const { return Controller->CurrentJob(); }
    // The thread reading a lock result back before its source is wiped.
    QThread* SourceDisposal() const { return Controller->SourceDisposal(); }
    bool JobRunning() const;
    // What a process is: starting, ending, cancelling, the batch.
    TProcessController* Controller = nullptr;
    // Waits, with the event loop running (a job may need the window to
    // handle its end message), until the current job has finished.
    void WaitForJob();

    // The opener of the download page while it runs (WebOpener::Open).
    QPointer<QProcess> PageOpener;

    // ---- Tray. Tests may force the answer of "is there a system tray?".
    std::optional<bool> TrayAvailableOverride;
    bool TrayAvailable() const;
    // Shows the main window normally and brings it to the front.
    void RestoreMainWindow();

    // ---- Operations offered to the rest of the application
    void ShowFolderInList(const QString& folder);
    // The current folder joined with a name (one "/" between them).
    QString CurrentFolderJoin(const QString& name) const;

    // ---- Process control
    // Appends a time-stamped line to the process log; nothing in packet mode.
    void AddProcessInfo(const QString& message) { Controller->AddProcessInfo(message); }
    // The lines of the process log panel.
    QStringList ProcessLogLines() const;
    // A job has been started and its end not yet handled, or a batch runs:
    // no second process may start.
    bool ProcessBusy() const { return Controller->Busy(); }
    bool BatchRunning() const { return Controller->BatchRunning(); }
    // Adds files to AddressList (folders and duplicates are left out) and
    // refills the file-list panel from it: Alt + click and dropped files.
    void AddToFileList(const QStringList& paths);
    // Makes a file the source of the next process, as a click on it in the
    // file list does (dropped files).
    void SelectSourceFile(const QString& path);

    // ---- Panels. Their controls are their own; the tests and assistive
    // technology find the others by their object names.
    TBrowserPanel* Browser() const { return fBrowser; }
    TInformationPanel* Information() const { return fInformation; }
    TPasswordPanel* Password() const { return fPassword; }
    TProcessPanel* ProcessBar() const { return fProcessBar; }

    QMenu* FileMenu = nullptr;
    QMenu* ViewMenu = nullptr;
    QMenu* ToolsMenu = nullptr;
    QMenu* PacketModeMenu = nullptr;
    QMenu* HelpMenu = nullptr;
    QMenu* TrayMenu = nullptr;
    QSystemTrayIcon* TrayIcon = nullptr;
    TMountWatch* MountWatch = nullptr;

    // ---- Commands
    QAction* CreateNewFolderAction = nullptr;
    QAction* RenameSelectedAction = nullptr;
    QAction* DeletePermanentlyAction = nullptr;
    QAction* SaveProcessInformationAction = nullptr;
    QAction* ExitAction = nullptr;
    QAction* FileListAsReportAction = nullptr;
    QAction* ProcessInformationAction = nullptr;
    QAction* FileListAction = nullptr;
    QAction* ControlPanelAction = nullptr;
    QAction* DirectoryInformationAction = nullptr;
    QAction* ObjectFileAction = nullptr;
    QAction* PasswordAction = nullptr;
    QAction* DestinationFileAction = nullptr;
    QAction* FindFilesAction = nullptr;
    QAction* EncriptReadyAction = nullptr;
    QAction* DecriptReadyAction = nullptr;
    QAction* CreatePackageAction = nullptr;
    QAction* NewFileListAction = nullptr;
    QAction* LoadFileListAction = nullptr;
    QAction* SaveFileListAction = nullptr;
    QAction* SystemSettingsAction = nullptr;
    QAction* EncryptSettingsAction = nullptr;
    QAction* HelpInformationAction = nullptr;
    QAction* CheckForUpdatesAction = nullptr;
    QAction* ContactUsAction = nullptr;
    QAction* AboutQVC1 = nullptr;
    QAction* ProtectFilesAction = nullptr;
    QAction* CancelProcessAction = nullptr;
    // The file list's "Add to file list" (its context menu, Insert).
    QAction* AddToFileListAction = nullptr;
    QAction* DirectoryUpAction = nullptr;
    QAction* BackAction = nullptr;
    QAction* ForwardAction = nullptr;
    QAction* RefreshAction = nullptr;
    // Tray entries whose captions differ from the main menu's.
    QAction* TrayProtectSelectedAction = nullptr;
    QAction* TrayUnlockSelectedAction = nullptr;
    QAction* TraySearchFilesAction = nullptr;
    QAction* TraySystemSettingsAction = nullptr;
    // Start operations of the process kinds and of the batch; the start
    // button runs them, no menu shows them.
    QAction* EncriptLocalFileUsingPasswordAction = nullptr;
    QAction* DecriptLocalFileUsingPasswordAction = nullptr;
    QAction* EncriptLocalFileUsingFileAction = nullptr;
    QAction* DecriptLocalFileUsingFileAction = nullptr;
    QAction* EncryptUsingStandardProcessAction = nullptr;
    QAction* DecryptUsingStandardProcessAction = nullptr;
    QAction* PacketProcessAction = nullptr;

public slots:
    // Life cycle
    void FormCreate();
    void FormShow();

    // File browser
    void CreateNewFolderActionExecute();
    void RenameSelectedActionExecute();
    void DeletePermanentlyActionExecute();
    void FileListAsReportActionExecute();
    void DirectoryInformationActionExecute();
    void DestinationFileActionExecute();
    void DirectoryUpActionExecute();
    void BackActionExecute();
    void ForwardActionExecute();
    void RefreshActionExecute();
    void ObjectFileButtonClick();
    void ShellTreeChange(const QString& path);
    void ShellTreeMouseDown();
    void LocalFileListMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void LocalFileListSelectItem(const QString& path, bool isFolder, bool selected);

    // Process control
    void EncriptReadyActionExecute();
    void DecriptReadyActionExecute();
    void StartProcessButtonClick();
    void CancelProcessActionExecute();
    void SystemSettingsActionExecute();
    // Adapts the window to the settings window's options after "Apply"
    // (packet mode, the object-file bar).
    void SettingsApplied();
    void PasswordActionExecute();
    void SetProgressPos(int percent);

    // File lists, search and packages
    void SaveProcessInformationActionExecute();
    void ProcessInformationActionExecute();
    void FileListActionExecute();
    void FindFilesActionExecute();
    void SearchButtonClick();
    void CreatePackageActionExecute();
    void NewFileListActionExecute();
    void LoadFileListActionExecute();
    void AddToFileListActionExecute();
    void SaveFileListActionExecute();

    // Other windows
    void EncryptSettingsActionExecute();
    void HelpInformationActionExecute();
    void CheckForUpdatesActionExecute();
    void ContactUsActionExecute();
    void AboutQVC1Click();

    // Password panel
    void PreviewPasswordClick(bool checked);
    void UseStabdardPasswordClick(bool checked);

    // Tray, system commands, devices, leaving
    void ProtectFilesActionExecute();
    void ExitActionExecute();
    void TrayNotify(qintptr mouseMessage);
    // True when the command was handled here (minimize hides to the tray).
    bool SysCommand(int command);
    void WMDeviceChange(int event, int deviceType, const QString& volume);

signals:
    // The window has closed: the application ends.
    void Closed();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // An action of the window with its object name and caption; its shortcut
    // works wherever the focus is in the window.
    QAction* MakeAction(const char* objectName, const QString& text);
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    QWidget* CreateCentralArea();
    QWidget* CreateSearchBar(QWidget* parent);
    QWidget* CreateObjectFileBar(QWidget* parent);
    QWidget* CreateDestinationBar(QWidget* parent);
    void WireBrowser();
    void CreateTray();
    QToolButton* ToolButtonFor(QAction* action, const QString& objectName);
    void PopupTrayMenu();

    // ---- Process control (ProcessControl.cpp)
    // The file picked in the browser becomes the job's source, or, while a
    // process is busy, once it is over (TakePendingSource).
    void SetSelectedSource(const QString& path);
    void TakePendingSource();
    void PrepareProcess(bool lock);
    // "Control string protect" is on and a control string was read: the
    // control string stands in for the typed password.
    bool ControlStringReplacesPassword() const;
    // Tells assistive technology what was prepared, and moves the keyboard
    // to the first field the process needs.
    void AnnouncePreparedProcess();
    // Entering the password edit: it is cleared, its text silver.
    void StartNewPassword();
    // The prepared process as the description of its lamp, button and fields
    // (empty: none).
    void DescribePreparedProcess(const QString& text);
    // The start operation of one kind for NX_System::JobSourceFile and the
    // bare result name in NX_System::JobTargetFile. True when a job started;
    // false (after reporting why) when none did.
    bool StartKind(int kind);
    void PacketProcessActionExecute();
    void LogAlways(const QString& message) { Controller->LogAlways(message); }

    // ---- What the process controller asks of the window
    TProcessOptions ProcessOptions() const override;
    TProcessKind PreparedKind() const override { return TProcessKind(ProcessID); }
    void AppendLogLines(const QStringList& lines) override;
    void ShowError(const QString& text) override;
    void SetBusyCursor(bool on) override;
    void ProgressChanged(int percent) override { SetProgressPos(percent); }
    void ProcessIndicatorOn() override { SetProcessIndicatorEnabled(true); }
    void JobStarted(TProcessKind kind) override;
    void CountersChanged(int locks, int unlocks) override;
    void ProcessEnded(TProcessKind kind, bool ok, const QString& text) override;
    bool BatchMayGoOn(TProcessKind kind) const override;
    void BatchProgress(int percent) override;
    void EndHandlerLeft() override;

    // The start button: enabled when wanted and no process is busy.
    void SetStartButtonEnabled(bool on);
    void SetProcessIndicatorEnabled(bool on);
    void SetDefaultCursor();
    // Shows a folder in the list, the tree and the directory bar.
    void ShowResultFolder(const QString& folder);
    // Shows the information window with the result of a process.
    void ShowResultWindow();

    // ---- File lists (MainMenuUnit.cpp)
    void ShowInformationPanel(bool fileList);
    void RefillFileListMemo();
    // Runs the file picker in a mode; the chosen folder and name, or an
    // empty folder when it was cancelled.
    bool RunPicker(quint16 mode, QString* folder, QString* name);
    void InstallDropTargets();
    bool HandleDrop(QObject* watched, QEvent* event);

    // ---- Panels and the controls of the window's own bars
    TBrowserPanel* fBrowser = nullptr;
    TInformationPanel* fInformation = nullptr;
    TPasswordPanel* fPassword = nullptr;
    TProcessPanel* fProcessBar = nullptr;
    QToolBar* MainToolBar = nullptr;
    QLabel* ReadyLabel = nullptr;
    QLabel* ProcessIndicatorLabel = nullptr;
    QToolButton* ReadyIndicator = nullptr;
    QToolButton* ProcessIndicator = nullptr;
    QWidget* SearchPanel = nullptr;
    QLineEdit* SearchFileEdit = nullptr;
    QToolButton* SearchButton = nullptr;
    QCheckBox* CreateFileListCheckBox = nullptr;
    QWidget* ObjectFilePanel = nullptr;
    QLabel* ObjectFileLabel = nullptr;
    QToolButton* ObjectFileButton = nullptr;
    QWidget* DestinationFilePanel = nullptr;
    QLineEdit* FileNameEdit = nullptr;
    // Toolbar buttons of the packet mode, enabled only in packet mode.
    QToolButton* CreatePackageButton = nullptr;
    QToolButton* NewFileListButton = nullptr;
    QToolButton* LoadFileListButton = nullptr;
    QToolButton* SaveFileListButton = nullptr;
    QLineEdit* PasswordEdit() const;
    TShellTree* ShellTree() const;
    TShellList* LocalFileList() const;

    // Writing a package; leaving asks it to stop (the earlier package stays).
    QPointer<QThread> Package;
    std::atomic<bool> PackageCancel{false};
    bool Shown = false;
    bool WaitingForJob = false;
    // Leaving was asked for while the end of a process was being handled:
    // the window closes once that is done.
    bool ExitPending = false;
    bool AskingDevice = false;
    bool ResultShown = false; // the information window shows a result
    bool DevicePending = false;
    bool Closing = false;
    bool LogStarted = false; // the process log has at least one line

    bool StartWanted = false;
    // A file picked while a process was busy.
    std::optional<QString> PendingSource;
    // Encoding of the list file loaded last, used again for saving.
    FileLists::ListEncoding ListEncoding;
};

} // namespace qvr
