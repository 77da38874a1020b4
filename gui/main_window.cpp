/*
 * The main window builds its commands from two tables, then its menus, tool bar, the panels of the
 * central area, the process bar and the tray icon, and finally resets its state in FormCreate.
 * Most work is passed to the process controller, which gets this window as its host, while the
 * window owns the life cycle. FormShow runs on the first show only; a close waits for the running
 * job and package thread before it is accepted; a minimize becomes a hide to the tray when a tray
 * is there; a volume arriving or leaving asks whether to exit. The order of building matters,
 * because later steps use the actions, the tray menu and the panels made by earlier ones.
 */
#include "gui/main_window.h"
#include "gui/main_text.h"

#include "gui/accessible_views.h"
#include "gui/widgets.h"
#include "gui/device_watch.h"
#include "gui/file_manager_window.h"
#include "gui/forms.h"
#include "gui/main_panels.h"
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

namespace qvr {

namespace {

// The command that changeEvent queues for every minimize, and the only command SysCommand acts on.
constexpr int SC_MINIMIZE = 0xF020;
// The value a left click on the tray icon carries as the last argument of WM_TRAY_NOTIFY;
// TrayNotify compares against this same constant, so both ends agree.
constexpr qintptr WM_LBUTTONDOWN = 513;

// One icon holding four sizes from the resources, used for both the window and the tray icon; Qt
// picks the size closest to what each place draws.
QIcon ApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 256})
        icon.addFile(QStringLiteral(":/icons/qvr_%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace

// ---------------------------------------------------------- TSortedStringList

bool TSortedStringList::Add(const QString& entry)
{
    // Keeps Items in case-insensitive order with no two entries equal when case is ignored.
    // lower_bound is a binary search, so it relies on Items already being in this order. For
    // example, with Items {"alpha", "Gamma"}, Add("ALPHA") finds "alpha", which compares equal,
    // and returns false with nothing inserted. Add("beta") lands on "Gamma" and is inserted before
    // it, giving {"alpha", "beta", "Gamma"}.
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
    // The controller has the window as its QObject parent, so it is deleted with the window; it
    // reaches the window back through the host interface.
    Controller = new TProcessController(static_cast<TProcessHost*>(this), this);

    // The actions come first, because the menus, the tool bar, the panels and the process bar all
    // take the action pointers. The menus come before CreateTray, which uses TrayMenu.
    CreateActions();
    CreateMenus();
    CreateToolBar();
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("MainPanel"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // A stretch of 1 gives every spare height to the browser, so the process bar keeps its own
    // height.
    layout->addWidget(CreateCentralArea(), 1);
    fProcessBar = new TProcessPanel(CancelProcessAction, this);
    connect(fProcessBar, &TProcessPanel::StartClicked, this, &TMainMenuForm::StartProcessButtonClick);
    layout->addWidget(fProcessBar);
    setCentralWidget(central);
    CreateTray();

    // Starts at 980 x 680, then shrinks to the screen's free area but never below the minimum
    // size. For example, a free area of 800 x 560 first gives 800 x 560, and expandedTo raises
    // that to 840 x 600.
    resize(980, 680);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        resize(size().boundedTo(available.size()).expandedTo(minimumSize()));
        // rect() is in the window's own coordinates, so subtracting its centre from the screen's
        // centre places the window's middle at the middle of the free area.
        move(available.center() - rect().center());
    }
    // FormCreate runs last because it uses the tray icon, the shell tree and the file list built
    // above.
    FormCreate();
}

// These forward to the panels, so they are valid only once CreateCentralArea has run its pane
// callbacks, which set fPassword and fBrowser's panes.
QLineEdit* TMainMenuForm::PasswordEdit() const
{
    return fPassword->Edit();
}

TShellTree* TMainMenuForm::ShellTree() const
{
    return fBrowser->Tree();
}

TShellList* TMainMenuForm::LocalFileList() const
{
    return fBrowser->List();
}

TMainMenuForm::~TMainMenuForm()
{
    // Removes the tray icon before the window goes.
    if (TrayIcon)
        TrayIcon->hide();
}

// ------------------------------------------------------------------ building

namespace {

// A command of the main window: its action, object name, caption, shortcut,
// hint and handler; checkable ones start checked or not.
enum class TCheck { None, Off, On };
// action is a pointer to member, so one loop can store each new action in its own field. slot is
// null for commands with no handler of their own (ControlPanelAction and ObjectFileAction), and
// those are only connected to nothing here.
struct TActionEntry {
    QAction* TMainMenuForm::*action;
    const char* name;
    const char* text;
    const char* shortcut;
    const char* hint;
    void (TMainMenuForm::*slot)();
    TCheck check = TCheck::None;
};

using F = TMainMenuForm;
// Texts and hints are only marked for translation here, in the context "TMainMenuForm".
// CreateActions translates them through MainText::tr, which uses the same context. An empty string
// means no shortcut or no hint. The tray entries reuse the handlers of the matching menu commands.
const TActionEntry kActions[] = {
    {&F::CreateNewFolderAction, "CreateNewFolderAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Create new folder"), "Ctrl+N", QT_TRANSLATE_NOOP("TMainMenuForm", "Create new folder ... "),
     &F::CreateNewFolderActionExecute},
    {&F::RenameSelectedAction, "RenameSelectedAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Rename selected"), "Ctrl+R", QT_TRANSLATE_NOOP("TMainMenuForm", "Rename selected ... "),
     &F::RenameSelectedActionExecute},
    {&F::DeletePermanentlyAction, "DeletePermanentlyAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Delete permanently"), "Ctrl+Del",
     QT_TRANSLATE_NOOP("TMainMenuForm", "Delete prermanently ... "), &F::DeletePermanentlyActionExecute},
    {&F::SaveProcessInformationAction, "SaveProcessInformationAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Save process information ... "), "Ctrl+S", "",
     &F::SaveProcessInformationActionExecute},
    {&F::ExitAction, "ExitAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Exit ..."), "Ctrl+X", "", &F::ExitActionExecute},

    {&F::FileListAsReportAction, "FileListAsReportAction", QT_TRANSLATE_NOOP("TMainMenuForm", "File list as report"), "", "",
     &F::FileListAsReportActionExecute, TCheck::Off},
    {&F::ProcessInformationAction, "ProcessInformationAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Process information"), "", "",
     &F::ProcessInformationActionExecute, TCheck::On},
    {&F::FileListAction, "FileListAction", QT_TRANSLATE_NOOP("TMainMenuForm", "File list"), "", "", &F::FileListActionExecute, TCheck::Off},
    {&F::ControlPanelAction, "ControlPanelAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Control panel"), "", "", nullptr, TCheck::On},
    {&F::DirectoryInformationAction, "DirectoryInformationAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Directory information"), "", "",
     &F::DirectoryInformationActionExecute, TCheck::On},
    {&F::ObjectFileAction, "ObjectFileAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Object file"), "", "", nullptr, TCheck::On},
    {&F::PasswordAction, "PasswordAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Password"), "", "", &F::PasswordActionExecute, TCheck::On},
    {&F::DestinationFileAction, "DestinationFileAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Destination file"), "", "",
     &F::DestinationFileActionExecute, TCheck::On},

    {&F::FindFilesAction, "FindFilesAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Find files ..."), "Ctrl+F", QT_TRANSLATE_NOOP("TMainMenuForm", "Find files ... "), &F::FindFilesActionExecute},
    {&F::EncriptReadyAction, "EncriptReadyAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Lock file ..."), "F11", QT_TRANSLATE_NOOP("TMainMenuForm", "Lock file ... "),
     &F::EncriptReadyActionExecute},
    {&F::DecriptReadyAction, "DecriptReadyAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Unlock file ..."), "F12", QT_TRANSLATE_NOOP("TMainMenuForm", "Unlock file ... "),
     &F::DecriptReadyActionExecute},
    {&F::CreatePackageAction, "CreatePackageAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Create package ... "), "F4", QT_TRANSLATE_NOOP("TMainMenuForm", "Create package ... "),
     &F::CreatePackageActionExecute},
    {&F::NewFileListAction, "NewFileListAction", QT_TRANSLATE_NOOP("TMainMenuForm", "New File List ..."), "Ctrl+Alt+N", QT_TRANSLATE_NOOP("TMainMenuForm", "New file list ..."),
     &F::NewFileListActionExecute},
    {&F::LoadFileListAction, "LoadFileListAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Loaf file list ..."), "Ctrl+L", QT_TRANSLATE_NOOP("TMainMenuForm", "Load file list ... "),
     &F::LoadFileListActionExecute},
    {&F::SaveFileListAction, "SaveFileListAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Save file list ..."), "Ctrl+Alt+S", QT_TRANSLATE_NOOP("TMainMenuForm", "Save file list ... "),
     &F::SaveFileListActionExecute},
    {&F::SystemSettingsAction, "SystemSettingsAction", QT_TRANSLATE_NOOP("TMainMenuForm", "System settings ..."), "F10", QT_TRANSLATE_NOOP("TMainMenuForm", "System settings ... "),
     &F::SystemSettingsActionExecute},
    {&F::EncryptSettingsAction, "EncryptSettingsAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Encrypt settings ..."), "F8", QT_TRANSLATE_NOOP("TMainMenuForm", "Encript settings ..."),
     &F::EncryptSettingsActionExecute},

    {&F::HelpInformationAction, "HelpInformationAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Help information"), "", "",
     &F::HelpInformationActionExecute},
    {&F::CheckForUpdatesAction, "CheckForUpdatesAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Check for updates"), "", "",
     &F::CheckForUpdatesActionExecute},
    {&F::ContactUsAction, "ContactUsAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Contact us"), "", "", &F::ContactUsActionExecute},
    {&F::AboutQVC1, "AboutQVC1", QT_TRANSLATE_NOOP("TMainMenuForm", "About QVR  ..."), "", "", &F::AboutQVC1Click},

    {&F::ProtectFilesAction, "ProtectFilesAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Protect files ..."), "", "", &F::ProtectFilesActionExecute},
    {&F::CancelProcessAction, "CancelProcessAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Cancel process ..."), "", "", &F::CancelProcessActionExecute},
    {&F::TrayProtectSelectedAction, "TrayProtectSelectedAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Protect selected ..."), "", "",
     &F::EncriptReadyActionExecute},
    {&F::TrayUnlockSelectedAction, "TrayUnlockSelectedAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Unlock selected ..."), "", "",
     &F::DecriptReadyActionExecute},
    {&F::TraySearchFilesAction, "TraySearchFilesAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Search files ..."), "", "", &F::FindFilesActionExecute},
    {&F::TraySystemSettingsAction, "TraySystemSettingsAction", QT_TRANSLATE_NOOP("TMainMenuForm", "System Settings ..."), "", "",
     &F::SystemSettingsActionExecute},

    {&F::DirectoryUpAction, "DirectoryUpAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Directory Up"), "Alt+Up", QT_TRANSLATE_NOOP("TMainMenuForm", "Directory Up ..."),
     &F::DirectoryUpActionExecute},
    {&F::BackAction, "BackAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Back"), "Alt+Left", QT_TRANSLATE_NOOP("TMainMenuForm", "Back ..."), &F::BackActionExecute},
    {&F::ForwardAction, "ForwardAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Forward"), "Alt+Right", QT_TRANSLATE_NOOP("TMainMenuForm", "Forward ..."), &F::ForwardActionExecute},
    {&F::RefreshAction, "RefreshAction", QT_TRANSLATE_NOOP("TMainMenuForm", "Refresh"), "F5", QT_TRANSLATE_NOOP("TMainMenuForm", "Refresh ..."), &F::RefreshActionExecute},
};

