// Starting QVR with files: the window shows them and prepares what they ask
// for, without starting anything; a second start of the real program hands
// its files to the running one; --help and --version need no display.
#include "tests/gui/process_fixture.h"
#include "tests/gui/online_test_support.h"

#include "gui/open_files.h"
#include "gui/single_instance.h"
#include "gui/start_request.h"

#include <QLocalSocket>
#include <QPlainTextEdit>
#include <QProcessEnvironment>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

using namespace qvr;

namespace {

// One row of the parameterised open test. kind 0 means nothing was prepared. A non-null warning is
// the expected start of the only message box; with nullptr, no box may appear at all.
struct OpenCase {
    const char* name;
    TStartRequest::TAction action;
    QStringList files;    // below the work folder; "S:" marks a sealed file, "-" one that is not there
    int kind;             // the prepared ProcessID
    bool packetMode;      // switched on
    QStringList fileList; // the file-list panel's lines (file names)
    const char* warning = nullptr;
};

// Lets googletest print a case by its name in failure output instead of as raw bytes.
void PrintTo(const OpenCase& c, std::ostream* out)
{
    *out << c.name;
}

// Runs the process fixture once for each OpenCase row, and GetParam returns the row of the current
// run.
class OpenFilesTest : public ProcessTest, public ::testing::WithParamInterface<OpenCase> {};

// Turns each non-empty line of the file list panel into its bare file name, so the expected lists
// do not depend on where the work folder is. The order of the lines is kept.
QStringList Names(const QString& text)
{
    QStringList names;
    for (const QString& line : text.split('\n', Qt::SkipEmptyParts))
        names << QFileInfo(line).fileName();
    return names;
}

TEST_P(OpenFilesTest, ShowsTheFilesAndPreparesWithoutStarting)
{
    const OpenCase& c = GetParam();
    TStartRequest request;
    request.Action = c.action;
    // Each file is taken by value so its prefix can be stripped. A sealed file gets the seal
    // marker followed by random bytes, a plain file gets text, and a missing file is never
    // created. All of them are still passed to the request as absolute paths under in/.
    for (QString file : c.files) {
        if (file.startsWith("S:")) {
            file = file.mid(2);
            Make("in/" + file, "QVR-SEAL" + RandomBytes(200));
        } else if (file.startsWith("-")) {
            file = file.mid(1);
        } else {
            Make("in/" + file, "plain text");
        }
        request.Files << Work.filePath("in/" + file);
    }
    if (c.warning)
        MessageBox::SetNextAnswers({QMessageBox::Ok});

    OpenFiles::Open(F, request);

    const QString first = request.Files.first();
    // These checks are skipped only when the single requested file is missing and there is nothing
    // to select. In OneOfTwoMissing the first file is the existing a.qvrs, so it must still be
    // selected.
    if (!c.warning || c.files.size() > 1) {
        // The browser is in the file's folder with the file selected.
        EXPECT_TRUE(QTest::qWaitFor([&] { return F->Browser()->List()->SelectedPaths() == QStringList{first}; }))
            << F->Browser()->List()->SelectedPaths().join('|').toStdString();
        EXPECT_EQ(F->Browser()->FolderLabel()->text(), QFileInfo(first).absolutePath());
        EXPECT_EQ(NX_System::JobSourceFile, first);
    }
    EXPECT_EQ(F->ProcessID, c.kind);
    // The start button is enabled exactly when a process was prepared, that is, when kind is
    // non-zero.
    EXPECT_EQ(F->ProcessBar()->StartButton()->isEnabled(), c.kind != 0);
    if (c.kind % 2 == 0 && c.kind != 0 && !c.packetMode) {
        // An unlock is ready for the password.
        EXPECT_TRUE(F->Password()->isVisible());
        EXPECT_EQ(F->focusWidget(), F->Password()->Edit());
    }
    EXPECT_EQ(NX_System::PacketModeOn, c.packetMode);
    // The expected lists are in name order, not request order: SeveralFiles asks for b.txt and
    // then a.qvrs, yet expects a.qvrs first. The panel must be visible exactly when it has lines.
    EXPECT_EQ(Names(F->Information()->FileList()->toPlainText()), c.fileList);
    EXPECT_EQ(F->Information()->FileList()->isVisible(), !c.fileList.isEmpty());
    // Nothing ran: no log line, no result.
    EXPECT_TRUE(LogMessages().isEmpty()) << LogMessages().join('|').toStdString();
    // Both result folders must stay empty, proving that nothing was locked or unlocked.
    EXPECT_TRUE(QDir(NX_System::ProtectedFolder).isEmpty());
    EXPECT_TRUE(QDir(NX_System::UnlockFolder).isEmpty());
    if (c.warning) {
        ASSERT_EQ(MessageBox::ShownTexts().size(), 1);
        EXPECT_TRUE(MessageBox::ShownTexts().first().startsWith(c.warning)) << MessageBox::ShownTexts().first().toStdString();
        // The message must name the full path of the missing file.
        EXPECT_TRUE(MessageBox::ShownTexts().first().contains(Work.filePath("in/gone.txt")));
    } else {
        EXPECT_TRUE(MessageBox::ShownTexts().isEmpty());
    }
}

// Sealing is recognised by content: RenamedSealedFile has no .qvrs ending and is still prepared
// for unlocking, while PlainFile with a plain Open prepares nothing. In OneOfTwoMissing the
// existing file is prepared and the missing one is warned about.
const OpenCase kOpenCases[] = {
    {"SealedFile", TStartRequest::Open, {"S:report.pdf.qvrs"}, pkStandardDecryption, false, {}},
    {"RenamedSealedFile", TStartRequest::Open, {"S:report.pdf"}, pkStandardDecryption, false, {}},
    {"PlainFile", TStartRequest::Open, {"report.pdf"}, 0, false, {}},
    {"LockAsked", TStartRequest::Lock, {"report.pdf"}, pkStandardEncryption, false, {}},
    {"UnlockAsked", TStartRequest::Unlock, {"report.pdf"}, pkStandardDecryption, false, {}},
    {"SeveralFiles", TStartRequest::Open, {"b.txt", "S:a.qvrs"}, 0, false, {"a.qvrs", "b.txt"}},
    {"SeveralFilesToLock", TStartRequest::Lock, {"b.txt", "a.txt"}, pkStandardEncryption, true, {"a.txt", "b.txt"}},
    {"MissingFile", TStartRequest::Open, {"-gone.txt"}, 0, false, {}, "QVR cannot open this file: it does not exist."},
    {"OneOfTwoMissing", TStartRequest::Open, {"S:a.qvrs", "-gone.txt"}, pkStandardDecryption, false, {},
     "QVR cannot open this file: it does not exist."},
};

// Each case name becomes the suffix of its test name, so the names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Requests, OpenFilesTest, ::testing::ValuesIn(kOpenCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ one per user

class SingleInstanceTest : public ProcessTest {
protected:
    // XDG_RUNTIME_DIR points at a fresh temporary folder, so the socket is created there and never
    // meets a copy the user has running. TearDown restores the variable before the base class
    // tears down.
    void SetUp() override
    {
        ProcessTest::SetUp();
        ASSERT_TRUE(Runtime.isValid());
        RuntimeEnv = std::make_unique<OnlineTest::ScopedEnv>("XDG_RUNTIME_DIR", Runtime.path().toLocal8Bit());
    }
    void TearDown() override
    {
        RuntimeEnv.reset();
        ProcessTest::TearDown();
    }
    // Runs the real program as a second start would, from the work folder.
    int RunQvr(const QStringList& arguments, QByteArray* out = nullptr, const QByteArray& platform = "offscreen")
    {
        // The child gets the same runtime folder, so it finds the test's socket. Its display
        // variables are removed and the platform is fixed, so no real display is used. A crash is
        // returned as -1, never as an exit code.
        QProcess qvr;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", Runtime.path());
        env.insert("QT_QPA_PLATFORM", QString::fromLatin1(platform));
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        qvr.setProcessEnvironment(env);
        qvr.setWorkingDirectory(Work.path());
        qvr.start(QStringLiteral(QVR_GUI_PATH), arguments);
        // The event loop runs meanwhile: the first instance answers from it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return qvr.state() == QProcess::NotRunning; }, 60000));
        if (out)
            *out = qvr.readAllStandardOutput();
        return qvr.exitStatus() == QProcess::NormalExit ? qvr.exitCode() : -1;
    }

