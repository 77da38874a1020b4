// The main window as the user first meets it: start-up, layout, commands,
// tray, leaving while a job runs, and errors that escape a handler.
#include "tests/gui/forms_fixture.h"

#include "gui/file_manager_window.h"
#include "gui/main_window.h"
#include "gui/application.h"
#include "gui/online/about_window.h"
#include "gui/online/contact_window.h"
#include "gui/online/help_window.h"
#include "gui/online/info_window.h"
#include "gui/online/splash_window.h"
#include "gui/online/update_window.h"
#include "gui/settings/images_window.h"
#include "core/job_state.h"
#include "gui/settings/standard_settings_window.h"
#include "gui/settings/system_settings_window.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QThread>
#include <QToolButton>

#include <stdexcept>

using namespace qvr;

namespace {

using MainWindowTest = FormsTest;

// Counts the live widgets of class T or of a class derived from it, by trying qobject_cast on
// every widget the application knows. The start-up test uses it to prove that each window exists
// exactly once: one TMainMenuForm gives 1, and a second copy would give 2.
template <typename T>
int CountWidgets()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        n += qobject_cast<T*>(w) != nullptr;
    return n;
}

// Searches all descendants of the main window by object name and returns nullptr when none
// matches, so each caller must check the result before using it.
QWidget* Named(const char* name)
{
    return MainMenuForm->findChild<QWidget*>(QLatin1String(name));
}

// Each global window pointer is read before and after a second CreateForms call. Equal pointers
// show the call kept the existing windows, and the counts show it built no hidden extra copy of
// any of them. After that, the main window's first show must fill in the object file label and
// create the protected folder.
TEST_F(MainWindowTest, StartUpCreatesEveryWindowOnceAndFirstShowSetsFoldersAndObjectFile)
{
    const QWidget* before[] = {MainMenuForm,  InformationForm, SystemSettingsForm, LocalFile,
                               ContactForm,   AboutUsForm,     UpgradeForm,        HelpForm,
                               SplashForm,    ImageForm,       StandardEncriptingForm};
    CreateForms(); // a second call creates nothing
    const QWidget* after[] = {MainMenuForm,  InformationForm, SystemSettingsForm, LocalFile,
                              ContactForm,   AboutUsForm,     UpgradeForm,        HelpForm,
                              SplashForm,    ImageForm,       StandardEncriptingForm};
    // Both arrays list the windows in the same order, so index i names the same window in each,
    // and the index sent with a failure tells which window it was. A null pointer stops the test,
    // because two nulls would compare equal and hide a window that was never created.
    for (size_t i = 0; i < std::size(before); ++i) {
        ASSERT_NE(before[i], nullptr) << i;
        EXPECT_EQ(before[i], after[i]) << i;
    }
    EXPECT_EQ(CountWidgets<TMainMenuForm>(), 1);
    EXPECT_EQ(CountWidgets<TInformationForm>(), 1);
    EXPECT_EQ(CountWidgets<TSystemSettingsForm>(), 1);
    EXPECT_EQ(CountWidgets<TLocalFile>(), 1);
    EXPECT_EQ(CountWidgets<TContactForm>(), 1);
    EXPECT_EQ(CountWidgets<TAboutUsForm>(), 1);
    EXPECT_EQ(CountWidgets<TUpgradeForm>(), 1);
    EXPECT_EQ(CountWidgets<THelpForm>(), 1);
    EXPECT_EQ(CountWidgets<TSplashForm>(), 1);
    EXPECT_EQ(CountWidgets<TImageForm>(), 1);
    EXPECT_EQ(CountWidgets<TStandardEncriptingForm>(), 1);
    // Nothing but the main window is on screen after start-up.
    EXPECT_FALSE(SplashForm->isVisible());

    // The expected object file is built from the executable's own folder, so the check holds
    // wherever the build puts the binary.
    const QString objectFile = QCoreApplication::applicationDirPath() + "/Picture/Pic_001.jpg";
    EXPECT_EQ(NX_System::ObjectFile, objectFile);
    // The folder is cleared before the first show, so the checks below prove that the show sets it
    // and do not pass on a value left over from start-up.
    NX_System::ProtectedFolder.clear();
    MainMenuForm->show();
    // Waiting until the window is really exposed makes sure the show-time handling has run before
    // the label and the folder are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainMenuForm));
    EXPECT_EQ(Part<QLabel>(MainMenuForm, "ObjectFileLabel")->text(), objectFile);
    EXPECT_EQ(NX_System::ProtectedFolder, HomePath() + "/Documents/QVR/ProtectedFilesFolder/");
    // The expected path ends with a slash, and this check also requires the show to have created
    // the folder on disk.
    EXPECT_TRUE(QFileInfo(NX_System::ProtectedFolder).isDir());
}

