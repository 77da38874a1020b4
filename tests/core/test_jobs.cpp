// The job threads and their contract with the main window, played here by
// a test receiver: exactly one end message on every path, carrying the
// result; the progress values and their order; a sent end message holds the
// job until it has been handled, a posted one does not; messages arrive on
// the receiver's thread.
#include "crypto/registry.h"
#include "tests/common/test_files.h"
#include "core/jobs/decrypt_using_file.h"
#include "core/jobs/decrypt_using_password.h"
#include "core/jobs/standard_unprotect.h"
#include "core/job_state.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

using namespace qvr;

namespace qvr::test {
namespace {

// One record per job message the receiver handled: its type, both parameters, the failure text,
// and whether the handling ran on the receiver's own thread.
struct Message {
    int type;
    qintptr wParam, lParam;
    QString reason;
    bool onReceiverThread;
};

// Stands in for the main window. event() takes only the two job message types, records each one,
// and calls onEnd for an end message. Every other event goes on to QObject::event, so timers and
// signal delivery to the receiver still work.
class TestReceiver : public QObject {
public:
    std::vector<Message> messages;
    // Runs inside event() while an end message is being handled. The delivery test uses it to look
    // at the job's thread at that moment.
    std::function<void()> onEnd;

    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::Type(WM_END_PROCESS) && e->type() != QEvent::Type(WM_PROGRESS_POS))
            return QObject::event(e);
        // The cast relies on the job delivering both message types as TProcessMessage. Any other
        // type has already returned above.
        auto* m = static_cast<TProcessMessage*>(e);
        // The last field compares the handling thread with the thread the receiver belongs to. A
        // job that handed a message to the receiver from its own thread would record false here,
        // and ExpectOneEnd would fail.
        messages.push_back({int(e->type()), m->WParam, m->LParam, m->Reason, QThread::currentThread() == thread()});
        if (e->type() == QEvent::Type(WM_END_PROCESS) && onEnd)
            onEnd();
        // Returning true marks the message as handled.
        return true;
    }

    // Gives the lParam of each progress message in arrival order. Comparing it with a whole
    // expected vector checks the values, their order and the absence of repeats in one step.
    std::vector<int> Progress() const
    {
        std::vector<int> v;
        for (const Message& m : messages)
            if (m.type == WM_PROGRESS_POS)
                v.push_back(int(m.lParam));
        return v;
    }
    int Ends() const
    {
        return int(std::count_if(messages.begin(), messages.end(),
                                 [](const Message& m) { return m.type == WM_END_PROCESS; }));
    }
    // Exactly one end message, the last one, with the result in wParam;
    // every message on the receiver's thread with wParam 0 for progress.
    void ExpectOneEnd(bool ok) const
    {
        // ASSERT stops the check on any count other than one. Exactly one end message also means
        // the vector is not empty, so back() below is valid.
        ASSERT_EQ(Ends(), 1);
        EXPECT_EQ(messages.back().type, WM_END_PROCESS);
        EXPECT_EQ(messages.back().wParam, ok ? 1 : 0);
        EXPECT_EQ(messages.back().lParam, 0);
        // A success must carry an empty reason and a failure a non-empty one. On a mismatch the
        // text is printed.
        EXPECT_EQ(messages.back().reason.isEmpty(), ok) << messages.back().reason.toStdString();
        for (const Message& m : messages) {
            EXPECT_TRUE(m.onReceiverThread);
            if (m.type == WM_PROGRESS_POS) {
                EXPECT_EQ(m.wParam, 0);
            }
        }
    }
};

// Starts the job, runs the event loop until its thread has finished, then
// delivers whatever it posted.
void RunToEnd(TProcessJob& job)
{
    QEventLoop loop;
    // finished is emitted on the job's thread. It reaches the loop on this thread, which then
    // quits.
    QObject::connect(&job, &QThread::finished, &loop, &QEventLoop::quit);
    // A guard against a job that never ends: the test then fails instead of
    // hanging.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
    // The loop may also have quit on the timer. wait confirms that run() really returned, and a
    // failed ASSERT leaves RunToEnd early.
    ASSERT_TRUE(job.wait(QDeadlineTimer(1000))) << "the job did not end";
    // Job messages still queued for the receiver when the loop quit are delivered now, before the
    // caller inspects the receiver.
    QCoreApplication::sendPostedEvents();
}

