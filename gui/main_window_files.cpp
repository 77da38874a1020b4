// The main window's file browser, the file-list panel with its list files,
// search and packages, and files dropped on the window.
#include "gui/main_window.h"
#include "gui/main_text.h"

#include "gui/accessible_views.h"
#include "gui/device_watch.h"
#include "gui/file_manager_window.h"
#include "gui/forms.h"
#include "gui/main_panels.h"
#include "gui/message_box.h"
#include "core/file_helpers.h"
#include "core/packages.h"
#include "gui/application.h"
#include "gui/shell_views.h"
#include "core/process_text.h"
#include "gui/online/endpoints.h"
#include "gui/online/info_window.h"
#include "gui/online/about_window.h"
#include "gui/online/contact_window.h"
#include "gui/online/help_window.h"
#include "gui/online/update_window.h"
#include "core/job_state.h"
#include "gui/settings/standard_settings_window.h"
#include "gui/settings/system_settings_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QMimeData>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace qvr {

// -------------------------------------------------------------- file browser

QString TMainMenuForm::CurrentFolderJoin(const QString& name) const
{
    return NX_File::IncludeTrailingSeparator(fBrowser->Folder()) + name;
}

void TMainMenuForm::ShowFolderInList(const QString& folder)
{
    LocalFileList()->ShowFolder(folder);
}

void TMainMenuForm::ShellTreeChange(const QString& path)
{
    fBrowser->SetFolder(path);
    ShowFolderInList(path);
    if (!HistoryProcess && !fBrowser->Folder().isEmpty()) {
        ShellHistory.append(ShellTree()->SelectedPath());
        HistoryPosition = int(ShellHistory.size()) - 1;
    }
}

void TMainMenuForm::ShellTreeMouseDown()
{
    HistoryProcess = false;
}

void TMainMenuForm::LocalFileListMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    HistoryProcess = false;
    // The rest waits until the press has been handled: the item the user
    // clicked is then the selected one.
    const bool add = button == Qt::LeftButton && (modifiers & Qt::AltModifier);
    QMetaObject::invokeMethod(
        this,
        [this, add] {
            const QString selected = LocalFileList()->SelectedPath();
            if (add && fInformation->FileList()->isVisible() && !selected.isEmpty()) {
                const QString path = CurrentFolderJoin(NX_File::ExtractFileName(selected));
                if (QFileInfo(path).isFile())
                    AddressList.Add(path);
            }
            RefillFileListMemo();
        },
        Qt::QueuedConnection);
}

void TMainMenuForm::LocalFileListSelectItem(const QString& path, bool isFolder, bool selected)
{
    const QFileInfo info(path);
    // A name whose bytes are not UTF-8 reaches the list with replacement
    // characters: that text names no file (or another one). The file is
    // left alone, and the window says why.
    if (!isFolder && path.contains(QChar::ReplacementCharacter) && !NX_File::NameExists(path)) {
        FileNameEdit->clear();
        SetSelectedSource(QString());
        TQvrApplication::ShowError(
            QStringLiteral("The name of the file %1 is not valid UTF-8, so this window cannot show it or work on it; "
                           "the file is left as it is (qvr-cli takes such names).")
                .arg(info.fileName()));
        return;
    }
    ShowListSelection(path, isFolder, fBrowser->FolderLabel(), FileNameEdit);
    SetSelectedSource(CurrentFolderJoin(FileNameEdit->text()));
}

void TMainMenuForm::SetSelectedSource(const QString& path)
{
    // A running job (and the end of its process) owns the job's source: a
    // file picked meanwhile becomes the source once the process is over.
    if (ProcessBusy()) {
        PendingSource = path;
        return;
    }
    PendingSource.reset();
    NX_System::JobSourceFile = path;
}

void TMainMenuForm::TakePendingSource()
{
    if (PendingSource && !ProcessBusy())
        NX_System::JobSourceFile = *std::exchange(PendingSource, std::nullopt);
}

void TMainMenuForm::BackActionExecute()
{
    if (ShellHistory.isEmpty())
        return;
    HistoryProcess = true;
    if (--HistoryPosition < 0 || HistoryPosition >= ShellHistory.size())
        HistoryPosition = int(ShellHistory.size()) - 1;
    const QString path = ShellHistory.at(HistoryPosition);
    if (!QDir::setCurrent(path))
        return;
    ShellTree()->SetSelectedPath(path);
    ShowFolderInList(path);
    ShellTree()->RefreshNodes();
    LocalFileList()->Refresh();
}

