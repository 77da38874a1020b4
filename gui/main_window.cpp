#include "gui/main_window.h"
#include "gui/main_text.h"

#include "gui/accessible_views.h"
#include "gui/device_watch.h"
#include "gui/file_manager_window.h"
#include "gui/forms.h"
#include "gui/message_box.h"
#include "core/file_helpers.h"
#include "gui/application.h"
#include "gui/shell_views.h"
#include "core/process_text.h"
#include "gui/online/endpoints.h"
#include "gui/online/info_window.h"
#include "gui/online/about_window.h"
#include "gui/online/contact_window.h"
#include "gui/online/help_window.h"
#include "gui/online/update_window.h"
#include "gui/online/web_opener.h"
#include "core/job_state.h"
#include "core/machine_id.h"
#include "gui/settings/standard_settings_window.h"
#include "gui/settings/system_settings_window.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCursor>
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

namespace {

constexpr int SC_MINIMIZE = 0xF020;
constexpr qintptr WM_LBUTTONDOWN = 513;

QIcon Icon(const char* name)
{
    return QIcon(QStringLiteral(":/icons/%1.png").arg(QLatin1String(name)));
}

QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/icons/qvr_%1.png").arg(size), QSize(size, size));
    return icon;
}

QLabel* MakeLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    return label;
}

// The caption strip over a pane ("Select folder", "Select file", ...).
QLabel* MakeHeader(const QString& text, const QString& objectName, QWidget* parent)
{
    QLabel* label = MakeLabel(text, objectName, parent);
    label->setAutoFillBackground(true);
    label->setBackgroundRole(QPalette::Button);
    label->setForegroundRole(QPalette::ButtonText);
    label->setContentsMargins(6, 3, 6, 3);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// A bar of the window: a widget with a horizontal layout and small margins.
QWidget* MakeBar(const QString& objectName, QWidget* parent, QHBoxLayout** layout)
{
    auto* bar = new QWidget(parent);
    bar->setObjectName(objectName);
    *layout = new QHBoxLayout(bar);
    (*layout)->setContentsMargins(6, 2, 6, 2);
    (*layout)->setSpacing(6);
    return bar;
}

// A button that shows only a picture: its hint or caption is its name for
// assistive technology.
QToolButton* MakePictureButton(const QString& objectName, const QIcon& icon, const QString& name, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(icon);
    button->setIconSize(QSize(22, 22));
    button->setAutoRaise(true);
    button->setAccessibleName(name);
    return button;
}

// A button's hint repeats its name; read after the name it would say the
// same twice, so the button describes itself by its shortcut key instead.
void DescribeByShortcut(QToolButton* button, const QAction* action)
{
    button->setAccessibleDescription(action->shortcut().toString(QKeySequence::NativeText));
}

} // namespace

// ---------------------------------------------------------- TSortedStringList

bool TSortedStringList::Add(const QString& entry)
{
    auto less = [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; };
    const auto at = std::lower_bound(Items.begin(), Items.end(), entry, less);
    if (at != Items.end() && QString::compare(*at, entry, Qt::CaseInsensitive) == 0)
        return false;
    Items.insert(at, entry);
    return true;
}

// -------------------------------------------------------------- TMainMenuForm

TMainMenuForm::TMainMenuForm(QWidget* parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("MainMenuForm"));
    setWindowTitle(QStringLiteral("QVR"));
    setWindowIcon(ApplicationIcon());
    setMinimumSize(840, 600);
    Controller = new TProcessController(static_cast<TProcessHost*>(this), this);

    CreateActions();
    CreateMenus();
    CreateToolBar();
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainPanel"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(CreateCentralArea(), 1);
    layout->addWidget(CreateProcessBar());
    setCentralWidget(central);
    CreateTray();

    resize(980, 680);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        resize(size().boundedTo(available.size()).expandedTo(minimumSize()));
        move(available.center() - rect().center());
    }
    FormCreate();
}

TMainMenuForm::~TMainMenuForm()
{
    // Removes the tray icon before the window goes.
    if (TrayIcon)
        TrayIcon->hide();
}

// ------------------------------------------------------------------ building

