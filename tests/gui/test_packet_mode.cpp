// Packet mode: the batch over the lines of the file-list panel, its progress,
// its texts, cancelling it, a line that fails, and two files of one name.
#include "tests/gui/process_fixture.h"

#include "core/process_controller.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QThread>

#include <atomic>

using namespace qvr;

namespace {

class PacketModeTest : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(EnterPacketMode());
        QObject::connect(F->Information()->Progress(), &QProgressBar::valueChanged, [this](int v) { Progress << v; });
    }
    // Files with content of their own; returns their paths.
    QStringList MakeFiles(const QStringList& names, int size = 3000)
    {
        QStringList paths;
        for (const QString& name : names) {
            Contents[name] = RandomBytes(size);
            paths << Make("batch/" + name, Contents[name]);
        }
        return paths;
    }
    // The lines as a user types or pastes them, a lock prepared, the
    // password typed, and the start button pressed; the batch runs within.
    void RunBatch(const QStringList& lines, const QString& password = "batch pw", bool lock = true)
    {
        F->Information()->FileList()->setPlainText(lines.join('\n'));
        Key(lock ? Qt::Key_F11 : Qt::Key_F12);
        TypePassword(password);
        // A value the batch does not set, so that its first 0 shows.
        F->SetProgressPos(37);
        Progress.clear();
        ClickStart();
    }
    int EmptyLogLines() const { return int(LogMessages().count(QString())); }

    InfoWatcher Info;
    QList<int> Progress;
    QHash<QString, QByteArray> Contents;
};

TEST_F(PacketModeTest, ThreeLinesLockWithProgressAndTheBatchText)
{
    const QStringList files = MakeFiles({"a.txt", "b.txt", "c.txt"});
    RunBatch(files);
    ASSERT_EQ(Info.Texts, QStringList{"The selected files were encrypted."});
    // 0, 50 and 100 after the three files, then back to 0.
    EXPECT_EQ(Progress, QList<int>({0, 50, 100, 0}));
    for (const QString name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(Unprotect(NX_System::ProtectedFolder + name, "batch pw"), Contents[name]) << name.toStdString();
    EXPECT_EQ(Part<QLabel>(F, "LockFileNo")->text(), "3");
    // The log has no text lines in packet mode, one empty line per file.
    EXPECT_EQ(LogMessages(), QStringList({"", "", ""}));
    // The batch can be started again at once; the password is cleared.
    EXPECT_TRUE(F->ProcessBar()->StartButton()->isEnabled());
    EXPECT_EQ(F->ProcessID, 5);
    EXPECT_EQ(F->Password()->Edit()->text(), "");
    EXPECT_FALSE(F->Information()->Progress()->isVisible());
    EXPECT_FALSE(Part<QToolButton>(F, "ProcessIndicator")->isEnabled());
    EXPECT_EQ(F->Browser()->List()->Folder(), QDir::cleanPath(NX_System::ProtectedFolder));
    EXPECT_EQ(F->Information()->FileList()->toPlainText(), files.join('\n')); // kept without auto delete

    // Unlocking the results as a batch.
    QStringList locked;
    for (const QString name : {"a.txt", "b.txt", "c.txt"})
        locked << NX_System::ProtectedFolder + name;
    RunBatch(locked, "batch pw", false);
    ASSERT_EQ(Info.Texts.value(1), "The selected files were decrypted.");
    for (const QString name : {"a.txt", "b.txt", "c.txt"})
        EXPECT_EQ(Read(NX_System::UnlockFolder + name), Contents[name]) << name.toStdString();
    EXPECT_EQ(Part<QLabel>(F, "UnlockFilesNo")->text(), "3");
}

TEST_F(PacketModeTest, BatchTextsOfThePasswordAndKeyFileKinds)
{
    const QStringList files = MakeFiles({"p.bin", "q.bin"});
    const QStringList locked = {NX_System::ProtectedFolder + "p.bin", NX_System::ProtectedFolder + "q.bin"};
    const struct {
        bool standard, simple;
    } methods[] = {{true, true}, {false, false}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.standard ? "password lock" : "key-file lock");
        SetOption(S->StandartEncription, m.standard);
        SetOption(S->SimpleProtectionKey, m.simple);
        const int before = int(Info.Texts.size());
        RunBatch(files, "pw", true);
        RunBatch(locked, "pw", false);
        EXPECT_EQ(Info.Texts.mid(before),
                  QStringList({"The selected files were protected.", "Selected files are ready for use."}));
        for (const QString name : {"p.bin", "q.bin"}) {
            EXPECT_NE(Read(NX_System::ProtectedFolder + name), Contents[name]);
            EXPECT_EQ(Read(NX_System::UnlockFolder + name), Contents[name]);
        }
    }
    EXPECT_EQ(Part<QLabel>(F, "LockFileNo")->text(), "4");
    EXPECT_EQ(Part<QLabel>(F, "UnlockFilesNo")->text(), "4");
}

