// qvr-cli with sealed containers in the ways a file can go wrong: a damaged
// start, a header that asks for large buffers under a memory limit, a stored
// time the file system cannot hold; and what an aborted run leaves behind.
#include "tests/common/run_cli.h"
#include "tests/common/sealed_writer.h"
#include "tests/common/test_files.h"

#include <QProcess>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <algorithm>

namespace qvr::test {
namespace {

class CliSealed : public TempDirTest {
protected:
    QString P(const std::string& name) const { return QString::fromStdString(Path(name)); }
    // Seals data (as "plain") into name at the cheapest cost.
    void Sealed(const std::string& name, const Bytes& data)
    {
        TSealedRecipe recipe;
        CutContent(recipe, data);
        WriteFile(dir / name, WriteSealed(recipe));
    }
};

// qvr-cli under an address-space limit (through sh's ulimit -v, in KiB).
CliResult RunLimited(std::uint64_t kib, const QStringList& args)
{
    QProcess p;
    p.setProgram(QStringLiteral("/bin/sh"));
    p.setArguments(QStringList{"-c", QString("ulimit -v %1 && exec \"$0\" \"$@\"").arg(kib), QStringLiteral(QVR_CLI_PATH)} +
                   args);
    p.start();
    p.closeWriteChannel();
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit)
        return {-1, {}, "qvr-cli did not finish normally"};
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// A sealed file whose first bytes were damaged is reported as damaged
// wherever a sealed file is recognised; it is never opened as a standard
// container (which would give garbage and report success).
TEST_F(CliSealed, ADamagedStartIsADamagedSealedFile)
{
    Sealed("sealed", RandomBytes(3000, 1));
    Bytes bad = ReadFile(dir / "sealed");
    bad[0] = 'q';
    bad[5] = 0;
    WriteFile(dir / "bad", bad);
    {
        std::ofstream list(dir / "list");
        list << Path("bad") << "\n";
    }
    struct Case {
        const char* what;
        QStringList args;
        std::filesystem::path result;
    };
    const Case cases[] = {
        {"unseal", {"unseal", "--password", "pw", P("bad"), P("out")}, dir / "out"},
        {"unprotect", {"unprotect", "--password", "pw", P("bad"), P("out")}, dir / "out"},
        {"batch unprotect", {"batch", "unprotect", "--password", "pw", "--to", P("to"), P("list")}, dir / "to" / "bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("damaged or was changed"), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(c.result));
    }
    // The intact file through unprotect: unsealed, as the window does.
    const CliResult r = RunCli({"unprotect", "--password", "pw", P("sealed"), P("out")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "out"), RandomBytes(3000, 1));
}

// A header may ask for the largest chunks (16 MiB) for one byte of content:
// opening it needs a few chunks of buffers, not the 2 GiB that a batch of 32
// such chunks would take. Where even that is not there, the message says so
// in words.
TEST_F(CliSealed, LargeChunksStayWithinAMemoryLimit)
{
    Sealed("small", Bytes{'s'});
    TSealedRecipe recipe;
    recipe.chunkSize = 16u << 20;
    CutContent(recipe, Bytes{'x'});
    WriteFile(dir / "large", WriteSealed(recipe));
    auto unseal = [&](std::uint64_t mib, const char* file) {
        std::filesystem::remove(dir / "out");
        return RunLimited(mib * 1024, {"unseal", "--password", "pw", P(file), P("out")});
    };
    // The smallest limit (in steps of 8 MiB) under which a file of the usual
    // chunks opens: what the program itself needs.
    std::uint64_t low = 8, high = 4096;
    ASSERT_EQ(unseal(high, "small").status, 0) << unseal(high, "small").err;
    while (high - low > 8) {
        const std::uint64_t mid = (low + high) / 2;
        (unseal(mid, "small").status == 0 ? high : low) = mid;
    }
    SCOPED_TRACE("needs " + std::to_string(high) + " MiB");
    const CliResult fits = unseal(high + 256, "large");
    EXPECT_EQ(fits.status, 0) << fits.err;
    EXPECT_EQ(ReadFile(dir / "out"), Bytes{'x'});
    const CliResult tight = unseal(high + 16, "large");
    EXPECT_EQ(tight.status, 1);
    EXPECT_NE(tight.err.find("not enough memory to unseal"), std::string::npos) << tight.err;
    EXPECT_EQ(tight.err.find("bad_alloc"), std::string::npos) << tight.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
}

// A stored time out of the file system's range: the content is unsealed
// (status 0) and stderr says that the time could not be set.
TEST_F(CliSealed, AStoredTimeThatCannotBeSetIsReported)
{
    TSealedRecipe recipe;
    recipe.mtimeSec = std::int64_t(1) << 50;
    CutContent(recipe, Bytes{'t'});
    WriteFile(dir / "far", WriteSealed(recipe));
    const CliResult r = RunCli({"unseal", "--password", "pw", P("far"), P("out")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "out"), Bytes{'t'});
    struct stat st {};
    ASSERT_EQ(::stat(Path("out").c_str(), &st), 0);
    if (st.st_mtim.tv_sec == recipe.mtimeSec)
        GTEST_SKIP() << "this file system holds the far time";
    EXPECT_NE(r.err.find("unseal: warning: cannot give"), std::string::npos) << r.err;
}

std::string ProcText(pid_t pid, const char* file)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Contains(const Bytes& hay, const std::string& needle)
{
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// A batch aborted while it runs, with core dumps allowed by its parent: the
// program has turned them off (no core limit, not dumpable), so the abort
// leaves no core, and nothing it leaves holds the password.
TEST_F(CliSealed, AnAbortedRunLeavesNoCoreAndNoPassword)
{
    const std::string password = "Secret-core-probe-4711";
    std::string utf16;
    for (char c : password)
        utf16 += std::string{c, '\0'};
    std::filesystem::create_directories(dir / "work");
    {
        // One real file, then many that are missing: each failure is a line
        // on stderr, which the test does not read, so the batch stops in the
        // middle once the pipe is full.
        WriteFile(dir / "real", RandomBytes(100000, 2));
        std::ofstream list(dir / "list");
        list << Path("real") << "\n";
        for (int i = 0; i < 4000; ++i)
            list << Path("missing-file-with-a-long-name-" + std::to_string(i)) << "\n";
    }
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const std::string cli = QVR_CLI_PATH;
    const std::vector<std::string> args = {cli, "batch", "lock", "--password", password, "--to", Path("to"), Path("list")};
    const std::string work = Path("work");
    std::vector<char*> argv; // made before the fork: the child only calls the system
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
        struct rlimit hard {};
        ::getrlimit(RLIMIT_CORE, &hard);
        const struct rlimit allowed = {hard.rlim_max, hard.rlim_max};
        if (::setrlimit(RLIMIT_CORE, &unlimited) != 0)
            ::setrlimit(RLIMIT_CORE, &allowed);
        if (::chdir(work.c_str()) != 0 || ::dup2(err[1], 2) < 0)
            ::_exit(120);
        ::execv(argv[0], argv.data());
        ::_exit(121);
    }
    ::close(err[1]);
    // The first failure line says the batch is past the real file and in the
    // middle of the missing ones. The test reads no further, so the child
    // blocks once the pipe is full and cannot end before it is aborted.
    std::string line;
    for (char c = 0; c != '\n';) {
        struct pollfd ready = {err[0], POLLIN, 0};
        ASSERT_EQ(::poll(&ready, 1, 60000), 1) << "qvr-cli wrote no failure line";
        ASSERT_EQ(::read(err[0], &c, 1), 1) << "qvr-cli ended before the test could abort it: " << line;
        line += c;
    }
    EXPECT_NE(line.find("missing-file-with-a-long-name-"), std::string::npos) << line;
    const std::string limits = ProcText(pid, "limits");
    EXPECT_NE(limits.find("Max core file size        0                    0"), std::string::npos) << limits;
    // The argument memory no longer shows the password.
    EXPECT_EQ(ProcText(pid, "cmdline").find(password), std::string::npos);
    ASSERT_EQ(::kill(pid, SIGABRT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::close(err[0]);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_FALSE(WCOREDUMP(status)) << "a core was dumped";
    EXPECT_EQ(Entries(dir / "work"), std::vector<std::string>{});
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (!e.is_regular_file() || e.path().filename() == "list")
            continue;
        const Bytes bytes = ReadFile(e.path());
        EXPECT_FALSE(Contains(bytes, password) || Contains(bytes, utf16)) << e.path();
    }
}

} // namespace
} // namespace qvr::test
