// The process controller without a window: a batch's ends in list order
// whatever order the files finish in, its counters, its log handed over in
// groups, and a stop that lets the running files finish.
#include "core/job_state.h"
#include "core/process_controller.h"
#include "crypto/registry.h"
#include "tests/common/test_files.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>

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
    int PreparedKind() const override { return kind; }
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
        if (stopAfter == int(ended.size()))
            controller->StopBatch();
        // A window's callback may run the event loop (a dialog, a watcher).
        if (spin)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    int kind = pkPasswordLock;
    int logCalls = 0;
    QStringList log;
    QStringList ended;
    int locks = 0, unlocks = 0;
    int stopAfter = -1;
    bool spin = false;
    bool seal = false;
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
    for (int kind : {pkPasswordLock, pkStandardEncryption}) {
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

TEST_F(ProcessControllerTest, AStopLetsTheRunningFilesFinishAndStartsNoOther)
{
    const QStringList sources = MakeSources(9);
    host.stopAfter = 1;
    const TBatchSummary summary = controller.RunBatch(pkPasswordLock, sources, "pw", "pw", 2);
    // The first file ended and stopped the batch. The files already started
    // then (the small ones after it went on while it ran) were finished and
    // said in order; no other began.
    ASSERT_GE(host.ended.size(), 2);
    EXPECT_LT(host.ended.size(), 9);
    EXPECT_EQ(summary.done, int(host.ended.size()));
    std::vector<std::string> expected;
    for (int i = 0; i < int(host.ended.size()); ++i) {
        EXPECT_EQ(host.ended[i], QStringLiteral("f%1").arg(i));
        expected.push_back("f" + std::to_string(i));
    }
    EXPECT_EQ(Entries(dir / "out"), expected);
    EXPECT_FALSE(controller.WorkRunning());
}

TEST_F(ProcessControllerTest, AHostThatRunsTheEventLoopSeesEachEndOnce)
{
    const QStringList sources = MakeSources(9);
    host.spin = true;
    const TBatchSummary summary = controller.RunBatch(pkPasswordLock, sources, "pw", "pw", 3);
    EXPECT_EQ(summary.done, 9);
    EXPECT_EQ(host.ended, QStringList({"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8"}));
    EXPECT_EQ(host.locks, 9);
}

TEST_F(ProcessControllerTest, ACancelledKindIsNeitherSaidNorCounted)
{
    // The window prepares nothing (0) after a cancel: the file that was
    // running is done and counted as done by the batch, not by the counters.
    const QStringList sources = MakeSources(2);
    host.kind = 0;
    const TBatchSummary summary = controller.RunBatch(pkPasswordLock, sources, "pw", "pw", 1);
    EXPECT_EQ(summary.done, 2);
    EXPECT_EQ(host.locks, 0);
}

} // namespace
} // namespace qvr::test
