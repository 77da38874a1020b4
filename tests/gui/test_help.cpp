// The help window with its embedded browser, against an HTTP server of the
// test's own on 127.0.0.1.
#include "tests/gui/online_test_support.h"
#include "gui/message_box.h"
#include "gui/online/help_window.h"
#include "tests/common/posted_events.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

using namespace qvr;

using namespace OnlineTest;

namespace {

const QByteArray kIndexPath = "/QVR/Help/ENU/index.html";
const QByteArray kSecondPath = "/QVR/Help/ENU/page2.html";
constexpr int kLoadTimeoutMs = 30000;

class HelpServer {
public:
    HelpServer()
    {
        EXPECT_TRUE(m_server.Listen());
        m_server.Route(kIndexPath, HttpServer::Reply(200,
                                    "<html><head><title>Help index</title></head><body>"
                                    "<a id='next' href='page2.html'>Next page</a></body></html>",
                                    "text/html"));
        m_server.Route(kSecondPath, HttpServer::Reply(200,
                                     "<html><head><title>Page two</title></head><body>Two"
                                     "<script>undefinedHelpFunction();</script></body></html>",
                                     "text/html"));
    }
    HttpServer& Server() { return m_server; }
    QUrl Url(const QByteArray& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.Port()).arg(QString::fromLatin1(path)));
    }

private:
    HttpServer m_server;
};

bool WaitForPage(THelpForm& form, const QUrl& url)
{
    return QTest::qWaitFor(
        [&] { return form.WB && form.WB->url() == url && !form.WB->page()->isLoading(); }, kLoadTimeoutMs);
}

void Click(THelpForm& form, const char* button)
{
    QTest::mouseClick(form.findChild<QPushButton*>(button), Qt::LeftButton);
}

class HelpWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageBox::ShownTexts().clear();
        // A warning box must never block the test; its text is checked instead.
        MessageBox::SetNextAnswers({QMessageBox::Cancel});
    }
    void TearDown() override { MessageBox::SetNextAnswers({}); }
};

TEST_F(HelpWindow, CreatesTheBrowserOnFirstShowAndNavigatesOnEveryShow)
{
    HelpServer server;
    ScopedEnv host("QVR_WEB_HOST", "127.0.0.1");
    ScopedEnv port("QVR_WEB_PORT", QByteArray::number(server.Server().Port()));
    const QUrl index = server.Url(kIndexPath);
    const QUrl second = server.Url(kSecondPath);

    THelpForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Help Information"));
    EXPECT_FALSE(form.findChild<QWebEngineView*>("WB")) << "the browser exists before the first show";

    QWebEngineView* browser = nullptr;
    bool result = true;
    RunModal(&form, [&] { result = form.Execute(); }, [&] {
        browser = form.findChild<QWebEngineView*>("WB");
        ASSERT_TRUE(browser);
        ASSERT_TRUE(WaitForPage(form, index));

        // Following a link, then back, forward and refresh.
        // A user's click on the link (a scripted click would not count as the
        // user's, and the browser would then skip the page when going back).
        QPoint link;
        browser->page()->runJavaScript(
            QStringLiteral("(function(){var r=document.getElementById('next').getBoundingClientRect();"
                           "return [r.left + r.width/2, r.top + r.height/2];})()"),
            [&](const QVariant& v) { link = QPoint(v.toList().value(0).toInt(), v.toList().value(1).toInt()); });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !link.isNull(); }, kLoadTimeoutMs));
        QTest::mouseClick(browser->focusProxy(), Qt::LeftButton, {}, link);
        ASSERT_TRUE(WaitForPage(form, second));
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return form.findChild<QLabel*>("ScriptErrorLabel")->text().contains("undefinedHelpFunction");
        }, kLoadTimeoutMs)) << "script errors are shown";
        Click(form, "BackButton");
        EXPECT_TRUE(WaitForPage(form, index));

        Click(form, "ForwardButton");
        EXPECT_TRUE(WaitForPage(form, second));
        const qsizetype fetched = server.Server().RequestsFor(kSecondPath).size();
        Click(form, "RefreshButton");
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return server.Server().RequestsFor(kSecondPath).size() > fetched; }, kLoadTimeoutMs));
        EXPECT_TRUE(WaitForPage(form, second));
        form.close();
    });
    EXPECT_FALSE(result);

    // The next opening uses the same browser and goes to the help page again.
    const qsizetype indexFetched = server.Server().RequestsFor(kIndexPath).size();
    RunModal(&form, [&] { result = form.Execute(); }, [&] {
        EXPECT_EQ(form.findChild<QWebEngineView*>("WB"), browser);
        EXPECT_TRUE(WaitForPage(form, index));
        EXPECT_GT(server.Server().RequestsFor(kIndexPath).size(), indexFetched);
        form.close();
    });
    EXPECT_FALSE(result);

    const auto requests = server.Server().RequestsFor(kIndexPath);
    ASSERT_FALSE(requests.isEmpty());
    EXPECT_EQ(requests.first().method, "GET");
    EXPECT_TRUE(MessageBox::ShownTexts().isEmpty()) << MessageBox::ShownTexts().join('|').toStdString();
}

