// The file helpers: secure wipe (pass sizes, fresh random blocks, errors),
// folder creation level by level, the documents folder, path pieces.
#include "tests/common/test_files.h"
#include "core/file_helpers.h"
#include "core/result_writer.h"

#include <QByteArray>
#include <QDir>

#include <cstdlib>
#include <optional>
#include <sys/inotify.h>
#include <unistd.h>

using namespace qvr;

namespace qvr::test {
namespace {

class WipeFile : public TempDirTest {};

// Three passes, each writing 4096-byte pieces of one freshly drawn block and
// a last piece cut from the block's start, as long as the file.
TEST_F(WipeFile, PassesOverTheWholeFileThenDeletes)
{
    const Bytes original = RandomBytes(10000, 1);
    WriteFile(dir / "victim", original);
    std::vector<std::pair<int, std::size_t>> writes;
    std::vector<Bytes> afterPass;
    std::size_t inPass = 0;
    NX_File::WipeFile(Q(dir / "victim"), [&](int pass, std::size_t bytes) {
        writes.emplace_back(pass, bytes);
        inPass += bytes;
        if (inPass == original.size()) {
            afterPass.push_back(ReadFile(dir / "victim"));
            inPass = 0;
        }
    });
    const std::vector<std::pair<int, std::size_t>> expected = {
        {0, 4096}, {0, 4096}, {0, 1808}, {1, 4096}, {1, 4096}, {1, 1808}, {2, 4096}, {2, 4096}, {2, 1808},
    };
    EXPECT_EQ(writes, expected);
    ASSERT_EQ(afterPass.size(), 3u);
    for (const Bytes& content : afterPass) {
        ASSERT_EQ(content.size(), original.size()) << "the file keeps its length";
        EXPECT_NE(content, original);
        const Bytes block(content.begin(), content.begin() + 4096);
        EXPECT_TRUE(std::equal(block.begin(), block.end(), content.begin() + 4096));
        EXPECT_TRUE(std::equal(content.begin() + 8192, content.end(), block.begin()));
    }
    EXPECT_NE(afterPass[0], afterPass[1]);
    EXPECT_NE(afterPass[1], afterPass[2]);
    EXPECT_FALSE(std::filesystem::exists(dir / "victim"));
}

TEST_F(WipeFile, EmptyFileIsDeletedWithoutWrites)
{
    WriteFile(dir / "empty", {});
    int writes = 0;
    NX_File::WipeFile(Q(dir / "empty"), [&](int, std::size_t) { ++writes; });
    EXPECT_EQ(writes, 0);
    EXPECT_TRUE(Entries(dir).empty());
}

// Before it goes, the file takes a random hidden name and loses its length,
// so that neither its name nor its size lingers in the folder.
TEST_F(WipeFile, RenamedAndEmptiedBeforeDeletion)
{
    WriteFile(dir / "secret name", RandomBytes(5000, 3));
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.c_str(), IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE | IN_MODIFY), 0);
    NX_File::WipeFile(Q(dir / "secret name"));
    std::vector<std::string> events;
    alignas(inotify_event) char buffer[8192];
    const ssize_t n = ::read(watch, buffer, sizeof buffer);
    ::close(watch);
    ASSERT_GT(n, 0);
    std::string hidden;
    for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        const std::string name = e->len ? e->name : "";
        if (e->mask & IN_MOVED_TO)
            hidden = name;
        const char* what = (e->mask & IN_MOVED_FROM) ? "from " : (e->mask & IN_MOVED_TO) ? "to "
                           : (e->mask & IN_DELETE)   ? "delete "
                                                     : "modify ";
        // Writes in place come as many modifications; one stands for them.
        if (events.empty() || events.back() != what + name)
            events.push_back(what + name);
        at += ssize_t(sizeof(inotify_event) + e->len);
    }
    ASSERT_FALSE(hidden.empty());
    EXPECT_EQ(hidden.front(), '.');
    EXPECT_EQ(hidden.find("secret"), std::string::npos);
    const std::vector<std::string> expected = {"modify secret name", "from secret name", "to " + hidden,
                                               "modify " + hidden, "delete " + hidden};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(Entries(dir).empty());
}

// Nothing is wiped that is not a plain file of one name: a symbolic link's
// target and a hard link's other names would lose their contents while the
// name the user gave went away.
TEST_F(WipeFile, WhatCannotBeOpenedOrHasOtherNamesRaisesAndStays)
{
    std::filesystem::create_directories(dir / "folder");
    WriteFile(dir / "target", {1, 2, 3});
    std::filesystem::create_symlink(dir / "target", dir / "link");
    WriteFile(dir / "original", {4, 5, 6});
    std::filesystem::create_hard_link(dir / "original", dir / "twin");
    for (const char* name : {"missing", "folder", "link", "twin"}) {
        SCOPED_TRACE(name);
        try {
            NX_File::WipeFile(Q(dir / name));
            ADD_FAILURE() << "no error raised";
        } catch (const TFileError& e) {
            EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"folder", "link", "original", "target", "twin"}));
    EXPECT_EQ(ReadFile(dir / "target"), (Bytes{1, 2, 3}));
    EXPECT_EQ(ReadFile(dir / "original"), (Bytes{4, 5, 6}));
}

