// Assistive technology and the keyboard over all eleven windows: every control
// a user can reach has a name, Tab visits the controls in the order of the
// layout, Enter and Esc do what each window promises, password boxes are
// password fields, and the result of a process is read out.
#include "tests/gui/forms_fixture.h"
#include "tests/gui/online_test_support.h"

#include "gui/file_manager_window.h"
#include "gui/main_window.h"
#include "gui/online/about_window.h"
#include "gui/online/contact_window.h"
#include "gui/online/help_window.h"
#include "gui/online/info_window.h"
#include "gui/online/splash_window.h"
#include "gui/online/update_window.h"
#include "gui/settings/images_window.h"
#include "gui/settings/standard_settings_window.h"
#include "gui/settings/system_settings_window.h"
#include "tests/common/posted_events.h"

#include <QAccessible>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>

using namespace qvr;

namespace {

using OnlineTest::HttpServer;
using OnlineTest::ScopedEnv;
using OnlineTest::kUpdatePath;

// The main window's process control is being rewritten elsewhere; what the
// main window still lacks is listed here, in the words of the walk below, and
// the merge of that work empties the list. The walk fails on any other finding
// and on an entry that no longer applies.

const QByteArray kHelpPath = "/QVR/Help/ENU/index.html";
constexpr int kWebTimeoutMs = 30000;

// What assistive technology calls the control. On Linux a caption label tied
// to the control (its buddy) names it through the label relation; a combo box
// speaks only that way, its own name being its current entry.
QString SpokenName(QWidget* widget)
{
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        return {};
    for (const auto& [label, relation] : iface->relations(QAccessible::Label)) {
        const QString text = label->text(QAccessible::Name).trimmed();
        if (!text.isEmpty())
            return text;
    }
    if (iface->role() == QAccessible::ComboBox)
        return {};
    return iface->text(QAccessible::Name).trimmed();
}

bool HasLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// The control a focused part belongs to: the part itself, or the nearest
// ancestor with a name of ours (the inner widget of the web view, for one).
QString ControlName(QWidget* widget)
{
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
            return w->objectName();
        if (w->isWindow())
            break;
    }
    return widget ? QString::fromLatin1(widget->metaObject()->className()) : QStringLiteral("nothing");
}

QString FocusName()
{
    return ControlName(QApplication::focusWidget());
}

// The parts of a window that Tab can reach, enabled or not, as the window
// shows them now.
QList<QWidget*> ReachableParts(QWidget* window)
{
    QList<QWidget*> parts;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() == window && w->isVisibleTo(window) && (w->focusPolicy() & Qt::TabFocus))
            parts << w;
    }
    return parts;
}

// Names: the window, every reachable control, and every label's text.
QStringList NameFindings(QWidget* window)
{
    QStringList findings;
    QAccessibleInterface* windowIface = QAccessible::queryAccessibleInterface(window);
    if (!windowIface || !HasLetter(windowIface->text(QAccessible::Name)))
        findings << window->objectName() + ": the window has no name";
    for (QWidget* w : ReachableParts(window)) {
        const QString control = ControlName(w);
        if (!HasLetter(SpokenName(w)))
            findings << control + ": no name";
        // It is part of the window's accessibility tree.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
        while (iface && iface != windowIface)
            iface = iface->parent();
        if (!iface)
            findings << control + ": outside the window's accessibility tree";
    }
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->window() != window || !label->isVisibleTo(window) || label->text().isEmpty())
            continue;
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(label);
        if (!iface->text(QAccessible::Name).contains(label->text().trimmed()))
            findings << ControlName(label) + ": the name hides the text it shows";
    }
    return findings;
}