TEST_F(PacketModeTest, OneLineLeavesTheBarAloneAndAnEmptyPanelDoesNothing)
{
    RunBatch(MakeFiles({"only.txt"}));
    ASSERT_EQ(Info.Texts.size(), 1);
    EXPECT_EQ(Progress, QList<int>({0})); // only the reset at the end
    EXPECT_TRUE(QFileInfo::exists(NX_System::ProtectedFolder + "only.txt"));

    // Blank lines are no files: an empty panel starts nothing, writes no
    // log line and shows no window.
    const QString logBefore = F->Information()->Log()->toPlainText();
    RunBatch({"", "   "});
    EXPECT_EQ(Info.Texts.size(), 1);
    EXPECT_EQ(F->Information()->Log()->toPlainText(), logBefore);
    EXPECT_FALSE(F->ProcessBusy());
    EXPECT_TRUE(Progress.isEmpty());
}

TEST_F(PacketModeTest, AFailingLineIsLoggedAndTheBatchGoesOn)
{
    QStringList files = MakeFiles({"first.txt", "last.txt"});
    files.insert(1, WorkPath("batch/missing.txt"));
    RunBatch(files);
    ASSERT_EQ(Info.Texts, QStringList{"2 of 3 files were encrypted; 1 failed."});
    EXPECT_EQ(Unprotect(NX_System::ProtectedFolder + "first.txt", "batch pw"), Contents["first.txt"]);
    EXPECT_EQ(Unprotect(NX_System::ProtectedFolder + "last.txt", "batch pw"), Contents["last.txt"]);
    EXPECT_FALSE(QFileInfo::exists(NX_System::ProtectedFolder + "missing.txt"));
    EXPECT_EQ(Part<QLabel>(F, "LockFileNo")->text(), "2");
    // The failure is logged even in packet mode.
    const QStringList log = LogMessages();
    ASSERT_EQ(log.size(), 4);
    EXPECT_EQ(log[0], "");
    EXPECT_TRUE(log[1].startsWith("Process failed: ") && log[1].contains("missing.txt")) << log[1].toStdString();
    EXPECT_EQ(log[2], "");
    EXPECT_EQ(Progress, QList<int>({0, 50, 100, 0}));
}

TEST_F(PacketModeTest, ALineWhoseJobCannotStartDoesNotStopTheBatch)
{
    // Key-file kind: an earlier result that cannot be wiped (a folder of the
    // same name) keeps that line's job from starting.
    SetOption(S->StandartEncription, false);
    const QStringList files = MakeFiles({"one.txt", "two.txt", "three.txt"});
    QDir().mkpath(NX_System::ProtectedFolder + "two.txt");
    RunBatch(files);
    ASSERT_EQ(Info.Texts, QStringList{"2 of 3 files were protected; 1 failed."});
    EXPECT_EQ(KeyUnlock(NX_System::ProtectedFolder + "one.txt"), Contents["one.txt"]);
    EXPECT_EQ(KeyUnlock(NX_System::ProtectedFolder + "three.txt"), Contents["three.txt"]);
    EXPECT_TRUE(QFileInfo(NX_System::ProtectedFolder + "two.txt").isDir());
    EXPECT_TRUE(LogMessages().filter("Process failed: ").size() == 1);
    EXPECT_EQ(Part<QLabel>(F, "LockFileNo")->text(), "2");
}

