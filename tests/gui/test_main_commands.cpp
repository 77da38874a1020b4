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
#include <QProcess>
#include <QPushButton>

using namespace qvr;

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

QString ReadText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QStringLiteral("<missing>");
}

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
}

// "Update QVR" opens the download page with xdg-open and watches how it
// ends: an opener that fails (no browser installed) brings the address, as
// no opener at all does.
TEST_F(MainCommandsTest, UpdateOpensTheDownloadPageOrGivesItsAddress)
{
    ASSERT_NO_FATAL_FAILURE(Activate(MainMenuForm));
    OnlineTest::HttpServer server;
    ASSERT_TRUE(server.Listen());
    server.Route("/QVR/Updates/NewVersion.txt", OnlineTest::HttpServer::Reply(200, "QVR\r\n9.9.9.9\r\n", "text/plain"));
    OnlineTest::ScopedEnv host("QVR_WEB_HOST", "127.0.0.1");
    OnlineTest::ScopedEnv port("QVR_WEB_PORT", QByteArray::number(server.Port()));
    const QString page = Endpoints::DownloadPageUrl().toString();
    const QString opened = WorkPath("opened.txt");
    const struct {
        const char* name;
        const char* opener; // the script's body; nullptr: no xdg-open at all
        bool desktopTakesIt; // the desktop's own opener (without xdg-open)
        bool told;
    } cases[] = {
        {"xdg-open opens it", "echo \"$1\" > '%1'\nexit 0\n", false, false},
        {"xdg-open finds no browser", "echo \"$1\" > '%1'\necho 'xdg-open: no method available' >&2\nexit 3\n",
         false, true},
        {"the desktop opens it", nullptr, true, false},
        {"nothing can open it", nullptr, false, true},
    };
    TMainMenuForm* F = MainMenuForm;
    auto* ok = UpgradeForm->findChild<QPushButton*>("OKButton");
    ASSERT_TRUE(ok);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString bin = WorkPath(QStringLiteral("bin-%1").arg(int(&c - cases)));
        QDir().mkpath(bin);
        QFile::remove(opened);
        if (c.opener) {
            QFile script(bin + "/xdg-open");
            ASSERT_TRUE(script.open(QIODevice::WriteOnly));
            script.write(("#!/bin/sh\n" + QString::fromLatin1(c.opener).arg(opened)).toUtf8());
            script.close();
            script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        // Only the case's own folder is searched for xdg-open.
        OnlineTest::ScopedEnv path("PATH", bin.toLocal8Bit());
        std::unique_ptr<UrlCatcher> desktop(c.desktopTakesIt ? new UrlCatcher : nullptr);
        MessageBox::ShownTexts().clear();
        if (c.told)
            MessageBox::SetNextAnswers({QMessageBox::Ok});
        OnlineTest::RunModal(
            UpgradeForm, [&] { F->CheckForUpdatesAction->trigger(); }, [&] { QTest::mouseClick(ok, Qt::LeftButton); });
        // The opener has ended, and its end has been handled.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !F->PageOpener; }, 30000));
        if (c.opener) {
            EXPECT_EQ(ReadText(opened), page + "\n");
        }
        if (desktop) {
            EXPECT_EQ(desktop->Urls, QList<QUrl>{QUrl(page)});
        }
        if (c.told) {
            ASSERT_EQ(MessageBox::ShownTexts().size(), 1);
            EXPECT_TRUE(MessageBox::ShownTexts()[0].startsWith("No web browser could be started."));
            EXPECT_TRUE(MessageBox::ShownTexts()[0].endsWith(page));
        } else {
            EXPECT_TRUE(MessageBox::ShownTexts().isEmpty()) << MessageBox::ShownTexts().join('|').toStdString();
        }
        EXPECT_FALSE(QApplication::overrideCursor());
    }
}

} // namespace

#include "test_main_commands.moc"