// Tab from each control of the expected order must reach the next one, the
// last wrapping round to the first; Shift+Tab from the first reaches the last.
// A window without controls has nothing Tab can reach.
QStringList TabFindings(QWidget* window, const QStringList& order)
{
    QStringList findings;
    if (order.isEmpty()) {
        for (QWidget* w : ReachableParts(window)) {
            if (w->isEnabled())
                findings << ControlName(w) + ": a Tab stop in a window without controls";
        }
        return findings;
    }
    auto focusOn = [window](const QString& name) {
        auto* control = window->findChild<QWidget*>(name);
        if (!control)
            return false;
        control->setFocus(Qt::TabFocusReason);
        // The web view hands the focus to its page with a delay.
        return QTest::qWaitFor([&] { return FocusName() == name; }, 5000);
    };
    auto press = [&](const QString& from, Qt::KeyboardModifiers modifiers, const QString& to,
                     const char* key) {
        if (!focusOn(from)) {
            findings << from + ": cannot take the focus";
            return;
        }
        // Inside the web page the key is handled by the page's own process.
        bool inPage = false;
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            inPage = inPage || qobject_cast<QWebEngineView*>(w);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, modifiers);
        if (!QTest::qWaitFor([&] { return FocusName() == to; }, inPage ? 5000 : 0))
            findings << QStringLiteral("%1 from %2 goes to %3, not %4").arg(QLatin1String(key), from, FocusName(), to);
    };
    for (qsizetype i = 0; i < order.size(); ++i)
        press(order[i], Qt::NoModifier, order[(i + 1) % order.size()], "Tab");
    press(order.first(), Qt::ShiftModifier, order.last(), "Shift+Tab");
    return findings;
}

// A tiny help site and update file, so that the help and update windows show
// what they show in use.
class TWebSite {
public:
    TWebSite()
    {
        EXPECT_TRUE(m_server.Listen());
        m_host = std::make_unique<ScopedEnv>("QVR_WEB_HOST", "127.0.0.1");
        m_port = std::make_unique<ScopedEnv>("QVR_WEB_PORT", QByteArray::number(m_server.Port()));
        // A page without links: Tab leaves it at once.
        m_server.Route(kHelpPath, HttpServer::Reply(200,
                                                    "<html><head><title>Help</title></head>"
                                                    "<body><p>How to lock a file.</p></body></html>",
                                                    "text/html"));
        OfferVersion("1.0.2.1");
    }
    void OfferVersion(const QByteArray& version)
    {
        m_server.Route(kUpdatePath, HttpServer::Reply(200, "QVR\r\n" + version + "\r\n", "text/plain"));
    }

private:
    HttpServer m_server;
    std::unique_ptr<ScopedEnv> m_host;
    std::unique_ptr<ScopedEnv> m_port;
};

// The interfaces are queried directly: they need no screen reader, and with
// none (as here) Qt delivers no accessibility events at all.
class AccessibilityTest : public FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        UpgradeForm->SetRequestTimeout(5000);
    }

    // Opens the window with Execute and runs the steps once it is the active
    // modal window, then closes it with Cancel if it is still open; returns
    // what Execute returned. The modal state is polled for, so that a window
    // that waits for a server while it opens (the update window) can open.
    static bool RunModalPolled(TQvrDialog* dialog, const std::function<void()>& steps)
    {
        bool accepted = false;
        OnlineTest::RunModal(dialog, [&] { accepted = dialog->Execute(); }, [&] {
            steps();
            if (dialog->isVisible())
                dialog->reject();
        });
        return accepted;
    }

    TWebSite Site;
};

// ---------------------------------------------------------------------------
// Names and Tab order, window by window
// ---------------------------------------------------------------------------

struct TWindowCase {
    const char* name;
    std::function<QWidget*()> window;
    // Brings the parts that appear in use on screen, before the window is shown.
    std::function<void(TWebSite&)> prepare;
    QStringList tabOrder;
};

void PrintTo(const TWindowCase& c, std::ostream* out)
{
    *out << c.name;
}

// One of the application's windows, read when the test runs (the fixture
// creates them afresh for every test).
template <typename Base = QWidget, typename T>
std::function<Base*()> Form(T*& form)
{
    return [&form] { return static_cast<Base*>(form); };
}

