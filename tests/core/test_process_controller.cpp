// The process controller without a window: a batch's ends in list order
// whatever order the files finish in, its counters, its log handed over in
// groups, a stop that lets the running files finish, a host that runs the
// event loop in its callbacks; the order of files is set by holding each on
// a gate of its own.
#include "core/job_state.h"
#include "core/process_controller.h"
#include "core/result_names.h"
#include "core/jobs/encrypt_using_password.h"
#include "crypto/registry.h"
#include "tests/common/sealed_writer.h"
#include "tests/common/test_files.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

#include <condition_variable>
#include <set>
#include <mutex>
#include <thread>

using namespace qvr;

namespace qvr::test {
namespace {

class RecordingHost : public TProcessHost {
public:
    TProcessOptions ProcessOptions() const override
    {
        TProcessOptions options;
        options.cipher = [] { return &CipherCatalogue().front().cls; };
        options.hash = [] { return &HashCatalogue().front().cls; };
        options.sealNewLocks = seal;
        return options;
    }
    TProcessKind PreparedKind() const override { return kind; }
    void AppendLogLines(const QStringList& lines) override
    {
        ++logCalls;
        log += lines;
    }
    void CountersChanged(int l, int u) override
    {
        locks = l;
        unlocks = u;
    }
    void BatchFileEnded(const QString& source, const QString& result, bool ok, const QString&) override
    {
        ended << QFileInfo(source).fileName() + (ok ? "" : " failed");
        if (onEnded)
            onEnded(ended.last());
        // A window's callback may run the event loop (a dialog, a watcher):
        // here until every running file has come back.
        if (spinAt == int(ended.size()))
            while (controller->WorkRunning())
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }

    TProcessKind kind = pkPasswordLock;
    int logCalls = 0;
    QStringList log;
    QStringList ended;
    int locks = 0, unlocks = 0;
    int spinAt = -1;
    bool seal = false;
    std::function<void(const QString&)> onEnded;
    TProcessController* controller = nullptr;
};

class ProcessControllerTest : public TempDirTest {
protected:
    void SetUp() override
    {
        TempDirTest::SetUp();
        NX_System::ProtectedFolder = QString::fromStdString(Path("out/"));
        NX_System::UnlockFolder = QString::fromStdString(Path("open/"));
        std::filesystem::create_directories(dir / "out");
        std::filesystem::create_directories(dir / "open");
        NX_System::PacketModeOn = false;
        host.controller = &controller;
    }
    void TearDown() override
    {
        NX_System::ProtectedFolder.clear();
        NX_System::UnlockFolder.clear();
        TempDirTest::TearDown();
    }
    // Large files first, so that with several at once the small ones after
    // them finish earlier.
    QStringList MakeSources(int count)
    {
        QStringList sources;
        for (int i = 0; i < count; ++i) {
            const std::string name = "f" + std::to_string(i);
            WriteFile(dir / name, RandomBytes(i % 3 == 0 ? 3000000 : 100, std::uint32_t(i + 1)));
            sources << QString::fromStdString(Path(name));
        }
        return sources;
    }