// Start operations of the process control; they have no menu entry.
const struct {
    // Each of these has no text and runs StartKind with its kind when triggered.
    QAction* TMainMenuForm::*action;
    const char* name;
    int kind;
} kStartActions[] = {
    {&F::EncriptLocalFileUsingPasswordAction, "EncriptLocalFileUsingPasswordAction", pkPasswordLock},
    {&F::DecriptLocalFileUsingPasswordAction, "DecriptLocalFileUsingPasswordAction", pkPasswordUnlock},
    {&F::EncriptLocalFileUsingFileAction, "EncriptLocalFileUsingFileAction", pkObjectFileLock},
    {&F::DecriptLocalFileUsingFileAction, "DecriptLocalFileUsingFileAction", pkObjectFileUnlock},
    {&F::EncryptUsingStandardProcessAction, "EncryptUsingStandardProcessAction", pkStandardEncryption},
    {&F::DecryptUsingStandardProcessAction, "DecryptUsingStandardProcessAction", pkStandardDecryption},
};

} // namespace

QAction* TMainMenuForm::MakeAction(const char* objectName, const QString& text)
{
    auto* action = new QAction(text, this);
    action->setObjectName(QLatin1String(objectName));
    // The shortcut works wherever the focus is in the main window.
    addAction(action);
    return action;
}

