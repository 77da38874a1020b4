/*
 * Builds the file picker window, in which a folder tree on the left drives the file list on the
 * right. The bold folder label above them and the name edit below them hold the chosen path. Each
 * time the program shows the window, ApplyMode looks up FunctionIndex in the mode table and sets
 * the title, the file mask, the text beside OK, the file header and whether the name may be typed.
 * Only modes 1 and 8 let the list open zip archives. The list reports opened folders and
 * selections back, and these update the label and the name. On accept, a name inside an archive is
 * extracted first, and ChosenPath then joins the label and the name.
 */
#include "gui/file_manager_window.h"

#include "gui/widgets.h"
#include "gui/message_box.h"
#include "core/file_helpers.h"
#include "gui/application.h"
#include "gui/shell_views.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qvr {

namespace {

// One row of the mode table: the FunctionIndex value it answers to, the window title, the list's
// file mask, the text beside OK, the file header text, and whether the name edit is read-only.
struct TPickerMode {
    quint16 index;
    const char* caption;
    const char* mask;
    const char* processLabel;
    const char* fileTypeLabel; // nullptr: the header keeps its text
    bool nameReadOnly;
};

// QT_TRANSLATE_NOOP only marks these texts for translation; ApplyMode translates them when it uses
// them. An index absent from the table, such as 0, leaves the previous title, mask, labels and
// read-only state in place.
constexpr TPickerMode kModes[] = {
    {1, QT_TRANSLATE_NOOP("TLocalFile", "Load file list"), "*.txt", QT_TRANSLATE_NOOP("TLocalFile", "Load file"),
     QT_TRANSLATE_NOOP("TLocalFile", "Select text [*.txt] file"), true},
    {2, QT_TRANSLATE_NOOP("TLocalFile", "Save file list"), "*.txt", QT_TRANSLATE_NOOP("TLocalFile", "Save file"),
     nullptr, false},
    {7, QT_TRANSLATE_NOOP("TLocalFile", "New package"), "*.zip", QT_TRANSLATE_NOOP("TLocalFile", "Create package"),
     QT_TRANSLATE_NOOP("TLocalFile", "ZIP package [*.zip] file"), false},
    {8, QT_TRANSLATE_NOOP("TLocalFile", "Load source file"), "*.*", QT_TRANSLATE_NOOP("TLocalFile", "Select file"),
     QT_TRANSLATE_NOOP("TLocalFile", "Select file"), true},
    {9, QT_TRANSLATE_NOOP("TLocalFile", "Load target file"), "*.*", QT_TRANSLATE_NOOP("TLocalFile", "Select file"),
     QT_TRANSLATE_NOOP("TLocalFile", "Select file"), true},
};

} // namespace

