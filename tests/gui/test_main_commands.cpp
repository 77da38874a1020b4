// The commands of the main window that only open another window: each opens
// its window, and a positive update check opens the download page.
#include "tests/gui/forms_fixture.h"
#include "tests/gui/online_test_support.h"

#include "gui/main_window.h"
#include "gui/online/about_window.h"
#include "gui/online/contact_window.h"
#include "gui/online/endpoints.h"
#include "gui/online/help_window.h"
#include "gui/online/update_window.h"
#include "gui/settings/standard_settings_window.h"

#include <QAction>
#include <QDesktopServices>
#include <QPushButton>

namespace {

// Takes the addresses the application asks the desktop to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher() { QDesktopServices::setUrlHandler("http", this, "Open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("http"); }
    QList<QUrl> Urls;
public slots:
    void Open(const QUrl& url) { Urls << url; }
};

using MainCommandsTest = FormsTest;

TEST_F(MainCommandsTest, HelpAndSettingsCommandsOpenTheirWindows)
{
    ASSERT_NO_FATAL_FAILURE(Activate(MainMenuForm));
    OnlineTest::HttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route("/QVR/Help/ENU/index.html", OnlineTest::HttpServer::Reply(200, "<html>Help</html>", "text/html"));
    server.Route("/QVR/Updates/NewVersion.txt", OnlineTest::HttpServer::Reply(200, "QVR\r\n9.9.9.9\r\n", "text/plain"));
    OnlineTest::ScopedEnv host("QVR_WEB_HOST", "127.0.0.1");
    OnlineTest::ScopedEnv port("QVR_WEB_PORT", QByteArray::number(server.Port()));
    UrlCatcher desktop;

    TMainMenuForm* F = MainMenuForm;
    const struct {
        QAction* action;
        QWidget* window;
    } commands[] = {
        {F->HelpInformationAction, HelpForm},
        {F->ContactUsAction, ContactForm},
        {F->AboutQVC1, AboutUsForm},
        {F->EncryptSettingsAction, StandardEncriptingForm},
        {F->CheckForUpdatesAction, UpgradeForm},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.action->text().toStdString());
        // Acting inside the window closes it with Cancel (or Escape).
        const bool opened = OnlineTest::RunModal(
            c.window, [&] { c.action->trigger(); },
            [&] { QMetaObject::invokeMethod(c.window, "reject", Qt::QueuedConnection); });
        EXPECT_TRUE(opened);
    }
    // Closed without "Update QVR": no page is opened.
    EXPECT_TRUE(desktop.Urls.isEmpty());

    // "Update QVR" opens the download page in the browser.
    auto* ok = UpgradeForm->findChild<QPushButton*>("OKButton");
    ASSERT_TRUE(ok);
    OnlineTest::RunModal(
        UpgradeForm, [&] { F->CheckForUpdatesAction->trigger(); },
        [&] {
            EXPECT_TRUE(ok->isVisible());
            QTest::mouseClick(ok, Qt::LeftButton);
        });
    EXPECT_EQ(desktop.Urls, QList<QUrl>{Endpoints::DownloadPageUrl()});
    EXPECT_FALSE(QApplication::overrideCursor());

    // No browser can be started: the user is told, with the address to copy.
    F->OpenUrlOverride = [](const QUrl&) { return false; };
    MessageBox::ShownTexts().clear();
    MessageBox::SetNextAnswers({QMessageBox::Ok});
    OnlineTest::RunModal(
        UpgradeForm, [&] { F->CheckForUpdatesAction->trigger(); }, [&] { QTest::mouseClick(ok, Qt::LeftButton); });
    ASSERT_EQ(MessageBox::ShownTexts().size(), 1);
    EXPECT_TRUE(MessageBox::ShownTexts()[0].startsWith("No web browser could be started."));
    EXPECT_TRUE(MessageBox::ShownTexts()[0].endsWith(Endpoints::DownloadPageUrl().toString()));
    EXPECT_FALSE(QApplication::overrideCursor());
}

} // namespace

#include "test_main_commands.moc"
