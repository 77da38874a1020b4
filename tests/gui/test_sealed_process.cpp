// Sealed locks in the window: "Seal new locks" makes the standard lock write
// a sealed container and says so in the log; an unlock recognises a sealed
// container whatever the option says, and tells a wrong password and a
// damaged file apart without counting them; the standard settings window
// says that its cipher and hash do not apply while sealing is on.
#include "tests/gui/process_fixture.h"

#include <QLabel>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

class SealedProcessTest : public ProcessTest {
protected:
    // Picks the source, prepares a lock (F11) or unlock (F12), types the
    // password, starts and waits for the information window; returns what
    // it said.
    QString RunOnce(const QString& source, bool lock, const QString& password)
    {
        const int before = int(Info.Texts.size());
        PickFile(source);
        Key(lock ? Qt::Key_F11 : Qt::Key_F12);
        EXPECT_EQ(F->ProcessID, lock ? 5 : 6);
        TypePassword(password);
        ClickStart();
        EXPECT_TRUE(Info.WaitFor(before + 1, 60000)) << "no information window";
        return Info.Texts.value(before);
    }

    InfoWatcher Info;
};

TEST_F(SealedProcessTest, SealedLockAndUnlock)
{
    EXPECT_FALSE(S->SealNewLocks->isChecked()); // off by default
    SetOption(S->SealNewLocks, true);
    const QByteArray content = RandomBytes(70000);
    const QString source = Make("in/notes.txt", content);
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1500000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(source).constData(), times, 0), 0);

    // A sealed result has the sealed ending; its unlock drops it again.
    EXPECT_EQ(RunOnce(source, true, "s3cret"), "The selected file was encripted.");
    const QString locked = NX_System::ProtectedFolder + "notes.txt.qvrs";
    EXPECT_TRUE(Read(locked).startsWith("QVR-SEAL"));
    EXPECT_EQ(LogMessages(), QStringList({"Seal file " + source + " (password checked, changes detected).",
                                          "End seal file " + source + ".", "Result file save as " + locked, ""}));
    EXPECT_EQ(F->LockFileNo->text(), "1");
    const QString cliOut = WorkPath() + "/cli-out.bin";
    EXPECT_EQ(Cli({"unseal", "--password", "s3cret", locked, cliOut}), 0);
    EXPECT_EQ(Read(cliOut), content);

    // A name typed for a sealed lock gets the ending too.
    PickFile(source);
    Key(Qt::Key_F11);
    F->FileNameEdit->setText("mine");
    TypePassword("s3cret");
    ClickStart();
    ASSERT_TRUE(Info.WaitFor(2, 60000));
    EXPECT_TRUE(QFileInfo::exists(NX_System::ProtectedFolder + "mine.qvrs"));

    // The unlock recognises the sealed file with the option off as well.
    SetOption(S->SealNewLocks, false);
    const QString unlocked = NX_System::UnlockFolder + "notes.txt";
    struct Case {
        const char* what;
        QString source, password, info;
        bool failed;
    };
    QByteArray damaged = Read(locked);
    damaged[damaged.size() - 5] = char(damaged[damaged.size() - 5] ^ 1);
    const Case cases[] = {
        {"wrong password", locked, "S3cret", "The password is wrong.", true},
        {"damaged", Make("in/damaged/notes.txt.qvrs", damaged), "s3cret", "The file is damaged or was changed.", true},
        {"right password", locked, "s3cret", "The selected file was decripted.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int logBefore = int(LogMessages().size());
        EXPECT_EQ(RunOnce(c.source, false, c.password), c.info);
        const QStringList log = LogMessages().mid(logBefore);
        ASSERT_EQ(log.size(), 4) << log.join(" | ").toStdString();
        EXPECT_EQ(log[0], "Unseal file " + c.source + " (password checked, changes detected).");
        EXPECT_EQ(log[1], "End unseal file " + c.source + ".");
        if (c.failed) {
            EXPECT_TRUE(log[2].startsWith("Process failed: ")) << log[2].toStdString();
        } else {
            EXPECT_EQ(log[2], "Result file save as " + unlocked);
        }
        EXPECT_EQ(QFileInfo::exists(unlocked), !c.failed);
        EXPECT_EQ(F->UnlockFilesNo->text(), c.failed ? "0" : "1");
        EXPECT_EQ(F->LockFileNo->text(), "2");
    }
    EXPECT_EQ(Read(unlocked), content);
    EXPECT_EQ(QFileInfo(unlocked).lastModified().toSecsSinceEpoch(), 1500000000);
}

// With sealing on and " Auto delete source file", the sealed result is read
// back before the source is wiped.
TEST_F(SealedProcessTest, AutoDeleteReadsTheSealedResultBack)
{
    SetOption(S->SealNewLocks, true);
    MessageBox::SetNextAnswers({QMessageBox::Yes});
    SetOption(S->AutoDeleteSourceFile, true);
    const QByteArray content = RandomBytes(100000);
    const QString source = Make("in/gone.bin", content);
    EXPECT_EQ(RunOnce(source, true, "pw"), "The selected file was encripted.");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !F->ProcessBusy(); }, 30000));
    EXPECT_FALSE(QFileInfo::exists(source)) << LogMessages().join(" | ").toStdString();
    const QString cliOut = WorkPath() + "/cli-out.bin";
    EXPECT_EQ(Cli({"unseal", "--password", "pw", NX_System::ProtectedFolder + "gone.bin.qvrs", cliOut}), 0);
    EXPECT_EQ(Read(cliOut), content);
}

TEST_F(SealedProcessTest, StandardSettingsSayTheCipherDoesNotApply)
{
    for (bool sealing : {true, false}) {
        SCOPED_TRACE(sealing);
        SetOption(S->SealNewLocks, sealing);
        bool shown = !sealing;
        RunModal(
            StandardEncriptingForm, [&] { shown = StandardEncriptingForm->SealNoteLabel->isVisible(); },
            [&] { return StandardEncriptingForm->Execute(); });
        EXPECT_EQ(shown, sealing);
    }
}

} // namespace