void TMainMenuForm::CreateActions()
{
    for (const TActionEntry& entry : kActions) {
        QAction* action = MakeAction(entry.name, MainText::tr(entry.text));
        // Stores the new action into the member the entry names.
        this->*entry.action = action;
        // A hint or shortcut given as "" leaves the action without one.
        if (*entry.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(entry.shortcut)));
        if (*entry.hint)
            action->setToolTip(MainText::tr(entry.hint));
        // The triggered signal is connected only for entries that have a handler.
        if (entry.slot)
            connect(action, &QAction::triggered, this, entry.slot);
        if (entry.check != TCheck::None) {
            action->setCheckable(true);
            // Checkable entries get their starting state from the table: On is checked, Off is
            // not.
            action->setChecked(entry.check == TCheck::On);
        }
    }
    for (const auto& start : kStartActions) {
        QAction* action = MakeAction(start.name, QString());
        this->*start.action = action;
        // The lambda keeps the kind by value, so each action starts its own kind.
        const int kind = start.kind;
        connect(action, &QAction::triggered, this, [this, kind] { StartKind(kind); });
    }
    // This action is in neither table; it has no text and is connected directly to its handler.
    PacketProcessAction = MakeAction("PacketProcessAction", QString());
    connect(PacketProcessAction, &QAction::triggered, this, &TMainMenuForm::PacketProcessActionExecute);
}

