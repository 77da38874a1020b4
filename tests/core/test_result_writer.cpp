// The shared result writer and source reader as every job meets them:
// targets that are not plain files, links, names up to the longest, the
// permissions of results, sources that are not plain files, and processes
// ended by signals in the middle of a result.
#include "tests/common/test_files.h"
#include "core/file_helpers.h"
#include "core/result_writer.h"
#include "core/jobs/encrypt_using_file.h"
#include "core/jobs/encrypt_using_password.h"

#include <QProcess>
#include <QString>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace qvr;

namespace qvr::test {
namespace {

namespace fs = std::filesystem;

Bytes Xor(const Bytes& in, std::uint8_t k)
{
    Bytes out(in);
    for (auto& b : out)
        b ^= k;
    return out;
}

bool Lock(const std::string& source, const std::string& target, std::string* reason)
{
    return PasswordLockFile(source, target, u"\x01", TLockDirection::Lock, {}, reason);
}

mode_t ModeOf(const fs::path& p)
{
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : mode_t(-1);
}

// Everything in a folder with its kind and content, to prove it unchanged.
std::string Snapshot(const fs::path& dir)
{
    std::string s;
    for (const std::string& name : Entries(dir)) {
        struct stat st {};
        ::lstat((dir / name).c_str(), &st);
        s += name + " " + std::to_string(st.st_mode) + " " + std::to_string(st.st_nlink);
        if (S_ISREG(st.st_mode)) {
            const Bytes b = ReadFile(dir / name);
            s += " " + std::string(b.begin(), b.end());
        } else if (S_ISLNK(st.st_mode)) {
            s += " -> " + fs::read_symlink(dir / name).string();
        }
        s += "\n";
    }
    return s;
}

void MakeSocket(const fs::path& p)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", p.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0) << p;
    ::close(fd);
}

class ResultWriter : public TempDirTest {
protected:
    void TearDown() override
    {
        TSafeOutput::UseUnnamedFiles(true);
        TempDirTest::TearDown();
    }
};

// What each kind of target becomes, with unnamed results and with the
// named temporary. Refused targets are left exactly as they were; links stay
// links; nothing else appears in the folder.
TEST_F(ResultWriter, TargetsOfEveryKind)
{
    const Bytes plain = {'p', 'l', 'a', 'i', 'n'};
    const std::string longName(255, 'n');
    struct Case {
        const char* what;
        std::function<void(const fs::path& dir)> make; // makes "target" (and what it needs)
        std::string target;                            // name given to the writer
        const char* refusal;                           // part of the message, or null when written
        std::string resultAt;                          // the file that holds the result
    };
    const Case cases[] = {
        {"missing", [](const fs::path&) {}, "target", nullptr, "target"},
        {"regular file", [](const fs::path& d) { WriteFile(d / "target", {'o', 'l', 'd'}); }, "target", nullptr,
         "target"},
        {"name of 255 bytes, new", [](const fs::path&) {}, longName, nullptr, longName},
        {"name of 255 bytes, replaced", [&](const fs::path& d) { WriteFile(d / longName, {'o'}); }, longName, nullptr,
         longName},
        {"link to a file",
         [](const fs::path& d) {
             WriteFile(d / "real", {'o', 'l', 'd'});
             fs::create_symlink("real", d / "target");
         },
         "target", nullptr, "real"},
        {"link to a link to a missing file",
         [](const fs::path& d) {
             fs::create_symlink("hop", d / "target");
             fs::create_symlink("sub/../missing", d / "hop");
             fs::create_directory(d / "sub");
         },
         "target", nullptr, "missing"},
        {"link to the source", [](const fs::path& d) { fs::create_symlink("source", d / "target"); }, "target",
         "the target is the source file itself", ""},
        {"FIFO", [](const fs::path& d) { ::mkfifo((d / "target").c_str(), 0644); }, "target", "a FIFO", ""},
        {"socket", [](const fs::path& d) { MakeSocket(d / "target"); }, "target", "a socket", ""},
        {"folder", [](const fs::path& d) { fs::create_directory(d / "target"); }, "target", "a folder", ""},
        {"link to a folder",
         [](const fs::path& d) {
             fs::create_directory(d / "sub");
             fs::create_symlink("sub", d / "target");
         },
         "target", "a folder", ""},
        {"file with another name",
         [](const fs::path& d) {
             WriteFile(d / "target", {'o', 'l', 'd'});
             fs::create_hard_link(d / "target", d / "other");
         },
         "target", "other name(s) (hard links)", ""},
        {"device (as root)",
         [](const fs::path& d) { ::mknod((d / "target").c_str(), S_IFCHR | 0666, makedev(1, 3)); }, "target",
         "a device", ""},
    };
    for (bool unnamed : {true, false}) {
        TSafeOutput::UseUnnamedFiles(unnamed);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (unnamed ? ", unnamed result" : ", named temporary"));
            fs::remove_all(dir);
            fs::create_directories(dir);
            WriteFile(dir / "source", plain);
            c.make(dir);
            if (std::string(c.what).find("device") != std::string::npos && !fs::exists(dir / "target"))
                continue; // not root: no device node to try
            const std::string before = Snapshot(dir);
            std::string reason;
            const bool ok = Lock(Path("source"), Path(c.target), &reason);
            if (c.refusal) {
                EXPECT_FALSE(ok);
                EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
                EXPECT_EQ(Snapshot(dir), before) << "the target is left as it was";
                continue;
            }
            ASSERT_TRUE(ok) << reason;
            EXPECT_EQ(ReadFile(dir / c.resultAt), Xor(plain, 1));
            const std::vector<std::string> names = Entries(dir);
            EXPECT_TRUE(std::none_of(names.begin(), names.end(),
                                     [](const std::string& n) { return n.rfind(".qvr-", 0) == 0; }))
                << "no temporary left";
            if (c.resultAt != c.target) {
                EXPECT_TRUE(fs::is_symlink(dir / c.target)) << "the link stays a link";
            }
        }
    }
}