void TMainMenuForm::CreateActions()
{
    auto make = [this](QAction*& action, const QString& objectName, const QString& text, const QKeySequence& shortcut,
                       const QString& hint, void (TMainMenuForm::*slot)()) {
        action = new QAction(text, this);
        action->setObjectName(objectName);
        if (!shortcut.isEmpty())
            action->setShortcut(shortcut);
        if (!hint.isEmpty())
            action->setToolTip(hint);
        if (slot)
            connect(action, &QAction::triggered, this, slot);
        // The shortcut works wherever the focus is in the main window.
        addAction(action);
    };
    auto check = [](QAction* action, bool checked) {
        action->setCheckable(true);
        action->setChecked(checked);
    };
    using F = TMainMenuForm;
    make(CreateNewFolderAction, "CreateNewFolderAction", MainText::tr("Create new folder"), QKeySequence("Ctrl+N"),
         MainText::tr("Create new folder ... "), &F::CreateNewFolderActionExecute);
    make(RenameSelectedAction, "RenameSelectedAction", MainText::tr("Rename selected"), QKeySequence("Ctrl+R"),
         MainText::tr("Rename selected ... "), &F::RenameSelectedActionExecute);
    make(DeletePermanentlyAction, "DeletePermanentlyAction", MainText::tr("Delete permanently"), QKeySequence("Ctrl+Del"),
         MainText::tr("Delete prermanently ... "), &F::DeletePermanentlyActionExecute);
    make(SaveProcessInformationAction, "SaveProcessInformationAction", MainText::tr("Save process information ... "),
         QKeySequence("Ctrl+S"), {}, &F::SaveProcessInformationActionExecute);
    make(ExitAction, "ExitAction", MainText::tr("Exit ..."), QKeySequence("Ctrl+X"), {}, &F::ExitActionExecute);

    make(FileListAsReportAction, "FileListAsReportAction", MainText::tr("File list as report"), {}, {},
         &F::FileListAsReportActionExecute);
    check(FileListAsReportAction, false);
    make(ProcessInformationAction, "ProcessInformationAction", MainText::tr("Process information"), {}, {},
         &F::ProcessInformationActionExecute);
    check(ProcessInformationAction, true);
    make(FileListAction, "FileListAction", MainText::tr("File list"), {}, {}, &F::FileListActionExecute);
    check(FileListAction, false);
    make(ControlPanelAction, "ControlPanelAction", MainText::tr("Control panel"), {}, {}, nullptr);
    check(ControlPanelAction, true);
    make(DirectoryInformationAction, "DirectoryInformationAction", MainText::tr("Directory information"), {}, {},
         &F::DirectoryInformationActionExecute);
    check(DirectoryInformationAction, true);
    make(ObjectFileAction, "ObjectFileAction", MainText::tr("Object file"), {}, {}, nullptr);
    check(ObjectFileAction, true);
    make(PasswordAction, "PasswordAction", MainText::tr("Password"), {}, {}, &F::PasswordActionExecute);
    check(PasswordAction, true);
    make(DestinationFileAction, "DestinationFileAction", MainText::tr("Destination file"), {}, {},
         &F::DestinationFileActionExecute);
    check(DestinationFileAction, true);

    make(FindFilesAction, "FindFilesAction", MainText::tr("Find files ..."), QKeySequence("Ctrl+F"), MainText::tr("Find files ... "),
         &F::FindFilesActionExecute);
    make(EncriptReadyAction, "EncriptReadyAction", MainText::tr("Lock file ..."), QKeySequence("F11"), MainText::tr("Lock file ... "),
         &F::EncriptReadyActionExecute);
    make(DecriptReadyAction, "DecriptReadyAction", MainText::tr("Unlock file ..."), QKeySequence("F12"), MainText::tr("Unlock file ... "),
         &F::DecriptReadyActionExecute);
    make(CreatePackageAction, "CreatePackageAction", MainText::tr("Create package ... "), QKeySequence("F4"),
         MainText::tr("Create package ... "), &F::CreatePackageActionExecute);
    make(NewFileListAction, "NewFileListAction", MainText::tr("New File List ..."), QKeySequence("Ctrl+Alt+N"),
         MainText::tr("New file list ..."), &F::NewFileListActionExecute);
    make(LoadFileListAction, "LoadFileListAction", MainText::tr("Loaf file list ..."), QKeySequence("Ctrl+L"),
         MainText::tr("Load file list ... "), &F::LoadFileListActionExecute);
    make(SaveFileListAction, "SaveFileListAction", MainText::tr("Save file list ..."), QKeySequence("Ctrl+Alt+S"),
         MainText::tr("Save file list ... "), &F::SaveFileListActionExecute);
    make(SystemSettingsAction, "SystemSettingsAction", MainText::tr("System settings ..."), QKeySequence("F10"),
         MainText::tr("System settings ... "), &F::SystemSettingsActionExecute);
    make(EncryptSettingsAction, "EncryptSettingsAction", MainText::tr("Encrypt settings ..."), QKeySequence("F8"),
         MainText::tr("Encript settings ..."), &F::EncryptSettingsActionExecute);

    make(HelpInformationAction, "HelpInformationAction", MainText::tr("Help information"), {}, {},
         &F::HelpInformationActionExecute);
    make(CheckForUpdatesAction, "CheckForUpdatesAction", MainText::tr("Check for updates"), {}, {},
         &F::CheckForUpdatesActionExecute);
    make(ContactUsAction, "ContactUsAction", MainText::tr("Contact us"), {}, {}, &F::ContactUsActionExecute);
    make(AboutQVC1, "AboutQVC1", MainText::tr("About QVR  ..."), {}, {}, &F::AboutQVC1Click);

    make(ProtectFilesAction, "ProtectFilesAction", MainText::tr("Protect files ..."), {}, {}, &F::ProtectFilesActionExecute);
    make(CancelProcessAction, "CancelProcessAction", MainText::tr("Cancel process ..."), {}, {}, &F::CancelProcessActionExecute);
    make(TrayProtectSelectedAction, "TrayProtectSelectedAction", MainText::tr("Protect selected ..."), {}, {},
         &F::EncriptReadyActionExecute);
    make(TrayUnlockSelectedAction, "TrayUnlockSelectedAction", MainText::tr("Unlock selected ..."), {}, {},
         &F::DecriptReadyActionExecute);
    make(TraySearchFilesAction, "TraySearchFilesAction", MainText::tr("Search files ..."), {}, {}, &F::FindFilesActionExecute);
    make(TraySystemSettingsAction, "TraySystemSettingsAction", MainText::tr("System Settings ..."), {}, {},
         &F::SystemSettingsActionExecute);

    make(DirectoryUpAction, "DirectoryUpAction", MainText::tr("Directory Up"), QKeySequence("Alt+Up"), MainText::tr("Directory Up ..."),
         &F::DirectoryUpActionExecute);
    make(BackAction, "BackAction", MainText::tr("Back"), QKeySequence("Alt+Left"), MainText::tr("Back ..."), &F::BackActionExecute);
    make(ForwardAction, "ForwardAction", MainText::tr("Forward"), QKeySequence("Alt+Right"), MainText::tr("Forward ..."),
         &F::ForwardActionExecute);
    make(RefreshAction, "RefreshAction", MainText::tr("Refresh"), QKeySequence("F5"), MainText::tr("Refresh ..."), &F::RefreshActionExecute);

    // Start operations of the process control; they have no menu entry.
    const struct {
        QAction** action;
        const char* name;
        int kind;
    } starts[] = {
        {&EncriptLocalFileUsingPasswordAction, "EncriptLocalFileUsingPasswordAction", pkPasswordLock},
        {&DecriptLocalFileUsingPasswordAction, "DecriptLocalFileUsingPasswordAction", pkPasswordUnlock},
        {&EncriptLocalFileUsingFileAction, "EncriptLocalFileUsingFileAction", pkObjectFileLock},
        {&DecriptLocalFileUsingFileAction, "DecriptLocalFileUsingFileAction", pkObjectFileUnlock},
        {&EncryptUsingStandardProcessAction, "EncryptUsingStandardProcessAction", pkStandardEncryption},
        {&DecryptUsingStandardProcessAction, "DecryptUsingStandardProcessAction", pkStandardDecryption},
    };
    for (const auto& start : starts) {
        make(*start.action, QLatin1String(start.name), "", {}, {}, nullptr);
        const int kind = start.kind;
        connect(*start.action, &QAction::triggered, this, [this, kind] { StartKind(kind); });
    }
    make(PacketProcessAction, "PacketProcessAction", "", {}, {}, &F::PacketProcessActionExecute);
}