TEST_F(MainWindowTest, ShowsTheCaptionsLabelsAndInitialStates)
{
    Activate(MainMenuForm);
    EXPECT_EQ(MainMenuForm->windowTitle(), "QVR");
    EXPECT_GE(MainMenuForm->width(), 840);
    EXPECT_GE(MainMenuForm->height(), 600);
    EXPECT_GE(MainMenuForm->findChild<QWidget*>("FilePanel")->width(), 400);

    // Each row finds a control by object name. A nullptr text skips the caption check for
    // indicators, trees and memos whose content varies. An empty string is still checked and
    // requires an empty caption, as for SearchFileEdit.
    const struct {
        const char* name;
        const char* text; // nullptr: not checked
        bool visible;
        bool enabled;
    } controls[] = {
        {"ReadyLabel", "Ready", true, true},
        {"ProcessIndicatorLabel", "Process", true, true},
        {"ReadyIndicator", nullptr, true, false},
        {"ProcessIndicator", nullptr, true, false},
        {"DirectoryLabel", nullptr, true, true},
        {"DirectoryUpLabel", "Directory Up", true, true},
        {"RefreshLabel", "Refresh", true, true},
        {"SearchFileEdit", "", false, true},
        {"CreateFileListCheckBox", "Create file list", false, true},
        {"SearchFileLabel", "File name", false, true},
        {"ObjectFileCaption", "Object file:", false, true},
        {"SelectFolderLabel", "Select folder", true, true},
        {"ShellTree", nullptr, true, true},
        {"ProcessIntormationLabel", "Process Informatiion", true, true},
        {"DebugMemo", nullptr, true, true},
        {"FileListMemo", nullptr, false, true},
        {"CryptoProgressBar", nullptr, false, true},
        {"SelectFileLabel", "Select file", true, true},
        {"LocalFileList", nullptr, true, true},
        {"PasswordPanel", nullptr, false, true},
        {"PasswordLabel", "Password", false, true},
        {"PreviewPassword", "Preview password", false, true},
        {"UseStabdardPassword", "Standard settings password", false, true},
        {"DestinationFilePanel", nullptr, false, true},
        {"SaveAsLabel", "Save as", false, true},
        {"ProcessLabel", "Start process", true, true},
        {"CancelProcessLabel", "Cancel process", true, true},
        {"CancelProcessButton", nullptr, true, true},
        {"StartProcessButton", nullptr, true, false},
        {"LockFilesLabel", "Lock files:", true, true},
        {"LockFileNo", "0", true, true},
        {"UnlockFilesLabel", "Unlock files:", true, true},
        {"UnlockFilesNo", "0", true, true},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        // A renamed or removed control makes Named return nullptr. The assertion ends only this
        // row, and the trace says which row it was, so TextOf and the state checks never receive a
        // null pointer.
        QWidget* w = Named(c.name);
        ASSERT_NE(w, nullptr);
        if (c.text) {
            EXPECT_EQ(TextOf(w), QString::fromUtf8(c.text));
        }
        // isVisible is false when any ancestor is hidden, so a control listed as hidden may be
        // hidden through its panel rather than on its own.
        EXPECT_EQ(w->isVisible(), c.visible);
        EXPECT_EQ(w->isEnabled(), c.enabled);
    }
    EXPECT_EQ(MainMenuForm->Information()->Progress()->orientation(), Qt::Vertical);
    EXPECT_EQ(MainMenuForm->Information()->Progress()->maximum(), 100);
    // The browser starts in the home folder without a visit in the history.
    EXPECT_EQ(MainMenuForm->Browser()->FolderLabel()->text(), HomePath());
    // An empty history means Back has nothing to return to when the window first opens.
    EXPECT_TRUE(MainMenuForm->ShellHistory.isEmpty());

    // Any name in the returned list fails the test, and EXPECT_EQ prints the whole list in its
    // failure message.
    EXPECT_EQ(UnnamedControls(MainMenuForm), QStringList());
    // Every button that shows only a picture can be named by assistive technology.
    for (QToolButton* button : MainMenuForm->findChildren<QToolButton*>()) {
        // Unnamed buttons and buttons hidden inside the main window are skipped. isVisibleTo
        // judges visibility relative to the main window, so this check does not depend on whether
        // the window itself is on screen.
        if (!button->objectName().isEmpty() && button->isVisibleTo(MainMenuForm)) {
            EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
        }
    }
}