// A replaced target keeps its bits; a new result follows the umask and is
// never more readable than its source. The process umask is the child's
// own, set before it runs.
TEST_F(ResultWriter, PermissionsOfResults)
{
    struct Case {
        mode_t umask;
        mode_t source;
        int target; // -1: no target
        mode_t expected;
    };
    const Case cases[] = {
        {022, 0600, -1, 0600},   {022, 0644, -1, 0644},   {077, 0644, -1, 0600},  {002, 0640, -1, 0640},
        {022, 0755, -1, 0644},   {002, 0444, -1, 0644},   {022, 0644, 0600, 0600}, {022, 0600, 0666, 0666},
        {077, 0644, 0640, 0640}, {022, 0644, 0755, 0755},
    };
    for (bool unnamed : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.umask << " source " << c.source << " target "
                                            << c.target << (unnamed ? " unnamed" : " named"));
            fs::remove(dir / "target");
            WriteFile(dir / "source", {1, 2, 3});
            ::chmod(Path("source").c_str(), c.source);
            if (c.target >= 0) {
                WriteFile(dir / "target", {9});
                ::chmod(Path("target").c_str(), mode_t(c.target));
            }
            const pid_t child = ::fork();
            if (child == 0) {
                ::umask(c.umask);
                TSafeOutput::UseUnnamedFiles(unnamed);
                std::string reason;
                ::_exit(Lock(Path("source"), Path("target"), &reason) ? 0 : 1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            EXPECT_EQ(ModeOf(dir / "target"), c.expected) << std::oct << ModeOf(dir / "target");
        }
    }
}

