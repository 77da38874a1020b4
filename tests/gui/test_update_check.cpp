// The update window against an HTTP server of the test's own on 127.0.0.1.
#include "tests/gui/online_test_support.h"
#include "gui/online/endpoints.h"
#include "gui/online/update_window.h"
#include "core/job_state.h"

#include <QFrame>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

using namespace qvr;

using namespace OnlineTest;

namespace {

// Both information lines are painted grey while no new version is known and silver once one is
// found.
const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);
const QString kInitialVersion = QStringLiteral("QVR Standard Edition 1.0.2.1");

// What the window shows after a check.
struct Shown {
    QString version;
    QString line1;
    QString line2;
    QColor color;
    bool updateBar;
};

// After an up-to-date answer on a fresh window, the label keeps the built-in version and the
// update bar stays hidden.
const Shown kUntouched{kInitialVersion, "No updates available.", "Changes are expected.", kGrey, false};
const Shown kFailure{kInitialVersion, "No updates available.", "Please try again later.", kGrey, false};
Shown NewVersion(const QString& version)
{
    return {version, "A new version is available.", "For more information, press Update QVR button.",
            kSilver, true};
}

// Only the first line's colour is returned, so the expectation that both lines share one colour is
// checked here. updateBar is true while UpdatePanel is not hidden.
Shown Read(TUpgradeForm& form)
{
    auto* line1 = form.findChild<QLabel*>("InformationLabel_1");
    auto* line2 = form.findChild<QLabel*>("InformationLabel_2");
    EXPECT_EQ(line1->palette().color(QPalette::WindowText), line2->palette().color(QPalette::WindowText));
    return {form.findChild<QLabel*>("VersionLabel")->text(), line1->text(), line2->text(),
            line1->palette().color(QPalette::WindowText),
            !form.findChild<QFrame*>("UpdatePanel")->isHidden()};
}

// The last check requires CancelPanel to be hidden exactly when the update bar is expected, and
// shown otherwise.
void ExpectShown(TUpgradeForm& form, const Shown& expected)
{
    const Shown shown = Read(form);
    EXPECT_EQ(shown.version, expected.version);
    EXPECT_EQ(shown.line1, expected.line1);
    EXPECT_EQ(shown.line2, expected.line2);
    EXPECT_EQ(shown.color, expected.color);
    EXPECT_EQ(shown.updateBar, expected.updateBar);
    // Exactly one of the two bars is offered.
    EXPECT_NE(form.findChild<QFrame*>("CancelPanel")->isHidden(), !expected.updateBar);
}

// How the server answers the update file.
struct Answer {
    int status = 200;
    QByteArray body;
    // With serverUp false the port points at UnusedPort(), so the connection is refused; with
    // stall true the route is told to hold the request, which the ServerNeverAnswers case expects
    // to end in failure.
    bool serverUp = true;
    bool stall = false;
};

class UpdateServer {
public:
    // Sets the host to loopback and a default answer (200, empty body, real port) before any
    // window exists, so a window built next already reads both variables.
    UpdateServer()
    {
        EXPECT_TRUE(m_server.Listen());
        m_host = std::make_unique<ScopedEnv>("QVR_WEB_HOST", "127.0.0.1");
        Answer({});
    }
    // Answers the next checks this way; a server that is down refuses connections.
    void Answer(const struct Answer& answer)
    {
        // m_extra is copied into the route here, so SetCookie must come before Answer to take
        // effect.
        m_server.Route(kUpdatePath, {answer.status, answer.body, "text/plain", m_extra, answer.stall});
        // The old port setting is released first: a plain assignment would build the new ScopedEnv
        // before destroying the old one.
        m_port.reset();
        m_port = std::make_unique<ScopedEnv>(
            "QVR_WEB_PORT",
            QByteArray::number(answer.serverUp ? m_server.Port() : UnusedPort()));
    }
    // The header goes out with every answer from routes set after this call.
    void SetCookie(const QByteArray& cookie) { m_extra = {{"Set-Cookie", cookie}}; }
    HttpServer& Server() { return m_server; }

private:
    HttpServer m_server;
    QList<QPair<QByteArray, QByteArray>> m_extra;
    std::unique_ptr<ScopedEnv> m_host;
    std::unique_ptr<ScopedEnv> m_port;
};