TEST_F(MainWindowTest, MenusCarryEveryCommandWithCaptionShortcutAndToolbarHint)
{
    // A row with a null menu is a command that lives only in the main window's own action list,
    // such as the navigation commands. A null button means the command has no toolbar button, and
    // its hint is then never read.
    const struct {
        const char* menu;
        const char* caption;
        const char* shortcut;
        const char* button; // toolbar button, nullptr when none
        const char* hint;
    } entries[] = {
        {"FileMenu", "Create new folder", "Ctrl+N", "CreateNewFolderButton", "Create new folder ... "},
        {"FileMenu", "Rename selected", "Ctrl+R", "RenameSelectedButton", "Rename selected ... "},
        {"FileMenu", "Delete permanently", "Ctrl+Del", "DeletePermanentlyButton", "Delete prermanently ... "},
        {"FileMenu", "Save process information ... ", "Ctrl+S", nullptr, nullptr},
        {"FileMenu", "Exit ...", "Ctrl+X", nullptr, nullptr},
        {"ViewMenu", "File list as report", "", nullptr, nullptr},
        {"ViewMenu", "Process information", "", nullptr, nullptr},
        {"ViewMenu", "File list", "", nullptr, nullptr},
        {"ViewMenu", "Control panel", "", nullptr, nullptr},
        {"ViewMenu", "Directory information", "", nullptr, nullptr},
        {"ViewMenu", "Object file", "", nullptr, nullptr},
        {"ViewMenu", "Password", "", nullptr, nullptr},
        {"ViewMenu", "Destination file", "", nullptr, nullptr},
        {"ToolsMenu", "Find files ...", "Ctrl+F", "FindFilesButton", "Find files ... "},
        {"ToolsMenu", "Lock file ...", "F11", "EncriptReadyButton", "Lock file ... "},
        {"ToolsMenu", "Unlock file ...", "F12", "DecriptReadyButton", "Unlock file ... "},
        {"PacketModeMenu", "Create package ... ", "F4", "CreatePackageButton", "Create package ... "},
        {"PacketModeMenu", "New File List ...", "Ctrl+Alt+N", "NewFileListButton", "New file list ..."},
        {"PacketModeMenu", "Loaf file list ...", "Ctrl+L", "LoadFileListButton", "Load file list ... "},
        {"PacketModeMenu", "Save file list ...", "Ctrl+Alt+S", "SaveFileListButton", "Save file list ... "},
        {"ToolsMenu", "System settings ...", "F10", "SystemSettingsButton", "System settings ... "},
        {"ToolsMenu", "Encrypt settings ...", "F8", "EncryptSettingsButton", "Encript settings ..."},
        {"HelpMenu", "Help information", "", nullptr, nullptr},
        {"HelpMenu", "Check for updates", "", nullptr, nullptr},
        {"HelpMenu", "Contact us", "", nullptr, nullptr},
        {"HelpMenu", "About QVR  ...", "", nullptr, nullptr},
        {nullptr, "Directory Up", "Alt+Up", "DirectoryUpButton", "Directory Up ..."},
        {nullptr, "Back", "Alt+Left", "BackButton", "Back ..."},
        {nullptr, "Forward", "Alt+Right", "ForwardButton", "Forward ..."},
        {nullptr, "Refresh", "F5", "RefreshButton", "Refresh ..."},
    };
    // Each row first finds its action by exact caption. It then checks the shortcut, the action's
    // place in the window's action list and, for toolbar commands, the button's tooltip and
    // accessible name.
    for (const auto& e : entries) {
        SCOPED_TRACE(e.caption);
        QAction* action = nullptr;
        if (e.menu) {
            auto* menu = MainMenuForm->findChild<QMenu*>(QLatin1String(e.menu));
            ASSERT_NE(menu, nullptr);
            // The loop keeps the last action whose caption matches, so if one menu held two equal
            // captions only the later one would be checked. No match leaves nullptr, and the
            // assertion ends the row.
            for (QAction* a : menu->actions())
                action = a->text() == QString::fromUtf8(e.caption) ? a : action;
        } else {
            for (QAction* a : MainMenuForm->actions())
                action = a->text() == QString::fromUtf8(e.caption) ? a : action;
        }
        ASSERT_NE(action, nullptr);
        // QKeySequence built from an empty string is empty, so a row with "" requires the command
        // to have no shortcut at all.
        EXPECT_EQ(action->shortcut(), QKeySequence(QString::fromUtf8(e.shortcut)));
        // Shortcuts work wherever the focus is in the main window.
        EXPECT_TRUE(MainMenuForm->actions().contains(action));
        if (e.button) {
            auto* button = MainMenuForm->findChild<QToolButton*>(QLatin1String(e.button));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->toolTip(), QString::fromUtf8(e.hint));
            EXPECT_FALSE(button->accessibleName().isEmpty());
        }
    }
    EXPECT_EQ(MainMenuForm->AboutQVC1->objectName(), "AboutQVC1");

    // Check items and their first state.
    const struct {
        // Every view toggle must be checkable. Of the eight, the two file list views start
        // unchecked and the other six start checked.
        QAction* action;
        bool checked;
    } checks[] = {
        {MainMenuForm->FileListAsReportAction, false}, {MainMenuForm->ProcessInformationAction, true},
        {MainMenuForm->FileListAction, false},         {MainMenuForm->ControlPanelAction, true},
        {MainMenuForm->DirectoryInformationAction, true}, {MainMenuForm->ObjectFileAction, true},
        {MainMenuForm->PasswordAction, true},          {MainMenuForm->DestinationFileAction, true},
    };
    for (const auto& c : checks) {
        SCOPED_TRACE(c.action->text().toStdString());
        EXPECT_TRUE(c.action->isCheckable());
        EXPECT_EQ(c.action->isChecked(), c.checked);
    }

    // Packet mode: submenu and its four toolbar buttons are disabled, while
    // their commands (and so their shortcuts) stay available.
    EXPECT_FALSE(MainMenuForm->PacketModeMenu->menuAction()->isEnabled());
    // The brace list becomes an initializer list of the four button pointers. The object name sent
    // with a failure tells which button was left enabled.
    for (QToolButton* b : {Part<QToolButton>(MainMenuForm, "CreatePackageButton"), Part<QToolButton>(MainMenuForm, "NewFileListButton"),
                           Part<QToolButton>(MainMenuForm, "LoadFileListButton"), Part<QToolButton>(MainMenuForm, "SaveFileListButton")}) {
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    }
    // CreatePackageAction is the one packet command checked here as proof that disabling the
    // submenu and buttons leaves the action itself enabled.
    EXPECT_TRUE(MainMenuForm->CreatePackageAction->isEnabled());

    // The tray menu, in order (separators left out).
    QStringList tray;
    // Separators are actions too, so they are dropped and only captions are compared. QStringList
    // equality also checks their order.
    for (QAction* a : MainMenuForm->TrayMenu->actions()) {
        if (!a->isSeparator())
            tray << a->text();
    }
    EXPECT_EQ(tray, QStringList({"Protect files ...", "Protect selected ...", "Unlock selected ...", "Search files ...",
                                 "System Settings ...", "Cancel process ...", "Exit ..."}));
    EXPECT_EQ(MainMenuForm->TrayIcon->toolTip(), "QVR-SE");
    // Desktops that draw tray menus themselves get the same menu.
    EXPECT_EQ(MainMenuForm->TrayIcon->contextMenu(), MainMenuForm->TrayMenu);
}