TEST(FillRandomBlock, FillsTheWholeBlockFreshEachTime)
{
    Bytes a(NX_File::kWipeBlock, 0), b(NX_File::kWipeBlock, 0);
    NX_File::FillRandomBlock(a.data());
    NX_File::FillRandomBlock(b.data());
    EXPECT_NE(a, b);
    // A block filled only in part would keep its zero tail.
    EXPECT_LT(std::count(a.end() - 64, a.end(), 0), 8);
}

// ---------------------------------------------------------------------------
class ForcePath : public TempDirTest {};

TEST_F(ForcePath, CreatesEveryMissingLevel)
{
    WriteFile(dir / "file", {1});
    struct Case {
        const char* what;
        QString path;
        bool result;
        const char* mustExist;
    };
    const std::vector<Case> cases = {
        {"three new levels", Q(dir / "a" / "b" / "c"), true, "a/b/c"},
        {"three new levels, trailing separator", Q(dir / "x" / "y" / "z") + "/", true, "x/y/z"},
        {"all levels exist", Q(dir / "a" / "b"), true, "a/b"},
        {"a level is a file", Q(dir / "file" / "sub"), false, nullptr},
        {"empty path", "", false, nullptr},
        {"only a separator", "/", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = Entries(dir);
        EXPECT_EQ(NX_File::ForcePath(c.path), c.result);
        if (c.mustExist) {
            EXPECT_TRUE(std::filesystem::is_directory(dir / c.mustExist));
        } else {
            EXPECT_EQ(Entries(dir), before);
        }
    }
}

// ---------------------------------------------------------------------------
// The documents folder of a test home, created when missing.
class SpecialFolder : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
            const char* v = std::getenv(name);
            saved.emplace_back(name, v ? std::optional<QByteArray>(v) : std::nullopt);
        }
        qputenv("HOME", QFile::encodeName(Q(dir / "home")));
        qunsetenv("XDG_CONFIG_HOME");
        std::filesystem::create_directories(dir / "home");
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
        TempDirTest::TearDown();
    }
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
};

TEST_F(SpecialFolder, DocumentsFolderIsCreated)
{
    const QString docs = NX_File::GetSpecialFolder(NX_File::CSIDL_COMMON_DOCUMENTS);
    EXPECT_EQ(docs, Q(dir / "home" / "Documents"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "home" / "Documents"));
}

TEST_F(SpecialFolder, DocumentsFolderFromTheUserDirsFile)
{
    std::filesystem::create_directories(dir / "config");
    std::ofstream(dir / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(Q(dir / "config")));
    EXPECT_EQ(NX_File::GetSpecialFolder(NX_File::CSIDL_COMMON_DOCUMENTS), Q(dir / "home" / "Papers"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "home" / "Papers"));
}

TEST_F(SpecialFolder, UnknownFolderIsEmpty)
{
    EXPECT_TRUE(NX_File::GetSpecialFolder(5).isEmpty());
}