void TMainMenuForm::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu"));

    // One QAction can sit in several menus; ExitAction is used both here and in the tray menu, so
    // both run the same close path.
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

    // The tray menu belongs to the window but is not in the menu bar; CreateTray hands it to the
    // tray icon.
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

// Makes a tool bar button that is not bound to the action, so it has its own enabled state and its
// own click handling. Its tooltip and accessible name come from the action's hint; trimmed drops
// the trailing space of hints such as "Lock file ... ". An action without a hint gives an empty
// accessible name.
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
    // The tool bar is fixed in place, and with its toggle action disabled it cannot be hidden from
    // the tool bar context menu.
    MainToolBar = addToolBar(MainText::tr("Toolbar"));
    MainToolBar->setObjectName(QStringLiteral("MainToolBar"));
    MainToolBar->setMovable(false);
    MainToolBar->setFloatable(false);
    MainToolBar->setIconSize(QSize(26, 26));
    MainToolBar->toggleViewAction()->setEnabled(false);

    // A row whose action is null becomes a separator.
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
        // The icon is set on the action too, so the menus show it as well as the button.
        b.action->setIcon(Icon(b.icon));
        QToolButton* button = ToolButtonFor(b.action, QLatin1String(b.name));
        button->setIcon(b.action->icon());
        QAction* action = b.action;
        // A click triggers the action, so a button and its menu entry run the same handler.
        connect(button, &QToolButton::clicked, action, [action] { action->trigger(); });
        if (b.packetButton) {
            *b.packetButton = button;
            // Packet buttons are kept in their members and start disabled, matching the disabled
            // packet mode menu.
            button->setEnabled(false);
        }
    }

    // The expanding spacer pushes the indicator group to the right end of the tool bar.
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
    // Each lamp has its lit image for the normal state and lamp_off for the disabled state.
    // Because it starts disabled, it shows as off, and enabling it lights it. It takes no focus
    // and is described to screen readers as static text.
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
    // The browser's buttons run the navigation actions. The bars are added in this order, so the
    // search bar sits above the object file bar.
    fBrowser = new TBrowserPanel({DirectoryUpAction, BackAction, ForwardAction, RefreshAction}, this);
    fBrowser->AddBar(CreateSearchBar(fBrowser));
    fBrowser->AddBar(CreateObjectFileBar(fBrowser));
    // The callbacks run inside CreatePanes, and only they set fInformation and fPassword.
    // Everything below that touches the password panel must therefore come after this call.
    fBrowser->CreatePanes(
        [this](QWidget* parent) {
            fInformation = new TInformationPanel(parent);
            return fInformation;
        },
        [this](QWidget* parent) {
            fPassword = new TPasswordPanel(parent);
            // Like the destination bar, the password panel starts hidden.
            fPassword->hide();
            QWidget* destination = CreateDestinationBar(parent);
            return QList<QWidget*>{fPassword, destination};
        });
    // The window's eventFilter sees the password edit's events; FileNameEdit gets the same in
    // CreateDestinationBar.
    PasswordEdit()->installEventFilter(this);
    connect(fPassword->Preview(), &QCheckBox::clicked, this, &TMainMenuForm::PreviewPasswordClick);
    connect(fPassword->UseStandard(), &QCheckBox::clicked, this, &TMainMenuForm::UseStabdardPasswordClick);
    // The captions of both panels below the list share one width, so the
    // edits line up.
    QLabel* passwordCaption = fPassword->Caption();
    // Found by the object name that CreateDestinationBar gives the label. If that name changes,
    // this returns null and the next line dereferences it.
    QLabel* saveAsCaption = DestinationFilePanel->findChild<QLabel*>(QStringLiteral("SaveAsLabel"));
    // For example, caption widths of 60 and 48 pixels give both captions a minimum width of 60, so
    // the two edits start at the same x position.
    const int captionWidth = qMax(passwordCaption->sizeHint().width(), saveAsCaption->sizeHint().width());
    passwordCaption->setMinimumWidth(captionWidth);
    saveAsCaption->setMinimumWidth(captionWidth);
    // Room for a password or a file name of a usual length at any width.
    for (QLineEdit* edit : {PasswordEdit(), FileNameEdit})
        edit->setMinimumWidth(edit->fontMetrics().averageCharWidth() * 20);
    // The browser can only be wired once the tree and list exist, and the drop targets only once
    // every pane exists.
    WireBrowser();
    InstallDropTargets();
    return fBrowser;
}

