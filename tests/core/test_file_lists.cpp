// List files with and without byte-order marks, the depth-first search, zip
// packages checked with an independent reader, and zip archives opened like
// folders from archives an independent writer made.
#include "tests/common/test_files.h"
#include "core/packages.h"
#include "core/file_lists.h"
#include "core/result_writer.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QProcess>

using namespace qvr;

namespace qvr::test {
namespace {

using namespace FileLists;
using namespace Packages;

class FileListsTest : public TempDirTest {
protected:
    QString Q(const std::string& name) const { return QString::fromStdString(Path(name)); }
};

TEST_F(FileListsTest, ListFilesKeepTheirEncoding)
{
    struct Case {
        const char* what;
        Bytes content;
        QStringList lines;
        bool bom;
    };
    const QString umlaut = QString::fromUtf8("/data/Gr\xc3\xbc\xc3\x9f" "e.txt");
    const std::vector<Case> cases = {
        {"plain CR LF", {'/', 'a', '\r', '\n', '/', 'b', '\r', '\n'}, {"/a", "/b"}, false},
        {"LF and CR line ends", {'/', 'a', '\n', '/', 'b', '\r', '/', 'c'}, {"/a", "/b", "/c"}, false},
        {"UTF-8 with mark", {0xEF, 0xBB, 0xBF, '/', 'x', 0xC3, 0xBC, '\r', '\n'}, {QString::fromUtf8("/x\xc3\xbc")}, true},
        {"UTF-16LE with mark", {0xFF, 0xFE, '/', 0, 'z', 0}, {"/z"}, true},
        {"empty", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "in.txt", c.content);
        ListEncoding enc;
        auto lines = LoadListFile(Q("in.txt"), &enc);
        ASSERT_TRUE(lines.has_value());
        EXPECT_EQ(*lines, c.lines);
        EXPECT_EQ(enc.byteOrderMark, c.bom);
        // Saved again in the same encoding, the file reads back the same.
        SaveListFile(Q("out.txt"), *lines, enc);
        ListEncoding again;
        EXPECT_EQ(LoadListFile(Q("out.txt"), &again), lines);
        EXPECT_EQ(again.byteOrderMark, c.bom);
        if (c.bom) {
            EXPECT_EQ(ReadFile(dir / "out.txt")[0], c.content[0]); // the mark is written again
        }
    }
    // An empty list saved in the encoding of a file with a mark is the mark,
    // once.
    const struct {
        const char* what;
        Bytes marked;
        Bytes mark;
    } empties[] = {
        {"UTF-8", {0xEF, 0xBB, 0xBF, '/', 'a'}, {0xEF, 0xBB, 0xBF}},
        {"UTF-16LE", {0xFF, 0xFE, '/', 0}, {0xFF, 0xFE}},
    };
    for (const auto& e : empties) {
        SCOPED_TRACE(e.what);
        WriteFile(dir / "marked.txt", e.marked);
        ListEncoding enc;
        ASSERT_TRUE(LoadListFile(Q("marked.txt"), &enc).has_value());
        SaveListFile(Q("empty.txt"), {}, enc);
        EXPECT_EQ(ReadFile(dir / "empty.txt"), e.mark);
    }
    SaveListFile(Q("crlf.txt"), {"/a", "/b"}, {});
    EXPECT_EQ(ReadFile(dir / "crlf.txt"), (Bytes{'/', 'a', '\r', '\n', '/', 'b'}));
    EXPECT_FALSE(LoadListFile(Q("missing.txt")).has_value());
    EXPECT_THROW(SaveListFile(Q("no/such/folder/x.txt"), {"a"}, {}), TFileError);
}

TEST_F(FileListsTest, SearchIsDepthFirstWithFoldersAfterTheirContents)
{
    // a.txt, b.doc and the folder x.txt holding c.doc: the mask *.txt finds
    // a.txt, then x.txt's contents, then x.txt itself; b.doc is not listed.
    WriteFile(dir / "a.txt", {1});
    WriteFile(dir / "b.doc", {1});
    std::filesystem::create_directories(dir / "x.txt" / "deep");
    WriteFile(dir / "x.txt" / "c.doc", {1});
    WriteFile(dir / "x.txt" / "deep" / ".hidden", {1});
    QStringList found;
    int pumps = 0;
    SearchFiles("*.txt", Q("") , [&](const QString& p) { found << p; }, [&] { ++pumps; });
    const QString root = Q("");
    EXPECT_EQ(found.size(), 5);
    EXPECT_TRUE(found.contains(root + "a.txt"));
    EXPECT_FALSE(found.contains(root + "b.doc"));
    const auto at = [&](const QString& p) { return found.indexOf(root + p); };
    EXPECT_LT(at("x.txt/c.doc"), at("x.txt"));
    EXPECT_LT(at("x.txt/deep/.hidden"), at("x.txt/deep"));
    EXPECT_LT(at("x.txt/deep"), at("x.txt"));
    EXPECT_EQ(pumps, 5);

    found.clear();
    SearchFiles("*.txt", Q("missing/"), [&](const QString& p) { found << p; });
    EXPECT_TRUE(found.isEmpty());
}

TEST_F(FileListsTest, PackageHoldsEveryFileUnderItsRelativePath)
{
    std::filesystem::create_directories(dir / "locked" / "sub" / "deeper");
    WriteFile(dir / "locked" / "one.bin", RandomBytes(5000, 1));
    WriteFile(dir / "locked" / "sub" / "two.bin", RandomBytes(70000, 2));
    WriteFile(dir / "locked" / "sub" / "deeper" / "three", {});
    WriteFile(dir / "ZAZizudo.zip", {1, 2, 3}); // an existing archive is replaced
    CreatePackage(Q("locked"), Q("ZAZizudo.zip"));
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"ZAZizudo.zip", "locked"}));

    // An independent reader: Python's zipfile checks every CRC and lists names,
    // sizes and compression methods (8 = deflate).
    QProcess py;
    py.start("/usr/bin/python3",
             {"-c", "import sys, zipfile\n"
                    "z = zipfile.ZipFile(sys.argv[1])\n"
                    "assert z.testzip() is None\n"
                    "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
                    "    print(i.filename, i.file_size, i.compress_type)\n",
              Q("ZAZizudo.zip")});
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()),
              "one.bin 5000 8\nsub/deeper/three 0 8\nsub/two.bin 70000 8\n");

    // A package saved into the folder it packs leaves itself out, also when
    // it replaces an earlier one there.
    for (int round = 0; round < 2; ++round) {
        CreatePackage(Q("locked"), Q("locked/ZAZizudo.zip"));
        QProcess list;
        list.start("/usr/bin/python3", {"-c", "import sys, zipfile\n"
                                              "print(' '.join(sorted(zipfile.ZipFile(sys.argv[1]).namelist())))",
                                        Q("locked/ZAZizudo.zip")});
        ASSERT_TRUE(list.waitForFinished(30000));
        EXPECT_EQ(list.readAllStandardOutput().trimmed(), "one.bin sub/deeper/three sub/two.bin") << round;
    }
}