// keyClicks types the six characters one by one. text() must return them unchanged, while
// displayText() shows one star for each, which is what password echo mode does.
TEST_F(MainWindowTest, PasswordEditShowsAStarForEachCharacter)
{
    Activate(MainMenuForm);
    MainMenuForm->Password()->show();
    QTest::keyClicks(MainMenuForm->Password()->Edit(), "secret");
    EXPECT_EQ(MainMenuForm->Password()->Edit()->text(), "secret");
    EXPECT_EQ(MainMenuForm->Password()->Edit()->displayText(), "******");
    // The look is the dark one.
    const QPalette palette = QApplication::palette();
    // QColor lightness runs from 0 to 255. The window colour must stay below 80 to be dark, normal
    // text must be more than 120 lighter than the window, and disabled text must still be more
    // than 60 lighter so it stays readable.
    EXPECT_LT(palette.color(QPalette::Window).lightness(), 80);
    EXPECT_GT(palette.color(QPalette::WindowText).lightness() - palette.color(QPalette::Window).lightness(), 120);
    EXPECT_GT(palette.color(QPalette::Disabled, QPalette::WindowText).lightness()
                  - palette.color(QPalette::Window).lightness(),
              60);
}

TEST_F(MainWindowTest, MinimizeHidesToTheTrayOnlyWhenThereIsOne)
{
    // No tray: the window minimizes normally and stays reachable.
    MainMenuForm->TrayAvailableOverride = false;
    Activate(MainMenuForm);
    MainMenuForm->showMinimized();
    // Two passes give the window-state change, and any handler it sets off, a chance to run. A
    // hide on minimize would already be seen by the checks below.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(MainMenuForm->isVisible());
    EXPECT_TRUE(MainMenuForm->isMinimized());

    // With a tray: every minimize hides the window; "Protect files ..." in
    // the tray menu brings it back.
    MainMenuForm->TrayAvailableOverride = true;
    // Restoring the window first makes the next showMinimized a real state change that reaches the
    // minimize handling.
    MainMenuForm->showNormal();
    MainMenuForm->showMinimized();
    // The hide may be deferred, so the test polls with qWaitFor until the window is gone instead
    // of checking at once.
    ASSERT_TRUE(QTest::qWaitFor([] { return !MainMenuForm->isVisible(); }));

    // A left click on the icon pops up the tray menu; other mouse messages do nothing.
    TProcessMessage rightClick(WM_TRAY_NOTIFY, 0, 516);
    // sendEvent delivers the message synchronously, so by the time the pending events are
    // processed the handler has already decided, and the menu must still be hidden.
    QApplication::sendEvent(MainMenuForm, &rightClick);
    QCoreApplication::processEvents();
    EXPECT_FALSE(MainMenuForm->TrayMenu->isVisible());
    // postEvent queues the message, and Qt takes ownership of the heap-allocated event and deletes
    // it after delivery.
    QCoreApplication::postEvent(MainMenuForm, new TProcessMessage(WM_TRAY_NOTIFY, 0, 513));
    ASSERT_TRUE(QTest::qWaitFor([] { return MainMenuForm->TrayMenu->isVisible(); }));
    // actionGeometry gives the entry's rectangle in the menu's own coordinates, so a click at its
    // centre triggers ProtectFilesAction the way a user's click would.
    const QRect entry = MainMenuForm->TrayMenu->actionGeometry(MainMenuForm->ProtectFilesAction);
    QTest::mouseClick(MainMenuForm->TrayMenu, Qt::LeftButton, Qt::NoModifier, entry.center());
    ASSERT_TRUE(QTest::qWaitFor([] { return MainMenuForm->isVisible(); }));
    EXPECT_FALSE(MainMenuForm->isMinimized());
}

