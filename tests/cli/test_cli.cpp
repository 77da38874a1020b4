// qvr-cli as a user runs it: the real binary, without a controlling
// terminal (nothing may wait for an answer), checked by exit status, output
// and the files it leaves.
#include "crypto/registry.h"
#include "tests/common/run_cli.h"
#include "tests/common/test_files.h"
#include "core/jobs/standard_unprotect.h"

#include <QProcess>
#include <QThread>
#include <QStandardPaths>

#include <openssl/evp.h>
#include <unistd.h>

using namespace qvr;

namespace qvr::test {
namespace {

class Cli : public TempDirTest {
protected:
    QString P(const std::string& name) const { return QString::fromStdString(Path(name)); }
};

// Every method there and back; the intermediate file differs from the
// source, the result equals it, the source stays.
TEST_F(Cli, RoundTrips)
{
    const Bytes plain = RandomBytes(100000, 1);
    WriteFile(dir / "plain", plain);
    WriteFile(dir / "key", RandomBytes(77, 2));
    struct Case {
        const char* what;
        QStringList there, back;
    };
    const std::vector<Case> cases = {
        {"protect, defaults", {"protect", "--password", "pw"}, {"unprotect", "--password", "pw"}},
        {"protect, serpent and ripemd160", {"protect", "--cipher", "serpent", "--hash", "ripemd160", "--password", "pw"},
         {"unprotect", "--cipher", "serpent", "--hash", "ripemd160", "--password", "pw"}},
        {"lock", {"lock", "--password", "p\u00e4ss"}, {"unlock", "--password", "p\u00e4ss"}},
        {"keylock, own object file", {"keylock"}, {"keyunlock"}},
        {"keylock, given key", {"keylock", "--key", P("key")}, {"keyunlock", "--key", P("key")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "mid");
        std::filesystem::remove(dir / "back");
        CliResult r = RunCli(c.there + QStringList{P("plain"), P("mid")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.err.empty()) << r.err;
        EXPECT_NE(ReadFile(dir / "mid"), plain);
        r = RunCli(c.back + QStringList{P("mid"), P("back")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / "back"), plain);
        EXPECT_EQ(ReadFile(dir / "plain"), plain);
    }
}

// The bytes written, against an independent computation: the XOR locks
// directly, the standard container by the routine with Rijndael and Haval,
// the defaults.
TEST_F(Cli, OutputBytes)
{
    const Bytes plain = RandomBytes(3000, 3);
    WriteFile(dir / "plain", plain);

    ASSERT_EQ(RunCli({"lock", "--password", "p\u00e4\u20ac", P("plain"), P("locked")}).status, 0);
    EXPECT_EQ(ReadFile(dir / "locked"), CyclicXor(plain, {'p', 0xE4, 0xAC}));

    // Without --key: the object file placed beside the program by the build.
    ASSERT_EQ(RunCli({"keylock", P("plain"), P("keyed")}).status, 0);
    EXPECT_EQ(ReadFile(dir / "keyed"), CyclicXor(plain, ReadFile(QVR_OBJECT_FILE)));

    ASSERT_EQ(RunCli({"protect", "--password", "pw", P("plain"), P("box")}).status, 0);
    EXPECT_EQ(std::filesystem::file_size(dir / "box"), 8 + 16 + plain.size());
    auto cipher = FindCipher("aes")->cls.Create();
    auto hash = FindHash("haval")->cls.Create();
    ASSERT_TRUE(StandardUnprotect(Path("box"), Path("opened"), u"pw", *cipher, *hash));
    EXPECT_EQ(ReadFile(dir / "opened"), plain);
}

// One trailing line end of the password file is not part of the password.
TEST_F(Cli, PasswordFileTrailingNewlineRemoved)
{
    const Bytes plain = RandomBytes(100, 4);
    WriteFile(dir / "plain", plain);
    const Bytes secret = {'s', 'e', 'c', 'r', 'e', 't'};
    const struct {
        const char* what;
        std::string content;
        Bytes key;
    } cases[] = {
        {"line feed", "secret\n", secret},
        {"carriage return and line feed", "secret\r\n", secret},
        {"no line end", "secret", secret},
        {"only one line end removed", "secret\n\n", {'s', 'e', 'c', 'r', 'e', 't', '\n'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(dir / "pwfile", std::ios::binary | std::ios::trunc) << c.content;
        const CliResult r = RunCli({"lock", "--force", "--password-file", P("pwfile"), P("plain"), P("locked")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / "locked"), CyclicXor(plain, c.key));
    }
}

TEST_F(Cli, WipeWithYes)
{
    WriteFile(dir / "a", RandomBytes(10000, 1));
    WriteFile(dir / "b", {});
    const CliResult r = RunCli({"wipe", "--yes", P("a"), P("b")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Entries(dir).empty());
}

// Without --yes each file is wiped only after a yes on the terminal (a
// pseudo-terminal from `script`).
TEST_F(Cli, WipeAsksOnTheTerminal)
{
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        GTEST_SKIP() << "no 'script' to provide a terminal";
    for (const char* name : {"a", "b", "c", "d"})
        WriteFile(dir / name, {1, 2, 3});
    QProcess p;
    p.start(script, {"-qec", QString("'%1' wipe '%2' '%3' '%4' '%5'").arg(QVR_CLI_PATH, P("a"), P("b"), P("c"), P("d")),
                     "/dev/null"});
    p.write("y\nn\nYes\n\n");
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string shown = p.readAllStandardOutput().toStdString();
    EXPECT_NE(shown.find("Wipe " + Path("a") + "? [y/N]"), std::string::npos) << shown;
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"b", "d"}));
}

// Bad usage: status 2, a message on stderr, no file touched or made.
TEST_F(Cli, UsageErrors)
{
    WriteFile(dir / "plain", {1, 2, 3});
    WriteFile(dir / "pwfile", {'x'});
    struct Case {
        const char* what;
        QStringList args;
        const char* errHas;
    };
    const std::vector<Case> cases = {
        {"no command", {}, "Usage"},
        {"unknown command", {"encrypt"}, "unknown command 'encrypt'"},
        {"unknown cipher lists the valid names", {"protect", "--cipher", "rot13", "--password", "x", P("plain"), P("out")},
         "valid names: aes, blowfish, cast128"},
        {"unknown hash lists the valid names", {"digest", "--hash", "crc", P("plain")}, "valid names: haval, md4"},
        {"unknown option", {"lock", "--pasword", "x", P("plain"), P("out")}, "pasword"},
        {"password and data both from standard input", {"lock", "--password-file", "-", "-", P("out")},
         "standard input"},
        {"password and data both from standard input, seal", {"seal", "--password-file", "/dev/stdin", "-", "-"},
         "standard input"},
        {"'-' as key", {"keylock", "--key", "-", P("plain"), P("out")}, "'-'"},
        {"'-' to wipe", {"wipe", "--yes", "-"}, "'-'"},
        {"missing target", {"unlock", "--password", "x", P("plain")}, "arguments"},
        {"too many files", {"keylock", P("plain"), P("out"), P("more")}, "arguments"},
        {"both password options", {"lock", "--password", "x", "--password-file", P("pwfile"), P("plain"), P("out")},
         "either"},
        {"no password and no terminal", {"unlock", P("plain"), P("out")}, "no terminal"},
        {"wipe without --yes and no terminal", {"wipe", P("plain")}, "--yes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = Entries(dir);
        const CliResult r = RunCli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_EQ(Entries(dir), before);
        EXPECT_EQ(ReadFile(dir / "plain"), (Bytes{1, 2, 3}));
    }
}

// A failed operation: status 1, the file name and the reason on stderr,
// nothing made.
TEST_F(Cli, FailuresNameTheFile)
{
    WriteFile(dir / "plain", {1, 2, 3});
    WriteFile(dir / "empty", {});
    const std::vector<std::pair<QStringList, std::string>> cases = {
        {{"lock", "--password", "x", P("absent"), P("out")}, Path("absent") + ": No such file"},
        {{"unprotect", "--password", "x", P("absent"), P("out")}, Path("absent") + ": No such file"},
        {{"keylock", "--key", P("nokey"), P("plain"), P("out")}, Path("nokey") + ": No such file"},
        {{"keylock", "--key", P("empty"), P("plain"), P("out")}, Path("empty") + ": the file is empty"},
        {{"lock", "--password", "", P("plain"), P("out")}, "password is empty"},
        {{"lock", "--password-file", P("nopw"), P("plain"), P("out")}, Path("nopw")},
        {{"lock", "--force", "--password", "x", P("plain"), P("plain")}, "source file itself"},
        {{"digest", "--hash", "md5", P("absent")}, Path("absent") + ": No such file"},
        {{"wipe", "--yes", P("absent")}, Path("absent") + ": No such file"},
    };
    for (const auto& [args, errHas] : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const auto before = Entries(dir);
        const CliResult r = RunCli(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(errHas), std::string::npos) << r.err;
        EXPECT_EQ(Entries(dir), before);
    }
}

// "HEX  FILE" per file, as sha256sum prints it; a failing file does not
// stop the others.
TEST_F(Cli, DigestFormat)
{
    const Bytes data = RandomBytes(20000, 9);
    WriteFile(dir / "data", data);
    std::uint8_t digest[32];
    unsigned n = 0;
    EVP_Digest(data.data(), data.size(), digest, &n, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned i = 0; i < n; ++i) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    const CliResult r = RunCli({"digest", "--hash", "sha256", P("data"), P("absent"), P("data")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, hex + "  " + Path("data") + "\n" + hex + "  " + Path("data") + "\n");
    EXPECT_NE(r.err.find(Path("absent")), std::string::npos) << r.err;
}

// The progress line appears for a large file when stderr is a terminal (a
// pseudo-terminal from `script`), never into a pipe.
TEST_F(Cli, ProgressLineOnlyOnATerminal)
{
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        GTEST_SKIP() << "no 'script' to provide a terminal";
    WriteFile(dir / "big", Bytes(9 << 20, 1));
    const CliResult piped = RunCli({"lock", "--password", "ab", P("big"), P("out")});
    ASSERT_EQ(piped.status, 0);
    EXPECT_TRUE(piped.err.empty()) << piped.err;

    QProcess p;
    const QString command = QString("'%1' lock --password ab '%2' '%3'").arg(QVR_CLI_PATH, P("big"), P("out2"));
    p.start(script, {"-qec", command, "/dev/null"});
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(300000));
    const std::string shown = p.readAllStandardOutput().toStdString();
    EXPECT_NE(shown.find("\rlock: 50%"), std::string::npos) << shown.substr(0, 200);
    EXPECT_NE(shown.find("\rlock: 100%"), std::string::npos) << shown.substr(0, 200);
    EXPECT_EQ(ReadFile(dir / "out2"), ReadFile(dir / "out"));
}

// Passwords are bytes that must be UTF-8 (else two passwords could give one
// key); a password file is at most 64 KiB, "-" is standard input, and a large
// or endless file is refused without reading it all.
TEST_F(Cli, PasswordBytes)
{
    const Bytes plain = RandomBytes(100, 4);
    WriteFile(dir / "plain", plain);
    WriteFile(dir / "bad", {'a', 0xFF, 'b'});
    WriteFile(dir / "limit", Bytes(64 * 1024, 'k'));
    WriteFile(dir / "over", Bytes(64 * 1024 + 1, 'k'));
    const QStringList files = {P("plain"), P("out")};
    const struct {
        const char* what;
        QString command;
        QByteArray input;
        int status;
        std::string errHas;
        Bytes key;
    } cases[] = {
        {"argument not UTF-8", R"sh(exec "$0" lock --password "$(printf 'a\377b')" "$1" "$2")sh", {}, 2, "not valid UTF-8",
         {}},
        {"argument not UTF-8, joined form", R"sh(exec "$0" lock "--password=$(printf '\300\257')" "$1" "$2")sh", {}, 2,
         "not valid UTF-8", {}},
        {"file not UTF-8", R"sh(exec "$0" lock --password-file ")sh" + P("bad") + R"sh(" "$1" "$2")sh", {}, 2,
         "not valid UTF-8", {}},
        {"standard input", R"sh(exec "$0" lock --password-file - "$1" "$2")sh", "secret\n", 0, "",
         {'s', 'e', 'c', 'r', 'e', 't'}},
        {"standard input not UTF-8", R"sh(exec "$0" lock --password-file - "$1" "$2")sh", "\xFE\n", 2, "not valid UTF-8",
         {}},
        {"64 KiB", R"sh(exec "$0" lock --password-file ")sh" + P("limit") + R"sh(" "$1" "$2")sh", {}, 0, "",
         Bytes(64 * 1024, 'k')},
        {"over 64 KiB", R"sh(exec "$0" lock --password-file ")sh" + P("over") + R"sh(" "$1" "$2")sh", {}, 2, "64 KiB", {}},
        {"endless", R"sh(exec "$0" lock --password-file /dev/zero "$1" "$2")sh", {}, 2, "64 KiB", {}},
        {"UTF-8 beyond ASCII", R"sh(exec "$0" lock --password "$(printf '\303\251')" "$1" "$2")sh", {}, 0, "", {0xE9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(dir / "out");
        const CliResult r = RunShell(c.command, files, c.input);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.errHas), std::string::npos) << r.err;
        if (c.status == 0)
            EXPECT_EQ(ReadFile(dir / "out"), CyclicXor(plain, c.key));
        else
            EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

// Every command that takes --password says that others can see it and
// names the safer ways.
TEST_F(Cli, HelpWarnsThatPasswordArgumentsAreVisible)
{
    for (const char* command : {"protect", "unprotect", "lock", "unlock"}) {
        SCOPED_TRACE(command);
        const CliResult r = RunCli({command, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.out.find("Other users of the machine can see it"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--password-file"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("standard input"), std::string::npos) << r.out;
    }
}

// Output that cannot be written is a failure, not a silent success.
TEST_F(Cli, FullStandardOutputFails)
{
    WriteFile(dir / "plain", {1, 2, 3});
    for (const QString& args :
         {QString("digest --hash md5 '%1'").arg(P("plain")), QString("ciphers"), QString("hashes"), QString("--help"),
          QString("lock --help"), QString("--version")}) {
        SCOPED_TRACE(args.toStdString());
        const CliResult r = RunShell(R"sh(exec "$0" )sh" + args + " > /dev/full");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot write standard output"), std::string::npos) << r.err;
    }
}

// At the hidden prompt (a pseudo-terminal from `script`): the end of the
// input is named as such, and a signal that ends the tool turns echo back
// on before it goes.
TEST_F(Cli, HiddenPromptEndsCleanly)
{
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        GTEST_SKIP() << "no 'script' to provide a terminal";
    WriteFile(dir / "plain", {1, 2, 3});
    {
        QProcess p;
        p.start(script, {"-qec", QString("'%1' lock '%2' '%3'").arg(QVR_CLI_PATH, P("plain"), P("out")), "/dev/null"});
        // The end-of-file character once the prompt shows (typed before, it
        // would be discarded with the rest of the typeahead).
        std::string shown;
        while (shown.find("Password: ") == std::string::npos && p.waitForReadyRead(60000))
            shown += p.readAllStandardOutput().toStdString();
        p.write("\x04");
        ASSERT_TRUE(p.waitForFinished(60000));
        shown += p.readAllStandardOutput().toStdString();
        EXPECT_NE(shown.find("the input ended at the prompt"), std::string::npos) << shown;
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
    for (const char* sig : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(sig);
        // The tool runs in the foreground; a helper in the background sends
        // the signal once echo is off.
        const QString command =
            QString("( until stty -a < /dev/tty | grep -q -- '-echo '; do sleep 0.01; done; kill -%4 $(cat '%5') ) & "
                    "sh -c 'echo $$ > \"%5\"; exec \"%1\" lock \"%2\" \"%3\"'; echo AFTER; stty -a")
                .arg(QVR_CLI_PATH, P("plain"), P("out"), sig, P("pid"));
        QProcess p;
        p.start(script, {"-qec", command, "/dev/null"});
        ASSERT_TRUE(p.waitForFinished(60000));
        const std::string shown = p.readAllStandardOutput().toStdString();
        const auto after = shown.find("AFTER");
        ASSERT_NE(after, std::string::npos) << shown;
        EXPECT_EQ(shown.find("-echo ", after), std::string::npos) << shown.substr(after);
        EXPECT_NE(shown.find(" echo ", after), std::string::npos) << shown.substr(after);
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

// Without TARGET, seal writes SOURCE.qvrs beside the source and unseal turns
// NAME.qvrs back into NAME; an unseal source without the ending needs TARGET.
TEST_F(Cli, SealAndUnsealBesideTheSource)
{
    const Bytes plain = RandomBytes(5000, 12);
    WriteFile(dir / "report.pdf", plain);
    CliResult r = RunCli({"seal", "--kdf", "interactive", "--password", "pw", P("report.pdf")});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(std::filesystem::exists(dir / "report.pdf.qvrs"));
    std::filesystem::rename(dir / "report.pdf", dir / "original.pdf");
    r = RunCli({"unseal", "--password", "pw", P("report.pdf.qvrs")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "report.pdf"), plain);

    std::filesystem::copy_file(dir / "report.pdf.qvrs", dir / "renamed");
    r = RunCli({"unseal", "--password", "pw", P("renamed")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("give TARGET"), std::string::npos) << r.err;
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"original.pdf", "renamed", "report.pdf", "report.pdf.qvrs"}));
}

} // namespace
} // namespace qvr::test

namespace qvr::test {
namespace {

// seal and unseal: a round trip with the cost asked for; a wrong password, a
// changed file and a bad cost each with their status and words, and no target.
TEST_F(Cli, SealAndUnseal)
{
    const Bytes plain = RandomBytes(70000, 11);
    WriteFile(dir / "plain", plain);
    CliResult r = RunCli({"seal", "--kdf", "interactive", "--password", "pw", P("plain"), P("sealed")});
    ASSERT_EQ(r.status, 0) << r.err;
    r = RunCli({"unseal", "--password", "pw", P("sealed"), P("back")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "back"), plain);

    Bytes changed = ReadFile(dir / "sealed");
    changed[changed.size() / 2] ^= 0x10;
    WriteFile(dir / "changed", changed);
    struct Case {
        const char* what;
        QStringList args;
        int status;
        const char* words;
    };
    const Case cases[] = {
        {"wrong password", {"unseal", "--password", "pW", P("sealed"), P("out")}, 1, "password is wrong"},
        {"changed file", {"unseal", "--password", "pw", P("changed"), P("out")}, 1, "damaged or was changed"},
        {"not sealed", {"unseal", "--password", "pw", P("plain"), P("out")}, 1, "not a sealed container"},
        {"unknown cost", {"seal", "--kdf", "cheap", "--password", "pw", P("plain"), P("out")}, 2, "unknown key cost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        r = RunCli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

} // namespace
} // namespace qvr::test

namespace qvr::test {
namespace {

// unseal killed while it writes leaves no partial target: the content
// reaches the target name only once all of it has been checked.
TEST_F(Cli, UnsealKilledLeavesNoTarget)
{
    const Bytes plain = RandomBytes(48u << 20, 12);
    WriteFile(dir / "plain", plain);
    ASSERT_EQ(RunCli({"seal", "--kdf", "interactive", "--password", "pw", P("plain"), P("sealed")}).status, 0);
    QProcess p;
    p.start(QStringLiteral(QVR_CLI_PATH), {"unseal", "--password", "pw", P("sealed"), P("back")});
    ASSERT_TRUE(p.waitForStarted());
    // Wait until it holds its result open in the folder (an unnamed file,
    // "…/#inode (deleted)", or a named temporary), then kill it.
    const std::string pid = std::to_string(p.processId());
    auto writing = [&] {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator("/proc/" + pid + "/fd", ec)) {
            const std::filesystem::path to = std::filesystem::read_symlink(e.path(), ec);
            if (to.parent_path() == dir && to.filename() != "sealed")
                return true;
        }
        return false;
    };
    bool caught = false;
    for (int i = 0; i < 20000 && p.state() != QProcess::NotRunning; ++i) {
        if ((caught = writing()))
            break;
        QThread::usleep(500);
    }
    p.kill();
    p.waitForFinished();
    if (!caught)
        GTEST_SKIP() << "unseal finished before it could be killed";
    // Killed while writing: nothing beside the two files (or, had the name
    // just been given, the whole result), never a part.
    if (std::filesystem::exists(dir / "back"))
        EXPECT_EQ(ReadFile(dir / "back"), plain);
    else
        EXPECT_EQ(Entries(dir), (std::vector<std::string>{"plain", "sealed"}));
}

} // namespace
} // namespace qvr::test