// ---------------------------------------------------------------------------
TEST(PathPieces, TrailingSeparatorAndFileName)
{
    const struct {
        QString in, withSeparator, fileName;
    } cases[] = {
        {"/a/b", "/a/b/", "b"},
        {"/a/b/", "/a/b/", ""},
        {"name.txt", "name.txt/", "name.txt"},
        {"", "/", ""},
        {"/", "/", ""},
        {"/docs/r\u00e9sum\u00e9 1.pdf", "/docs/r\u00e9sum\u00e9 1.pdf/", "r\u00e9sum\u00e9 1.pdf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NX_File::IncludeTrailingSeparator(c.in), c.withSeparator) << c.in.toStdString();
        EXPECT_EQ(NX_File::ExtractFileName(c.in), c.fileName) << c.in.toStdString();
    }
}

// A result that replaces a file is synced before the rename, so that a crash
// cannot cost the file it replaces; a new result is not (its source is still
// there). Either way the target appears only whole.
class SafeOutput : public TempDirTest {};

TEST_F(SafeOutput, SyncsOnlyWhatReplacesAFile)
{
    struct Case {
        const char* what;
        bool targetExists;
        bool askDurable;
        bool durable;
    };
    const Case cases[] = {
        {"new result", false, false, false},
        {"replacing a file", true, false, true},
        {"asked to be durable", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "out");
        if (c.targetExists)
            WriteFile(dir / "out", {9});
        TSafeOutput out;
        out.Create(Path("out"), nullptr, c.askDurable);
        EXPECT_EQ(out.Durable(), c.durable);
        out.Write("abc", 3);
        EXPECT_EQ(ReadFile(dir / "out").size(), c.targetExists ? 1u : 0u);
        out.Commit();
        EXPECT_EQ(ReadFile(dir / "out"), (Bytes{'a', 'b', 'c'}));
    }
    EXPECT_NO_THROW(SyncToDisk(Path("out")));
    EXPECT_THROW(SyncToDisk(Path("missing")), TFileError);
}

// Buffers are sized to the source (a page up to 1 MiB). Copying through
// requests of every size, and writing more than the source suggested (the
// container adds to its source), must give every byte once, in order, at
// the sizes where the buffer's size and the page turn.
TEST_F(SafeOutput, CopiesExactlyWhateverTheSourceSize)
{
    constexpr std::size_t kMiB = std::size_t(1) << 20;
    const Bytes extra = RandomBytes(3 * kMiB + 5, 7);
    for (std::size_t size : {std::size_t(0), std::size_t(1), std::size_t(4095), std::size_t(4096), std::size_t(4097),
                             kMiB - 1, kMiB, kMiB + 4097}) {
        SCOPED_TRACE(size);
        const Bytes source = RandomBytes(size, std::uint32_t(size));
        WriteFile(dir / "in", source);
        TInputFile in;
        in.Open(Path("in"));
        TSafeOutput out;
        out.Create(Path("out"), &in);
        std::vector<std::uint8_t> piece(kMiB + 1);
        // Request sizes that cross the buffer in every way: odd, page, over
        // a buffer, and on either side of 64 KiB, from where requests skip
        // the buffer.
        const std::size_t steps[] = {1, 4096, 7, kMiB + 1, 4095, 100000, 65535, 3, 65536};
        for (std::size_t i = 0;; ++i) {
            const std::size_t got = in.Read(piece.data(), steps[i % std::size(steps)]);
            if (got == 0)
                break;
            out.Write(piece.data(), got);
        }
        Bytes expected = source;
        // Then more than the source held, in one small and one large piece.
        out.Write(extra.data(), 3);
        out.Write(extra.data() + 3, extra.size() - 3);
        expected.insert(expected.end(), extra.begin(), extra.end());
        out.Commit();
        EXPECT_EQ(out.Written(), expected.size());
        EXPECT_TRUE(ReadFile(dir / "out") == expected);
    }
}

// Names as bytes: every byte string comes back exactly through its text,
// valid UTF-8 reads as itself, other bytes show as \xNN.
TEST(FileNames, BytesSurviveTheTripThroughText)
{
    const struct {
        const char* what;
        QByteArray bytes;
        QString text;
        QString shown;
    } cases[] = {
        {"plain", "report.pdf", "report.pdf", "report.pdf"},
        {"UTF-8", "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x94\x92", QString::fromUtf8("gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x94\x92"),
         QString::fromUtf8("gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x94\x92")},
        {"a lone byte", "bad\xff.txt", QString("bad") + QChar(0xDCFF) + ".txt", "bad\\xff.txt"},
        {"Latin-1", "caf\xe9", QString("caf") + QChar(0xDCE9), "caf\\xe9"},
        {"cut sequence", "a\xe2\x82", QString("a") + QChar(0xDCE2) + QChar(0xDC82), "a\\xe2\\x82"},
        {"overlong slash", "\xc0\xaf", QString(QChar(0xDCC0)) + QChar(0xDCAF), "\\xc0\\xaf"},
        {"encoded surrogate", "\xed\xb3\xbf", QString(QChar(0xDCED)) + QChar(0xDCB3) + QChar(0xDCBF), "\\xed\\xb3\\xbf"},
        {"above U+10FFFF", "\xf4\x90\x80\x80", QString(QChar(0xDCF4)) + QChar(0xDC90) + QChar(0xDC80) + QChar(0xDC80),
         "\\xf4\\x90\\x80\\x80"},
        {"replacement character itself", "\xef\xbf\xbd", QString(QChar(0xFFFD)), QString(QChar(0xFFFD))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = NX_File::NameFromNative(c.bytes);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(NX_File::NativeName(text), c.bytes);
        EXPECT_EQ(NX_File::ShownName(text), c.shown);
        EXPECT_EQ(NX_File::HasUndecodableBytes(text), c.shown != c.text);
    }
    // Every single byte and every pair of bytes.
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            const QByteArray bytes = QByteArray(1, char(a)) + char(b);
            ASSERT_EQ(NX_File::NativeName(NX_File::NameFromNative(bytes)), bytes) << a << " " << b;
        }
}

} // namespace
} // namespace qvr::test
