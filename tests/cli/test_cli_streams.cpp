// qvr-cli in pipelines and among existing files: '-' and descriptor names,
// targets that exist, names that are not UTF-8, the help and version
// conventions. Shell commands run in the test's folder ("$1") with the tool
// as "$0".
#include "core/jobs/sealed_container.h"
#include "tests/common/run_cli.h"
#include "tests/common/test_files.h"

#include <QStandardPaths>

#include <ctime>
#include <fstream>

using namespace qvr;

namespace qvr::test {
namespace {

class CliStreams : public TempDirTest {
protected:
    QString P(const std::string& name) const { return QString::fromStdString(Path(name)); }
    CliResult Sh(const QString& command, const QByteArray& input = {}) const
    {
        return RunShell("cd \"$1\" && " + command, {QString::fromStdString(dir.string())}, input);
    }
};

// Every method from a pipe into a pipe and back gives the bytes that went
// in, across several of the sealed container's read batches and not a whole
// number of them; a stream goes through the same as a file.
TEST_F(CliStreams, PipesThereAndBack)
{
    const Bytes plain = RandomBytes(5 * 1024 * 1024 + 12345, 1);
    WriteFile(dir / "plain", plain);
    WriteFile(dir / "key", RandomBytes(99, 2));
    WriteFile(dir / "pw", {'p', 'w'});
    const struct {
        const char* there;
        const char* back;
    } cases[] = {
        {"seal --kdf interactive --password-file pw", "unseal --password-file pw"},
        {"protect --cipher blowfish --password pw", "unprotect --cipher blowfish --password pw"},
        {"protect --cipher rc4 --password pw", "unprotect --cipher rc4 --password pw"},
        {"lock --password pw", "unlock --password pw"},
        {"keylock --key key", "keyunlock --key key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.there);
        std::filesystem::remove(dir / "file");
        std::filesystem::remove(dir / "back");
        CliResult r = Sh(QString("\"$0\" %1 - - < plain | \"$0\" %2 - - > back").arg(c.there, c.back));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(dir / "back"), plain);
        // A container written from a pipe opens as a file, and one written
        // from a file opens from a pipe.
        r = Sh(QString("cat plain | \"$0\" %1 - file && \"$0\" %2 file - | cmp - plain").arg(c.there, c.back));
        EXPECT_EQ(r.status, 0) << r.err;
        r = Sh(QString("rm file && \"$0\" %1 plain file && cat file | \"$0\" %2 - - | cmp - plain").arg(c.there, c.back));
        EXPECT_EQ(r.status, 0) << r.err;
    }
}

// Sealed from a pipe: no name, the time of sealing, the length left to the
// last chunk; an empty pipe seals an empty content.
TEST_F(CliStreams, SealedFromAPipeRecordsNoNameAndTheTimeOfSealing)
{
    WriteFile(dir / "pw", {'p', 'w'});
    for (const std::size_t size : {std::size_t(0), std::size_t(65536), std::size_t(32 * 65536)}) {
        SCOPED_TRACE(size);
        WriteFile(dir / "plain", RandomBytes(size, 3));
        std::filesystem::remove(dir / "s.qvrs");
        const std::time_t before = std::time(nullptr);
        const CliResult r = Sh("cat plain | \"$0\" seal --kdf interactive --password-file pw - s.qvrs");
        const std::time_t after = std::time(nullptr);
        ASSERT_EQ(r.status, 0) << r.err;
        TSealedInfo info;
        std::string reason;
        std::filesystem::remove(dir / "out");
        ASSERT_TRUE(Unseal(Path("s.qvrs"), Path("out"), u"pw", &reason, nullptr, {}, &info)) << reason;
        EXPECT_EQ(ReadFile(dir / "out"), ReadFile(dir / "plain"));
        EXPECT_EQ(info.name, "");
        EXPECT_EQ(info.size, kSealUnknownLength);
        EXPECT_GE(info.mtimeSec, before);
        EXPECT_LE(info.mtimeSec, after);
    }
}

// Unsealing into a pipe passes on only chunks that authenticated; a cut or
// changed container fails with the damaged text after them.
TEST_F(CliStreams, UnsealIntoAPipeStopsAtDamage)
{
    const Bytes plain = RandomBytes(40 * 65536 + 100, 4);
    WriteFile(dir / "plain", plain);
    WriteFile(dir / "pw", {'p', 'w'});
    ASSERT_EQ(Sh("\"$0\" seal --kdf interactive --password-file pw plain s.qvrs").status, 0);
    Bytes sealed = ReadFile(dir / "s.qvrs");
    const std::size_t firstChunk = kSealHeaderSize + 22 + 5 + kSealAuthBytes; // name "plain"
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"cut inside the 35th chunk", Bytes(sealed.begin(), sealed.begin() + firstChunk + 34 * 65553 + 100)},
        {"cut after a whole chunk", Bytes(sealed.begin(), sealed.begin() + firstChunk + 35 * 65553)},
        {"a byte changed in the 38th chunk", [&] {
             Bytes b = sealed;
             b[firstChunk + 37 * 65553 + 7] ^= 1;
             return b;
         }()},
        {"bytes appended", [&] {
             Bytes b = sealed;
             b.push_back(0);
             return b;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "bad.qvrs", c.bytes);
        const CliResult r = Sh("cat bad.qvrs | \"$0\" unseal --password-file pw - - > out");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("is damaged or was changed"), std::string::npos) << r.err;
        const Bytes out = ReadFile(dir / "out");
        // Whole chunks, each authenticated: the plaintext's own.
        EXPECT_EQ(out.size() % 65536, 0u);
        EXPECT_TRUE(std::equal(out.begin(), out.end(), plain.begin()));
    }
}