TEST_F(PacketModeTest, CancelLetsTheRunningFilesFinishAndStartsNoOther)
{
    // One file per core runs at once: the cancel comes while the first
    // ones run, and there are more files than cores.
    SetOption(S->SimpleProtectionKey, true);
    const int running = qBound(1, QThread::idealThreadCount(), 64);
    QStringList names;
    for (int i = 1; i <= running + 2; ++i)
        names << QString::number(i) + ".bin";
    const QStringList files = MakeFiles(names, 2000);
    std::atomic<bool> cancelled{false}, cancelHandled{false};
    F->Controller->SetFileRunner([&](const qvr::TFileTask& task, const qvr::TFileProgress& progress) {
        // The first file to run has the window cancel before it goes on;
        // the others that run hold their cores until the cancel was handled.
        if (!cancelled.exchange(true)) {
            QMetaObject::invokeMethod(
                F, [this] { QTest::mouseClick(Part<QToolButton>(F, "CancelProcessButton"), Qt::LeftButton); },
                Qt::BlockingQueuedConnection);
            cancelHandled = true;
            cancelHandled.notify_all();
        }
        cancelHandled.wait(false);
        return qvr::RunFileTask(task, progress);
    });
    InformationForm->ResultLabel->setText("Earlier text.");
    RunBatch(files, "ab");
    F->Controller->SetFileRunner({});
    ASSERT_TRUE(cancelled);
    // The window says how far the batch came.
    ASSERT_EQ(Info.Texts, QStringList{QStringLiteral("%1 of %2 files %3 protected; the rest were skipped.")
                                          .arg(running)
                                          .arg(files.size())
                                          .arg(running == 1 ? "was" : "were")});
    // The running files were finished, no other started.
    for (int i = 0; i < int(files.size()); ++i) {
        const QString result = NX_System::ProtectedFolder + names[i];
        if (i < running)
            EXPECT_EQ(Unlock(result, "ab"), Contents[names[i]]) << i;
        else
            EXPECT_FALSE(QFileInfo::exists(result)) << i;
    }
    EXPECT_EQ(Part<QLabel>(F, "LockFileNo")->text(), "0"); // the cancelled kind is not counted
    EXPECT_EQ(F->ProcessID, 0);
    EXPECT_FALSE(F->ProcessBar()->StartButton()->isEnabled());
    EXPECT_FALSE(F->ProcessBusy());
}

TEST_F(PacketModeTest, TwoFilesOfOneNameGetTwoResults)
{
    MessageBox::SetNextAnswers({QMessageBox::Yes});
    SetOption(S->AutoDeleteSourceFile, true);
    const QByteArray first = RandomBytes(1000), second = RandomBytes(1500), third = RandomBytes(700);
    const QStringList files = {Make("one/Report.txt", first), Make("two/report.txt", second),
                               Make("three/report.txt", third)};
    RunBatch(files);
    ASSERT_EQ(Info.Texts, QStringList{"The selected files were encrypted."});
    EXPECT_EQ(Unprotect(NX_System::ProtectedFolder + "Report.txt", "batch pw"), first);
    EXPECT_EQ(Unprotect(NX_System::ProtectedFolder + "report (2).txt", "batch pw"), second);
    EXPECT_EQ(Unprotect(NX_System::ProtectedFolder + "report (3).txt", "batch pw"), third);
    // Every source was wiped only after its own result read back right;
    // the panel is cleared, the list of added files kept.
    for (const QString& file : files)
        EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
    EXPECT_EQ(F->Information()->FileList()->toPlainText(), "");

    // The same with the key-file kind (its job names its own result).
    SetOption(S->StandartEncription, false);
    const QStringList again = {Make("four/x.bin", first), Make("five/x.bin", second)};
    RunBatch(again);
    EXPECT_EQ(KeyUnlock(NX_System::ProtectedFolder + "x.bin"), first);
    EXPECT_EQ(KeyUnlock(NX_System::ProtectedFolder + "x (2).bin"), second);
}

} // namespace
