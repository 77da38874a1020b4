// The contact window against a loopback SMTP server that requires AUTH
// (tests/tools/smtp_test_server.py, started and stopped by the tests).
#include "tests/gui/online_test_support.h"
#include "tests/common/contact_body.h"
#include "gui/message_box.h"
#include "gui/online/contact_window.h"
#include "core/job_state.h"
#include "core/machine_id.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace qvr;

using namespace OnlineTest;

namespace {

const QByteArray kSender = "sender@qvr.test";
const QByteArray kSupport = "support@qvr.test";
const QByteArray kPassword = "Pa55-word-12";

// Runs the SMTP test script as a child process and keeps each JSON object it prints, one per line
// on standard output, in m_events. Start must succeed before Port, Wait or Events mean anything,
// and the destructor stops the child.
class SmtpServer {
public:
    // Starts the server for the given account; false (with the reason) when it
    // did not come up.
    bool Start(const QByteArray& user, const QByteArray& password, QString* why)
    {
        // The chosen port goes to the script on its command line and is kept for Port(), which
        // MailSettings hands to the window.
        m_port = UnusedPort();
        // The path joins QVR_TEST_DATA_DIR and a literal by literal concatenation, so the macro
        // must expand to a string literal.
        const QString script = QStringLiteral(QVR_TEST_DATA_DIR "/../tools/smtp_test_server.py");
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {script, "--port", QString::number(m_port), "--user", user, "--password", password});
        // This only says the interpreter launched; whether the script itself came up is judged by
        // its first event below.
        if (!m_process.waitForStarted(10000)) {
            *why = m_process.errorString();
            return false;
        }
        // The server counts as up only when its first line, read within 15 s, is a "ready" event;
        // otherwise standard error is returned as the reason.
        Wait(1, 15000);
        if (m_events.isEmpty() || m_events.first().value("event") != "ready") {
            *why = QString::fromUtf8(m_process.readAllStandardError());
            return false;
        }
        // The ready event is dropped, so the counts tests pass to Wait and Events cover only what
        // the window caused.
        m_events.clear();
        return true;
    }
    ~SmtpServer()
    {
        // NotRunning covers both a server that never started and one that has already exited, so
        // there is nothing to stop.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        // Terminate gets 5 s to work before kill, so the child does not outlive the fixture.
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    quint16 Port() const { return m_port; }

    // Waits until at least `count` events have arrived (or the time is up).
    const QList<QJsonObject>& Wait(int count, int timeoutMs = 5000)
    {
        // Each round reads every complete line, then stops once `count` events exist in total or
        // the time is past, else blocks up to 50 ms for more output. The count includes all events
        // kept since Start, of any kind. A line that is not a JSON object is still appended, as an
        // empty object.
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            while (m_process.canReadLine())
                m_events.append(QJsonDocument::fromJson(m_process.readLine()).object());
            if (m_events.size() >= count || clock.elapsed() > timeoutMs)
                break;
            m_process.waitForReadyRead(50);
        }
        return m_events;
    }
    QList<QJsonObject> Events(const QString& kind, int atLeast = 0)
    {
        // With atLeast 0, Wait ends after its first read because size() >= 0 always holds, so only
        // lines already readable are taken in; with a count it waits up to 5 s.
        Wait(atLeast, atLeast ? 5000 : 300);
        // The kept events are filtered by their "event" field; the count passed to Wait is over
        // all kinds, which is why tests ask for 2 * opening to get one auth and one message per
        // opening.
        QList<QJsonObject> result;
        for (const QJsonObject& event : m_events)
            if (event.value("event").toString() == kind)
                result.append(event);
        return result;
    }

private:
    QProcess m_process;
    QList<QJsonObject> m_events;
    quint16 m_port = 0;
};

// Points the window at the server and at the test's account.
struct MailSettings {
    // The host is the loopback address the script listens on; the port is the server's, or an
    // unused one when a test wants no server.
    explicit MailSettings(quint16 port)
        : host("QVR_MAIL_HOST", "127.0.0.1"), portVar("QVR_MAIL_PORT", QByteArray::number(port))
    {
    }
    ScopedEnv host;
    ScopedEnv portVar;
    // The user and password match what SetUp gave the server, so AUTH succeeds unless a test sets
    // QVR_MAIL_PASSWORD again.
    ScopedEnv user{"QVR_MAIL_USER", kSender};
    ScopedEnv password{"QVR_MAIL_PASSWORD", kPassword};
    ScopedEnv support{"QVR_SUPPORT_ADDRESS", kSupport};
};

// One message as the server recorded it, split at the first blank line into header lines and body
// bytes.
struct Received {
    QList<QByteArray> headers;
    QByteArray body;
};