// A target naming an open descriptor is written into it where it stands:
// an appending journal keeps what came before, a numbered descriptor works,
// and the file behind it is never replaced.
TEST_F(CliStreams, DescriptorTargetsAreWrittenInPlace)
{
    const Bytes plain = RandomBytes(300000, 5);
    WriteFile(dir / "plain", plain);
    ASSERT_EQ(Sh("\"$0\" lock --password pw plain locked").status, 0);
    const struct {
        const char* what;
        const char* command;
    } cases[] = {
        {"/dev/stdout appending", "{ echo before; \"$0\" unlock --password pw locked /dev/stdout; echo after; } >> journal"},
        {"/dev/fd/3", "{ echo before >&3; \"$0\" unlock --password pw locked /dev/fd/3; echo after >&3; } 3> journal"},
        {"/proc/self/fd/4 into a pipe",
         "{ echo before; \"$0\" unlock --password pw locked /proc/self/fd/4; echo after; } 4>&1 | cat > journal"},
        {"- with stdout a file", "{ echo before; \"$0\" unlock --password pw locked -; echo after; } > journal"},
    };
    const std::string text(plain.begin(), plain.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "journal", {});
        const CliResult r = Sh(c.command);
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes journal = ReadFile(dir / "journal");
        EXPECT_TRUE(std::string(journal.begin(), journal.end()) == "before\n" + text + "after\n");
    }
    // Appending to the very file being read would feed it to itself.
    const Bytes locked = ReadFile(dir / "locked");
    const CliResult r = Sh("\"$0\" unlock --password pw locked /dev/stdout >> locked");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the source file itself"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(dir / "locked") == locked);
}