TEST_F(FileListsTest, PackageFailuresKeepAnExistingArchive)
{
    WriteFile(dir / "old.zip", {1, 2, 3});
    EXPECT_THROW(CreatePackage(Q("no-such-folder"), Q("old.zip")), TFileError);
    EXPECT_EQ(ReadFile(dir / "old.zip"), (Bytes{1, 2, 3}));
    EXPECT_THROW(CreatePackage(Q(""), Q("missing/dir/p.zip")), TFileError);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"old.zip"});

    // Progress is reported while the archive is written; a cancel during
    // the writing leaves the earlier archive and nothing else.
    std::filesystem::create_directories(dir / "src");
    for (int i = 0; i < 4; ++i)
        WriteFile(dir / "src" / ("f" + std::to_string(i)), Bytes(200000, std::uint8_t(i)));
    std::vector<double> steps;
    CreatePackage(Q("src"), Q("new.zip"), [&](double done) { steps.push_back(done); });
    ASSERT_FALSE(steps.empty());
    EXPECT_DOUBLE_EQ(steps.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    int asked = 0;
    EXPECT_THROW(CreatePackage(Q("src"), Q("old.zip"), {}, [&] { return ++asked > 1; }), TFileError);
    EXPECT_GT(asked, 1);
    EXPECT_EQ(ReadFile(dir / "old.zip"), (Bytes{1, 2, 3}));
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"new.zip", "old.zip", "src"}));

    // An empty folder gives a valid empty archive.
    std::filesystem::create_directories(dir / "empty");
    CreatePackage(Q("empty"), Q("empty.zip"));
    QProcess py;
    py.start("/usr/bin/python3", {"-c", "import sys, zipfile; print(len(zipfile.ZipFile(sys.argv[1]).namelist()))",
                                  Q("empty.zip")});
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.readAllStandardOutput().trimmed(), "0");
}