void TMainMenuForm::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    FileMenu = bar->addMenu(MainText::tr("&File"));
    FileMenu->setObjectName(QStringLiteral("FileMenu"));
    FileMenu->addActions({CreateNewFolderAction, RenameSelectedAction, DeletePermanentlyAction});
    FileMenu->addSeparator();
    FileMenu->addAction(SaveProcessInformationAction);
    FileMenu->addSeparator();
    FileMenu->addAction(ExitAction);

    ViewMenu = bar->addMenu(MainText::tr("&View"));
    ViewMenu->setObjectName(QStringLiteral("ViewMenu"));
    ViewMenu->addAction(FileListAsReportAction);
    ViewMenu->addSeparator();
    ViewMenu->addActions({ProcessInformationAction, FileListAction});
    ViewMenu->addSeparator();
    ViewMenu->addActions({ControlPanelAction, DirectoryInformationAction, ObjectFileAction, PasswordAction,
                          DestinationFileAction});

    ToolsMenu = bar->addMenu(MainText::tr("&Tools"));
    ToolsMenu->setObjectName(QStringLiteral("ToolsMenu"));
    ToolsMenu->addActions({FindFilesAction, EncriptReadyAction, DecriptReadyAction});
    PacketModeMenu = ToolsMenu->addMenu(MainText::tr("Packet mode ..."));
    PacketModeMenu->setObjectName(QStringLiteral("PacketModeMenu"));
    PacketModeMenu->addActions({CreatePackageAction, NewFileListAction, LoadFileListAction, SaveFileListAction});
    // Disabled until packet mode is switched on; the shortcuts of its entries
    // work in every mode.
    PacketModeMenu->menuAction()->setEnabled(false);
    ToolsMenu->addSeparator();
    ToolsMenu->addActions({SystemSettingsAction, EncryptSettingsAction});

    HelpMenu = bar->addMenu(MainText::tr("&Help"));
    HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
    HelpMenu->addActions({HelpInformationAction, CheckForUpdatesAction, ContactUsAction});
    HelpMenu->addSeparator();
    HelpMenu->addAction(AboutQVC1);

    TrayMenu = new QMenu(this);
    TrayMenu->setObjectName(QStringLiteral("TrayMenu"));
    TrayMenu->addAction(ProtectFilesAction);
    TrayMenu->addSeparator();
    TrayMenu->addActions({TrayProtectSelectedAction, TrayUnlockSelectedAction, TraySearchFilesAction,
                          TraySystemSettingsAction});
    TrayMenu->addSeparator();
    TrayMenu->addAction(CancelProcessAction);
    TrayMenu->addSeparator();
    TrayMenu->addAction(ExitAction);
}

QToolButton* TMainMenuForm::ToolButtonFor(QAction* action, const QString& objectName)
{
    auto* button = new QToolButton(MainToolBar);
    button->setObjectName(objectName);
    button->setToolTip(action->toolTip());
    button->setAccessibleName(action->toolTip().trimmed());
    DescribeByShortcut(button, action);
    button->setIconSize(MainToolBar->iconSize());
    button->setAutoRaise(true);
    MainToolBar->addWidget(button);
    return button;
}