// Without --force an existing target is refused and left as it was, by
// every command; a wrong password on unprotect cannot cost the file there.
// With --force it is replaced.
TEST_F(CliStreams, AnExistingTargetSurvivesWithoutForce)
{
    WriteFile(dir / "plain", RandomBytes(1000, 6));
    WriteFile(dir / "key", RandomBytes(10, 7));
    WriteFile(dir / "pw", {'p', 'w'});
    ASSERT_EQ(Sh("\"$0\" protect --password pw plain box.qvr && \"$0\" seal --kdf interactive --password pw plain "
                 "s.qvrs && \"$0\" lock --password pw plain locked && \"$0\" keylock --key key plain klocked")
                  .status,
              0);
    const Bytes kept = {'k', 'e', 'e', 'p'};
    const struct {
        const char* command;
        const char* source;
    } cases[] = {
        {"protect --password pw", "plain"},          {"unprotect --password wrnog", "box.qvr"},
        {"seal --kdf interactive --password pw", "plain"}, {"unseal --password pw", "s.qvrs"},
        {"lock --password pw", "plain"},             {"unlock --password pw", "locked"},
        {"keylock --key key", "plain"},              {"keyunlock --key key", "klocked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        WriteFile(dir / "draft.txt", kept);
        CliResult r = Sh(QString("\"$0\" %1 %2 draft.txt").arg(c.command, c.source));
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("draft.txt exists; use --force to replace it"), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(dir / "draft.txt"), kept);
        // A link to the target is not followed into replacing its file.
        std::filesystem::remove(dir / "link");
        std::filesystem::create_symlink("draft.txt", dir / "link");
        r = Sh(QString("\"$0\" %1 %2 link").arg(c.command, c.source));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(ReadFile(dir / "draft.txt"), kept);
        r = Sh(QString("\"$0\" %1 --force %2 draft.txt").arg(c.command, c.source));
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(ReadFile(dir / "draft.txt"), kept);
    }
}

// Encrypted output is not sent to a terminal unless --force; decrypted
// content is (a pseudo-terminal from `script`).
TEST_F(CliStreams, BinaryOutputToATerminalIsRefused)
{
    const QString script = QStandardPaths::findExecutable("script");
    if (script.isEmpty())
        GTEST_SKIP() << "no 'script' to provide a terminal";
    WriteFile(dir / "plain", {'h', 'i', '\n'});
    WriteFile(dir / "pw", {'p', 'w'});
    const struct {
        const char* what;
        const char* args;
        int status;
        const char* outHas;
    } cases[] = {
        {"lock to the terminal", "lock --password pw plain -", 1, "is a terminal; redirect it"},
        {"seal to the terminal", "seal --password-file pw plain /dev/stdout", 1, "give --force"},
        {"lock with --force", "lock --force --password x plain -", 0, "\x10\x11"},
        {"unlock to the terminal", "unlock --password A plain -", 0, ")(K"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult r = Sh(QString("script -qec '\"%1\" %2' /dev/null").arg(QVR_CLI_PATH, c.args));
        EXPECT_EQ(r.status, c.status) << r.out;
        EXPECT_NE(r.out.find(c.outHas), std::string::npos) << r.out;
    }
}

// A name that is not UTF-8 is used as the bytes given: locked, unlocked,
// sealed, unsealed, run through a batch from a list (with CR LF line ends),
// listed and wiped, results under exactly the names asked for; messages show
// the bytes escaped.
TEST_F(CliStreams, NamesThatAreNotUtf8)
{
    const std::string bad = "bad\xff.txt";
    const Bytes plain = RandomBytes(70000, 8);
    WriteFile(dir / bad, plain);
    WriteFile(dir / "pw", {'p', 'w'});
    const QString n = "n=$(printf 'bad\\377.txt'); m=$(printf 'l\\376'); ";
    CliResult r = Sh(n + "\"$0\" lock --password pw \"$n\" \"$m\" && \"$0\" unlock --password pw \"$m\" \"$m.back\" && "
                         "\"$0\" seal --kdf interactive --password-file pw \"$n\" \"$n.qvrs\" && "
                         "\"$0\" unseal --password-file pw \"$n.qvrs\" \"$m.unsealed\"");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(dir / "l\xfe.back"), plain);
    EXPECT_EQ(ReadFile(dir / "l\xfe.unsealed"), plain);
    EXPECT_TRUE(std::filesystem::exists(dir / (bad + ".qvrs")));

    std::ofstream(dir / "list", std::ios::binary) << Path(bad) << "\r\n\r\n";
    r = Sh("\"$0\" batch lock --password pw --to out list && \"$0\" digest --hash md5 \"out/$(printf 'bad\\377.txt')\"");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("  out/" + bad + "\n"), std::string::npos) << r.out;
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / bad));

    r = Sh(n + "\"$0\" lock --password pw \"$n.absent\" x");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bad\\xff.txt.absent"), std::string::npos) << r.err;

    r = Sh(n + "\"$0\" wipe --yes \"$n\"");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / bad));
}