// Writes a zip archive with Python's zipfile: the script gets the archive
// path as sys.argv[1] and z, an open ZipFile.
void PythonZip(const QString& archive, const char* script)
{
    QProcess py;
    py.start("/usr/bin/python3", {"-c", QStringLiteral("import sys, zipfile, warnings\n"
                                                       "warnings.simplefilter('ignore')\n"
                                                       "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n")
                                            + QString::fromUtf8(script) + QStringLiteral("\nz.close()\n"),
                                  archive});
    ASSERT_TRUE(py.waitForFinished(30000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
}

QStringList FilesBelow(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

QByteArray Contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Only names that stay inside the folder are laid out, each file first as a
// placeholder of its size; the bytes come on Materialize. The first of two
// entries of one name counts.
TEST_F(FileListsTest, ArchiveFolderHoldsOnlySafeNamesAndFillsChosenFiles)
{
    ASSERT_NO_FATAL_FAILURE(PythonZip(Q("a.zip"), R"(
z.writestr('notes.txt', 'the notes')
z.writestr('sub/', '')
z.writestr('sub/inner.bin', bytes(range(256)) * 300)
z.writestr(zipfile.ZipInfo('stored.txt'), 'kept as is')
z.writestr('a\\b.txt', 'backslash')
z.writestr('dup.txt', 'first')
z.writestr('dup.txt', 'second')
for bad in ('../evil.txt', '/abs.txt', 'sub/../../up.txt', './dot.txt'):
    z.writestr(zipfile.ZipInfo(bad), 'bad'))"));

    TArchiveFolders archives;
    const QString root = archives.Open(Q("a.zip"));
    EXPECT_TRUE(archives.IsRoot(root));
    EXPECT_FALSE(archives.IsRoot(root + "/sub"));
    EXPECT_EQ(archives.ArchiveOf(root + "/sub/inner.bin"), QDir::cleanPath(Q("a.zip")));
    EXPECT_EQ(archives.ArchiveOf(Q("a.zip")), "");
    EXPECT_EQ(FilesBelow(root), (QStringList{"a/b.txt", "dup.txt", "notes.txt", "stored.txt", "sub/inner.bin"}));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(root).absolutePath() + "/evil.txt"));
    EXPECT_FALSE(QFileInfo::exists("/abs.txt"));

    EXPECT_EQ(QFileInfo(root + "/sub/inner.bin").size(), 256 * 300);
    EXPECT_EQ(Contents(root + "/notes.txt"), QByteArray(9, '\0'));
    const struct {
        const char* name;
        QByteArray bytes;
    } files[] = {
        {"notes.txt", "the notes"},
        {"sub/inner.bin", QByteArray::fromStdString([] {
             std::string s;
             for (int i = 0; i < 300 * 256; ++i)
                 s += char(i % 256);
             return s;
         }())},
        {"stored.txt", "kept as is"},
        {"a/b.txt", "backslash"},
        {"dup.txt", "first"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.name);
        archives.Materialize(root + "/" + f.name);
        EXPECT_EQ(Contents(root + "/" + f.name), f.bytes);
        archives.Materialize(root + "/" + f.name); // once is enough
        EXPECT_EQ(Contents(root + "/" + f.name), f.bytes);
    }
    EXPECT_EQ(archives.Open(Q("a.zip")), root);
    EXPECT_NO_THROW(archives.Materialize(Q("a.zip"))); // outside every archive folder: left alone
}

TEST_F(FileListsTest, ArchiveFolderFailures)
{
    TArchiveFolders archives;
    WriteFile(dir / "fake.zip", {'n', 'o', 't', ' ', 'z', 'i', 'p'});
    EXPECT_THROW(archives.Open(Q("fake.zip")), TFileError);
    EXPECT_THROW(archives.Open(Q("missing.zip")), TFileError);

    // An archive that changes after it was opened gives no stale bytes: the
    // placeholder stays, and opening it again lays it out afresh.
    ASSERT_NO_FATAL_FAILURE(PythonZip(Q("b.zip"), "z.writestr('x.txt', 'old')"));
    const QString root = archives.Open(Q("b.zip"));
    ASSERT_NO_FATAL_FAILURE(PythonZip(Q("b.zip"), "z.writestr('x.txt', 'newer and longer')"));
    {
        QFile archive(Q("b.zip"));
        ASSERT_TRUE(archive.open(QIODevice::ReadWrite));
        archive.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    }
    EXPECT_THROW(archives.Materialize(root + "/x.txt"), TFileError);
    EXPECT_EQ(Contents(root + "/x.txt"), QByteArray(3, '\0'));
    const QString again = archives.Open(Q("b.zip"));
    EXPECT_NE(again, root);
    archives.Materialize(again + "/x.txt");
    EXPECT_EQ(Contents(again + "/x.txt"), "newer and longer");
}

} // namespace
} // namespace qvr::test