void TMainMenuForm::CreateToolBar()
{
    MainToolBar = addToolBar(MainText::tr("Toolbar"));
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    MainToolBar->setMovable(false);
    MainToolBar->setFloatable(false);
    MainToolBar->setIconSize(QSize(26, 26));
    MainToolBar->toggleViewAction()->setEnabled(false);

    const struct {
        QAction* action;
        const char* name;
        const char* icon;
        QToolButton** packetButton; // set for the buttons enabled only in packet mode
    } buttons[] = {
        {CreateNewFolderAction, "CreateNewFolderButton", "folder_new", nullptr},
        {RenameSelectedAction, "RenameSelectedButton", "rename", nullptr},
        {DeletePermanentlyAction, "DeletePermanentlyButton", "delete", nullptr},
        {nullptr, nullptr, nullptr, nullptr},
        {FindFilesAction, "FindFilesButton", "find", nullptr},
        {EncriptReadyAction, "EncriptReadyButton", "lock", nullptr},
        {DecriptReadyAction, "DecriptReadyButton", "unlock", nullptr},
        {nullptr, nullptr, nullptr, nullptr},
        {CreatePackageAction, "CreatePackageButton", "package", &CreatePackageButton},
        {NewFileListAction, "NewFileListButton", "list_new", &NewFileListButton},
        {LoadFileListAction, "LoadFileListButton", "list_open", &LoadFileListButton},
        {SaveFileListAction, "SaveFileListButton", "list_save", &SaveFileListButton},
        {nullptr, nullptr, nullptr, nullptr},
        {SystemSettingsAction, "SystemSettingsButton", "settings", nullptr},
        {EncryptSettingsAction, "EncryptSettingsButton", "encrypt_settings", nullptr},
    };
    for (const auto& b : buttons) {
        if (!b.action) {
            MainToolBar->addSeparator();
            continue;
        }
        b.action->setIcon(Icon(b.icon));
        QToolButton* button = ToolButtonFor(b.action, QLatin1String(b.name));
        button->setIcon(b.action->icon());
        QAction* action = b.action;
        connect(button, &QToolButton::clicked, action, [action] { action->trigger(); });
        if (b.packetButton) {
            *b.packetButton = button;
            button->setEnabled(false);
        }
    }

    auto* spacer = new QWidget(MainToolBar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    MainToolBar->addWidget(spacer);

    // Indicator group: "Ready" and "Process" over their lamps.
    auto* group = new QWidget(MainToolBar);
    group->setObjectName(QStringLiteral("IndicatorPanel"));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(8, 0, 8, 0);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(0);
    ReadyLabel = MakeLabel(MainText::tr("Ready"), QStringLiteral("ReadyLabel"), group);
    ProcessIndicatorLabel = MakeLabel(MainText::tr("Process"), QStringLiteral("ProcessIndicatorLabel"), group);
    auto lamp = [group](const QString& name, const char* on, const QString& accessible) {
        QIcon icon;
        icon.addFile(QStringLiteral(":/icons/%1.png").arg(QLatin1String(on)), {}, QIcon::Normal);
        icon.addFile(QStringLiteral(":/icons/lamp_off.png"), {}, QIcon::Disabled);
        QToolButton* button = MakePictureButton(name, icon, accessible, group);
        button->setIconSize(QSize(20, 20));
        button->setEnabled(false);
        button->setFocusPolicy(Qt::NoFocus); // a status lamp, not a control
        AccessibleViews::SetRole(button, QAccessible::StaticText);
        return button;
    };
    ReadyIndicator = lamp(QStringLiteral("ReadyIndicator"), "lamp_ready", MainText::tr("Ready"));
    ProcessIndicator = lamp(QStringLiteral("ProcessIndicator"), "lamp_process", MainText::tr("Process"));
    grid->addWidget(ReadyLabel, 0, 0, Qt::AlignHCenter);
    grid->addWidget(ProcessIndicatorLabel, 0, 1, Qt::AlignHCenter);
    grid->addWidget(ReadyIndicator, 1, 0, Qt::AlignHCenter);
    grid->addWidget(ProcessIndicator, 1, 1, Qt::AlignHCenter);
    MainToolBar->addWidget(group);
}

QWidget* TMainMenuForm::CreateCentralArea()
{
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("BrowserPanel"));
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);

    QHBoxLayout* row = nullptr;

    // Directory bar
    DirectoryPanel = MakeBar(QStringLiteral("DirectoryPanel"), area, &row);
    DirectoryLabel = MakeLabel({}, QStringLiteral("DirectoryLabel"), DirectoryPanel);
    DirectoryLabel->setAccessibleDescription(MainText::tr("Current folder"));
    DirectoryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path must not widen the window; it is cut at the right edge.
    DirectoryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont strong = DirectoryLabel->font();
    strong.setBold(true);
    DirectoryLabel->setFont(strong);
    row->addWidget(DirectoryLabel, 1);
    layout->addWidget(DirectoryPanel);

    // Navigation bar
    NavigationPanel = MakeBar(QStringLiteral("NavigationPanel"), area, &row);
    auto nav = [this](QAction* action, const QString& name, const char* icon) {
        action->setIcon(Icon(icon));
        QToolButton* button = MakePictureButton(name, action->icon(), action->toolTip(), NavigationPanel);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAccessibleName(action->toolTip());
        DescribeByShortcut(button, action);
        return button;
    };
    DirectoryUpButton = nav(DirectoryUpAction, QStringLiteral("DirectoryUpButton"), "up");
    BackButton = nav(BackAction, QStringLiteral("BackButton"), "back");
    ForwardButton = nav(ForwardAction, QStringLiteral("ForwardButton"), "forward");
    RefreshButton = nav(RefreshAction, QStringLiteral("RefreshButton"), "refresh");
    row->addWidget(DirectoryUpButton);
    row->addWidget(MakeLabel(MainText::tr("Directory Up"), QStringLiteral("DirectoryUpLabel"), NavigationPanel));
    row->addSpacing(12);
    row->addWidget(BackButton);
    row->addWidget(ForwardButton);
    row->addSpacing(12);
    row->addWidget(RefreshButton);
    row->addWidget(MakeLabel(MainText::tr("Refresh"), QStringLiteral("RefreshLabel"), NavigationPanel));
    row->addStretch(1);
    layout->addWidget(NavigationPanel);

    // Search bar (packet mode, "Find files ...")
    SearchPanel = MakeBar(QStringLiteral("SearchPanel"), area, &row);
    QLabel* searchCaption = MakeLabel(MainText::tr("File name"), QStringLiteral("SearchFileLabel"), SearchPanel);
    SearchFileEdit = new QLineEdit(SearchPanel);
    SearchFileEdit->setObjectName(QStringLiteral("SearchFileEdit"));
    SearchFileEdit->setAccessibleName(MainText::tr("File name"));
    searchCaption->setBuddy(SearchFileEdit);
    SearchButton = MakePictureButton(QStringLiteral("SearchButton"), Icon("find"), MainText::tr("Search"), SearchPanel);
    SearchButton->setToolTip(MainText::tr("Search"));
    CreateFileListCheckBox = new QCheckBox(MainText::tr("Create file list"), SearchPanel);
    CreateFileListCheckBox->setObjectName(QStringLiteral("CreateFileListCheckBox"));
    row->addWidget(searchCaption);
    row->addWidget(SearchFileEdit, 1);
    row->addWidget(SearchButton);
    row->addWidget(CreateFileListCheckBox);
    row->addStretch(1);
    connect(SearchButton, &QToolButton::clicked, this, &TMainMenuForm::SearchButtonClick);
    connect(SearchFileEdit, &QLineEdit::returnPressed, this, &TMainMenuForm::SearchButtonClick);
    SearchPanel->hide();
    layout->addWidget(SearchPanel);

    // Object-file bar
    ObjectFilePanel = MakeBar(QStringLiteral("ObjectFilePanel"), area, &row);
    row->addWidget(MakeLabel(MainText::tr("Object file:"), QStringLiteral("ObjectFileCaption"), ObjectFilePanel));
    ObjectFileLabel = MakeLabel({}, QStringLiteral("ObjectFileLabel"), ObjectFilePanel);
    ObjectFileLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ObjectFileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ObjectFileButton = MakePictureButton(QStringLiteral("ObjectFileButton"), Icon("object_file"),
                                         MainText::tr("Use the selected file as object file"), ObjectFilePanel);
    ObjectFileButton->setToolTip(ObjectFileButton->accessibleName());
    row->addWidget(ObjectFileLabel, 1);
    row->addWidget(ObjectFileButton);
    connect(ObjectFileButton, &QToolButton::clicked, this, &TMainMenuForm::ObjectFileButtonClick);
    ObjectFilePanel->hide();
    layout->addWidget(ObjectFilePanel);

    MainSplitter = new QSplitter(Qt::Horizontal, area);
    MainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    MainSplitter->setChildrenCollapsible(false);
    layout->addWidget(MainSplitter, 1);

    // Left side: folder tree over the information panel.
    LeftSplitter = new QSplitter(Qt::Vertical, MainSplitter);
    LeftSplitter->setObjectName(QStringLiteral("LeftSplitter"));
    LeftSplitter->setChildrenCollapsible(false);
    auto* folderPane = new QWidget(LeftSplitter);
    folderPane->setObjectName(QStringLiteral("FolderPanel"));
    auto* folderLayout = new QVBoxLayout(folderPane);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(0);
    folderLayout->addWidget(MakeHeader(MainText::tr("Select folder"), QStringLiteral("SelectFolderLabel"), folderPane));
    ShellTree = new TShellTree(false, folderPane);
    ShellTree->setObjectName(QStringLiteral("ShellTree"));
    ShellTree->setAccessibleName(MainText::tr("Select folder"));
    folderLayout->addWidget(ShellTree, 1);

    InformationPanel = new QWidget(LeftSplitter);
    InformationPanel->setObjectName(QStringLiteral("InformationPanel"));
    auto* infoLayout = new QGridLayout(InformationPanel);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->setSpacing(0);
    ProcessIntormationLabel = MakeHeader(MainText::tr("Process Informatiion"), QStringLiteral("ProcessIntormationLabel"),
                                         InformationPanel);
    DebugMemo = new QPlainTextEdit(InformationPanel);
    DebugMemo->setObjectName(QStringLiteral("DebugMemo"));
    DebugMemo->setAccessibleName(MainText::tr("Process information"));
    DebugMemo->setReadOnly(true);
    // A long line wraps within the panel, so that its date and time stay in
    // sight; paths without spaces break anywhere.
    DebugMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    DebugMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    FileListMemo = new QPlainTextEdit(InformationPanel);
    FileListMemo->setObjectName(QStringLiteral("FileListMemo"));
    FileListMemo->setAccessibleName(MainText::tr("File list"));
    FileListMemo->setTabChangesFocus(true);
    FileListMemo->setPlaceholderText(
        MainText::tr("One file per line: Alt + click files in the list or press Insert on them, drop files here, or "
                     "type their paths."));
    FileListMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    FileListMemo->hide();
    CryptoProgressBar = new QProgressBar(InformationPanel);
    CryptoProgressBar->setObjectName(QStringLiteral("CryptoProgressBar"));
    CryptoProgressBar->setAccessibleName(MainText::tr("Progress"));
    CryptoProgressBar->setOrientation(Qt::Vertical);
    CryptoProgressBar->setRange(0, 100);
    CryptoProgressBar->setValue(0);
    CryptoProgressBar->setTextVisible(false);
    CryptoProgressBar->hide();
    // The log and the file list share the panel; one of them is shown.
    MemoLayout = new QVBoxLayout;
    MemoLayout->setSpacing(0);
    MemoLayout->addWidget(DebugMemo);
    MemoLayout->addWidget(FileListMemo);
    infoLayout->addWidget(ProcessIntormationLabel, 0, 0, 1, 2);
    infoLayout->addLayout(MemoLayout, 1, 0);
    infoLayout->addWidget(CryptoProgressBar, 1, 1);
    infoLayout->setRowStretch(1, 1);
    LeftSplitter->setStretchFactor(0, 3);
    LeftSplitter->setStretchFactor(1, 2);

    // Right side: file list over the password and destination panels.
    auto* filePane = new QWidget(MainSplitter);
    filePane->setObjectName(QStringLiteral("FilePanel"));
    filePane->setMinimumWidth(400);
    auto* fileLayout = new QVBoxLayout(filePane);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(0);
    fileLayout->addWidget(MakeHeader(MainText::tr("Select file"), QStringLiteral("SelectFileLabel"), filePane));
    LocalFileList = new TShellList(false, filePane);
    LocalFileList->setObjectName(QStringLiteral("LocalFileList"));
    LocalFileList->setAccessibleName(MainText::tr("Select file"));
    fileLayout->addWidget(LocalFileList, 1);

    PasswordPanel = new QWidget(filePane);
    PasswordPanel->setObjectName(QStringLiteral("PasswordPanel"));
    auto* passwordGrid = new QGridLayout(PasswordPanel);
    passwordGrid->setContentsMargins(6, 6, 6, 4);
    passwordGrid->setHorizontalSpacing(6);
    passwordGrid->setVerticalSpacing(2);
    QLabel* passwordCaption = MakeLabel(MainText::tr("Password"), QStringLiteral("PasswordLabel"), PasswordPanel);
    PasswordEdit = new QLineEdit(PasswordPanel);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setAccessibleName(MainText::tr("Password"));
    passwordCaption->setBuddy(PasswordEdit);
    PreviewPassword = new QCheckBox(MainText::tr("Preview password"), PasswordPanel);
    PreviewPassword->setObjectName(QStringLiteral("PreviewPassword"));
    UseStabdardPassword = new QCheckBox(MainText::tr("Standard settings password"), PasswordPanel);
    UseStabdardPassword->setObjectName(QStringLiteral("UseStabdardPassword"));
    // The check boxes go below the edit, so that the edit keeps a useful
    // width even at the pane's narrowest.
    auto* options = new QHBoxLayout;
    options->setSpacing(12);
    options->addWidget(PreviewPassword);
    options->addWidget(UseStabdardPassword);
    options->addStretch(1);
    passwordGrid->addWidget(passwordCaption, 0, 0);
    passwordGrid->addWidget(PasswordEdit, 0, 1);
    passwordGrid->addLayout(options, 1, 0, 1, 2);
    PasswordEdit->installEventFilter(this);
    connect(PreviewPassword, &QCheckBox::clicked, this, &TMainMenuForm::PreviewPasswordClick);
    connect(UseStabdardPassword, &QCheckBox::clicked, this, &TMainMenuForm::UseStabdardPasswordClick);
    PasswordPanel->hide();
    fileLayout->addWidget(PasswordPanel);

    DestinationFilePanel = MakeBar(QStringLiteral("DestinationFilePanel"), filePane, &row);
    row->setContentsMargins(6, 4, 6, 6);
    QLabel* saveAsCaption = MakeLabel(MainText::tr("Save as"), QStringLiteral("SaveAsLabel"), DestinationFilePanel);
    FileNameEdit = new QLineEdit(DestinationFilePanel);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    FileNameEdit->setAccessibleName(MainText::tr("Save as"));
    saveAsCaption->setBuddy(FileNameEdit);
    row->addWidget(saveAsCaption);
    row->addWidget(FileNameEdit, 1);
    FileNameEdit->installEventFilter(this);
    DestinationFilePanel->hide();
    fileLayout->addWidget(DestinationFilePanel);
    // The captions of both panels share one width, so the edits line up.
    const int captionWidth = qMax(passwordCaption->sizeHint().width(), saveAsCaption->sizeHint().width());
    passwordCaption->setMinimumWidth(captionWidth);
    saveAsCaption->setMinimumWidth(captionWidth);
    // Room for a password or a file name of a usual length at any width.
    for (QLineEdit* edit : {PasswordEdit, FileNameEdit})
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 20);

    MainSplitter->setStretchFactor(0, 2);
    MainSplitter->setStretchFactor(1, 3);
    MainSplitter->setSizes({360, 600});

    // The browser's wiring.
    connect(ShellTree, &TShellTree::SelectedPathChanged, this, &TMainMenuForm::ShellTreeChange);
    connect(ShellTree, &TShellTree::MouseDown, this, &TMainMenuForm::ShellTreeMouseDown);
    connect(LocalFileList, &TShellList::MouseDown, this, &TMainMenuForm::LocalFileListMouseDown);
    connect(LocalFileList, &TShellList::ItemSelectionChanged, this, &TMainMenuForm::LocalFileListSelectItem);
    connect(LocalFileList, &TShellList::FolderOpened, this,
            [this](const QString& folder) { ShellTree->SetSelectedPath(folder); });

    auto* openAction = new QAction(MainText::tr("Open"), this);
    openAction->setObjectName(QStringLiteral("OpenFolderAction"));
    connect(openAction, &QAction::triggered, this, [this] {
        const QString path = LocalFileList->SelectedPath();
        if (QFileInfo(path).isDir())
            ShellTree->SetSelectedPath(path);
    });
    // Alt + click, the first way to add files to the file list, is taken by
    // many window managers (Alt + drag moves windows): the menu and Insert
    // add the selected files as well.
    AddToFileListAction = new QAction(MainText::tr("Add to file list"), this);
    AddToFileListAction->setObjectName(QStringLiteral("AddToFileListAction"));
    AddToFileListAction->setShortcut(QKeySequence(Qt::Key_Insert));
    AddToFileListAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(AddToFileListAction, &QAction::triggered, this, &TMainMenuForm::AddToFileListActionExecute);
    for (QAbstractItemView* view : LocalFileList->findChildren<QAbstractItemView*>()) {
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
        view->addActions(
            {openAction, AddToFileListAction, CreateNewFolderAction, RenameSelectedAction, DeletePermanentlyAction});
    }
    InstallDropTargets();
    return area;
}