    QTemporaryDir Runtime;
    std::unique_ptr<OnlineTest::ScopedEnv> RuntimeEnv;
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsFilesToTheRunningWindow)
{
    // Make returns the absolute path of the file it created, which is compared below with the path
    // the second start sends.
    const QString sealed = Make("in/letter.txt.qvrs", "QVR-SEAL" + RandomBytes(100));
    TSingleInstance first;
    EXPECT_EQ(first.DefaultSocketPath(), Runtime.path() + "/qvr.socket");
    QString problem;
    // With no other instance listening, Start must report First. Any problem text is printed with
    // the failure.
    ASSERT_EQ(first.Start({}, &problem), TSingleInstance::First) << problem.toStdString();
    QList<TStartRequest> received;
    QObject::connect(&first, &TSingleInstance::Received, [&](const TStartRequest& request) {
        received << request;
        OpenFiles::Open(F, request);
    });

    // A relative path is taken from the second start's folder.
    EXPECT_EQ(RunQvr({"in/letter.txt.qvrs"}), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].Action, TStartRequest::Open);
    EXPECT_EQ(received[0].Files, QStringList{sealed});
    EXPECT_TRUE(QTest::qWaitFor([&] { return F->Browser()->List()->SelectedPaths() == QStringList{sealed}; }));
    EXPECT_EQ(F->ProcessID, pkStandardDecryption);