void TMainMenuForm::ForwardActionExecute()
{
    if (ShellHistory.isEmpty())
        return;
    HistoryProcess = true;
    if (++HistoryPosition >= ShellHistory.size() || HistoryPosition < 0)
        HistoryPosition = 0;
    const QString path = ShellHistory.at(HistoryPosition);
    if (!QDir::setCurrent(path))
        return;
    ShellTree()->SetSelectedPath(path);
    ShowFolderInList(path);
    ShellTree()->RefreshNodes();
    LocalFileList()->Refresh();
}

void TMainMenuForm::RefreshActionExecute()
{
    HistoryPosition = 0;
    const QString root = QDir::rootPath();
    if (!QDir::setCurrent(root)) {
        TQvrApplication::ShowError(MainText::tr("Cannot change to the folder %1.").arg(root));
        return;
    }
    ShellTree()->SetSelectedPath(root);
    ShowFolderInList(root);
    ShellTree()->RefreshNodes();
    LocalFileList()->Refresh();
    HistoryProcess = false;
}

void TMainMenuForm::DirectoryUpActionExecute()
{
    LocalFileList()->GoUp();
}

void TMainMenuForm::CreateNewFolderActionExecute()
{
    LocalFileList()->CreateNewFolder();
}

void TMainMenuForm::RenameSelectedActionExecute()
{
    LocalFileList()->RenameSelected();
}

void TMainMenuForm::DeletePermanentlyActionExecute()
{
    LocalFileList()->SetMultiSelect(false);
    const auto answer = MessageBox::Show(this, QMessageBox::Warning,
                                         MainText::tr("The files will be deleted.\n\rPlease confirm the action."),
                                         QMessageBox::Yes | QMessageBox::Abort);
    if (answer == QMessageBox::Yes) {
        try {
            {
                // Three passes over a large file take a while.
                const TWaitCursor hourglass;
                NX_File::WipeFile(CurrentFolderJoin(FileNameEdit->text()));
            }
            LocalFileList()->Refresh();
        } catch (const std::exception& error) {
            TQvrApplication::ShowError(QString::fromLocal8Bit(error.what()));
        }
    }
    LocalFileList()->SetMultiSelect(true);
}

void TMainMenuForm::ObjectFileButtonClick()
{
    ObjectFileLabel->setText(CurrentFolderJoin(FileNameEdit->text()));
}

void TMainMenuForm::FileListAsReportActionExecute()
{
    LocalFileList()->SetViewStyle(FileListAsReportAction->isChecked() ? TShellList::vsReport : TShellList::vsIcon);
}

void TMainMenuForm::DirectoryInformationActionExecute()
{
    fBrowser->DirectoryBar()->setVisible(DirectoryInformationAction->isChecked());
}

void TMainMenuForm::DestinationFileActionExecute()
{
    DestinationFilePanel->setVisible(DestinationFileAction->isChecked());
}

// ------------------------------------------------ file lists, search, packages

void TMainMenuForm::ShowInformationPanel(bool fileList)
{
    // The log and the file list share the panel.
    fInformation->ShowFileList(fileList);
    fInformation->SetCaption(fileList ? MainText::tr("File List") : MainText::tr("Process Informatiion"));
    (fileList ? ProcessInformationAction : FileListAction)->setChecked(false);
}

void TMainMenuForm::ProcessInformationActionExecute()
{
    if (ProcessInformationAction->isChecked())
        ShowInformationPanel(false);
}

void TMainMenuForm::FileListActionExecute()
{
    if (FileListAction->isChecked())
        ShowInformationPanel(true);
}

void TMainMenuForm::RefillFileListMemo()
{
    fInformation->FileList()->setPlainText(AddressList.Strings().join(QLatin1Char('\n')));
}

void TMainMenuForm::AddToFileList(const QStringList& paths)
{
    for (const QString& path : paths) {
        // Only files can be processed; a folder would only fail in the batch.
        if (QFileInfo(path).isFile())
            AddressList.Add(path);
    }
    RefillFileListMemo();
}

void TMainMenuForm::AddToFileListActionExecute()
{
    const QStringList paths = LocalFileList()->SelectedPaths();
    if (paths.isEmpty())
        return;
    // The panel shows what was added.
    if (!fInformation->FileList()->isVisible()) {
        FileListAction->setChecked(true);
        FileListActionExecute();
    }
    AddToFileList(paths);
}