QWidget* TMainMenuForm::CreateSearchBar(QWidget* parent)
{
    // Packet mode's "Find files ...".
    QHBoxLayout* row = nullptr;
    // MakeBar returns the bar and hands back its row layout through the last argument.
    SearchPanel = MakeBar(QStringLiteral("SearchPanel"), parent, &row);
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
    // The button and Enter in the edit both run the same search.
    connect(SearchButton, &QToolButton::clicked, this, &TMainMenuForm::SearchButtonClick);
    connect(SearchFileEdit, &QLineEdit::returnPressed, this, &TMainMenuForm::SearchButtonClick);
    SearchPanel->hide();
    return SearchPanel;
}

QWidget* TMainMenuForm::CreateObjectFileBar(QWidget* parent)
{
    QHBoxLayout* row = nullptr;
    ObjectFilePanel = MakeBar(QStringLiteral("ObjectFilePanel"), parent, &row);
    row->addWidget(MakeLabel(MainText::tr("Object file:"), QStringLiteral("ObjectFileCaption"), ObjectFilePanel));
    ObjectFileLabel = MakeLabel({}, QStringLiteral("ObjectFileLabel"), ObjectFilePanel);
    // The Ignored policy lets a long object file path be cut off instead of widening the window.
    // The text can still be selected with the mouse to copy it.
    ObjectFileLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ObjectFileLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ObjectFileButton = MakePictureButton(QStringLiteral("ObjectFileButton"), Icon("object_file"),
                                         MainText::tr("Use the selected file as object file"), ObjectFilePanel);
    // The tooltip repeats the accessible name, so both show the same text.
    ObjectFileButton->setToolTip(ObjectFileButton->accessibleName());
    row->addWidget(ObjectFileLabel, 1);
    row->addWidget(ObjectFileButton);
    connect(ObjectFileButton, &QToolButton::clicked, this, &TMainMenuForm::ObjectFileButtonClick);
    ObjectFilePanel->hide();
    return ObjectFilePanel;
}