// The jobs read their folders and file names from the shared NX_System values. SetUp points those
// values at fresh folders under the temporary directory, and TearDown clears all seven so that no
// path carries over into a later test.
class Jobs : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        for (const char* sub : {"locked", "unlocked", "backup", "docs"})
            std::filesystem::create_directories(dir / sub);
        NX_System::ProtectedFolder = Q(dir / "locked") + "/";
        NX_System::UnlockFolder = Q(dir / "unlocked") + "/";
        NX_System::BackupFolder = Q(dir / "backup") + "/";
        // key.jpg does not exist yet. Each test that needs a key writes one first.
        NX_System::ObjectFile = Q(dir / "key.jpg");
        NX_System::JobSourceFile.clear();
        NX_System::JobTargetFile.clear();
        NX_System::JobPassword.clear();
    }
    void TearDown() override
    {
        for (QString* s : {&NX_System::ProtectedFolder, &NX_System::UnlockFolder, &NX_System::BackupFolder,
                           &NX_System::ObjectFile, &NX_System::JobSourceFile, &NX_System::JobTargetFile,
                           &NX_System::JobPassword})
            s->clear();
        TempDirTest::TearDown();
    }
};

// ---------------------------------------------------------------------------
// Password jobs.

TEST_F(Jobs, PasswordJobs)
{
    // Holds every percent from 0 to 100, 101 values in all.
    std::vector<int> allPercent;
    for (int p = 0; p <= 100; ++p)
        allPercent.push_back(p);
    struct Case {
        const char* what;
        bool lock;
        std::size_t size;
        QString password;
        bool ok;
        std::vector<int> progress;
        // With the default "out" the target is a separate file. Naming "plain" makes the target
        // the same path as the source.
        const char* targetName = "out"; // "plain": the target is the source
    };
    // A size of std::size_t(-1) marks a case with no source file on disk. An empty expected vector
    // means no progress message at all. The lock and unlock of the same 10-byte, 4-character input
    // expect different sequences.
    const std::vector<Case> cases = {
        {"lock, 10 bytes, 4 characters", true, 10, "abcd", true, {40, 80}},
        {"unlock, 10 bytes, 4 characters", false, 10, "abcd", true, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        // A report after every byte, repeated values left out.
        {"lock, 1 character, 1000 bytes", true, 1000, "k", true, allPercent},
        {"unlock, 1000 bytes", false, 1000, "\u20ac\u00e4", true, allPercent},
        {"lock, empty source", true, 0, "abcd", true, {}},
        {"unlock, empty source", false, 0, "abcd", true, {}},
        {"lock, empty password", true, 10, "", false, {}},
        {"unlock, empty password", false, 10, "", false, {}},
        {"lock, missing source", true, std::size_t(-1), "abcd", false, {}},
        {"unlock, target is the source", false, 10, "abcd", false, {}, "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // "out" is removed before each case, so the existence check after the run sees only this
        // case's result.
        std::filesystem::remove(dir / "out");
        // Every case uses seed 5, so two cases of the same size start from identical content.
        const Bytes plain = c.size == std::size_t(-1) ? Bytes() : RandomBytes(c.size, 5);
        std::filesystem::remove(dir / "plain");
        if (c.size != std::size_t(-1))
            WriteFile(dir / "plain", plain);
        NX_System::JobSourceFile = Q(dir / "plain");
        NX_System::JobTargetFile = Q(dir / c.targetName);
        NX_System::JobPassword = c.password;

        TestReceiver receiver;
        std::unique_ptr<TProcessJob> job;
        int indicatorCalls = 0;
        bool indicatorBeforeEnd = false;
        if (c.lock) {
            auto lock = std::make_unique<TEncriptUsingPassword>(&receiver);
            // The process indicator is switched on the receiver's thread.
            QObject::connect(lock.get(), &TEncriptUsingPassword::ProcessIndicatorOn, &receiver, [&] {
                ++indicatorCalls;
                indicatorBeforeEnd = receiver.Ends() == 0;
                EXPECT_EQ(QThread::currentThread(), receiver.thread());
            });
            job = std::move(lock);
        } else {
            job = std::make_unique<TDecriptUsingPassword>(&receiver);
        }
        RunToEnd(*job);

        receiver.ExpectOneEnd(c.ok);
        EXPECT_EQ(job->ProcessResult, c.ok);
        // The reason the job keeps must be the same text its end message carried.
        EXPECT_EQ(job->FailureReason(), receiver.messages.back().reason);
        EXPECT_EQ(receiver.Progress(), c.progress);
        if (c.lock) {
            EXPECT_EQ(indicatorCalls, 1);
            EXPECT_TRUE(indicatorBeforeEnd);
        }
        if (c.ok) {
            const std::u16string pw(reinterpret_cast<const char16_t*>(c.password.utf16()), c.password.size());
            Bytes key;
            for (char16_t u : pw)
                key.push_back(std::uint8_t(u));
            // Lock and unlock are both checked against the same CyclicXor of the source with this
            // key. The two directions must therefore produce identical bytes.
            EXPECT_EQ(ReadFile(dir / "out"), CyclicXor(plain, key));
        } else {
            EXPECT_FALSE(std::filesystem::exists(dir / "out"));
        }
        if (c.size != std::size_t(-1)) {
            // The source must be unchanged after every case, including the one whose target is the
            // source itself.
            EXPECT_EQ(ReadFile(dir / "plain"), plain);
        }
        // The four folders, the source, the result: no temporary file.
        EXPECT_EQ(Entries(dir).size(), std::size_t(4 + (c.size != std::size_t(-1)) + (c.ok ? 1 : 0)))
            << "no temporary file is left";
    }
}

// ---------------------------------------------------------------------------
// Object-file jobs.

TEST_F(Jobs, KeyFileJobsWriteIntoTheirFoldersAndPost)
{
    // The key (333 bytes) and the plaintext (5000 bytes) use different seeds, so they differ in
    // content as well as in length.
    const Bytes key = RandomBytes(333, 1);
    const Bytes plain = RandomBytes(5000, 2);
    WriteFile(dir / "key.jpg", key);
    WriteFile(dir / "docs" / "report.txt", plain);

    // Lock: into the lock files folder under the source's name, whatever
    // the target was before.
    NX_System::JobSourceFile = Q(dir / "docs" / "report.txt");
    NX_System::JobTargetFile = Q(dir / "elsewhere");
    TestReceiver receiver;
    TEncriptUsingFile lock(&receiver);
    RunToEnd(lock);
    receiver.ExpectOneEnd(true);
    EXPECT_TRUE(receiver.Progress().empty());
    EXPECT_TRUE(lock.ProcessResult);
    EXPECT_EQ(NX_System::JobTargetFile, NX_System::ProtectedFolder + "report.txt");
    EXPECT_EQ(ReadFile(dir / "locked" / "report.txt"), CyclicXor(plain, key));

    // Unlock the result: into the unlock files folder, the source again.
    NX_System::JobSourceFile = NX_System::JobTargetFile;
    TestReceiver receiver2;
    TDecryptUsingFile unlock(&receiver2);
    RunToEnd(unlock);
    receiver2.ExpectOneEnd(true);
    EXPECT_EQ(NX_System::JobTargetFile, NX_System::UnlockFolder + "report.txt");
    EXPECT_EQ(ReadFile(dir / "unlocked" / "report.txt"), plain);

    EXPECT_EQ(ReadFile(dir / "docs" / "report.txt"), plain);
    // The backup folder must stay empty after both jobs.
    EXPECT_TRUE(Entries(dir / "backup").empty()) << "no work file";
}

TEST_F(Jobs, KeyFileJobFailures)
{
    const Bytes plain = RandomBytes(100, 2);
    WriteFile(dir / "docs" / "report.txt", plain);
    WriteFile(dir / "docs" / "empty.txt", {});
    struct Case {
        const char* what;
        std::function<void()> setUp;
        const char* source;
        bool ok;
        const char* reasonHas;
    };
    const std::vector<Case> cases = {
        {"missing key file", [&] { std::filesystem::remove(dir / "key.jpg"); }, "docs/report.txt", false, "key.jpg"},
        {"empty key file", [&] { WriteFile(dir / "key.jpg", {}); }, "docs/report.txt", false, "empty"},
        {"empty source", [&] { WriteFile(dir / "key.jpg", {1, 2}); }, "docs/empty.txt", true, ""},
        {"missing source", [&] { WriteFile(dir / "key.jpg", {1, 2}); }, "docs/none.txt", false, "none.txt"},
        {"lock files folder not set", [&] { NX_System::ProtectedFolder.clear(); }, "docs/report.txt", false,
         "folder"},
        {"source inside the lock files folder", [&] { WriteFile(dir / "locked" / "in.txt", plain); }, "locked/in.txt",
         false, "itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from a three-byte key and a set lock folder. setUp then changes one
        // thing, or, for the cases that need a two-byte key, writes that key over this one.
        WriteFile(dir / "key.jpg", {7, 7, 7});
        NX_System::ProtectedFolder = Q(dir / "locked") + "/";
        std::filesystem::remove(dir / "locked" / "report.txt");
        std::filesystem::remove(dir / "locked" / "empty.txt");
        c.setUp();
        // A snapshot taken before the run, so that a failure can be shown to have left the lock
        // folder exactly as it was.
        const auto lockedBefore = Entries(dir / "locked");
        NX_System::JobSourceFile = Q(dir / c.source);
        TestReceiver receiver;
        TEncriptUsingFile job(&receiver);
        RunToEnd(job);
        receiver.ExpectOneEnd(c.ok);
        // For the success case reasonHas is "". find("") returns 0, so this check always passes
        // there, and the empty reason is enforced by ExpectOneEnd instead.
        EXPECT_NE(receiver.messages.back().reason.toStdString().find(c.reasonHas), std::string::npos)
            << receiver.messages.back().reason.toStdString();
        if (c.ok) {
            // An empty source is locked into an empty file of the same name.
            EXPECT_EQ(ReadFile(dir / "locked" / "empty.txt"), Bytes());
        } else {
            EXPECT_EQ(Entries(dir / "locked"), lockedBefore);
        }
        EXPECT_TRUE(Entries(dir / "backup").empty()) << "no work file";
        EXPECT_EQ(ReadFile(dir / "docs" / "report.txt"), plain);
    }
}

// ---------------------------------------------------------------------------
// Standard jobs.

TDCP_cipherclass CipherClass(const char* name)
{
    // An unknown name throws instead of returning a null entry, so a misspelt cipher fails the
    // test at once.
    const TCipherEntry* e = FindCipher(name);
    if (!e)
        throw std::runtime_error(std::string("no cipher ") + name);
    return e->cls;
}

TDCP_hashclass HashClass(const char* name)
{
    // The same rule as CipherClass, for hashes.
    const THashEntry* e = FindHash(name);
    if (!e)
        throw std::runtime_error(std::string("no hash ") + name);
    return e->cls;
}

TEST_F(Jobs, StandardJobsRoundTripWithTheSelectionAtRunTime)
{
    const Bytes plain = RandomBytes(10000, 3);
    WriteFile(dir / "plain", plain);
    // The selection is read when the job runs, on the job's thread, not when
    // the job is created.
    const char* cipher = "blowfish";
    // Records the thread on which the job calls the selection.
    QThread* selectedOn = nullptr;
    auto cipherSelection = [&] {
        selectedOn = QThread::currentThread();
        return CipherClass(cipher);
    };
    auto hashSelection = [] { return HashClass("sha256"); };

    TestReceiver receiver;
    TStandardProtectProcess protect(&receiver, cipherSelection, hashSelection);
    protect.SourceFile = Q(dir / "plain");
    protect.TargetFile = Q(dir / "box");
    protect.Password = "p\u00e4ss";
    // Changed after the job is built but before it starts. The lambda reads cipher by reference,
    // so the job gets "rc4", which the size check below confirms.
    cipher = "rc4";
    RunToEnd(protect);
    receiver.ExpectOneEnd(true);
    EXPECT_TRUE(receiver.Progress().empty());
    EXPECT_TRUE(protect.ProcessResult);
    // The job object is itself the QThread it runs on, so currentThread() inside the selection
    // equals &protect.
    EXPECT_EQ(selectedOn, &protect);
    // 8 + 10000 = 10008 bytes.
    EXPECT_EQ(std::filesystem::file_size(dir / "box"), 8 + plain.size()) << "RC4: salt, no vector";

    TestReceiver receiver2;
    TStandardUnprotectProcess unprotect(&receiver2, cipherSelection, hashSelection);
    unprotect.SourceFile = Q(dir / "box");
    unprotect.TargetFile = Q(dir / "back");
    unprotect.Password = "p\u00e4ss";
    RunToEnd(unprotect);
    receiver2.ExpectOneEnd(true);
    EXPECT_EQ(ReadFile(dir / "back"), plain);

    // The same container opened by the routine with objects of its own.
    auto c = CipherClass("rc4").Create();
    auto h = HashClass("sha256").Create();
    // Opening the container with freshly created rc4 and sha256 objects shows that those choices
    // and the password are all it needs.
    ASSERT_TRUE(StandardUnprotect(Path("box"), Path("back2"), u"p\u00e4ss", *c, *h));
    EXPECT_EQ(ReadFile(dir / "back2"), plain);
}

TEST_F(Jobs, StandardJobFailures)
{
    const Bytes plain = RandomBytes(100, 3);
    WriteFile(dir / "plain", plain);
    struct Case {
        const char* what;
        bool protect;
        const char* source;
        const char* target;
        // An empty selection ({}) is its own case, "no cipher selected".
        TCipherSelection cipher;
        const char* reasonHas;
    };
    auto aes = [] { return CipherClass("aes"); };
    const std::vector<Case> cases = {
        {"protect into the source", true, "plain", "plain", aes, "itself"},
        {"unprotect into the source", false, "plain", "plain", aes, "itself"},
        {"unprotect a file too short", false, "short", "out", aes, "short"},
        {"protect a missing file", true, "none", "out", aes, "none"},
        {"no cipher selected", true, "plain", "out", {}, "selected"},
        {"selection raises", true, "plain", "out", []() -> TDCP_cipherclass { throw std::runtime_error("list empty"); },
         "list empty"},
    };
    // A 20-byte file of ones, written once for the "too short" case.
    WriteFile(dir / "short", Bytes(20, 1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestReceiver receiver;
        std::unique_ptr<TProcessJob> job;
        // Every case uses md5. Only the cipher selection and the paths vary.
        auto hash = [] { return HashClass("md5"); };
        const QString source = Q(dir / c.source);
        if (c.protect) {
            auto p = std::make_unique<TStandardProtectProcess>(&receiver, c.cipher, hash);
            p->SourceFile = source;
            p->TargetFile = Q(dir / c.target);
            job = std::move(p);
        } else {
            auto p = std::make_unique<TStandardUnprotectProcess>(&receiver, c.cipher, hash);
            p->SourceFile = source;
            p->TargetFile = Q(dir / c.target);
            job = std::move(p);
        }
        RunToEnd(*job);
        receiver.ExpectOneEnd(false);
        EXPECT_FALSE(job->ProcessResult);
        EXPECT_NE(job->FailureReason().toStdString().find(c.reasonHas), std::string::npos)
            << job->FailureReason().toStdString();
        // No case may leave the target "out" behind.
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
        // The source survives even when it was named as the target.
        EXPECT_EQ(ReadFile(dir / "plain"), plain);
    }
}

// ---------------------------------------------------------------------------
// Delivery of the end message.

// A sent end message holds the job's thread until the handler returns: the
// thread cannot finish while the handler waits for it. A posted one does
// not: the handler can wait for the thread to finish.
TEST_F(Jobs, SentEndHoldsTheJobPostedEndDoesNot)
{
    // Shared inputs for all five cases: the key file for the key-file jobs and the password for
    // the password jobs.
    WriteFile(dir / "plain", RandomBytes(100, 1));
    WriteFile(dir / "key.jpg", {1, 2, 3});
    NX_System::JobSourceFile = Q(dir / "plain");
    NX_System::JobTargetFile = Q(dir / "out");
    NX_System::JobPassword = "pw";
    // The standard job takes its paths from its own members, not from the NX_System values.
    auto standard = [&](TestReceiver* r) {
        auto job = std::make_unique<TStandardProtectProcess>(
            r, [] { return CipherClass("aes"); }, [] { return HashClass("sha1"); });
        job->SourceFile = Q(dir / "plain");
        job->TargetFile = Q(dir / "box");
        return job;
    };
    struct Case {
        const char* what;
        std::function<std::unique_ptr<TProcessJob>(TestReceiver*)> make;
        // True where the job is expected to send its end message and block until it is handled,
        // false where it posts it.
        bool sent;
    };
    const std::vector<Case> cases = {
        {"password lock", [](TestReceiver* r) { return std::make_unique<TEncriptUsingPassword>(r); }, true},
        {"password unlock", [](TestReceiver* r) { return std::make_unique<TDecriptUsingPassword>(r); }, true},
        {"standard protect", standard, true},
        {"key-file lock", [](TestReceiver* r) { return std::make_unique<TEncriptUsingFile>(r); }, false},
        {"key-file unlock", [](TestReceiver* r) { return std::make_unique<TDecryptUsingFile>(r); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestReceiver receiver;
        std::unique_ptr<TProcessJob> job = c.make(&receiver);
        bool finishedDuringHandler = false;
        bool runningDuringHandler = false;
        receiver.onEnd = [&] {
            // In the sent case the job's thread is still waiting inside the send, so it must
            // report that it is running.
            runningDuringHandler = job->isRunning();
            // A sent end message cannot let the thread finish before this handler returns, so the
            // short 300 ms wait is expected to fail. A posted one gets 60 s, enough to finish.
            finishedDuringHandler = job->wait(QDeadlineTimer(c.sent ? 300 : 60000));
        };
        RunToEnd(*job);
        receiver.ExpectOneEnd(true);
        if (c.sent) {
            EXPECT_TRUE(runningDuringHandler);
            EXPECT_FALSE(finishedDuringHandler) << "the job went on while its end message was handled";
        } else {
            EXPECT_TRUE(finishedDuringHandler) << "the job waited for its posted end message";
        }
    }
}

// A job marked to free itself is deleted once its thread has finished.
TEST_F(Jobs, FreeOnTerminate)
{
    WriteFile(dir / "plain", {1, 2, 3});
    NX_System::JobSourceFile = Q(dir / "plain");
    NX_System::JobTargetFile = Q(dir / "out");
    NX_System::JobPassword = "pw";
    TestReceiver receiver;
    QPointer<TProcessJob> job = new TDecriptUsingPassword(&receiver);
    job->SetFreeOnTerminate(true);
    QEventLoop loop;
    // The loop ends when the job is destroyed, with the 60 s timer as a fallback.
    QObject::connect(job.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    job->start();
    loop.exec();
    EXPECT_TRUE(job.isNull());
    // No sendPostedEvents runs here, so the end message must already have been handled while the
    // loop was running.
    receiver.ExpectOneEnd(true);
}

} // namespace
} // namespace qvr::test