// Sources and key files that are not plain files are refused at once (a
// FIFO without a writer would block the open forever); a file that reports
// size 0 but has content is read to its end; a key file that is the source
// is refused.
TEST_F(ResultWriter, SourcesAndKeyFiles)
{
    const Bytes plain = RandomBytes(3000, 5);
    WriteFile(dir / "plain", plain);
    ::mkfifo(Path("fifo").c_str(), 0644);
    MakeSocket(dir / "socket");
    struct Case {
        const char* what;
        std::string source, key;
        const char* refusal;
    };
    const Case cases[] = {
        {"FIFO source", Path("fifo"), "", "a FIFO"},
        {"socket source", Path("socket"), "", "a socket"},
        {"device source", "/dev/zero", "", "a device"},
        {"folder source", dir.string(), "", "a folder"},
        {"FIFO key file", Path("plain"), Path("fifo"), "a FIFO"},
        {"device key file", Path("plain"), "/dev/zero", "a device"},
        {"key file is the source", Path("plain"), Path("plain"), "it is the source file itself"},
        {"key file is the source by a link", Path("plain"), Path("plainlink"), "it is the source file itself"},
    };
    fs::create_symlink("plain", dir / "plainlink");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason;
        const bool ok = c.key.empty() ? Lock(c.source, Path("out"), &reason)
                                      : KeyFileLockFile(c.source, Path("out"), c.key, {}, &reason);
        EXPECT_FALSE(ok);
        EXPECT_NE(reason.find(c.refusal), std::string::npos) << reason;
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
    // The kernel's generated files report size 0.
    std::ifstream version("/proc/version", std::ios::binary);
    const Bytes content((std::istreambuf_iterator<char>(version)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(content.empty());
    std::string reason;
    ASSERT_TRUE(Lock("/proc/version", Path("out"), &reason)) << reason;
    EXPECT_EQ(ReadFile(dir / "out"), Xor(content, 1));
    TInputFile in;
    in.Open("/proc/version");
    EXPECT_EQ(in.Size(), content.size());
}

// A named temporary (where a file system has no unnamed files) goes when
// SIGINT, SIGTERM or SIGHUP end the process in the middle of a result; the
// target that was there stays as it was.
TEST_F(ResultWriter, NamedTemporaryGoesWithTheProcess)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        WriteFile(dir / "target", {'o', 'l', 'd'});
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            TSafeOutput::UseUnnamedFiles(false);
            TSafeOutput out;
            out.Create(Path("target"));
            const Bytes block(1 << 16, 7);
            out.Write(block.data(), block.size());
            out.Write(block.data(), block.size());
            (void)!::write(ready[1], "x", 1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        EXPECT_EQ(Entries(dir).size(), 2u) << "the temporary exists while the result is written";
        ::kill(child, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "the signal still ends the process";
        EXPECT_EQ(Entries(dir), std::vector<std::string> {"target"});
        EXPECT_EQ(ReadFile(dir / "target"), (Bytes {'o', 'l', 'd'}));
    }
}

// A signal that arrives while a worker names a replacing result through its
// hidden name (linked, not yet renamed) waits for that step: the process
// ends with the new result in place and no hidden name left. The worker is
// held between the two until the signal has been sent.
namespace {
int gGo = -1;
int gLinked = -1;
void HoldTheNaming()
{
    char c;
    (void)!::write(gLinked, "x", 1);
    (void)!::read(gGo, &c, 1);
}
} // namespace

TEST_F(ResultWriter, ASignalWhileAResultIsNamedWaitsForIt)
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        WriteFile(dir / "target", {'o', 'l', 'd'});
        int linked[2], go[2];
        ASSERT_EQ(::pipe(linked), 0);
        ASSERT_EQ(::pipe(go), 0);
        const pid_t child = ::fork();
        if (child == 0) {
            gLinked = linked[1];
            gGo = go[0];
            TSafeOutput::SetNamingPause(HoldTheNaming);
            std::thread worker([&] {
                TSafeOutput out;
                out.Create(Path("target"));
                out.Write("new", 3);
                out.Commit();
            });
            worker.join();
            ::_exit(0);
        }
        ::close(linked[1]);
        ::close(go[0]);
        char c;
        ASSERT_EQ(::read(linked[0], &c, 1), 1);
        ::kill(child, sig);
        ASSERT_EQ(::write(go[1], "x", 1), 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(linked[0]);
        ::close(go[1]);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "the signal still ends the process";
        EXPECT_EQ(Entries(dir), std::vector<std::string> {"target"});
        EXPECT_EQ(ReadFile(dir / "target"), (Bytes {'n', 'e', 'w'}));
    }
}

// The real command line, stopped by each signal while it writes a large
// result (its unnamed file open in the target folder): nothing is left
// beside the source, and a target that existed is untouched.
TEST_F(ResultWriter, KilledCommandLeavesNothing)
{
    {
        // Sparse: large to process, cheap to make.
        std::ofstream(dir / "big").close();
        fs::resize_file(dir / "big", std::uintmax_t(2) << 30);
    }
    fs::create_directory(dir / "out");
    const auto open = [&](pid_t pid) {
        // The result's descriptor: "/…/out/#inode (deleted)", or the
        // temporary while it is named.
        for (int tries = 0; tries < 30000; ++tries) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
                const std::string to = fs::read_symlink(e.path(), ec).string();
                if (to.rfind((dir / "out").string() + "/", 0) == 0)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    };
    for (const bool existing : {false, true}) {
        for (int sig : {SIGKILL, SIGTERM, SIGINT, SIGHUP}) {
            SCOPED_TRACE(std::string(strsignal(sig)) + (existing ? ", replacing a file" : ", new file"));
            fs::remove_all(dir / "out");
            fs::create_directory(dir / "out");
            if (existing)
                WriteFile(dir / "out" / "result", {'o', 'l', 'd'});
            QProcess p;
            p.setProgram(QStringLiteral(QVR_CLI_PATH));
            p.setArguments({"protect", "--force", "--password", "pw", QString::fromStdString(Path("big")),
                            QString::fromStdString((dir / "out" / "result").string())});
            p.setChildProcessModifier([] { ::setsid(); });
            p.start();
            ASSERT_TRUE(p.waitForStarted());
            const pid_t pid = pid_t(p.processId());
            ASSERT_TRUE(open(pid)) << "the result was not seen being written";
            ::kill(pid, sig);
            ASSERT_TRUE(p.waitForFinished(60000));
            EXPECT_EQ(p.exitStatus(), QProcess::CrashExit);
            if (existing) {
                EXPECT_EQ(Entries(dir / "out"), std::vector<std::string> {"result"});
                EXPECT_EQ(ReadFile(dir / "out" / "result"), (Bytes {'o', 'l', 'd'}));
            } else {
                EXPECT_TRUE(Entries(dir / "out").empty());
            }
        }
    }
}

// What a user other than the owner may not do is refused and leaves the
// file as it was: replacing a file the user may not write (in a folder the
// user may write), and wiping a file whose name the folder does not let the
// user remove (the file is not overwritten either).
TEST_F(ResultWriter, WhatAnotherUserMayNotChange)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    constexpr uid_t kNobody = 65534;
    fs::permissions(dir, fs::perms::all);
    WriteFile(dir / "source", {1, 2, 3});
    WriteFile(dir / "theirs", {'o', 'l', 'd'}); // root's, 0644
    WriteFile(dir / "readonly", {'o', 'l', 'd'});
    ASSERT_EQ(::chown(Path("readonly").c_str(), kNobody, kNobody), 0);
    ::chmod(Path("readonly").c_str(), 0444);
    fs::create_directory(dir / "closed"); // root's, 0755
    WriteFile(dir / "closed" / "victim", {'v'});
    ::chmod(Path("closed/victim").c_str(), 0666);
    const std::string before = Snapshot(dir) + Snapshot(dir / "closed");

    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
            ::_exit(100);
        int failures = 0;
        for (const char* target : {"theirs", "readonly"}) {
            std::string reason;
            if (Lock(Path("source"), Path(target), &reason) || reason.find("cannot create") == std::string::npos
                || reason.find("Permission denied") == std::string::npos)
                failures |= target[0] == 't' ? 1 : 2;
        }
        try {
            NX_File::WipeFile(QString::fromStdString(Path("closed/victim")));
            failures |= 4;
        } catch (const TFileError& e) {
            if (std::string(e.what()).find("Permission denied") == std::string::npos)
                failures |= 8;
        }
        ::_exit(failures);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: replaced root's file, 2: replaced a read-only file, 4: wipe reported "
                                         "success, 8: wipe gave another reason";
    EXPECT_EQ(Snapshot(dir) + Snapshot(dir / "closed"), before);
}

// When overwriting cannot reach the old blocks, the wipe says why.
TEST(OverwriteReach, NamesCopyOnWriteFileSystemsAndNonRotatingDevices)
{
    const struct {
        unsigned long magic;
        int rotational;
        const char* says; // null: nothing to say
    } cases[] = {
        {0x9123683EUL, 1, "btrfs"},      {0x2FC12FC1UL, -1, "ZFS"},  {0xCA451A4EUL, 1, "bcachefs"},
        {0xEF53UL, 0, "non-rotating"}, {0xEF53UL, 1, nullptr},      {0xEF53UL, -1, nullptr},
        {0x01021994UL, -1, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.magic);
        const std::string note = NX_File::OverwriteReachNote(c.magic, c.rotational);
        if (!c.says) {
            EXPECT_TRUE(note.empty()) << note;
        } else {
            EXPECT_NE(note.find(c.says), std::string::npos) << note;
            EXPECT_NE(note.find("may not reach the old blocks"), std::string::npos) << note;
        }
    }
}

} // namespace
} // namespace qvr::test