QWidget* TMainMenuForm::CreateDestinationBar(QWidget* parent)
{
    QHBoxLayout* row = nullptr;
    DestinationFilePanel = MakeBar(QStringLiteral("DestinationFilePanel"), parent, &row);
    // The extra bottom margin spaces this last bar from the edge of the pane.
    row->setContentsMargins(6, 4, 6, 6);
    QLabel* saveAsCaption = MakeLabel(MainText::tr("Save as"), QStringLiteral("SaveAsLabel"), DestinationFilePanel);
    FileNameEdit = new QLineEdit(DestinationFilePanel);
    FileNameEdit->setObjectName(QStringLiteral("FileNameEdit"));
    FileNameEdit->setAccessibleName(MainText::tr("Save as"));
    saveAsCaption->setBuddy(FileNameEdit);
    row->addWidget(saveAsCaption);
    row->addWidget(FileNameEdit, 1);
    // The window's eventFilter sees this edit's events as well.
    FileNameEdit->installEventFilter(this);
    DestinationFilePanel->hide();
    return DestinationFilePanel;
}

void TMainMenuForm::WireBrowser()
{
    TShellTree* tree = fBrowser->Tree();
    TShellList* list = fBrowser->List();
    // The tree reports folder changes to ShellTreeChange. The list's mouse presses and selection
    // changes go to their own handlers.
    connect(tree, &TShellTree::SelectedPathChanged, this, &TMainMenuForm::ShellTreeChange);
    connect(tree, &TShellTree::MouseDown, this, &TMainMenuForm::ShellTreeMouseDown);
    connect(list, &TShellList::MouseDown, this, &TMainMenuForm::LocalFileListMouseDown);
    connect(list, &TShellList::ItemSelectionChanged, this, &TMainMenuForm::LocalFileListSelectItem);
    // A folder opened in the list is selected in the tree, so the tree stays the place where the
    // current folder is chosen.
    connect(list, &TShellList::FolderOpened, this, [tree](const QString& folder) { tree->SetSelectedPath(folder); });

    auto* openAction = new QAction(MainText::tr("Open"), this);
    openAction->setObjectName(QStringLiteral("OpenFolderAction"));
    // Open acts only on folders; for a file, or for nothing selected, it does nothing.
    connect(openAction, &QAction::triggered, this, [tree, list] {
        const QString path = list->SelectedPath();
        if (QFileInfo(path).isDir())
            tree->SetSelectedPath(path);
    });
    // Alt + click, the first way to add files to the file list, is taken by
    // many window managers (Alt + drag moves windows): the menu and Insert
    // add the selected files as well.
    AddToFileListAction = new QAction(MainText::tr("Add to file list"), this);
    AddToFileListAction->setObjectName(QStringLiteral("AddToFileListAction"));
    AddToFileListAction->setShortcut(QKeySequence(Qt::Key_Insert));
    // With this context, Insert works only while the focus is in a widget that carries the action,
    // which here means the list's item views.
    AddToFileListAction->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(AddToFileListAction, &QAction::triggered, this, &TMainMenuForm::AddToFileListActionExecute);
    // With ActionsContextMenu, each item view inside the list shows these actions as its
    // right-click menu, in this order.
    for (QAbstractItemView* view : list->findChildren<QAbstractItemView*>()) {
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
        view->addActions(
            {openAction, AddToFileListAction, CreateNewFolderAction, RenameSelectedAction, DeletePermanentlyAction});
    }
}

void TMainMenuForm::CreateTray()
{
    // The icon is neither given an image nor shown here; FormCreate does both.
    TrayIcon = new QSystemTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    // Desktops that draw tray menus themselves (StatusNotifierItem) show this one.
    TrayIcon->setContextMenu(TrayMenu);
    // Only a left click (Trigger) is handled. It goes to event() as WM_TRAY_NOTIFY with
    // WM_LBUTTONDOWN, and event() passes that to TrayNotify, which pops up the tray menu.
    connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click arrives as the tray message of a left button press.
        if (reason == QSystemTrayIcon::Trigger)
            PostProcessMessage(this, WM_TRAY_NOTIFY, 0, WM_LBUTTONDOWN);
    });
}