    // Bad usage is said by the second start itself.
    EXPECT_EQ(RunQvr({"--lock"}), 2);
    EXPECT_EQ(RunQvr({"--frobnicate", "x"}), 2);
    EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, ASocketLeftByAnEndedStartIsTakenOver)
{
    // A socket file nobody listens on, as a QVR killed with -9 leaves it.
    const QByteArray path = QFile::encodeName(TSingleInstance::DefaultSocketPath());
    // Binding creates the socket file. Closing the descriptor without unlinking leaves the file
    // behind with nobody listening. The length check keeps a zero byte at the end of the
    // zero-initialised sun_path.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(QString::fromLocal8Bit(path)));

    TSingleInstance first;
    QString problem;
    // Start must notice that no one answers on the old socket, take over the path and listen
    // there. The probe connecting to it proves that.
    ASSERT_EQ(first.Start({}, &problem), TSingleInstance::First) << problem.toStdString();
    QLocalSocket probe;
    probe.connectToServer(QString::fromLocal8Bit(path));
    EXPECT_TRUE(QTest::qWaitFor([&] { return probe.state() == QLocalSocket::ConnectedState; }));
}

// --help and --version answer without a display (a display the program
// cannot open would end it at once).
TEST_F(SingleInstanceTest, HelpAndVersionNeedNoDisplay)
{
    QByteArray out;
    // The xcb platform with no DISPLAY variable would fail if a window were started, so exit code
    // 0 together with the output shows that the answer comes before any display is opened.
    EXPECT_EQ(RunQvr({"--version"}, &out, "xcb"), 0);
    EXPECT_EQ(out, "qvr " QVR_VERSION "\n");
    // --help still wins when it comes after a file argument.
    EXPECT_EQ(RunQvr({"in/x", "--help"}, &out, "xcb"), 0);
    EXPECT_TRUE(out.startsWith("Usage: qvr [--lock | --unlock] [FILE...]\n")) << out.toStdString();
}

// Arguments are parsed against the folder "/here". Relative files are resolved against it, "../a"
// becomes "/a", and "--" makes every later word a file name. Two actions together, or an action
// with no files, are errors. Every valid request must come back unchanged through Encode and
// Decode.
TEST(StartRequest, CommandLineAndBytes)
{
    using StartCommandLine::Parse;
    struct Case {
        QStringList arguments;
        TStartRequest::TAction action;
        QStringList files;
        bool error;
    };
    const Case cases[] = {
        {{}, TStartRequest::Open, {}, false},
        {{"a", "/x/b"}, TStartRequest::Open, {"/here/a", "/x/b"}, false},
        {{"--unlock", "../a"}, TStartRequest::Unlock, {"/a"}, false},
        {{"--lock", "--", "--unlock"}, TStartRequest::Lock, {"/here/--unlock"}, false},
        {{"--lock", "--unlock", "a"}, TStartRequest::Open, {}, true},
        {{"--unlock"}, TStartRequest::Unlock, {}, true},
        {{"-x"}, TStartRequest::Open, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const StartCommandLine::TParsed parsed = Parse(c.arguments, "/here");
        EXPECT_EQ(!parsed.Error.isEmpty(), c.error) << parsed.Error.toStdString();
        if (c.error)
            continue;
        EXPECT_EQ(parsed.Request.Action, c.action);
        EXPECT_EQ(parsed.Request.Files, c.files);
        const std::optional<TStartRequest> back = TStartRequest::Decode(parsed.Request.Encode());
        ASSERT_TRUE(back);
        EXPECT_EQ(back->Action, c.action);
        EXPECT_EQ(back->Files, c.files);
    }
    EXPECT_FALSE(TStartRequest::Decode("not a request"));
    // After "--", --help is a file name, so no early answer is given, while -v is answered early.
    EXPECT_FALSE(StartCommandLine::EarlyAnswer({"a", "--", "--help"}));
    EXPECT_TRUE(StartCommandLine::EarlyAnswer({"a", "-v"}));
}

} // namespace