QWidget* TMainMenuForm::CreateProcessBar()
{
    QHBoxLayout* row = nullptr;
    ProcessPanel = MakeBar(QStringLiteral("ProcessPanel"), this, &row);
    ProcessPanel->setAutoFillBackground(true);
    ProcessPanel->setBackgroundRole(QPalette::Button);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);

    ProcessLabel = MakeLabel(MainText::tr("Start process"), QStringLiteral("ProcessLabel"), ProcessPanel);
    StartProcessButton = MakePictureButton(QStringLiteral("StartProcessButton"), Icon("start"),
                                           MainText::tr("Start process"), ProcessPanel);
    StartProcessButton->setIconSize(QSize(26, 26));
    StartProcessButton->setEnabled(false);
    connect(StartProcessButton, &QToolButton::clicked, this, &TMainMenuForm::StartProcessButtonClick);

    QLabel* cancelCaption = MakeLabel(MainText::tr("Cancel process"), QStringLiteral("CancelProcessLabel"), ProcessPanel);
    CancelProcessButton = MakePictureButton(QStringLiteral("CancelProcessButton"), Icon("cancel"),
                                            MainText::tr("Cancel process"), ProcessPanel);
    CancelProcessButton->setIconSize(QSize(26, 26));
    connect(CancelProcessButton, &QToolButton::clicked, CancelProcessAction, &QAction::trigger);

    LockFileNo = MakeLabel(QStringLiteral("0"), QStringLiteral("LockFileNo"), ProcessPanel);
    UnlockFilesNo = MakeLabel(QStringLiteral("0"), QStringLiteral("UnlockFilesNo"), ProcessPanel);
    for (QLabel* counter : {LockFileNo, UnlockFilesNo}) {
        counter->setMinimumWidth(counter->fontMetrics().horizontalAdvance(QStringLiteral("00000")));
        QFont font = counter->font();
        font.setBold(true);
        counter->setFont(font);
    }
    LockFileNo->setAccessibleDescription(MainText::tr("Lock files:"));
    UnlockFilesNo->setAccessibleDescription(MainText::tr("Unlock files:"));

    row->addWidget(ProcessLabel);
    row->addWidget(StartProcessButton);
    row->addSpacing(16);
    row->addWidget(cancelCaption);
    row->addWidget(CancelProcessButton);
    row->addStretch(1);
    row->addWidget(MakeLabel(MainText::tr("Lock files:"), QStringLiteral("LockFilesLabel"), ProcessPanel));
    row->addWidget(LockFileNo);
    row->addSpacing(12);
    row->addWidget(MakeLabel(MainText::tr("Unlock files:"), QStringLiteral("UnlockFilesLabel"), ProcessPanel));
    row->addWidget(UnlockFilesNo);
    return ProcessPanel;
}