// ---------------------------------------------------------------- life cycle

void TMainMenuForm::FormCreate()
{
    // Resets the run state and the shared NX_System values: no job password, packet mode off, and
    // the object file set to a picture under the application folder.
    HistoryProcess = false;
    Controller->ResetCounters();
    NX_System::JobPassword.clear();
    NX_System::ObjectFile = NX_File::IncludeTrailingSeparator(QCoreApplication::applicationDirPath())
                            + QStringLiteral("Picture/Pic_001.jpg");
    NX_System::PacketModeOn = false;

    TrayIcon->setIcon(ApplicationIcon());
    TrayIcon->setToolTip(QStringLiteral("QVR-SE"));
    // The icon is shown only where a tray exists. Otherwise TrayAvailable stays false and a
    // minimize does not hide the window.
    if (QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon->show();

    AddressList.Clear();
    ShellHistory.clear();
    // Sorts the list by its current column before it first fills.
    LocalFileList()->SortByCurrentColumn();

    // The watch belongs to the window; each device change it reports goes to WMDeviceChange.
    MountWatch = new TMountWatch(this);
    connect(MountWatch, &TMountWatch::DeviceChange, this, &TMainMenuForm::WMDeviceChange);

    // The browser opens in the home folder; that is not a visit of the user,
    // so the history stays empty.
    HistoryProcess = true;
    ShellTree()->SetSelectedPath(QDir::homePath());
    // Reset right away, so later folder changes count as visits.
    HistoryProcess = false;
}

// Runs once, on the first show. It sets the default folders if the system settings window exists,
// shows the current object file and reads the machine id into NX_System.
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
    // Shown stays true for good, so later shows, such as coming back from the tray, do not run
    // FormShow again.
    if (!Shown) {
        Shown = true;
        FormShow();
    }
}

void TMainMenuForm::closeEvent(QCloseEvent* event)
{
    // WaitForJob runs a local event loop, so a second close can arrive while the first one waits;
    // it is ignored, and the first close finishes the job.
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
    // The notice appears only when something is still running. With a range of 0 to 0 it shows a
    // busy indicator, a minimum duration of 0 shows it at once, and empty cancel text gives it no
    // cancel button.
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
        // The wait cursor lasts only for this block, so it is restored before the notice goes.
        const TWaitCursor hourglass;
        WaitForJob();
    }
    notice.reset();
    if (InformationForm && InformationForm->isVisible())
        InformationForm->reject(); // the result of a batch goes with the window
    // The window is marked as closing and its history lists are cleared before the close is
    // accepted; Closed is sent only after that.
    Closing = true;
    ShellHistory.clear();
    AddressList.Clear();
    event->accept();
    emit Closed();
}

void TMainMenuForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Queued, so SysCommand runs after this event has been handled and not in the middle of the
    // state change. If there is no tray, SysCommand refuses and the window stays minimized.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // Every minimize, whoever starts it, becomes the minimize command.
        QMetaObject::invokeMethod(this, [this] { SysCommand(SC_MINIMIZE); }, Qt::QueuedConnection);
    }
}

bool TMainMenuForm::event(QEvent* event)
{
    // WM_TRAY_NOTIFY is an event type outside the QEvent::Type enum, hence the int switch. The
    // cast relies on every event of that type being a TProcessMessage.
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
    // Checks that the current job exists before asking whether it runs, so no job counts as not
    // running.
    return Controller->CurrentJob() && Controller->CurrentJob()->isRunning();
}