// Opens the window, lets the check run, then closes it with the given button.
bool Open(TUpgradeForm& form, const char* closeWith = "CancelPanelButton",
          std::function<void()> inspect = {})
{
    // Execute runs modally; the second callback inspects and then closes the window. If the
    // requested button is not visible, for example OKButton while the update panel is hidden,
    // CancelPanelButton is clicked instead.
    bool result = false;
    RunModal(&form, [&] { result = form.Execute(); }, [&] {
        if (inspect)
            inspect();
        auto* button = form.findChild<QPushButton*>(closeWith);
        if (!button->isVisible())
            button = form.findChild<QPushButton*>("CancelPanelButton");
        QTest::mouseClick(button, Qt::LeftButton);
    });
    return result;
}

struct CheckCase {
    const char* name;
    Answer answer;
    // When newVersion is set the case expects NewVersion(...), and failure is not consulted.
    std::optional<QString> newVersion;  // empty: up to date or failure
    bool failure;
};

void PrintTo(const CheckCase& c, std::ostream* out)
{
    *out << c.name;
}

class UpdateCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(UpdateCheck, FirstOpeningShowsTheResult)
{
    const CheckCase& c = GetParam();
    UpdateServer server;
    server.Answer(c.answer);
    TUpgradeForm form;
    // Keeps the stalled-server case short: the check gives up after this timeout instead of
    // waiting on the server.
    form.SetRequestTimeout(700);
    // Set before Open so the label built during the opening shows it behind "User ID: ".
    NX_System::MachineIdText = QStringLiteral("1A2B3C4D - 00000F00 - 0000ABCD");

    Open(form);

    ExpectShown(form, c.newVersion ? NewVersion(*c.newVersion) : c.failure ? kFailure : kUntouched);
    EXPECT_EQ(form.findChild<QLabel*>("UserIDLabel")->text(),
              QStringLiteral("User ID: 1A2B3C4D - 00000F00 - 0000ABCD"));
    // The busy cursor set during the check must be restored on every path, failure and timeout
    // included.
    EXPECT_FALSE(QApplication::overrideCursor()) << "the hourglass is left behind";
}

const CheckCase kCheckCases[] = {
    {"ProductNameAndBuildNoteAroundCurrentVersion", {200, "QVR\r\nQVR SE 1.0.2.1 (build 77)\r\n"}, {}, false},
    {"LongerVersionContainingCurrent", {200, "QVR\r\n1.0.2.10\r\n"}, {}, false},
    {"NewerVersionCrLf", {200, "QVR\r\n1.0.3.0\r\nnotes\r\n"}, "1.0.3.0", false},
    {"NewerVersionLf", {200, "QVR\n1.0.3.0\nnotes"}, "1.0.3.0", false},
    {"NewerVersionCr", {200, "QVR\r1.0.3.0\r"}, "1.0.3.0", false},
    {"NewerVersionShownUnchanged", {200, "QVR\n  QVR SE 2.0 beta  \r\n"}, "  QVR SE 2.0 beta  ", false},
    {"CurrentVersionOnFirstLineOnly", {200, "1.0.2.1\r\n1.0.3.0\r\n"}, "1.0.3.0", false},
    {"CurrentVersionOnThirdLineOnly", {200, "QVR\n1.0.3.0\n1.0.2.1\n"}, "1.0.3.0", false},
    {"SingleLine", {200, "1.0.3.0\r\n"}, {}, true},
    {"EmptyBody", {200, ""}, {}, true},
    {"BlankSecondLine", {200, "QVR\r\n \r\n1.0.3.0\r\n"}, {}, true},
    {"NotFound", {404, "QVR\r\n1.0.3.0\r\n"}, {}, true},
    {"ServerError", {500, "QVR\r\n1.0.3.0\r\n"}, {}, true},
    {"NoServer", {200, "QVR\r\n1.0.3.0\r\n", false}, {}, true},
    {"ServerNeverAnswers", {200, "QVR\r\n1.0.3.0\r\n", true, true}, {}, true},
};

// Each case's name becomes the test name, so names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(Answers, UpdateCheck, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateWindow, StateIsCarriedBetweenOpenings)
{
    struct Step {
        Answer answer;
        Shown expected;
    };
    const Answer current{200, "QVR\r\n1.0.2.1\r\n"};
    const Answer newer{200, "QVR\r\n1.0.3.0\r\n"};
    const Answer down{200, "", false};
    // One form across six openings. An up-to-date answer changes nothing. A failure after a new
    // version was found greys the lines and shows the failure texts, but keeps that version and
    // the update bar.
    const Step steps[] = {
        {down, kFailure},                // first opening without network
        {current, kFailure},             // up to date changes nothing: the failure texts stay
        {newer, NewVersion("1.0.3.0")},  // a new version replaces them
        {current, NewVersion("1.0.3.0")},
        {down, {"1.0.3.0", "No updates available.", "Please try again later.", kGrey, true}},
        {{200, "QVR\r\n1.0.4.0\r\n"}, NewVersion("1.0.4.0")},
    };
    UpdateServer server;
    TUpgradeForm form;
    // Each step expects a definite answer except refused connections, which fail at once, so the
    // longer timeout only guards against a slow machine.
    form.SetRequestTimeout(2000);
    int opening = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "opening " << ++opening);
        server.Answer(step.answer);
        Open(form);
        ExpectShown(form, step.expected);
    }
}

