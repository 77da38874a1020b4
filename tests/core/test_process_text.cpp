// Process-control rules that need no window: log lines, the composed
// password with its XXencoded machine identifier, output paths, result names
// in a batch and batch progress.
#include "core/process_text.h"

#include <gtest/gtest.h>

using namespace qvr;

namespace {

using namespace ProcessText;

TEST(ProcessText, LogLineFormat)
{
    // The date is written day.month.year and the milliseconds are padded to three digits, so 9 ms
    // appears as "009"; the same moment is passed twice, once for the date and once for the time.
    const QDateTime at(QDate(2018, 12, 8), QTime(7, 5, 3, 9));
    EXPECT_EQ(ProcessLogLine(at, at, "Encript file /a/b.txt"),
              "Date: 08.12.2018\tTime: 07:05:03.009 ms\tEncript file /a/b.txt");
    // An empty message still ends the line with the tab after the time.
    EXPECT_EQ(ProcessLogLine(at, at, ""), "Date: 08.12.2018\tTime: 07:05:03.009 ms\t");
}

TEST(ProcessText, XXEncoding)
{
    struct Case {
        QByteArray in;
        QString out;
    };
    // Sixty-three bytes fill exactly one line of 21 three-byte groups, so the 64th byte starts a
    // second line after "\r\n".
    QByteArray b63(63, 'A'), b64(64, 'A');
    // 'A' 'A' 'A' = 0x41 0x41 0x41 -> 010000 010100 000101 000001 -> 16 20 5 1
    const QString aaa = QStringLiteral("EI3-");
    const std::vector<Case> cases = {
        {"", ""},
        {"A", "-EE++"},          // one byte: two characters, then "++"
        {"AB", "0EI6+"},         // two bytes: three characters, then "+"
        {"AAA", "1" + aaa},      // length character "1" = 3
        {b63, "z" + aaa.repeated(21)},
        {b64, "z" + aaa.repeated(21) + "\r\n-EE++"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XXEncode(c.in), c.out) << c.in.size();
}

TEST(ProcessText, ComposedPassword)
{
    PasswordParts p;
    p.base = "secret";
    EXPECT_EQ(ComposeJobPassword(p), "secret");
    p.bindWithDate = true;
    p.date = QDate(2018, 12, 8);
    EXPECT_EQ(ComposeJobPassword(p), "secret08.12.2018");
    p.bindWithDevice = true;
    p.machineId = "AB";
    // The parts are joined as base, then date, then the encoded machine identifier; "AB" gives the
    // same text as in the encoding test.
    EXPECT_EQ(ComposeJobPassword(p), "secret08.12.20180EI6+");
    p.bindWithDate = false;
    p.base.clear();
    // With no base and no date, the password is the encoded identifier alone.
    EXPECT_EQ(ComposeJobPassword(p), "0EI6+");
}

TEST(ProcessText, OutputPathRule)
{
    struct Case {
        QString folder, name, out;
    };
    const std::vector<Case> cases = {
        {"", "x", ""},
        {"/tmp", "", "/tmp/Result.txt"},
        {"/tmp/", "list", "/tmp/list.txt"},
        {"/tmp", "list.txt", "/tmp/list.txt"},
        {"/tmp", "list.TXT", "/tmp/list.TXT.txt"}, // the test is case-sensitive
        {"/data.txt/in", "any", "/data.txt/in/any"}, // the extension anywhere in the path counts
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputPath(c.folder, c.name, "Result", ".txt"), c.out) << c.folder.toStdString();
    // An empty name falls back to the default name plus the extension, here ".zip".
    EXPECT_EQ(OutputPath("/p", "", "ZAZizudo", ".zip"), "/p/ZAZizudo.zip");
}

TEST(ProcessText, FreeResultNames)
{
    QSet<QString> used;
    EXPECT_EQ(FreeResultName("report.pdf", used), "report.pdf");
    used << "report.pdf";
    // The name "Report.PDF" collides with "report.pdf" regardless of case, yet the new name keeps
    // the case it was given.
    EXPECT_EQ(FreeResultName("Report.PDF", used), "Report (2).PDF");
    used << "report (2).pdf";
    EXPECT_EQ(FreeResultName("report.pdf", used), "report (3).pdf");
    used << "readme";
    EXPECT_EQ(FreeResultName("readme", used), "readme (2)");
    used << "a.tar.gz";
    // The number goes before the first dot, so every part of a multi-part extension stays
    // together.
    EXPECT_EQ(FreeResultName("a.tar.gz", used), "a (2).tar.gz");
}

TEST(ProcessText, SealedResultNames)
{
    struct Case {
        const char* name;
        const char* locked;   // the sealed lock's name
        const char* unlocked; // the unseal's name
    };
    // Locking always appends the ending; unlocking removes one ending regardless of case, unless
    // nothing would be left.
    const Case cases[] = {
        {"report.pdf", "report.pdf.qvrs", "report.pdf"},
        {"report.pdf.qvrs", "report.pdf.qvrs.qvrs", "report.pdf"},
        {"REPORT.QVRS", "REPORT.QVRS.qvrs", "REPORT"},
        {".qvrs", ".qvrs.qvrs", ".qvrs"}, // nothing but the ending: kept
        {"x.qvrs.bak", "x.qvrs.bak.qvrs", "x.qvrs.bak"},
        {"qvrs", "qvrs.qvrs", "qvrs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SealedLockName(c.name), c.locked);
        EXPECT_EQ(SealedUnlockName(c.name), c.unlocked);
        EXPECT_TRUE(HasSealedSuffix(SealedLockName(c.name)));
    }
}

TEST(ProcessText, BatchProgressRoundsHalvesToEven)
{
    // A batch of one item gives -1, meaning no progress is shown.
    EXPECT_EQ(BatchProgress(0, 1), -1);
    const std::vector<int> three = {BatchProgress(0, 3), BatchProgress(1, 3), BatchProgress(2, 3)};
    EXPECT_EQ(three, (std::vector<int>{0, 50, 100}));
    // 1 * 100 / 8 = 12.5 -> 12; 3 * 100 / 8 = 37.5 -> 38
    EXPECT_EQ(BatchProgress(1, 9), 12);
    EXPECT_EQ(BatchProgress(3, 9), 38);
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
}

} // namespace
