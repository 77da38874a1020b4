// Reading the update file: its lines, the version text on the second line,
// and whether that text names this release.
#include "core/update_file.h"
#include "tests/common/qt_print.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace qvr;

namespace {

TEST(UpdateFile, SplitsAtEveryKindOfLineBreak)
{
    struct Case {
        const char* text;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\n", {"one"}},
        {"one\r\ntwo\nthree\rfour", {"one", "two", "three", "four"}},
        {"one\n\ntwo\n", {"one", "", "two"}},        // an empty line inside stays
        {"one\r\n\r\n", {"one", ""}},                // only the last break closes a line
        {"one\n\rtwo", {"one", "", "two"}},          // LF CR is two breaks
        {"\n", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(UpdateFile::SplitLines(QString::fromLatin1(c.text)), c.lines);
    }
}

TEST(UpdateFile, NewestVersionIsTheSecondLineAsItStands)
{
    struct Case {
        const char* name;
        QByteArray body;
        QString version;  // empty: nothing can be said about updates
    };
    const Case cases[] = {
        {"CrLf", "QVR\r\n1.0.3.0\r\nnotes\r\n", "1.0.3.0"},
        {"Lf", "QVR\n1.0.3.0\nnotes", "1.0.3.0"},
        {"Cr", "QVR\r1.0.3.0\r", "1.0.3.0"},
        {"SpacesKept", "QVR\n  QVR SE 2.0 beta  \r\n", "  QVR SE 2.0 beta  "},
        {"Utf8", "QVR\nQVR \xC3\xBC 2.0\n", QStringLiteral("QVR \u00FC 2.0")},
        {"SingleLine", "1.0.3.0\r\n", ""},
        {"EmptyBody", "", ""},
        {"BlankSecondLine", "QVR\r\n \t\r\n1.0.3.0\r\n", ""},
        {"EmptySecondLine", "QVR\r\n\r\n1.0.3.0\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpdateFile::NewestVersion(c.body), c.version);
    }
}

TEST(UpdateFile, ThisReleaseIsNamedAnywhereInTheVersionText)
{
    struct Case {
        const char* version;
        bool named;
    };
    const Case cases[] = {
        {"1.0.2.1", true},
        {"QVR SE 1.0.2.1 (build 77)", true},
        {"1.0.2.10", true},  // contains the current version
        {"1.0.3.0", false},
        {"1.0.2", false},
        {"1.0.2.2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EXPECT_EQ(UpdateFile::NamesThisRelease(QString::fromLatin1(c.version), QStringLiteral("1.0.2.1")), c.named);
    }
}

} // namespace