const TWindowCase kWindows[] = {
    {"MainWindow", Form(MainMenuForm),
     [](TWebSite&) {
         // Every panel that the processes, the search and the packet mode
         // show, with the lamps lit.
         for (QWidget* part : {Part<QWidget>(MainMenuForm, "SearchPanel"), Part<QWidget>(MainMenuForm, "ObjectFilePanel"),
                               static_cast<QWidget*>(MainMenuForm->Password()), Part<QWidget>(MainMenuForm, "DestinationFilePanel"),
                               static_cast<QWidget*>(MainMenuForm->Information()->FileList()),
                               static_cast<QWidget*>(MainMenuForm->Information()->Progress())})
             part->show();
         Part<QToolButton>(MainMenuForm, "ReadyIndicator")->setEnabled(true);
         Part<QToolButton>(MainMenuForm, "ProcessIndicator")->setEnabled(true);
     },
     {"CreateNewFolderButton", "RenameSelectedButton", "DeletePermanentlyButton", "FindFilesButton",
      "EncriptReadyButton", "DecriptReadyButton", "CreatePackageButton", "NewFileListButton",
      "LoadFileListButton", "SaveFileListButton", "SystemSettingsButton", "EncryptSettingsButton",
      "DirectoryUpButton", "BackButton", "ForwardButton", "RefreshButton", "SearchFileEdit", "SearchButton",
      "CreateFileListCheckBox", "ObjectFileButton", "ShellTree", "DebugMemo", "FileListMemo",
      "LocalFileListIcons", "PasswordEdit", "PreviewPassword", "UseStabdardPassword", "FileNameEdit",
      "StartProcessButton", "CancelProcessButton"}},
    {"InformationWindow", Form(InformationForm), {}, {"CloseButton"}},
    {"SystemSettings", Form(SystemSettingsForm), {},
     {"StandartEncription", "PacketMode", "SimpleProtectionKey", "AutoDeleteSourceFile", "HideUnlockFiles",
      "HideProtectedFiles", "UseControlString", "BindWithDate", "DeviceCheck", "SealNewLocks", "EncryptFolderEdit",
      "EncryptFolderButton", "DecriptFolderEdit", "DecriptFolderButton", "BackupFolderEdit", "BackupFolderButton",
      "KeyFolderEdit", "KeyFolderButton", "ListOfObjects", "XoDecButton", "XoEdit", "XoIncButton", "YoDecButton",
      "YoEdit", "YoIncButton", "XrDecButton", "XrEdit", "XrIncButton", "YrDecButton", "YrEdit", "YrIncButton",
      "RefreshButton", "SelectedKeyImage", "CancelButton", "ApplyButton"}},
    {"FilePicker", Form(LocalFile), {},
     {"DirectoryUpButton", "ShellTree", "LocalFileListIcons", "FileNameEdit", "OkButton", "CancelButton"}},
    {"ContactWindow", Form(ContactForm), {},
     {"IDEdit", "UserNameEdit", "ContactEMailEdit", "SubjectEdit", "MessageMemo", "StartPingBtn", "StopPingBtn"}},
    {"AboutWindow", Form(AboutUsForm), {}, {"CloseButton"}},
    {"UpdateWindowUpToDate", Form(UpgradeForm), {}, {"CancelPanelButton"}},
    {"UpdateWindowNewVersion", Form(UpgradeForm),
     [](TWebSite& site) { site.OfferVersion("1.0.3.0"); }, {"OKButton", "CancelButton"}},
    {"HelpWindow", Form(HelpForm), {},
     {"BackButton", "ForwardButton", "RefreshButton", "StopButton", "WB"}},
    {"SplashWindow", Form(SplashForm), {}, {}},
    {"DigitalObjects", Form(ImageForm), {}, {}},
    {"StandardSettings", Form(StandardEncriptingForm), {},
     {"SourceFileEdit", "SelectSourceFileButton", "TargetFileEdit", "SelectTargetFileButton", "EncriptTestButton",
      "DecriptTestButton", "NewTestButton", "ResultMemo", "CipherList", "HashList", "PasswordEdit", "ConfirmEdit",
      "CancelButton", "StartProcessButton"}},
};

class WindowWalk : public AccessibilityTest, public ::testing::WithParamInterface<TWindowCase> {};