    RecordingHost host;
    TProcessController controller{&host};
};

TEST_F(ProcessControllerTest, EndsComeInListOrderAndTheLogInGroups)
{
    QStringList sources = MakeSources(8);
    sources.insert(3, QString::fromStdString(Path("missing")));
    for (TProcessKind kind : {pkPasswordLock, pkStandardEncryption}) {
        SCOPED_TRACE(kind);
        host = RecordingHost{};
        host.controller = &controller;
        host.kind = kind;
        controller.ResetCounters();
        const TBatchSummary summary = controller.RunBatch(kind, sources, "pw", "pw", 4);
        EXPECT_EQ(summary.done, 8);
        EXPECT_EQ(summary.failed, 1);
        EXPECT_EQ(summary.total, 9);
        EXPECT_EQ(host.ended,
                  QStringList({"f0", "f1", "f2", "missing failed", "f3", "f4", "f5", "f6", "f7"}));
        EXPECT_EQ(host.locks, 8);
        EXPECT_FALSE(controller.Busy());
        EXPECT_FALSE(controller.WorkRunning());
        // Every process has its lines and its closing empty line; they reach
        // the host in fewer calls than there are lines.
        EXPECT_EQ(host.log.count(QString()), 9);
        EXPECT_LT(host.logCalls, host.log.size());
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(std::filesystem::exists(dir / "out" / ("f" + std::to_string(i))));
    }
}

// Sealed results carry the sealed ending, a second file of the same name
// gets a free one, and unsealing drops the ending again.
TEST_F(ProcessControllerTest, SealedResultsAreNamedForTheirFormat)
{
    std::filesystem::create_directories(dir / "sub");
    WriteFile(dir / "a.txt", RandomBytes(500, 1));
    WriteFile(dir / "sub" / "a.txt", RandomBytes(500, 2));
    host.seal = true;
    host.kind = pkStandardEncryption;
    TBatchSummary summary = controller.RunBatch(
        pkStandardEncryption, {QString::fromStdString(Path("a.txt")), QString::fromStdString(Path("sub/a.txt"))},
        "pw", "pw", 1);
    EXPECT_EQ(summary.done, 2);
    EXPECT_EQ(Entries(dir / "out"), (std::vector<std::string>{"a (2).txt.qvrs", "a.txt.qvrs"}));

    host.seal = false;
    host.kind = pkStandardDecryption;
    summary = controller.RunBatch(pkStandardDecryption,
                                  {QString::fromStdString(Path("out/a.txt.qvrs")),
                                   QString::fromStdString(Path("out/a (2).txt.qvrs"))},
                                  "pw", "pw", 1);
    EXPECT_EQ(summary.done, 2);
    EXPECT_EQ(Entries(dir / "open"), (std::vector<std::string>{"a (2).txt", "a.txt"}));
    EXPECT_EQ(ReadFile(dir / "open" / "a.txt"), ReadFile(dir / "a.txt"));
    EXPECT_EQ(ReadFile(dir / "open" / "a (2).txt"), ReadFile(dir / "sub" / "a.txt"));
}

// An unsealed result whose stored time the file system cannot hold is kept,
// and the log says so.
TEST_F(ProcessControllerTest, AStoredTimeThatCannotBeSetIsLogged)
{
    qvr::test::TSealedRecipe recipe;
    recipe.mtimeSec = std::int64_t(1) << 50;
    qvr::test::CutContent(recipe, std::vector<std::uint8_t>{'a', 'b'});
    WriteFile(dir / "far.qvrs", qvr::test::WriteSealed(recipe));
    host.kind = pkStandardDecryption;
    const TBatchSummary summary =
        controller.RunBatch(pkStandardDecryption, {QString::fromStdString(Path("far.qvrs"))}, "pw", "pw", 1);
    EXPECT_EQ(summary.done, 1);
    EXPECT_EQ(ReadFile(dir / "open" / "far"), (std::vector<std::uint8_t>{'a', 'b'}));
    EXPECT_EQ(host.log.filter(QStringLiteral("Warning: cannot give ")).size(), 1) << host.log.join('\n').toStdString();
}

// Each file of a batch held on a gate of its own, opened from a driver
// thread in whatever order a test chooses. What started and what ended is
// kept here, under a lock, for the driver to wait on.
class Gates {
public:
    TFileRunner Runner()
    {
        return [this](const TFileTask& task, const TFileProgress& progress) {
            const QString name = QFileInfo(task.source).fileName();
            std::unique_lock<std::mutex> lock(fLock);
            fStarted.insert(name);
            fChanged.notify_all();
            fChanged.wait(lock, [&] { return fOpen.contains(name) || fAllOpen; });
            lock.unlock();
            return RunFileTask(task, progress);
        };
    }
    void Open(const QStringList& names)
    {
        const std::lock_guard<std::mutex> lock(fLock);
        for (const QString& name : names)
            fOpen.insert(name);
        fChanged.notify_all();
    }
    // Lets every file through (a driver that gives up must not leave the
    // batch waiting).
    void OpenAll()
    {
        const std::lock_guard<std::mutex> lock(fLock);
        fAllOpen = true;
        fChanged.notify_all();
    }
    void Ended(const QString& name)
    {
        const std::lock_guard<std::mutex> lock(fLock);
        fEnded << name;
        fChanged.notify_all();
    }
    // Waits until the files started and ended are exactly these.
    bool WaitFor(const QSet<QString>& started, const QStringList& ended)
    {
        std::unique_lock<std::mutex> lock(fLock);
        return fChanged.wait_for(lock, std::chrono::minutes(2),
                                 [&] { return fStarted == started && fEnded == ended; });
    }
    void Reset()
    {
        const std::lock_guard<std::mutex> lock(fLock);
        fStarted.clear();
        fOpen.clear();
        fEnded.clear();
        fAllOpen = false;
    }
    // Waits until the file has started (whatever else has).
    bool WaitForStart(const QString& name)
    {
        std::unique_lock<std::mutex> lock(fLock);
        return fChanged.wait_for(lock, std::chrono::minutes(2), [&] { return fStarted.contains(name); });
    }
    QSet<QString> Started()
    {
        const std::lock_guard<std::mutex> lock(fLock);
        return fStarted;
    }

private:
    std::mutex fLock;
    std::condition_variable fChanged;
    QSet<QString> fStarted, fOpen;
    QStringList fEnded;
    bool fAllOpen = false;
};

QSet<QString> Names(int from, int to)
{
    QSet<QString> names;
    for (int i = from; i < to; ++i)
        names.insert(QStringLiteral("f%1").arg(i));
    return names;
}

class GatedBatchTest : public ProcessControllerTest {
protected:
    void SetUp() override
    {
        ProcessControllerTest::SetUp();
        controller.SetFileRunner(gates.Runner());
        host.onEnded = [this](const QString& name) { gates.Ended(name); };
    }
    // Runs a batch of count small files, at most jobs at once, while drive
    // runs on a thread of its own.
    TBatchSummary Run(int count, int jobs, const std::function<void()>& drive)
    {
        QStringList sources;
        for (int i = 0; i < count; ++i) {
            const std::string name = "f" + std::to_string(i);
            WriteFile(dir / name, RandomBytes(100, std::uint32_t(i + 1)));
            sources << QString::fromStdString(Path(name));
        }
        std::thread driver([&] {
            drive();
            gates.OpenAll();
        });
        const TBatchSummary summary = controller.RunBatch(pkPasswordLock, sources, "pw", "pw", jobs);
        driver.join();
        EXPECT_FALSE(controller.Busy());
        return summary;
    }
    // Asks the controller, on its own thread, to stop.
    void Stop()
    {
        QMetaObject::invokeMethod(&controller, [this] { controller.StopBatch(); }, Qt::BlockingQueuedConnection);
    }