// A job that runs until the test lets it end.
class HeldJob : public QThread {
public:
    // The semaphore starts with zero permits, so run blocks in acquire until the test calls
    // release once, and then the thread ends.
    QSemaphore Release;
    void run() override { Release.acquire(); }
};

TEST_F(MainWindowTest, ExitWaitsForARunningJob)
{
    Activate(MainMenuForm);
    HeldJob job;
    // The window is told about the job before the job starts, and JobRunning must already be true
    // when Exit is pressed; otherwise there would be nothing for Exit to wait for.
    MainMenuForm->SetCurrentJob(&job);
    job.start();
    ASSERT_TRUE(MainMenuForm->JobRunning());

    bool windowOpenWhileJobRan = false;
    // A zero timer fires only when an event loop runs. It can fire while Exit is still waiting,
    // and it then records that the window is still open and lets the job end. If Exit closed the
    // window at once without running events, the flag would stay false when checked.
    QTimer::singleShot(0, [&] {
        windowOpenWhileJobRan = MainMenuForm->isVisible();
        job.Release.release();
    });
    // The key goes to the browser tree, so the shortcut is tested with the focus away from the
    // menu bar.
    QTest::keyClick(MainMenuForm->Browser()->Tree(), Qt::Key_X, Qt::ControlModifier); // "Exit ..."
    EXPECT_TRUE(windowOpenWhileJobRan);
    EXPECT_TRUE(job.isFinished());
    EXPECT_FALSE(MainMenuForm->isVisible());
    // Waiting joins the thread before HeldJob is destroyed, because destroying a QThread that is
    // still running ends the program.
    job.wait();
}