TEST(UpdateWindow, ClosesWithOkOnlyThroughTheUpdateButton)
{
    UpdateServer server;
    TUpgradeForm form;
    server.Answer({200, "QVR\r\n1.0.3.0\r\n"});
    // Execute reports true only when closed with OKButton. CancelButton and CancelPanelButton both
    // give false.
    EXPECT_TRUE(Open(form, "OKButton"));
    EXPECT_FALSE(Open(form, "CancelButton"));
    server.Answer({200, "QVR\r\n1.0.2.1\r\n"});
    EXPECT_FALSE(Open(form, "CancelPanelButton"));
}

TEST(UpdateWindow, SendsOneGetWithItsHeadersAndKeepsCookies)
{
    UpdateServer server;
    server.SetCookie("visit=42; Path=/");
    server.Answer({200, "QVR\r\n1.0.2.1\r\n"});
    TUpgradeForm form;
    // Qt goes direct to loopback addresses whatever the proxy settings, so the
    // server cannot tell; the client itself must be set to use none.
    EXPECT_EQ(form.findChild<QNetworkAccessManager*>("IdHTTP")->proxy().type(), QNetworkProxy::NoProxy);
    Open(form);
    Open(form);

    // Two openings must produce exactly two requests, one GET per opening.
    const auto requests = server.Server().Requests;
    ASSERT_EQ(requests.size(), 2);
    for (const auto& request : requests) {
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.path, kUpdatePath);
        EXPECT_EQ(request.Header("Accept"),
                  "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
        EXPECT_EQ(request.Header("User-Agent"),
                  "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0");
        // The Host header carries the explicit port, since the test server never listens on the
        // default one.
        EXPECT_EQ(request.Header("Host"), "127.0.0.1:" + QByteArray::number(server.Server().Port()));
        EXPECT_FALSE(request.HasHeader("Authorization"));
    }
    EXPECT_FALSE(requests.at(0).HasHeader("Cookie"));
    // The second request returns only the cookie's name=value pair. The Path attribute from
    // Set-Cookie is not sent back.
    EXPECT_EQ(requests.at(1).Header("Cookie"), "visit=42");
}

TEST(Endpoints, WebAddressesFollowTheEnvironment)
{
    struct Case {
        const char* host;
        const char* port;
        const char* download;
        const char* help;
    };
    // The expected addresses show port 80 left out of the URL and any other port written after the
    // host.
    const Case cases[] = {
        {"127.0.0.1", "8080", "http://127.0.0.1:8080/QVR/Download/",
         "http://127.0.0.1:8080/QVR/Help/ENU/index.html"},
        {"updates.example.test", "80", "http://updates.example.test/QVR/Download/",
         "http://updates.example.test/QVR/Help/ENU/index.html"},
    };
    for (const Case& c : cases) {
        ScopedEnv host("QVR_WEB_HOST", c.host);
        ScopedEnv port("QVR_WEB_PORT", c.port);
        EXPECT_EQ(Endpoints::DownloadPageUrl().toString(), QString::fromLatin1(c.download));
        EXPECT_EQ(Endpoints::HelpPageUrl().toString(), QString::fromLatin1(c.help));
        EXPECT_EQ(Endpoints::UpdateFileUrl().path(), QStringLiteral("/QVR/Updates/NewVersion.txt"));
    }
    {
        // A port that is no number leaves the built-in one.
        ScopedEnv host("QVR_WEB_HOST", "127.0.0.1");
        ScopedEnv emptyPort("QVR_WEB_PORT", "");
        // The built-in port is read with an empty variable, then compared with the value read
        // while the variable is not a number.
        const int builtIn = Endpoints::WebPort();
        ScopedEnv port("QVR_WEB_PORT", "not a port");
        EXPECT_EQ(Endpoints::WebPort(), builtIn);
    }
    ScopedEnv mailHost("QVR_MAIL_HOST", "127.0.0.1");
    ScopedEnv mailPort("QVR_MAIL_PORT", "2526");
    // The mail server address is built the same way, from its own host and port variables, with
    // the smtp scheme.
    EXPECT_EQ(Endpoints::MailServerUrl(), QStringLiteral("smtp://127.0.0.1:2526"));
}

} // namespace