TLocalFile::TLocalFile(QWidget* parent)
    : TQvrDialog(parent)
{
    setObjectName("LocalFile");
    setWindowTitle(tr("File Manager"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);

    // Top bar: the chosen folder and the up button.
    auto* top = new QHBoxLayout;
    DirectoryLabel = new QLabel(this);
    DirectoryLabel->setObjectName("DirectoryLabel");
    // The path is what the label says; a name of its own would hide it.
    DirectoryLabel->setAccessibleDescription(tr("Folder"));
    // An Ignored horizontal policy keeps a long path from widening the window; the label is cut
    // instead.
    DirectoryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    DirectoryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont strong = DirectoryLabel->font();
    strong.setBold(true);
    DirectoryLabel->setFont(strong);
    auto* upCaption = new QLabel(tr("Directory Up"), this);
    upCaption->setObjectName(QStringLiteral("DirectoryUpLabel"));
    DirectoryUpButton = new QToolButton(this);
    DirectoryUpButton->setObjectName(QStringLiteral("DirectoryUpButton"));
    DirectoryUpButton->setIcon(QIcon(QStringLiteral(":/icons/up.png")));
    DirectoryUpButton->setIconSize(QSize(20, 20));
    DirectoryUpButton->setAutoRaise(true);
    DirectoryUpButton->setAccessibleName(tr("Directory Up"));
    DirectoryUpButton->setToolTip(tr("Directory Up"));
    upCaption->setBuddy(DirectoryUpButton);
    top->addWidget(DirectoryLabel, 1);
    top->addWidget(upCaption);
    top->addWidget(DirectoryUpButton);
    layout->addLayout(top);

    // Tree and list.
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->setObjectName(QStringLiteral("PickerSplitter"));
    splitter->setChildrenCollapsible(false);
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(0);
    leftLayout->addWidget(MakeHeader(tr("Select folder"), QStringLiteral("SelectFolderLabel"), left));
    ShellTree = new TShellTree(true, left);
    ShellTree->setObjectName(QStringLiteral("ShellTree"));
    ShellTree->setAccessibleName(tr("Select folder"));
    leftLayout->addWidget(ShellTree, 1);
    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);
    FileTypeLabel = MakeHeader(tr("Select file"), QStringLiteral("FileTypeLabel"), right);
    rightLayout->addWidget(FileTypeLabel);
    LocalFileList = new TShellList(true, right);
    LocalFileList->setObjectName(QStringLiteral("LocalFileList"));
    LocalFileList->setAccessibleName(tr("Select file"));
    LocalFileList->SetViewStyle(TShellList::vsList);
    // This is only the starting mask; ApplyMode replaces it with the mask of the current mode
    // before each use.
    LocalFileList->SetMask(QStringLiteral("*.txt"));
    LocalFileList->SetMultiSelect(true);
    rightLayout->addWidget(LocalFileList, 1);
    splitter->addWidget(left);
    splitter->addWidget(right);
    // Starting split of the 720-pixel-wide window. Since the children are not collapsible, neither
    // side can be dragged down to nothing.
    splitter->setSizes({260, 440});
    layout->addWidget(splitter, 1);

    // Name bar.
    auto* nameRow = new QHBoxLayout;
    auto* nameCaption = new QLabel(tr("File Name"), this);
    nameCaption->setObjectName(QStringLiteral("FileNameLabel"));
    FileNameEdit = new QLineEdit(this);
    FileNameEdit->setObjectName("FileNameEdit");
    FileNameEdit->setAccessibleName(tr("File Name"));
    nameCaption->setBuddy(FileNameEdit);
    nameRow->addWidget(nameCaption);
    nameRow->addWidget(FileNameEdit, 1);
    layout->addLayout(nameRow);

    // Bottom bar: OK with its label, Cancel with its label.
    auto* bottom = new QHBoxLayout;
    ProcessLabel = new QLabel(tr("Save file"), this);
    ProcessLabel->setObjectName(QStringLiteral("ProcessLabel"));
    OkButton = new QPushButton(this);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    OkButton->setIcon(QIcon(QStringLiteral(":/icons/ok.png")));
    OkButton->setIconSize(QSize(20, 20));
    // As the default button, OK takes Enter wherever focus is not on another button. Cancel has
    // autoDefault off, so focusing it does not move that role to it.
    OkButton->setDefault(true);
    auto* cancelCaption = new QLabel(tr("Cancel"), this);
    cancelCaption->setObjectName(QStringLiteral("CancelLabel"));
    CancelButton = new QPushButton(this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setIcon(QIcon(QStringLiteral(":/icons/close.png")));
    CancelButton->setIconSize(QSize(20, 20));
    CancelButton->setAutoDefault(false);
    CancelButton->setAccessibleName(tr("Cancel"));
    bottom->addStretch(1);
    bottom->addWidget(ProcessLabel);
    bottom->addWidget(OkButton);
    bottom->addSpacing(16);
    bottom->addWidget(cancelCaption);
    bottom->addWidget(CancelButton);
    layout->addLayout(bottom);
    ProcessLabel->setBuddy(OkButton);
    cancelCaption->setBuddy(CancelButton);
    // OK has no text of its own, so its accessible name follows the label beside it; ApplyMode
    // renews the name whenever it changes the label.
    OkButton->setAccessibleName(ProcessLabel->text());

    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The tree drives the list through ShellTreeChange, and the list feeds opened folders back
    // through ListFolderOpened; the two stay in step in both directions.
    connect(ShellTree, &TShellTree::SelectedPathChanged, this, &TLocalFile::ShellTreeChange);
    connect(LocalFileList, &TShellList::ItemSelectionChanged, this, &TLocalFile::LocalFileListSelectItem);
    connect(LocalFileList, &TShellList::FolderOpened, this, &TLocalFile::ListFolderOpened);
    connect(LocalFileList, &TShellList::ArchiveFailed, this, [this](const QString& reason) {
        MessageBox::Show(this, QMessageBox::Warning, reason);
    });
    connect(DirectoryUpButton, &QToolButton::clicked, this, &TLocalFile::DirectoryUpButtonClick);

    SetClientSize(720, 397);
    // This runs after the connections above, so any SelectedPathChanged it raises already reaches
    // ShellTreeChange.
    ShellTree->SetSelectedPath(QDir::homePath());
}

void TLocalFile::ShellTreeChange(const QString& path)
{
    // The label is set before the list is asked to show the folder, so it names the tree's folder
    // even if the list cannot open it.
    DirectoryLabel->setText(path);
    LocalFileList->ShowFolder(path);
}

void TLocalFile::LocalFileListSelectItem(const QString& path, bool isFolder, bool selected)
{
    // Hands the clicked entry to ShowListSelection together with the label and the name edit it
    // may write to.
    ShowListSelection(path, isFolder, DirectoryLabel, FileNameEdit);
}

void TLocalFile::ListFolderOpened(const QString& folder)
{
    // The tree shows real folders only; inside an archive it stays on the
    // folder that holds the archive, and the label names the folder shown.
    if (Archives.ArchiveOf(folder).isEmpty())
        ShellTree->SetSelectedPath(folder);
    // The label is set in both cases, so inside an archive it names the archive folder while the
    // tree stays on a real one.
    DirectoryLabel->setText(folder);
}

void TLocalFile::accept()
{
    // The path is read back from the widgets themselves; the label and the edit are the only
    // record of the choice.
    const QString folder = DirectoryLabel->text();
    const QString name = FileNameEdit->text();
    // With an empty folder or name nothing is extracted, and the window still closes as accepted.
    if (!folder.isEmpty() && !name.isEmpty()) {
        const QString path = NX_File::IncludeTrailingSeparator(folder) + name;
        // ArchiveOf is non-empty only when the joined path lies inside an open archive. Only then
        // is the entry written out as a real file before the window closes.
        if (!Archives.ArchiveOf(path).isEmpty()) {
            try {
                // The wait cursor lasts only for the extraction and goes when the try block ends,
                // including when Materialize throws.
                const TWaitCursor hourglass;
                Archives.Materialize(path);
            } catch (const std::exception& e) {
                MessageBox::Show(this, QMessageBox::Warning, QString::fromLocal8Bit(e.what()));
                return; // the window stays open
            }
        }
    }
    TQvrDialog::accept();
}

void TLocalFile::DirectoryUpButtonClick()
{
    // The list goes up rather than the tree, because the list also knows archive folders that the
    // tree does not show.
    LocalFileList->GoUp();
}

void TLocalFile::showEvent(QShowEvent* event)
{
    // Spontaneous show events come from the window system, for example when the window is
    // restored. Only a show started by the program resets the mode, so restoring the window keeps
    // a typed name.
    if (!event->spontaneous())
        ApplyMode();
    TQvrDialog::showEvent(event);
}

void TLocalFile::ApplyMode()
{
    FileNameEdit->clear();
    // Only a file to load may come out of an archive; a mode that saves (or
    // names a test run's output) leaves an archive it finds open.
    const bool archives = FunctionIndex == 1 || FunctionIndex == 8;
    // A null pointer turns archive browsing off in the list.
    LocalFileList->SetArchives(archives ? &Archives : nullptr);
    // If the list was left inside an archive by an earlier loading mode and the new mode allows no
    // archives, the list, the tree and the label all move to the folder that holds the archive
    // file, which absolutePath gives.
    if (!archives && !Archives.ArchiveOf(LocalFileList->Folder()).isEmpty()) {
        const QString real = QFileInfo(Archives.ArchiveOf(LocalFileList->Folder())).absolutePath();
        LocalFileList->ShowFolder(real);
        ShellTree->SetSelectedPath(real);
        DirectoryLabel->setText(real);
    }
    // The mode table's texts carry their own context (the class's tr()
    // context is its qualified name).
    const auto shown = [](const char* text) { return QCoreApplication::translate("TLocalFile", text); };
    for (const TPickerMode& mode : kModes) {
        // The first matching row wins; the loop stops there.
        if (mode.index != FunctionIndex)
            continue;
        setWindowTitle(shown(mode.caption));
        LocalFileList->SetMask(QLatin1String(mode.mask));
        ProcessLabel->setText(shown(mode.processLabel));
        OkButton->setAccessibleName(ProcessLabel->text());
        // Mode 2's header text is null, so its header keeps whatever the previous mode wrote.
        if (mode.fileTypeLabel)
            FileTypeLabel->setText(shown(mode.fileTypeLabel));
        FileNameEdit->setReadOnly(mode.nameReadOnly);
        break;
    }
    // Focus goes where the user acts first: the list when the name can only come from a selection,
    // the edit when it is typed.
    if (FileNameEdit->isReadOnly())
        LocalFileList->setFocus();
    else
        FileNameEdit->setFocus();
}

QString TLocalFile::ChosenPath() const
{
    // Only an accepted window with a folder gives a path. An empty name still gives the folder
    // with its trailing separator.
    if (!ModalResultOk() || DirectoryLabel->text().isEmpty())
        return {};
    // For example, label "/home/u" and name "a.txt" give "/home/u/a.txt".
    return NX_File::IncludeTrailingSeparator(DirectoryLabel->text()) + FileNameEdit->text();
}

} // namespace qvr
