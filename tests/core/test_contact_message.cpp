// The contact message: the body's fixed layout, the headers, and the line
// rules of SMTP.
#include "core/contact_message.h"

#include "tests/common/contact_body.h"
#include "tests/common/qt_print.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <ostream>

using namespace qvr;

namespace {

struct BodyCase {
    const char* name;
    QString email;
    QString userName;
    QString message;
    QString messageEntry;  // what follows the empty line after "MESSAGE:"
};

void PrintTo(const BodyCase& c, std::ostream* out)
{
    *out << c.name;
}

class ContactBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(ContactBody, HasTheFixedLayout)
{
    const BodyCase& c = GetParam();
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 4, 3, 7));
    EXPECT_EQ(ContactMail::ComposeBody("ID - 1 - 2", c.email, c.userName, c.message, when),
              qvr::test::ContactBody("05.03.2024", "09:04:03.007", "ID - 1 - 2", c.email, c.userName,
                                     c.messageEntry));
}

const BodyCase kBodies[] = {
    {"EmptyBoxes", "", "", "", ""},
    {"ThreeLines", "a@b.test", "Ann", "one\ntwo\nthree", "one\r\ntwo\r\nthree\r\n"},
    {"TrailingLineBreak", "a@b.test", "Ann", "one\n", "one\r\n\r\n"},
    {"EmptyLinesInside", "a@b.test", "Ann", "one\n\nthree", "one\r\n\r\nthree\r\n"},
    {"EveryKindOfLineBreak", "a@b.test", "Ann", "one\r\ntwo\rthree\n", "one\r\ntwo\r\nthree\r\n\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Texts, ContactBody, ::testing::ValuesIn(kBodies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ContactMessageText, HeadersStaySafeAndLinesFitSmtp)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 4, 3, 7));
    // A subject with line breaks cannot add headers; one with other letters
    // travels as UTF-8 encoded words.
    QByteArray message = ContactMail::ComposeMessage("s@q.test", "t@q.test", "Hi\r\nBcc: x@y.test", "b\r\n", when);
    EXPECT_TRUE(message.contains("\r\nSubject: Hi  Bcc: x@y.test\r\n"));
    EXPECT_FALSE(message.contains("\r\nBcc:"));
    message = ContactMail::ComposeMessage("s@q.test", "t@q.test", QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442"),
                                          "b\r\n", when);
    EXPECT_TRUE(message.contains("\r\nSubject: =?UTF-8?B?" + QStringLiteral("\u041F\u0440\u0438\u0432\u0435\u0442").toUtf8().toBase64() + "?=\r\n"));

    // A long paragraph is broken into lines SMTP accepts, and nothing is lost.
    QString paragraph;
    for (int i = 0; i < 400; ++i)
        paragraph += QStringLiteral("word\u0416%1 ").arg(i);
    message = ContactMail::ComposeMessage("s@q.test", "t@q.test", "x", paragraph + "\r\n", when);
    const QByteArray body = message.mid(message.indexOf("\r\n\r\n") + 4);
    QByteArray joined;
    for (const QByteArray& line : body.split('\n')) {
        EXPECT_LE(line.size(), 999);  // 998 and the CR
        joined += QByteArray(line).replace("\r", "");
    }
    EXPECT_EQ(QString::fromUtf8(joined), paragraph);
}

TEST(ContactMessageText, HeadersInTheirOrder)
{
    const QDateTime when(QDate(2024, 3, 5), QTime(9, 4, 3), QTimeZone(3600));
    const QByteArray message = ContactMail::ComposeMessage(" s@q.test ", "t@q.test\t", "Hello", "line\nnext", when);
    EXPECT_EQ(message, "From: s@q.test\r\n"
                       "To: t@q.test\r\n"
                       "Subject: Hello\r\n"
                       "Date: 05 Mar 2024 09:04:03 +0100\r\n"
                       "MIME-Version: 1.0\r\n"
                       "Content-Type: multipart/related; type=multipart/alternative; charset=UTF-8\r\n"
                       "Content-Transfer-Encoding: 8bit\r\n"
                       "\r\n"
                       "line\r\nnext");
    EXPECT_EQ(ContactMail::Angle(" s@q.test\n"), "<s@q.test>");
}

// Lines longer than 998 bytes are broken at the last space in the second half
// of the limit, else at the limit, never inside a UTF-8 sequence.
TEST(ContactMessageText, LongLinesBreakWhereSmtpAllows)
{
    const QByteArray limit(998, 'a');
    struct Case {
        const char* name;
        QByteArray line;
        QByteArray wrapped;
    };
    const Case cases[] = {
        {"at the limit", limit, limit},
        {"one byte more", limit + "b", limit + "\r\nb"},
        {"at the last space", QByteArray(600, 'a') + ' ' + QByteArray(600, 'b'),
         QByteArray(600, 'a') + " \r\n" + QByteArray(600, 'b')},
        {"space too early is ignored", QByteArray(400, 'a') + ' ' + QByteArray(700, 'b'),
         QByteArray(400, 'a') + ' ' + QByteArray(597, 'b') + "\r\n" + QByteArray(103, 'b')},
        // A two-byte letter that would end past the limit moves to the next line whole.
        {"letter across the limit", QByteArray(997, 'a') + "\xD0\x96" + "z",
         QByteArray(997, 'a') + "\r\n\xD0\x96z"},
        {"twice", QByteArray(2000, 'c'), QByteArray(998, 'c') + "\r\n" + QByteArray(998, 'c') + "\r\ncccc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContactMail::WrapLongLine(c.line), c.wrapped);
    }
    // Every line of a text on its own; its line ends stay as they were.
    EXPECT_EQ(ContactMail::WrapLongLines("x\r\n" + limit + "b\r\ny\nz"), "x\r\n" + limit + "\r\nb\r\ny\nz");
}

TEST(ContactMessageText, SubjectsBecomeEncodedWordsWhenNotPlainAscii)
{
    struct Case {
        const char* name;
        QString subject;
        QByteArray value;
    };
    const QString longPlain(901, QLatin1Char('s'));
    QByteArray longValue;
    for (int i = 0; i < 901; i += 45)
        longValue += QByteArray(longValue.isEmpty() ? "" : "\r\n ") + "=?UTF-8?B?"
            + QByteArray(qMin(45, 901 - i), 's').toBase64() + "?=";
    const Case cases[] = {
        {"plain", "Cannot unlock", "Cannot unlock"},
        {"line breaks become spaces", "a\r\nb\rc", "a  b c"},
        {"900 plain characters", QString(900, QLatin1Char('s')), QByteArray(900, 's')},
        {"longer ones are folded", longPlain, longValue},
        {"tab", "a\tb", "=?UTF-8?B?" + QByteArray("a\tb").toBase64() + "?="},
        // 22 two-byte letters fill 44 bytes; the 23rd starts the next word.
        {"letters", QString(23, QChar(0x0416)),
         "=?UTF-8?B?" + QString(22, QChar(0x0416)).toUtf8().toBase64() + "?=\r\n =?UTF-8?B?"
             + QString(1, QChar(0x0416)).toUtf8().toBase64() + "?="},
        // Eleven four-byte characters fill 44 bytes; a pair is never split.
        {"surrogate pairs", QString::fromUcs4(U"\U0001F600").repeated(12),
         "=?UTF-8?B?" + QString::fromUcs4(U"\U0001F600").repeated(11).toUtf8().toBase64() + "?=\r\n =?UTF-8?B?"
             + QString::fromUcs4(U"\U0001F600").toUtf8().toBase64() + "?="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ContactMail::SubjectHeaderValue(c.subject), c.value);
    }
}

} // namespace