TEST_P(WindowWalk, EveryReachableControlHasANameAndTabFollowsTheLayout)
{
    const TWindowCase& c = GetParam();
    QWidget* window = c.window();
    if (c.prepare)
        c.prepare(Site);
    ASSERT_NO_FATAL_FAILURE(Activate(window));
    if (window == HelpForm) {
        ASSERT_TRUE(QTest::qWaitFor([] { return HelpForm->WB && !HelpForm->WB->page()->isLoading(); },
                                    kWebTimeoutMs));
    }
    // Disabled controls count as well: they are named, and once enabled they
    // take their place in the order.
    for (const QString& name : c.tabOrder) {
        auto* control = window->findChild<QWidget*>(name);
        ASSERT_TRUE(control) << name.toStdString();
        control->setEnabled(true);
    }

    const QStringList findings = NameFindings(window) + TabFindings(window, c.tabOrder);
    window->hide();
    EXPECT_EQ(findings, QStringList());
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowWalk, ::testing::ValuesIn(kWindows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Enter and Esc
// ---------------------------------------------------------------------------

enum class TOutcome { Accepted, Rejected, StaysOpen };

struct TKeyCase {
    const char* name;
    std::function<TQvrDialog*()> dialog;
    std::function<void(TWebSite&)> prepare;
    const char* opensOn;  // where the window puts the focus (nullptr: nowhere to put it)
    const char* keyOn;    // where the key goes down (nullptr: where the window put the focus)
    Qt::Key key;
    TOutcome outcome;
};

void PrintTo(const TKeyCase& c, std::ostream* out)
{
    *out << c.name;
}

void PickerSavesAFile(TWebSite&)
{
    LocalFile->FunctionIndex = 2;
}

void NewVersionOnTheServer(TWebSite& site)
{
    site.OfferVersion("1.0.3.0");
}

template <typename T>
std::function<TQvrDialog*()> Dialog(T*& form)
{
    return Form<TQvrDialog>(form);
}

// Enter on a focused button presses it; elsewhere it presses the default
// button, where the window has one; Esc closes with Cancel.
const TKeyCase kKeys[] = {
    {"PickerEnterOnOk", Dialog(LocalFile), PickerSavesAFile,
     "FileNameEdit", "OkButton", Qt::Key_Return, TOutcome::Accepted},
    {"PickerEnterOnCancel", Dialog(LocalFile), PickerSavesAFile,
     "FileNameEdit", "CancelButton", Qt::Key_Return, TOutcome::Rejected},
    {"PickerEnterOnUp", Dialog(LocalFile), PickerSavesAFile,
     "FileNameEdit", "DirectoryUpButton", Qt::Key_Return, TOutcome::StaysOpen},
    {"InformationEnter", Dialog(InformationForm), {},
     "CloseButton", nullptr, Qt::Key_Return, TOutcome::Rejected},
    {"InformationEsc", Dialog(InformationForm), {},
     "CloseButton", nullptr, Qt::Key_Escape, TOutcome::Rejected},
    {"AboutEnter", Dialog(AboutUsForm), {},
     "CloseButton", nullptr, Qt::Key_Enter, TOutcome::Rejected},
    {"AboutEsc", Dialog(AboutUsForm), {},
     "CloseButton", nullptr, Qt::Key_Escape, TOutcome::Rejected},
    {"UpdateUpToDateEnter", Dialog(UpgradeForm), {},
     "CancelPanelButton", nullptr, Qt::Key_Return, TOutcome::Rejected},
    {"UpdateNewVersionEnter", Dialog(UpgradeForm), NewVersionOnTheServer,
     "OKButton", nullptr, Qt::Key_Return, TOutcome::Accepted},
    {"UpdateNewVersionEsc", Dialog(UpgradeForm), NewVersionOnTheServer,
     "OKButton", nullptr, Qt::Key_Escape, TOutcome::Rejected},
    {"ContactEnterInABox", Dialog(ContactForm), {},
     "UserNameEdit", nullptr, Qt::Key_Return, TOutcome::StaysOpen},
    {"ContactEnterOnCancel", Dialog(ContactForm), {},
     "UserNameEdit", "StopPingBtn", Qt::Key_Return, TOutcome::Rejected},
    {"ContactEsc", Dialog(ContactForm), {},
     "UserNameEdit", "MessageMemo", Qt::Key_Escape, TOutcome::Rejected},
    {"HelpEscInThePage", Dialog(HelpForm), {},
     "BackButton", "WB", Qt::Key_Escape, TOutcome::Rejected},
    {"SystemSettingsEnterOnApply", Dialog(SystemSettingsForm), {},
     "StandartEncription", "ApplyButton", Qt::Key_Return, TOutcome::Accepted},
    {"SystemSettingsEnterOnCancel", Dialog(SystemSettingsForm), {},
     "StandartEncription", "CancelButton", Qt::Key_Return, TOutcome::Rejected},
    {"SystemSettingsEnterInABox", Dialog(SystemSettingsForm), {},
     "StandartEncription", "EncryptFolderEdit", Qt::Key_Return, TOutcome::StaysOpen},
    {"SystemSettingsEsc", Dialog(SystemSettingsForm), {},
     "StandartEncription", "ListOfObjects", Qt::Key_Escape, TOutcome::Rejected},
    {"DigitalObjectsEsc", Dialog(ImageForm), {},
     nullptr, nullptr, Qt::Key_Escape, TOutcome::Rejected},
    {"StandardSettingsEnterOnApply", Dialog(StandardEncriptingForm), {},
     "SourceFileEdit", "StartProcessButton", Qt::Key_Return, TOutcome::Accepted},
    {"StandardSettingsEnterInAPasswordBox", Dialog(StandardEncriptingForm), {},
     "SourceFileEdit", "PasswordEdit", Qt::Key_Return, TOutcome::StaysOpen},
    {"StandardSettingsEsc", Dialog(StandardEncriptingForm), {},
     "SourceFileEdit", "CipherList", Qt::Key_Escape, TOutcome::Rejected},
};

class KeyWalk : public AccessibilityTest, public ::testing::WithParamInterface<TKeyCase> {};

TEST_P(KeyWalk, EnterAndEscDoWhatTheWindowPromises)
{
    const TKeyCase& c = GetParam();
    if (c.prepare)
        c.prepare(Site);
    TQvrDialog* dialog = c.dialog();
    QString openedOn;
    bool stayedOpen = false;
    const bool accepted = RunModalPolled(dialog, [&] {
        if (dialog == HelpForm) {
            ASSERT_TRUE(QTest::qWaitFor([] { return HelpForm->WB && !HelpForm->WB->page()->isLoading(); },
                                        kWebTimeoutMs));
        }
        (void)QTest::qWaitFor([&] { return QApplication::focusWidget(); }, c.opensOn ? 2000 : 0);
        openedOn = QApplication::focusWidget() ? FocusName() : QString();
        if (c.keyOn) {
            dialog->findChild<QWidget*>(c.keyOn)->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([&] { return FocusName() == QLatin1String(c.keyOn); }, 5000));
        }
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog;
        QTest::keyClick(target, c.key);
        // A window answers a key at once or through a queued call; a key in
        // the web page comes back from the page's own process first.
        if (c.outcome == TOutcome::StaysOpen)
            RunPostedEvents();
        else
            (void)QTest::qWaitFor([&] { return !dialog->isVisible(); }, 5000);
        stayedOpen = dialog->isVisible();
    });

    EXPECT_EQ(openedOn, QString::fromLatin1(c.opensOn ? c.opensOn : ""));
    EXPECT_EQ(stayedOpen, c.outcome == TOutcome::StaysOpen);
    EXPECT_EQ(accepted, c.outcome == TOutcome::Accepted);
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, KeyWalk, ::testing::ValuesIn(kKeys),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Password boxes, the read-out result, keyboard ways to what the mouse does
// ---------------------------------------------------------------------------

struct TPasswordBox {
    const char* name;
    std::function<QWidget*()> window;
    std::function<QLineEdit*()> box;
};

// A password box is a password field to assistive technology, and what was
// typed into it never reaches assistive technology.
TEST_F(AccessibilityTest, PasswordBoxesArePasswordFieldsThatKeepTheTypedTextToThemselves)
{
    const TPasswordBox boxes[] = {
        {"main window", [] { return MainMenuForm; }, [] { return MainMenuForm->Password()->Edit(); }},
        {"standard password", [] { return StandardEncriptingForm; },
         [] { return StandardEncriptingForm->PasswordEdit; }},
        {"standard confirmation", [] { return StandardEncriptingForm; },
         [] { return StandardEncriptingForm->ConfirmEdit; }},
    };
    const QString secret = QStringLiteral("Sesame-42");
    MainMenuForm->Password()->show();
    for (const TPasswordBox& b : boxes) {
        SCOPED_TRACE(b.name);
        ASSERT_NO_FATAL_FAILURE(Activate(b.window()));
        QLineEdit* box = b.box();
        box->setFocus();
        QTest::keyClicks(box, secret);
        ASSERT_EQ(box->text(), secret);

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(box);
        ASSERT_TRUE(iface);
        EXPECT_EQ(iface->role(), QAccessible::EditableText);
        EXPECT_TRUE(iface->state().passwordEdit);
        EXPECT_TRUE(HasLetter(SpokenName(box)));
        EXPECT_FALSE(iface->text(QAccessible::Value).contains(QStringLiteral("Sesame")));
        QAccessibleTextInterface* text = iface->textInterface();
        ASSERT_TRUE(text);
        EXPECT_FALSE(text->text(0, text->characterCount()).contains(QStringLiteral("Sesame")));
        b.window()->hide();
    }
}

// The information window speaks for itself when it opens: its name, the
// result as its description, and the focus on its only button. A failure
// shows a picture of its own and says first that it is one.
TEST_F(AccessibilityTest, TheInformationWindowReadsOutTheResultItShows)
{
    const QImage logo = InformationForm->LeftImage->pixmap().toImage();
    const struct {
        QString result;
        bool failed;
        QString said;
    } cases[] = {
        {"Selected files are unlocked.", false, "Selected files are unlocked."},
        {"The password is wrong.", true, "Failure: The password is wrong."},
        {"The file is damaged or was changed.", true, "Failure: The file is damaged or was changed."},
        {"The process has been cancelled.", false, "The process has been cancelled."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result.toStdString());
        InformationForm->ResultLabel->setText(c.result);
        InformationForm->SetFailed(c.failed);
        RunModal(InformationForm, [&] {
            QAccessibleInterface* window = QAccessible::queryAccessibleInterface(InformationForm);
            EXPECT_EQ(window->role(), QAccessible::Dialog);
            EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Information"));
            EXPECT_EQ(window->text(QAccessible::Description), c.said);
            QAccessibleInterface* label = QAccessible::queryAccessibleInterface(InformationForm->ResultLabel);
            EXPECT_EQ(label->text(QAccessible::Name), c.result);
            EXPECT_EQ(label->text(QAccessible::Description), c.result);
            QAccessibleInterface* picture = QAccessible::queryAccessibleInterface(InformationForm->LeftImage);
            EXPECT_EQ(picture->text(QAccessible::Name), c.failed ? "Failure" : "QVR logo");
            EXPECT_EQ(InformationForm->LeftImage->pixmap().toImage() == logo, !c.failed);
            EXPECT_TRUE(QTest::qWaitFor([] { return FocusName() == QLatin1String("CloseButton"); }, 2000));
        }, [] { return InformationForm->Execute(); });
    }
}

// The update window's description is what the check found.
TEST_F(AccessibilityTest, TheUpdateWindowReadsOutWhatTheCheckFound)
{
    Site.OfferVersion("1.0.3.0");
    RunModalPolled(UpgradeForm, [] {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(UpgradeForm)->text(QAccessible::Description),
                  QStringLiteral("A new version is available. For more information, press Update QVR button."));
    });
    ScopedEnv noServer("QVR_WEB_PORT", QByteArray::number(OnlineTest::UnusedPort()));
    RunModalPolled(UpgradeForm, [] {
        EXPECT_EQ(QAccessible::queryAccessibleInterface(UpgradeForm)->text(QAccessible::Description),
                  QStringLiteral("No updates available. Please try again later."));
    });
}

// What a double click on the key picture does, Enter and Space do.
TEST_F(AccessibilityTest, EnterOrSpaceOnTheKeyPictureShowsTheDigitalObjects)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space}) {
        QString shown;
        RunModal(SystemSettingsForm, [&] {
            auto* picture = SystemSettingsForm->findChild<QWidget*>("SelectedKeyImage");
            picture->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(QTest::qWaitFor([] { return FocusName() == QLatin1String("SelectedKeyImage"); }, 2000));
            QTimer::singleShot(0, [&] {
                ASSERT_TRUE(QTest::qWaitFor(
                    [] { return qobject_cast<TImageForm*>(QApplication::activeModalWidget()) != nullptr; }));
                shown = QApplication::activeModalWidget()->windowTitle();
                QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape);
            });
            QTest::keyClick(picture, key);
            EXPECT_TRUE(SystemSettingsForm->isVisible());
        }, [] { return SystemSettingsForm->Execute(); });
        EXPECT_EQ(shown, QStringLiteral("Digital Objects")) << int(key);
    }
}

// The main window's menus open from the keyboard.
TEST_F(AccessibilityTest, TheMainMenusOpenWithAltAndTheirLetter)
{
    ASSERT_NO_FATAL_FAILURE(Activate(MainMenuForm));
    const std::pair<Qt::Key, QMenu*> menus[] = {{Qt::Key_F, MainMenuForm->FileMenu},
                                                 {Qt::Key_V, MainMenuForm->ViewMenu},
                                                 {Qt::Key_T, MainMenuForm->ToolsMenu},
                                                 {Qt::Key_H, MainMenuForm->HelpMenu}};
    for (const auto& [letter, menu] : menus) {
        SCOPED_TRACE(menu->title().toStdString());
        QTest::keyClick(MainMenuForm, letter, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 2000));
        QTest::keyClick(menu, Qt::Key_Escape);
        EXPECT_TRUE(QTest::qWaitFor([menu] { return !menu->isVisible(); }, 2000));
        // Esc leaves the menu bar as well, back to the window.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : MainMenuForm, Qt::Key_Escape);
    }
}

} // namespace