// A list without names is a failure, not a batch of nothing; a name holding
// a carriage return is one name.
TEST_F(CliStreams, BatchListLines)
{
    for (const char* list : {"", "\n\n", "  \r\n\t\n"}) {
        SCOPED_TRACE(testing::PrintToString(std::string(list)));
        std::ofstream(dir / "list", std::ios::binary | std::ios::trunc) << list;
        const CliResult r = Sh("\"$0\" batch lock --password pw --to out list");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("the list names no files"), std::string::npos) << r.err;
    }
    WriteFile(dir / "a\rb", {1, 2, 3});
    std::ofstream(dir / "list", std::ios::binary | std::ios::trunc) << Path("a\rb") << "\n";
    const CliResult r = Sh("\"$0\" batch lock --password pw --to out list");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(dir / "out" / "a\rb"));
}

// "help COMMAND" is "COMMAND --help"; --version works after any command;
// every help text keeps within 79 columns, breaking only between words.
TEST_F(CliStreams, HelpAndVersionConventions)
{
    const CliResult general = RunCli({"--help"});
    ASSERT_EQ(general.status, 0);
    const CliResult version = RunCli({"--version"});
    ASSERT_EQ(version.status, 0);
    for (const char* name : {"protect", "unprotect", "seal", "unseal", "lock", "unlock", "keylock", "keyunlock",
                             "batch", "wipe", "digest", "ciphers", "hashes"}) {
        SCOPED_TRACE(name);
        const CliResult help = RunCli({name, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(RunCli({"help", name}).out, help.out);
        const CliResult v = RunCli({name, "--version"});
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(v.out, version.out);
        std::istringstream lines(help.out + general.out);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(line.size() <= 79 || line.find(' ', line.find_first_not_of(' ')) == std::string::npos) << line;
    }
    const CliResult batch = RunCli({"batch", "--help"});
    EXPECT_NE(batch.out.find("unprotect"), std::string::npos);
    EXPECT_EQ(batch.out.find("unprotec\n"), std::string::npos) << batch.out;
}

// The completions load in bash and know every command and option the tool
// has.
TEST_F(CliStreams, CompletionsCoverTheTool)
{
    const std::string root = QVR_SOURCE_DIR "/resources/completions/";
    const CliResult bash = RunShell("bash -c '. \"$0\" && complete -p qvr-cli' \"$1\"", {QString::fromStdString(root + "qvr-cli.bash")});
    EXPECT_EQ(bash.status, 0) << bash.err;
    EXPECT_NE(bash.out.find("qvr-cli"), std::string::npos);
    std::vector<std::string> words = {"ciphers", "hashes", "interactive", "moderate", "sensitive"};
    const CliResult general = RunCli({"--help"});
    std::istringstream commands(general.out.substr(general.out.find("Commands:")));
    for (std::string line; std::getline(commands, line) && line != "";)
        if (line.rfind("  ", 0) == 0)
            words.push_back(line.substr(2, line.find(' ', 2) - 2));
    for (std::size_t i = 5, n = words.size(); i < n; ++i) {
        std::istringstream help(RunCli({QString::fromStdString(words[i]), "--help"}).out);
        for (std::string token; help >> token;)
            if (token.rfind("--", 0) == 0 && token.size() > 2 && std::isalpha(static_cast<unsigned char>(token[2])))
                words.push_back(token.substr(0, token.find_first_of(",.)'\"", 2)));
    }
    for (const char* file : {"qvr-cli.bash", "_qvr-cli", "qvr-cli.fish"}) {
        const Bytes bytes = ReadFile(root + file);
        const std::string text(bytes.begin(), bytes.end());
        for (const std::string& word : words) {
            // fish names long options without their dashes.
            const std::string shown = std::string(file) == "qvr-cli.fish" && word.rfind("--", 0) == 0 ? word.substr(2) : word;
            EXPECT_NE(text.find(shown), std::string::npos) << file << ": " << word;
        }
    }
}

} // namespace
} // namespace qvr::test