void TMainMenuForm::CreateTray()
{
    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    // Desktops that draw tray menus themselves (StatusNotifierItem) show this one.
    TrayIcon->setContextMenu(TrayMenu);
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click arrives as the tray message of a left button press.
        if (reason == QSystemTrayIcon::Trigger)
            PostProcessMessage(this, WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN);
    });
}

// ---------------------------------------------------------------- life cycle

void TMainMenuForm::FormCreate()
{
    HistoryProcess = false;
    Controller->ResetCounters();
    NX_System::JobPassword.clear();
    NX_System::ObjectFile = NX_File::IncludeTrailingSeparator(QCoreApplication::applicationDirPath())
                            + QStringLiteral("Picture/Pic_001.jpg");
    NX_System::PacketModeOn = false;

    TrayIcon->setIcon(ApplicationIcon());
    TrayIcon->setToolTip(QStringLiteral("QVR-SE"));
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon->show();

    AddressList.Clear();
    ShellHistory.clear();
    LocalFileList->SortByCurrentColumn();

    MountWatch = new TMountWatch(this);
    connect(MountWatch, &TMountWatch::DeviceChange, this, &TMainMenuForm::WMDeviceChange);

    // The browser opens in the home folder; that is not a visit of the user,
    // so the history stays empty.
    HistoryProcess = true;
    ShellTree->SetSelectedPath(QDir::homePath());
    HistoryProcess = false;
}