Received Split(const QJsonObject& message)
{
    // The server reports the raw message base64-encoded in "data"; decoding gives back the exact
    // bytes, CRLFs included.
    const QByteArray data = QByteArray::fromBase64(message.value("data").toString().toLatin1());
    // The first CRLF CRLF ends the header block; the expectation flags a message with no separator
    // or no headers.
    const qsizetype end = data.indexOf("\r\n\r\n");
    EXPECT_GT(end, 0);
    // Splitting on '\n' leaves a trailing '\r' on each header line, which Header removes; the body
    // starts after the four separator bytes.
    return {data.left(end).split('\n'), data.mid(end + 4)};
}

// Returns the first line starting with exactly "Name: " (letter case counts), minus the prefix and
// trimmed. Example: "Subject: Cannot unlock\r" gives "Cannot unlock". "<missing>" makes a failed
// comparison print a readable value.
QByteArray Header(const Received& received, const QByteArray& name)
{
    for (const QByteArray& line : received.headers)
        if (line.startsWith(name + ": "))
            return line.mid(name.size() + 2).trimmed();
    return "<missing>";
}

// Fills in the boxes the way a user does and sends; returns Execute's result.
bool TypeAndSend(TContactForm& form, const QString& name, const QString& email, const QString& subject,
                 const QString& message, std::function<void()> afterSend = {})
{
    bool result = false;
    RunModal(&form, [&] { result = form.Execute(); }, [&] {
        // The name box must have the focus when the window opens, before anything is typed.
        EXPECT_EQ(form.focusWidget(), form.findChild<QLineEdit*>("UserNameEdit"));
        const std::pair<const char*, QString> boxes[] = {
            {"UserNameEdit", name}, {"ContactEMailEdit", email}, {"SubjectEdit", subject}};
        // Each box is cleared before typing, so text left from an earlier opening is replaced, not
        // extended.
        for (const auto& [box, text] : boxes) {
            auto* edit = form.findChild<QLineEdit*>(box);
            edit->clear();
            QTest::keyClicks(edit, text);
        }
        // The multi-line message is set in one step rather than typed.
        form.findChild<QPlainTextEdit*>("MessageMemo")->setPlainText(message);
        // afterSend runs after the send click, while the window can still be inspected; the
        // failure tests use it to check the report and close the window.
        QTest::mouseClick(form.findChild<QPushButton*>("StartPingBtn"), Qt::LeftButton);
        if (afterSend)
            afterSend();
    });
    return result;
}

// Each test gets its own server for kSender; the ASSERT in SetUp ends the test with the reason
// when the server did not come up. Clearing ShownTexts keeps message-box checks to this test's
// boxes.
class ContactMessage : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(m_server.Start(kSender, kPassword, &why)) << why.toStdString();
        MessageBox::ShownTexts().clear();
    }
    SmtpServer m_server;
};

