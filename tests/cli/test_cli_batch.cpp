// qvr-cli batch: a list file as the window saves it, results named by the
// window's rule into one folder, one summary line, status 1 when any file
// failed; several files at once give the same files and messages as one.
#include "tests/common/run_cli.h"
#include "tests/common/test_files.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QThread>

#include <algorithm>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace qvr::test {
namespace {

class CliBatch : public TempDirTest {
protected:
    QString P(const std::string& name) const { return QString::fromStdString(Path(name)); }
    // Files with their own content in folders of their own (names may repeat).
    std::vector<std::string> MakeSources(const std::vector<std::string>& names)
    {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < names.size(); ++i) {
            const std::filesystem::path file = dir / ("src" + std::to_string(i)) / names[i];
            std::filesystem::create_directories(file.parent_path());
            WriteFile(file, RandomBytes(1000 + 517 * i, std::uint32_t(i + 1)));
            paths.push_back(file.string());
        }
        return paths;
    }
    void WriteList(const std::string& name, const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\r\n";
        WriteFile(dir / name, Bytes(text.begin(), text.end()));
    }
};

// Every kind there and back through two batches, at one and at three files
// at once; names that repeat get the window's free names.
TEST_F(CliBatch, EveryKindThereAndBack)
{
    const std::vector<std::string> sources = MakeSources({"a.txt", "b.bin", "A.txt", "c", "a.txt"});
    WriteList("list.txt", sources);
    const std::vector<std::string> names = {"a.txt", "b.bin", "A (2).txt", "c", "a (3).txt"};
    struct Case {
        const char* there;
        const char* back;
        QStringList options;
    };
    const std::vector<Case> cases = {
        {"protect", "unprotect", {"--password", "pw"}},
        {"protect", "unprotect", {"--password", "pw", "--cipher", "twofish", "--hash", "sha512"}},
        {"lock", "unlock", {"--password", "pw"}},
        {"keylock", "keyunlock", {}},
    };
    for (const Case& c : cases) {
        for (const char* jobs : {"1", "3"}) {
            SCOPED_TRACE(std::string(c.there) + " " + c.options.join(' ').toStdString() + " jobs " + jobs);
            std::filesystem::remove_all(dir / "locked");
            std::filesystem::remove_all(dir / "open");
            QStringList there{"batch", c.there, "--jobs", jobs, "--to", P("locked")};
            there << c.options << P("list.txt");
            CliResult r = RunCli(there);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(Entries(dir / "locked"), (std::vector<std::string>{"A (2).txt", "a (3).txt", "a.txt", "b.bin", "c"}));
            std::vector<std::string> locked;
            for (const std::string& name : names) {
                locked.push_back(Path("locked/" + name));
                EXPECT_NE(ReadFile(dir / "locked" / name), ReadFile(sources[locked.size() - 1])) << name;
            }
            WriteList("locked.txt", locked);
            QStringList back{"batch", c.back, "--jobs", jobs, "--to", P("open")};
            back << c.options << P("locked.txt");
            r = RunCli(back);
            ASSERT_EQ(r.status, 0) << r.err;
            for (std::size_t i = 0; i < names.size(); ++i)
                EXPECT_EQ(ReadFile(dir / "open" / names[i]), ReadFile(sources[i])) << names[i];
        }
    }
}