void TMainMenuForm::FormShow()
{
    if (SystemSettingsForm)
        SystemSettingsForm->DefaultFolders();
    ObjectFileLabel->setText(NX_System::ObjectFile);
    NX_System::MachineIdText = NX_System::GetMachineId();
}

void TMainMenuForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!Shown) {
        Shown = true;
        FormShow();
    }
}

void TMainMenuForm::closeEvent(QCloseEvent* event)
{
    if (WaitingForJob || ExitPending) {
        // Already leaving; the first close finishes once the job has ended.
        event->ignore();
        return;
    }
    if (Controller->InEndHandler()) {
        // The end of a process is being handled further down this stack, and
        // its job waits until that has returned: waiting here for the job
        // would wait forever. The information window, if open, is closed so
        // that the handler returns; the window closes right after it.
        ExitPending = true;
        Controller->StopBatch();
        event->ignore();
        if (InformationForm && InformationForm->isVisible())
            InformationForm->reject();
        return;
    }
    // A batch stops after the file that runs now; that job finishes first,
    // so that its result is not cut short. A package being written is
    // abandoned: the earlier one stays as it was.
    Controller->StopBatch();
    PackageCancel = true;
    std::unique_ptr<QProgressDialog> notice;
    if (Controller->WorkRunning() || (Package && Package->isRunning())) {
        // The window stays until the work has ended: the user is told why.
        notice = std::make_unique<QProgressDialog>(MainText::tr("Waiting for the running process to end ..."),
                                                   QString(), 0, 0, this);
        notice->setObjectName(QStringLiteral("ExitNotice"));
        notice->setWindowTitle(QStringLiteral("QVR"));
        notice->setWindowModality(Qt::WindowModal);
        notice->setMinimumDuration(0);
        notice->show();
    }
    {
        const TWaitCursor hourglass;
        WaitForJob();
    }
    notice.reset();
    if (InformationForm && InformationForm->isVisible())
        InformationForm->reject(); // the result of a batch goes with the window
    Closing = true;
    ShellHistory.clear();
    AddressList.Clear();
    event->accept();
    emit Closed();
}

void TMainMenuForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // Every minimize, whoever starts it, becomes the minimize command.
        QMetaObject::invokeMethod(this, [this] { SysCommand(SC_MINIMIZE); }, Qt::QueuedConnection);
    }
}

bool TMainMenuForm::event(QEvent* event)
{
    switch (int(event->type())) {
    case WM_TRAY_NOTIFY:
        TrayNotify(static_cast<TProcessMessage*>(event)->LParam);
        return true;
    default:
        return QMainWindow::event(event);
    }
}

// ---------------------------------------------------------------------- jobs

bool TMainMenuForm::JobRunning() const
{
    return Controller->CurrentJob() && Controller->CurrentJob()->isRunning();
}

void TMainMenuForm::WaitForJob()
{
    // The job first; its end may start reading its result back, which is
    // waited for as well.
    WaitingForJob = true;
    Controller->WaitForWork();
    for (QPointer<QThread>* which : {&Package}) {
        QPointer<QThread> thread = *which;
        if (!thread || !thread->isRunning())
            continue;
        QEventLoop loop;
        connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        connect(thread, &QObject::destroyed, &loop, &QEventLoop::quit);
        // The finished signal may have gone out just before the connection
        // was made; a periodic look covers that case.
        QTimer check;
        connect(&check, &QTimer::timeout, &loop, [&loop, &thread] {
            if (!thread || thread->isFinished())
                loop.quit();
        });
        check.start(100);
        if (thread && !thread->isFinished())
            loop.exec();
    }
    WaitingForJob = false;
}

// ---------------------------------------------------------------------- tray

bool TMainMenuForm::TrayAvailable() const
{
    if (TrayAvailableOverride)
        return *TrayAvailableOverride;
    return QSystemTrayIcon::isSystemTrayAvailable() && TrayIcon && TrayIcon->isVisible();
}

bool TMainMenuForm::SysCommand(int command)
{
    if (command != SC_MINIMIZE)
        return false;
    // Without a tray the window could never come back once hidden: it then
    // stays minimized in the task bar.
    if (!TrayAvailable())
        return false;
    hide();
    return true;
}

void TMainMenuForm::RestoreMainWindow()
{
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TMainMenuForm::TrayNotify(qintptr mouseMessage)
{
    if (mouseMessage == WM_LBUTTONDOWN)
        PopupTrayMenu();
}

void TMainMenuForm::PopupTrayMenu()
{
    TrayMenu->popup(QCursor::pos());
    TrayMenu->activateWindow();
}

void TMainMenuForm::ProtectFilesActionExecute()
{
    RestoreMainWindow();
}

void TMainMenuForm::ExitActionExecute()
{
    close();
}

// ------------------------------------------------------------------- devices

void TMainMenuForm::WMDeviceChange(int event, int deviceType, const QString& volume)
{
    if ((event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) || deviceType != DBT_DEVTYP_VOLUME)
        return;
    if (AskingDevice) {
        // One question at a time; this one is asked when the open one is answered.
        QMetaObject::invokeMethod(
            this, [this, event, deviceType, volume] { WMDeviceChange(event, deviceType, volume); },
            Qt::QueuedConnection);
        return;
    }
    //: %1 is the volume's mount point; the text shows in one message box.
    const QString arrived = MainText::tr("New device added [ %1 ]\rTerminate application?");
    //: %1 is the volume's mount point; the text shows in one message box.
    const QString removed = MainText::tr("External USB ejected [ %1 ]\rTerminate application?");
    const QString text = (event == DBT_DEVICEARRIVAL ? arrived : removed).arg(volume);
    AskingDevice = true;
    const auto answer = MessageBox::Show(this, QMessageBox::Information, text, QMessageBox::Yes | QMessageBox::No);
    AskingDevice = false;
    if (answer == QMessageBox::Yes) {
        ExitActionExecute();
        return;
    }
    ShellTree->setFocus();
}

// ------------------------------------------------------------- other windows

void TMainMenuForm::EncryptSettingsActionExecute()
{
    if (StandardEncriptingForm)
        StandardEncriptingForm->Execute();
}

void TMainMenuForm::HelpInformationActionExecute()
{
    if (HelpForm)
        HelpForm->Execute();
}

void TMainMenuForm::CheckForUpdatesActionExecute()
{
    if (UpgradeForm && UpgradeForm->Execute()) {
        const QUrl page = Endpoints::DownloadPageUrl();
        // Without a browser the user still gets the address, to copy; the
        // opener may say so only a moment later, when it has ended.
        PageOpener = WebOpener::Open(page, this, [this, page] {
            SetDefaultCursor();
            MessageBox::Show(this, QMessageBox::Warning,
                             //: %1 is the download page's address.
                             MainText::tr("No web browser could be started.\nTo download the new version, open "
                                          "this address in a web browser:\n%1")
                                 .arg(page.toString()));
        });
    }
    SetDefaultCursor();
}

void TMainMenuForm::ContactUsActionExecute()
{
    if (ContactForm)
        ContactForm->Execute();
}

void TMainMenuForm::AboutQVC1Click()
{
    if (AboutUsForm)
        AboutUsForm->Execute();
}