// A real box: a press of one of its buttons is the answer; closing it (Esc,
// the window's close button) is none, also where Qt reports it as a press of
// the box's escape button (Abort, or the only button).
TEST_F(MainWindowTest, AMessageBoxClosedWithoutAnAnswerGivesNoButton)
{
    using B = QMessageBox;
    // press turns a standard button into an action that clicks that button on a given box. escape
    // and close dismiss the box without pressing any button.
    const auto press = [](B::StandardButton which) { return [which](B* box) { box->button(which)->click(); }; };
    const auto escape = [](B* box) { QTest::keyClick(box, Qt::Key_Escape); };
    const auto close = [](B* box) { box->close(); };
    const struct {
        const char* what;
        B::StandardButtons buttons;
        // std::function lets the differently typed lambdas share one column of the table.
        std::function<void(B*)> act;
        B::StandardButton expected;
    } cases[] = {
        {"Yes pressed", B::Yes | B::Abort, press(B::Yes), B::Yes},
        {"Abort pressed", B::Yes | B::Abort, press(B::Abort), B::Abort},
        {"Esc", B::Yes | B::Abort, escape, B::NoButton},
        {"closed", B::Yes | B::Abort, close, B::NoButton},
        {"only button pressed", B::Yes, press(B::Yes), B::Yes},
        {"only button, Esc", B::Yes, escape, B::NoButton},
        {"only button, closed", B::Ok, close, B::NoButton},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The action must be scheduled before Show, because Show runs the box modally and returns
        // only once the box is closed. The timer fires inside that modal loop, polls until the box
        // is the active modal widget, and then acts on it. A failed assertion there returns only
        // from the lambda.
        QTimer::singleShot(0, [&] {
            B* box = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] {
                box = qobject_cast<B*>(QApplication::activeModalWidget());
                return box != nullptr;
            }));
            c.act(box);
        });
        // A press returns that button. Esc or a close returns NoButton, also when Yes or Ok is the
        // box's only button.
        EXPECT_EQ(MessageBox::Show(nullptr, QMessageBox::Warning, QStringLiteral("Go on?"), c.buttons), c.expected);
    }
}

// A control whose handler fails.
class FailingButton : public QWidget {
public:
    // The exception leaves the event handler. The test below expects it to be shown in a message
    // box while the application carries on.
    void mousePressEvent(QMouseEvent*) override { throw std::runtime_error("The handler failed."); }
};

TEST_F(MainWindowTest, AnErrorThatEscapesAHandlerIsShownOnceAndTheApplicationGoesOn)
{
    FailingButton button;
    button.resize(40, 20);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // Two Ok answers are queued, one for each expected box, so neither click blocks on a modal
    // dialog.
    MessageBox::SetNextAnswers({QMessageBox::Ok, QMessageBox::Ok});
    QTest::mouseClick(&button, Qt::LeftButton);
    // The box must show exactly the exception's text. The second click then adds a second box,
    // which shows that handling went on after the first failure.
    EXPECT_EQ(MessageBox::ShownTexts(), QStringList{"The handler failed."});
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(MessageBox::ShownTexts().size(), 2);
}

} // namespace