// A line that fails does not stop the batch: the others are done, each
// failure is said in list order whatever finished first, the summary counts
// them, the status is 1, and no partial result is left.
TEST_F(CliBatch, FailuresAreCountedAndSaidInListOrder)
{
    std::vector<std::string> sources = MakeSources({"one", "two", "three", "four"});
    std::vector<std::string> lines = {sources[0], Path("missing-1"), sources[1], Path("src2"), sources[2],
                                      Path("missing-2"), sources[3], ""};
    WriteList("list.txt", lines);
    for (const char* jobs : {"1", "4"}) {
        SCOPED_TRACE(jobs);
        std::filesystem::remove_all(dir / "out");
        const CliResult r = RunCli({"batch", "lock", "--password", "pw", "--jobs", jobs, "--to", P("out"), P("list.txt")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "4 of 7 files were protected; 3 failed.\n");
        const std::size_t first = r.err.find("missing-1"), folder = r.err.find("src2"), second = r.err.find("missing-2");
        ASSERT_NE(first, std::string::npos) << r.err;
        ASSERT_NE(folder, std::string::npos) << r.err;
        ASSERT_NE(second, std::string::npos) << r.err;
        EXPECT_LT(first, folder);
        EXPECT_LT(folder, second);
        EXPECT_EQ(Entries(dir / "out"), (std::vector<std::string>{"four", "one", "three", "two"}));
    }
}

// Killed while files are being written (several at once): every name in the
// folder holds a whole result, none holds a part, and nothing else is left.
TEST_F(CliBatch, KilledLeavesOnlyWholeResults)
{
    std::vector<std::string> sources;
    for (int i = 0; i < 6; ++i) {
        sources.push_back(Path("big" + std::to_string(i)));
        WriteFile(sources.back(), RandomBytes(24u << 20, std::uint32_t(40 + i)));
    }
    WriteList("list.txt", sources);
    std::filesystem::create_directories(dir / "out");
    QProcess p;
    p.start(QStringLiteral(QVR_CLI_PATH),
            {"batch", "lock", "--password", "pw", "--jobs", "2", "--to", P("out"), P("list.txt")});
    ASSERT_TRUE(p.waitForStarted());
    // Wait for the first whole result, so that the next ones are being
    // written, then kill it.
    for (int i = 0; i < 20000 && p.state() != QProcess::NotRunning && Entries(dir / "out").empty(); ++i)
        QThread::usleep(500);
    p.kill();
    p.waitForFinished();
    const std::vector<std::string> left = Entries(dir / "out");
    if (left.size() == sources.size())
        GTEST_SKIP() << "the batch finished before it could be killed";
    ASSERT_FALSE(left.empty()) << "no result appeared";
    for (const std::string& name : left) {
        SCOPED_TRACE(name);
        ASSERT_EQ(name.rfind("big", 0), 0u);
        const Bytes source = ReadFile(dir / name);
        const Bytes locked = ReadFile(dir / "out" / name);
        ASSERT_EQ(locked.size(), source.size());
        // The password lock: each byte with the password's bytes in turn.
        Bytes expected(source.size());
        for (std::size_t i = 0; i < source.size(); ++i)
            expected[i] = Bytes::value_type(source[i] ^ "pw"[i % 2]);
        EXPECT_TRUE(locked == expected);
    }
}

// A key-file batch over earlier results of the same names, interrupted by
// each signal at several points: every earlier result is still under its
// own name or replaced by its whole new result, nothing hidden is left (a
// copy set aside by an earlier version is wiped too), and a second run does
// every file.
TEST_F(CliBatch, AnInterruptedKeyFileBatchKeepsOrReplacesEachEarlierResult)
{
    constexpr int kFiles = 6;
    std::vector<std::string> sources;
    for (int i = 0; i < kFiles; ++i) {
        sources.push_back(Path("src/k" + std::to_string(i)));
        std::filesystem::create_directories(dir / "src");
        WriteFile(sources.back(), RandomBytes(6u << 20, std::uint32_t(70 + i)));
    }
    WriteFile(dir / "key", RandomBytes(4096, 7));
    WriteList("list.txt", sources);
    auto args = [&](const char* to) {
        return QStringList{"batch", "keyunlock", "--key", P("key"), "--jobs", "2", "--to", P(to), P("list.txt")};
    };
    // What each result must be once done.
    const CliResult reference = RunCli(args("ref"));
    ASSERT_EQ(reference.status, 0) << reference.err;
    std::vector<Bytes> done, earlier;
    for (int i = 0; i < kFiles; ++i)
        done.push_back(ReadFile(dir / "ref" / ("k" + std::to_string(i))));

    const struct {
        const char* name;
        int signal;
    } kSignals[] = {{"KILL", SIGKILL}, {"TERM", SIGTERM}, {"INT", SIGINT}, {"HUP", SIGHUP}};
    for (const auto& sig : kSignals) {
        for (int replacedBefore : {0, 1, 3}) {
            SCOPED_TRACE(std::string(sig.name) + " after " + std::to_string(replacedBefore) + " replaced");
            std::filesystem::remove_all(dir / "out");
            std::filesystem::create_directories(dir / "out");
            earlier.clear();
            std::vector<ino_t> inodes;
            for (int i = 0; i < kFiles; ++i) {
                earlier.push_back(RandomBytes(3000 + i, std::uint32_t(90 + i)));
                WriteFile(dir / "out" / ("k" + std::to_string(i)), earlier.back());
                struct stat st {};
                ::stat(Path("out/k" + std::to_string(i)).c_str(), &st);
                inodes.push_back(st.st_ino);
            }
            // Left over by an earlier version that was interrupted.
            WriteFile(dir / "out" / ".k2.qvr-previous", RandomBytes(2000, 5));
            auto replaced = [&] {
                int n = 0;
                for (int i = 0; i < kFiles; ++i) {
                    struct stat st {};
                    if (::stat(Path("out/k" + std::to_string(i)).c_str(), &st) == 0 && st.st_ino != inodes[i])
                        ++n;
                }
                return n;
            };
            QProcess p;
            p.setProgram(QStringLiteral(QVR_CLI_PATH));
            p.setArguments(args("out"));
            p.start();
            ASSERT_TRUE(p.waitForStarted());
            while (p.state() != QProcess::NotRunning && replaced() < replacedBefore)
                p.waitForFinished(1);
            ::kill(pid_t(p.processId()), sig.signal);
            p.waitForFinished(-1);

            for (int i = 0; i < kFiles; ++i) {
                const Bytes now = ReadFile(dir / "out" / ("k" + std::to_string(i)));
                EXPECT_TRUE(now == earlier[i] || now == done[i]) << "k" << i << " holds " << now.size() << " bytes";
            }
            // Nothing hidden but the copy an earlier version left, which
            // only a finished result of its name wipes. kill -9 alone, in the
            // microseconds between linking a result under a hidden name and
            // renaming it over the earlier one, can leave that whole result.
            for (const std::string& name : Entries(dir / "out")) {
                if (sig.signal == SIGKILL && name.rfind(".qvr-", 0) == 0 && name.size() == 17) {
                    const Bytes left = ReadFile(dir / "out" / name);
                    EXPECT_TRUE(std::find(done.begin(), done.end(), left) != done.end()) << name;
                    std::filesystem::remove(dir / "out" / name);
                    continue;
                }
                EXPECT_TRUE(name.size() == 2 || name == ".k2.qvr-previous") << name;
            }

            const CliResult again = RunCli(args("out"));
            ASSERT_EQ(again.status, 0) << again.err;
            for (int i = 0; i < kFiles; ++i)
                EXPECT_TRUE(ReadFile(dir / "out" / ("k" + std::to_string(i))) == done[i]) << "k" << i;
            EXPECT_EQ(Entries(dir / "out"), (std::vector<std::string>{"k0", "k1", "k2", "k3", "k4", "k5"}));
        }
    }
}

TEST_F(CliBatch, UsageErrors)
{
    WriteList("list.txt", MakeSources({"x"}));
    const std::vector<QStringList> cases = {
        {"batch", "shred", "--to", P("out"), P("list.txt")},
        {"batch", "lock", "--password", "pw", P("list.txt")},
        {"batch", "lock", "--password", "pw", "--to", P("out"), "--jobs", "0", P("list.txt")},
        {"batch", "lock", "--password", "pw", "--to", P("out"), "--key", P("list.txt"), P("list.txt")},
        {"batch", "keylock", "--password", "pw", "--to", P("out"), P("list.txt")},
        {"batch", "lock", "--password", "pw", "--to", P("out"), "--cipher", "aes", P("list.txt")},
        {"batch", "lock", "--password", "pw", "--to", P("out")},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
    const CliResult missing = RunCli({"batch", "lock", "--password", "pw", "--to", P("out"), P("no-list.txt")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no-list.txt"), std::string::npos) << missing.err;
}

} // namespace
} // namespace qvr::test