struct ReachCase {
    const char* name;
    bool serverUp;
    int status;
    bool warning;
    bool installedCopy; // the guide installed with QVR takes the page's place
    const char* host = "127.0.0.1";
};

// The text of the note at the top of the page, or "" when there is none.
QString InstalledCopyNote(QWebEngineView* browser)
{
    QString note;
    bool answered = false;
    browser->page()->runJavaScript(
        QStringLiteral("(function(){var p=document.getElementById('qvr-installed-copy');"
                       "return p && p === document.body.firstElementChild ? p.textContent : '';})()"),
        [&](const QVariant& v) {
            note = v.toString();
            answered = true;
        });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, kLoadTimeoutMs));
    return note;
}

void PrintTo(const ReachCase& c, std::ostream* out)
{
    *out << c.name;
}

class HelpReach : public HelpWindow, public ::testing::WithParamInterface<ReachCase> {};

// "Broken internet communication." only when the browser cannot take the
// navigation request at all. A page that cannot be loaded (no server, an
// error status, no usable address) is replaced by the installed guide, with
// a note at its top saying so.
TEST_P(HelpReach, WarnsOnlyWhenTheBrowserRefusesTheRequest)
{
    const ReachCase& c = GetParam();
    HelpServer server;
    server.Server().Route(kIndexPath, HttpServer::Reply(c.status, "<html><body>Status page</body></html>", "text/html"));
    ScopedEnv host("QVR_WEB_HOST", c.host);
    ScopedEnv port("QVR_WEB_PORT", QByteArray::number(c.serverUp ? server.Server().Port() : UnusedPort()));

    THelpForm form;
    RunModal(&form, [&] { form.Execute(); }, [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return form.WB && !form.WB->page()->isLoading(); }, kLoadTimeoutMs));
        if (c.warning) {
            // The warning comes after the browser's report; under load that
            // may take a while.
            EXPECT_TRUE(QTest::qWaitFor([] { return !MessageBox::ShownTexts().isEmpty(); }, kLoadTimeoutMs));
        } else {
            // Once the navigation has ended, a warning would already be
            // queued.
            EXPECT_TRUE(QTest::qWaitFor([&] { return form.HelpPageSettled(); }, kLoadTimeoutMs));
            RunPostedEvents();
        }
        if (c.installedCopy) {
            const QUrl installed = QUrl::fromLocalFile(THelpForm::InstalledHelpPage());
            EXPECT_TRUE(WaitForPage(form, installed)) << form.WB->url().toString().toStdString();
            EXPECT_EQ(form.WB->title(), "QVR user guide");
            EXPECT_TRUE(QTest::qWaitFor([&] { return InstalledCopyNote(form.WB) == THelpForm::InstalledCopyNote(); },
                                        kLoadTimeoutMs));
        } else {
            EXPECT_TRUE(form.WB->url().scheme() == "http") << form.WB->url().toString().toStdString();
        }
        EXPECT_TRUE(form.isVisible());
        form.close();
    });

    if (c.warning)
        EXPECT_EQ(MessageBox::ShownTexts(), QStringList{"Broken internet communication."});
    else
        EXPECT_TRUE(MessageBox::ShownTexts().isEmpty()) << MessageBox::ShownTexts().join('|').toStdString();
    EXPECT_EQ(server.Server().RequestsFor(kIndexPath).isEmpty(), !c.serverUp || c.warning);
}

const ReachCase kReach[] = {
    {"PageLoads", true, 200, false, false},
    {"PageNotFound", true, 404, false, true},
    {"NoServer", false, 200, false, true},
    {"NoUsableAddress", true, 200, true, true, "no such host"},
};

// The guide installed with QVR is found beside the program, as the build
// tree and an installation put it.
TEST(HelpPage, InstalledCopyIsFound)
{
    const QString page = THelpForm::InstalledHelpPage();
    ASSERT_FALSE(page.isEmpty());
    EXPECT_EQ(page, QDir::cleanPath(QCoreApplication::applicationDirPath() + "/help/index.html"));
}

INSTANTIATE_TEST_SUITE_P(Servers, HelpReach, ::testing::ValuesIn(kReach),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