void TMainMenuForm::WaitForJob()
{
    // The job first; its end may start reading its result back, which is
    // waited for as well.
    WaitingForJob = true;
    // The controller waits for its work first. The list then holds only the package thread, each
    // waited for in a local event loop so the window keeps painting the notice.
    Controller->WaitForWork();
    for (QPointer<QThread>* which : {&Package}) {
        // The QPointer turns null if the thread object is deleted while the loop waits, and the
        // checks below test for that.
        QPointer<QThread> thread = *which;
        if (!thread || !thread->isRunning())
            continue;
        QEventLoop loop;
        connect(thread, &QThread::finished, &loop, &QEventLoop::quit);
        connect(thread, &QObject::destroyed, &loop, &QEventLoop::quit);
        // The finished signal may have gone out just before the connection
        // was made; a periodic look covers that case.
        QTimer check;
        // For example, if the thread ends between the isRunning test and the connects, finished is
        // missed, but this timer sees isFinished within 100 ms and quits the loop.
        connect(&check, &QTimer::timeout, &loop, [&loop, &thread] {
            if (!thread || thread->isFinished())
                loop.quit();
        });
        check.start(100);
        // A thread that has already finished skips the loop, which would otherwise wait for the
        // next timer tick.
        if (thread && !thread->isFinished())
            loop.exec();
    }
    // Reset once every wait has ended, so closeEvent again takes the normal path.
    WaitingForJob = false;
}

// ---------------------------------------------------------------------- tray

bool TMainMenuForm::TrayAvailable() const
{
    // A set override decides the answer alone. Otherwise a tray must exist and the icon must be
    // visible, which FormCreate arranges.
    if (TrayAvailableOverride)
        return *TrayAvailableOverride;
    return QSystemTrayIcon::isSystemTrayAvailable() && TrayIcon && TrayIcon->isVisible();
}

bool TMainMenuForm::SysCommand(int command)
{
    // Returns whether the command was handled; any command other than a minimize is left alone.
    if (command != SC_MINIMIZE)
        return false;
    // Without a tray the window could never come back once hidden: it then
    // stays minimized in the task bar.
    if (!TrayAvailable())
        return false;
    // Hidden, the window is gone from the task bar, and the tray menu's Protect files command
    // brings it back.
    hide();
    return true;
}

void TMainMenuForm::RestoreMainWindow()
{
    // Clears only the minimized flag, keeping any maximized state, before showing, raising and
    // activating the window.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TMainMenuForm::TrayNotify(qintptr mouseMessage)
{
    // Every other mouse value is ignored.
    if (mouseMessage == WM_LBUTTONDOWN)
        PopupTrayMenu();
}

void TMainMenuForm::PopupTrayMenu()
{
    // The tray menu opens at the pointer.
    TrayMenu->popup(QCursor::pos());
    TrayMenu->activateWindow();
}

// The tray's Protect files command only brings the main window back.
void TMainMenuForm::ProtectFilesActionExecute()
{
    RestoreMainWindow();
}

void TMainMenuForm::ExitActionExecute()
{
    // Goes through closeEvent, so a running job is waited for before the window closes.
    close();
}

// ------------------------------------------------------------------- devices

void TMainMenuForm::WMDeviceChange(int event, int deviceType, const QString& volume)
{
    // Only a volume arriving or a volume fully removed is asked about; every other device event is
    // dropped.
    if ((event != DBT_DEVICEARRIVAL && event != DBT_DEVICEREMOVECOMPLETE) || deviceType != DBT_DEVTYP_VOLUME)
        return;
    // While a question is open its message box runs a nested event loop, so new device events can
    // arrive. Each is queued again until the open question is answered.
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
    // The arrival text or the removal text, with %1 replaced by the volume.
    const QString text = (event == DBT_DEVICEARRIVAL ? arrived : removed).arg(volume);
    // The flag covers only the time the message box is open.
    AskingDevice = true;
    const auto answer = MessageBox::Show(this, QMessageBox::Information, text, QMessageBox::Yes | QMessageBox::No);
    AskingDevice = false;
    // Yes exits through the normal close path; No returns the focus to the folder tree.
    if (answer == QMessageBox::Yes) {
        ExitActionExecute();
        return;
    }
    ShellTree()->setFocus();
}

// ------------------------------------------------------------- other windows

void TMainMenuForm::EncryptSettingsActionExecute()
{
    // Each of these windows may be null, and then the command does nothing.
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
    // The download page is opened only when the update window's Execute returns true. The callback
    // runs only when no browser could be started and shows the address to copy instead. PageOpener
    // keeps the opener for that later call.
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
    // The default cursor is set back whether or not the update window returned true.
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

} // namespace qvr