void TMainMenuForm::SelectSourceFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return;
    ShellTree()->SetSelectedPath(info.absolutePath());
    ShowFolderInList(info.absolutePath());
    ShowListSelection(path, false, fBrowser->FolderLabel(), FileNameEdit);
    SetSelectedSource(CurrentFolderJoin(info.fileName()));
    // The entry is marked at once, or once the folder has been read.
    const QString name = info.fileName();
    const QString folder = QDir::cleanPath(info.absolutePath());
    if (!LocalFileList()->SelectName(name)) {
        auto connection = std::make_shared<QMetaObject::Connection>();
        *connection = connect(LocalFileList()->Model(), &QFileSystemModel::directoryLoaded, this,
                              [this, name, folder, connection](const QString& loaded) {
                                  if (QDir::cleanPath(loaded) != folder)
                                      return;
                                  disconnect(*connection);
                                  if (LocalFileList()->Folder() == folder)
                                      LocalFileList()->SelectName(name);
                              });
    }
}

// ------------------------------------------------------------- drag and drop
// Files dropped onto the file-list panel join the list as an Alt + click
// would add them; files dropped onto the file list make the first one the
// source. A drop is always taken as a copy: the sender never deletes what it
// dragged here, and nothing is moved.

namespace {
QStringList DroppedFiles(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile())
            files << QDir::cleanPath(url.toLocalFile());
    }
    return files;
}
} // namespace

void TMainMenuForm::InstallDropTargets()
{
    fInformation->FileList()->setAcceptDrops(true);
    fInformation->FileList()->viewport()->setAcceptDrops(true);
    fInformation->FileList()->viewport()->installEventFilter(this);
    for (QAbstractItemView* view : LocalFileList()->findChildren<QAbstractItemView*>()) {
        view->setAcceptDrops(true);
        view->viewport()->setAcceptDrops(true);
        view->viewport()->installEventFilter(this);
    }
}

bool TMainMenuForm::HandleDrop(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
        return false;
    const bool onMemo = watched == fInformation->FileList()->viewport();
    bool onList = false;
    for (QAbstractItemView* view : LocalFileList()->findChildren<QAbstractItemView*>())
        onList = onList || watched == view->viewport();
    if (!onMemo && !onList)
        return false;
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList files = DroppedFiles(drop->mimeData());
    if (files.isEmpty()) {
        // Text dragged within the panel keeps its usual handling; anything
        // else is not taken.
        if (onMemo && drop->mimeData() && !drop->mimeData()->hasUrls())
            return false;
        drop->ignore();
        return true;
    }
    drop->setDropAction(Qt::CopyAction);
    drop->accept();
    if (type == QEvent::Drop) {
        if (onMemo)
            AddToFileList(files);
        else
            SelectSourceFile(files.first());
    }
    return true;
}

bool TMainMenuForm::RunPicker(quint16 mode, QString* folder, QString* name)
{
    folder->clear();
    name->clear();
    if (!LocalFile)
        return false;
    LocalFile->FunctionIndex = mode;
    if (!LocalFile->Execute())
        return false;
    *folder = LocalFile->DirectoryLabel->text();
    *name = LocalFile->FileNameEdit->text();
    return true;
}

void TMainMenuForm::NewFileListActionExecute()
{
    fInformation->FileList()->clear();
    AddressList.Clear();
}

void TMainMenuForm::LoadFileListActionExecute()
{
    fInformation->FileList()->clear();
    QString folder, name;
    if (!RunPicker(1, &folder, &name) || folder.isEmpty())
        return;
    FileLists::ListEncoding encoding;
    // A list that cannot be read leaves the panel empty.
    if (auto lines = FileLists::LoadListFile(NX_File::IncludeTrailingSeparator(folder) + name, &encoding)) {
        ListEncoding = encoding;
        fInformation->FileList()->setPlainText(lines->join(QLatin1Char('\n')));
    }
}