TEST_F(ContactMessage, ServerReceivesTheBodyAndHeadersAfterAuthLogin)
{
    MailSettings settings(m_server.Port());
    TContactForm form;
    const QString id = NX_System::GetMachineId();
    // The body expected at the end has each '\n' as CRLF, the lines that start with a point as
    // typed, and the non-ASCII letters in UTF-8.
    const QString message = QStringLiteral("First line\n.\n.starts with a point\n\u00FCml\u00E4ut \u0414\u0410");

    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        // The box is refreshed at each opening from a new computation.
        NX_System::MachineIdText = QStringLiteral("stale");
        form.findChild<QLineEdit*>("IDEdit")->setText(QStringLiteral("stale"));
        // before and after bracket the send; the date and time stamped in the body must fall
        // between them.
        const QDateTime before = QDateTime::currentDateTime();
        const bool sent = opening == 1
            ? TypeAndSend(form, "Ivan Petrov", "ivan@example.test", "Cannot unlock", message)
            : [&] {
                  // The texts typed at the first opening are still there.
                  bool result = false;
                  RunModal(&form, [&] { result = form.Execute(); }, [&] {
                      EXPECT_EQ(form.findChild<QLineEdit*>("UserNameEdit")->text(), "Ivan Petrov");
                      EXPECT_EQ(form.findChild<QLineEdit*>("SubjectEdit")->text(), "Cannot unlock");
                      QTest::mouseClick(form.findChild<QPushButton*>("StartPingBtn"), Qt::LeftButton);
                  });
                  return result;
              }();
        const QDateTime after = QDateTime::currentDateTime();
        EXPECT_TRUE(sent);
        EXPECT_TRUE(MessageBox::ShownTexts().isEmpty());
        EXPECT_EQ(form.findChild<QLineEdit*>("IDEdit")->text(), id);

        // After opening n the server holds n auth and n message events, 2n in all; each kind must
        // then number exactly n, and last() is the current opening's.
        const auto auths = m_server.Events("auth", 2 * opening);
        ASSERT_EQ(auths.size(), opening);
        EXPECT_EQ(auths.last().value("mechanism").toString(), "LOGIN");
        EXPECT_EQ(auths.last().value("login").toString(), kSender);
        EXPECT_EQ(auths.last().value("password").toString(), kPassword);
        const auto messages = m_server.Events("message", 2 * opening);
        ASSERT_EQ(messages.size(), opening);
        EXPECT_EQ(messages.last().value("mail_from").toString(), kSender);
        EXPECT_EQ(messages.last().value("rcpt_tos").toArray(), QJsonArray({QString(kSupport)}));

        const Received received = Split(messages.last());
        EXPECT_EQ(Header(received, "From"), kSender);
        EXPECT_EQ(Header(received, "To"), kSupport);
        EXPECT_EQ(Header(received, "Subject"), "Cannot unlock");
        EXPECT_EQ(Header(received, "Content-Type"), "multipart/related; type=multipart/alternative; charset=UTF-8");
        EXPECT_EQ(Header(received, "Content-Transfer-Encoding"), "8bit");

        // Date and time are those of the moment of sending.
        const QString body = QString::fromUtf8(received.body);
        const auto stamp = QRegularExpression(QStringLiteral("Date: (\\d\\d\\.\\d\\d\\.\\d{4})\r\nTime: "
                                                             "(\\d\\d:\\d\\d:\\d\\d\\.\\d{3}) ms\r\n"))
                               .match(body);
        ASSERT_TRUE(stamp.hasMatch()) << received.body.toStdString();
        // The two captures are joined and parsed at millisecond precision as local time, like
        // currentDateTime, so the bounds compare directly.
        const QDateTime sentAt = QDateTime::fromString(stamp.captured(1) + ' ' + stamp.captured(2),
                                                       QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"));
        EXPECT_LE(before, sentAt);
        EXPECT_LE(sentAt, after);

        // The captured stamp is fed back in, so only its range above checks the time, while
        // ContactBody fixes the rest of the layout.
        EXPECT_EQ(body, qvr::test::ContactBody(stamp.captured(1), stamp.captured(2), id, "ivan@example.test",
                                               "Ivan Petrov",
                                               QStringLiteral("First line\r\n.\r\n.starts with a point\r\n"
                                                              "\u00FCml\u00E4ut \u0414\u0410\r\n")));
    }
}

// serverUp false points the window at an unused port; password replaces the one MailSettings sets;
// reasonPart must appear, letter case ignored, in the text shown.
struct FailureCase {
    const char* name;
    bool serverUp;
    QByteArray password;
    const char* reasonPart;
};

// Lets gtest print a case by its name.
void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

// Derives from ContactMessage, so a server runs even in the NoServer case, where the window is
// just pointed elsewhere.
class ContactFailure : public ContactMessage, public ::testing::WithParamInterface<FailureCase> {};

// A message that did not go out is not reported as sent: the window stays
// open with the user's texts and says why.
TEST_P(ContactFailure, IsReportedAndKeepsTheWindowOpen)
{
    const FailureCase& c = GetParam();
    MailSettings settings(c.serverUp ? m_server.Port() : UnusedPort());
    // Declared after settings, so this value is the one set while the form works.
    ScopedEnv password("QVR_MAIL_PASSWORD", c.password);
    TContactForm form;
    form.SetTimeouts(5, 10);
    // Queues the OK answer for the failure message box the window shows.
    MessageBox::SetNextAnswers({QMessageBox::Ok});

    // By the time afterSend runs the failure must already be reported: the window visible, one box
    // text, the typed texts kept. StopPingBtn then closes the window, and Execute returns false.
    const bool result = TypeAndSend(form, "Ivan", "ivan@example.test", "Help", "Text", [&] {
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(MessageBox::ShownTexts().size(), 1);
        const QString shown = MessageBox::ShownTexts().first();
        EXPECT_TRUE(shown.startsWith("The message could not be sent.")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromLatin1(c.reasonPart), Qt::CaseInsensitive)) << shown.toStdString();
        EXPECT_EQ(form.findChild<QLineEdit*>("UserNameEdit")->text(), "Ivan");
        EXPECT_EQ(form.findChild<QPlainTextEdit*>("MessageMemo")->toPlainText(), "Text");
        QTest::mouseClick(form.findChild<QPushButton*>("StopPingBtn"), Qt::LeftButton);
    });

    EXPECT_FALSE(result);
    EXPECT_TRUE(m_server.Events("message").isEmpty());
}

// RefusedLogin expects the SMTP reply code 535 for failed authentication in the reason; NoServer
// expects a word about connecting.
const FailureCase kFailures[] = {
    {"RefusedLogin", true, "wrong-password", "535"},
    {"NoServer", false, kPassword, "connect"},
};

// The name generator turns each case name into the test name, so names must stay valid gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(Sending, ContactFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