    Gates gates;
};

TEST_F(GatedBatchTest, EndsAreSaidInListOrderWhateverOrderTheFilesFinishIn)
{
    const TBatchSummary summary = Run(6, 3, [this] {
        ASSERT_TRUE(gates.WaitFor(Names(0, 3), {}));
        // The second and third finish first: two more start, nothing is
        // said while the first still runs.
        gates.Open({"f2", "f1"});
        ASSERT_TRUE(gates.WaitFor(Names(0, 5), {}));
        gates.Open({"f0"});
        ASSERT_TRUE(gates.WaitFor(Names(0, 6), {"f0", "f1", "f2"}));
        gates.Open({"f5", "f4", "f3"});
        ASSERT_TRUE(gates.WaitFor(Names(0, 6), {"f0", "f1", "f2", "f3", "f4", "f5"}));
    });
    EXPECT_EQ(summary.done, 6);
    EXPECT_EQ(host.ended, QStringList({"f0", "f1", "f2", "f3", "f4", "f5"}));
    EXPECT_EQ(host.locks, 6);
    EXPECT_EQ(host.log.count(QString()), 6);
}

TEST_F(GatedBatchTest, AStopLetsTheRunningFilesFinishAndStartsNoOther)
{
    // A stop from the end of the first file comes after the core that file
    // freed was given the next one: f2 runs too.
    const struct {
        const char* what;
        bool fromTheHost; // the stop comes from the end of the first file
        int started;
    } cases[] = {{"stop while two run", false, 2}, {"stop at the first end", true, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir / "out");
        std::filesystem::create_directories(dir / "out");
        gates.Reset();
        host.ended.clear();
        host.onEnded = [this, &c](const QString& name) {
            // The core f0 freed has taken f2 when f0's end stops the batch.
            if (c.fromTheHost && name == "f0") {
                EXPECT_TRUE(gates.WaitForStart("f2"));
                controller.StopBatch();
            }
            gates.Ended(name);
        };
        QStringList all;
        std::vector<std::string> results;
        for (int i = 0; i < c.started; ++i) {
            all << QStringLiteral("f%1").arg(i);
            results.push_back("f" + std::to_string(i));
        }
        const TBatchSummary summary = Run(6, 2, [&] {
            ASSERT_TRUE(gates.WaitFor(Names(0, 2), {}));
            if (c.fromTheHost) {
                gates.Open({"f0"});
                ASSERT_TRUE(gates.WaitFor(Names(0, 3), {"f0"}));
            } else {
                Stop();
            }
            gates.Open({"f2", "f1", "f0"});
            ASSERT_TRUE(gates.WaitFor(Names(0, c.started), all));
        });
        EXPECT_EQ(gates.Started(), Names(0, c.started));
        EXPECT_EQ(host.ended, all);
        EXPECT_EQ(summary.done, c.started);
        EXPECT_EQ(summary.total, 6);
        EXPECT_EQ(Entries(dir / "out"), results);
        EXPECT_FALSE(controller.WorkRunning());
    }
}

// A host whose callback runs the event loop (a dialog, a watcher) while
// further ends arrive: each end is handled once, in order.
TEST_F(GatedBatchTest, AHostThatRunsTheEventLoopSeesEachEndOnce)
{
    host.spinAt = 1;
    const TBatchSummary summary = Run(6, 3, [this] {
        ASSERT_TRUE(gates.WaitFor(Names(0, 3), {}));
        // f0's core takes f3; f0's end runs the loop until every other file
        // has come back, and nothing more is said meanwhile.
        gates.Open({"f0"});
        ASSERT_TRUE(gates.WaitFor(Names(0, 4), {"f0"}));
        gates.Open({"f2", "f1", "f3"});
        ASSERT_TRUE(gates.WaitFor(Names(0, 6), {"f0"}));
        gates.Open({"f4", "f5"});
        ASSERT_TRUE(gates.WaitFor(Names(0, 6), {"f0", "f1", "f2", "f3", "f4", "f5"}));
    });
    EXPECT_EQ(summary.done, 6);
    EXPECT_EQ(host.ended, QStringList({"f0", "f1", "f2", "f3", "f4", "f5"}));
    EXPECT_EQ(host.locks, 6);
}

TEST_F(ProcessControllerTest, ACancelledKindIsNeitherSaidNorCounted)
{
    // The window prepares nothing (0) after a cancel: the file that was
    // running is done and counted as done by the batch, not by the counters.
    const QStringList sources = MakeSources(2);
    host.kind = pkNone;
    const TBatchSummary summary = controller.RunBatch(pkPasswordLock, sources, "pw", "pw", 1);
    EXPECT_EQ(summary.done, 2);
    EXPECT_EQ(host.locks, 0);
}


// Result names: the first of a name replaces an earlier result; every other
// one, and one that another batch took meanwhile, gets the next free name,
// taken on the disk; names are counted on, not searched from " (2)" again.
TEST_F(ProcessControllerTest, TwoBatchesOfOneNameIntoOneFolderKeepEveryResult)
{
    QStringList first, second;
    for (int i = 0; i < 4; ++i) {
        for (auto [list, side] : {std::pair{&first, "a"}, std::pair{&second, "b"}}) {
            const auto folder = dir / (side + std::to_string(i));
            std::filesystem::create_directories(folder);
            WriteFile(folder / "x.txt", RandomBytes(500, std::uint32_t(side[0] * 10 + i)));
            *list << QString::fromStdString((folder / "x.txt").string());
        }
    }
    // The second batch starts while the first one runs, before it wrote a
    // result.
    RecordingHost otherHost;
    TProcessController other{&otherHost};
    otherHost.controller = &other;
    TBatchSummary otherSummary;
    QMetaObject::invokeMethod(
        &controller, [&] { otherSummary = other.RunBatch(pkPasswordLock, second, "pw", "pw", 2); },
        Qt::QueuedConnection);
    const TBatchSummary summary = controller.RunBatch(pkPasswordLock, first, "pw", "pw", 2);
    EXPECT_EQ(summary.done, 4);
    EXPECT_EQ(otherSummary.done, 4);
    const std::vector<std::string> results = Entries(dir / "out");
    ASSERT_EQ(results.size(), 8u);
    // Every source's own result is there once.
    std::multiset<std::string> contents;
    for (const std::string& name : results) {
        std::string why;
        ASSERT_TRUE(PasswordLockFile(Path("out/" + name), Path("plain"), u"pw", TLockDirection::Unlock, {}, &why))
            << why;
        const Bytes plain = ReadFile(dir / "plain");
        contents.insert(std::string(plain.begin(), plain.end()));
    }
    for (const QString& source : first + second) {
        const Bytes bytes = ReadFile(source.toStdString());
        EXPECT_EQ(contents.count(std::string(bytes.begin(), bytes.end())), 1u) << source.toStdString();
    }
}

TEST_F(ProcessControllerTest, ResultNamesCountOnPerName)
{
    const QString folder = QString::fromStdString(Path("names/"));
    std::filesystem::create_directories(dir / "names");
    WriteFile(dir / "names" / "earlier.txt", {1, 2, 3});
    TResultNames names(folder, {"earlier.txt", "x.txt"});
    bool replaces = false;
    EXPECT_EQ(names.First("earlier.txt", &replaces), "earlier.txt");
    EXPECT_TRUE(replaces);
    EXPECT_EQ(names.First("EARLIER.txt", &replaces), "EARLIER (2).txt");
    EXPECT_FALSE(replaces);
    const int before = names.Tries();
    QSet<QString> given;
    const int count = 2000;
    for (int i = 0; i < count; ++i) {
        const QString name = names.First("x.txt", &replaces);
        EXPECT_FALSE(replaces);
        EXPECT_FALSE(given.contains(name)) << name.toStdString();
        given.insert(name);
    }
    EXPECT_TRUE(given.contains("x.txt"));
    EXPECT_TRUE(given.contains("x (2000).txt"));
    // One name looked at per name given, not a search from " (2)" each time.
    EXPECT_EQ(names.Tries() - before, count);
    // Taken on the disk meanwhile: the next one.
    EXPECT_EQ(names.Next("x.txt"), "x (2001).txt");
}

} // namespace
} // namespace qvr::test