namespace {
QStringList MemoLines(const QPlainTextEdit* memo)
{
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
} // namespace

void TMainMenuForm::SaveFileListActionExecute()
{
    QString folder, name;
    if (!RunPicker(2, &folder, &name))
        return;
    const QString path = ProcessText::OutputPath(folder, name, QStringLiteral("Result"), QStringLiteral(".txt"));
    if (path.isEmpty())
        return;
    try {
        FileLists::SaveListFile(path, MemoLines(fInformation->FileList()), ListEncoding);
    } catch (const std::exception& error) {
        TQvrApplication::ShowError(QString::fromLocal8Bit(error.what()));
    }
}

void TMainMenuForm::SaveProcessInformationActionExecute()
{
    QString folder, name;
    if (!RunPicker(2, &folder, &name))
        return;
    const QString path = ProcessText::OutputPath(folder, name, QStringLiteral("Result"), QStringLiteral(".txt"));
    if (path.isEmpty())
        return;
    try {
        FileLists::SaveListFile(path, ProcessLogLines(), ListEncoding);
    } catch (const std::exception& error) {
        TQvrApplication::ShowError(QString::fromLocal8Bit(error.what()));
    }
}

void TMainMenuForm::FindFilesActionExecute()
{
    RestoreMainWindow();
    SearchPanel->setVisible(!SearchPanel->isVisible());
    if (SearchPanel->isVisible()) {
        fInformation->Log()->show();
        fInformation->Header()->show();
        // The search starts with its name: the keyboard goes there at once.
        SearchFileEdit->setFocus(Qt::OtherFocusReason);
    }
}

void TMainMenuForm::SearchButtonClick()
{
    const bool createList = CreateFileListCheckBox->isChecked();
    if (fInformation->FileList()->isHidden() && createList) {
        FileListAction->setChecked(true);
        FileListActionExecute();
    }
    const QString folder = NX_File::IncludeTrailingSeparator(fBrowser->Folder());
    const QString mask = SearchFileEdit->text().trimmed();
    if (createList)
        fInformation->FileList()->clear();
    // An empty mask matches no name: there is nothing to search for (and no
    // walk of the whole tree below the folder).
    if (createList && !mask.isEmpty()) {
        // The window stays live while the tree is walked; leaving ends the walk.
        struct TLeaving {};
        QPointer<QPlainTextEdit> memo = fInformation->FileList();
        try {
            FileLists::SearchFiles(
                mask == QLatin1String("*.*") ? QStringLiteral("*") : mask, folder,
                [memo](const QString& path) {
                    if (memo)
                        memo->appendPlainText(path);
                },
                [this, memo] {
                    QCoreApplication::processEvents();
                    if (!memo || Closing)
                        throw TLeaving{};
                });
        } catch (const TLeaving&) {
            return;
        }
    }
    LocalFileList()->SetMask(mask);
    LocalFileList()->Refresh();
}

void TMainMenuForm::CreatePackageActionExecute()
{
    const QString source = SystemSettingsForm ? SystemSettingsForm->EncryptFolderEdit->text() : QString();
    QString folder, name;
    if (!RunPicker(7, &folder, &name))
        return;
    const QString path = ProcessText::OutputPath(folder, name, QStringLiteral("ZAZizudo"), QStringLiteral(".zip"));
    if (path.isEmpty())
        return;
    // The package is built beside its place and renamed over an existing
    // one only when complete, so a failure or a cancel leaves the old
    // package whole. Large folders take a while: the work runs on a thread
    // of its own and the window shows how far it is.
    struct TState {
        std::atomic<int> percent{0};
        std::atomic<bool> cancel{false};
        QString error;
    };
    auto state = std::make_shared<TState>();
    PackageCancel = false;
    QThread* worker = QThread::create([state, source, path, this] {
        try {
            Packages::CreatePackage(
                source, path, [state](double done) { state->percent = int(done * 100); },
                [state, this] { return state->cancel.load() || PackageCancel.load(); });
        } catch (const std::exception& e) {
            state->error = QString::fromLocal8Bit(e.what());
        }
    });
    worker->setObjectName(QStringLiteral("Package"));
    Package = worker;
    //: %1 is the path of the package being written.
    QProgressDialog progress(MainText::tr("Creating package %1").arg(path), MainText::tr("Cancel"), 0, 100, this);
    progress.setObjectName(QStringLiteral("PackageProgress"));
    progress.setWindowTitle(QStringLiteral("QVR"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    // A quick package shows no window at all.
    progress.setMinimumDuration(300);
    connect(&progress, &QProgressDialog::canceled, &progress, [state] { state->cancel = true; });
    QEventLoop loop;
    connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    connect(&tick, &QTimer::timeout, &progress, [&] {
        if (!progress.wasCanceled())
            progress.setValue(state->percent);
    });
    {
        const TWaitCursor hourglass;
        worker->start();
        tick.start(100);
        if (!worker->isFinished())
            loop.exec();
        worker->wait();
        tick.stop();
        progress.hide();
    }
    delete worker;
    if (!state->error.isEmpty() && !state->cancel && !PackageCancel)
        TQvrApplication::ShowError(state->error);
    ShowResultFolder(QFileInfo(path).absolutePath());
}

} // namespace qvr
