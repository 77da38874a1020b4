// Process control in the main window: one request from the choice of a file
// to the information window for each of the three methods and both
// directions, the kinds the options choose, the composed password, the
// password panel, the "System settings ..." command, and the faults the
// window guards against.
#include "tests/gui/process_fixture.h"

#include "gui/device_watch.h"
#include "core/kind_texts.h"
#include "core/result_check.h"
#include "core/process_text.h"

#include <fstream>
#include <QDate>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>
#include <QToolBar>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QSignalSpy>

using namespace qvr;

namespace {

// One lock or unlock through the window, as a user does it.
struct Request {
    bool lock;
    QString password; // typed; empty: nothing typed, the empty-password question is answered Yes
    int kind;
    QString startLine; // %1 source, %2 cipher, %3 hash
    QString endLine;
    QString info;
};

class ProcessControlTest : public ProcessTest {
protected:
    // Writes content at plainName and its standard container (selected
    // cipher and hash, made by qvr-cli) at lockedName; returns the latter.
    QString MakeContainer(const QString& plainName, const QString& lockedName, const QByteArray& content,
                          const QString& password)
    {
        const QString plain = Make(plainName, content);
        const QString locked = Make(lockedName);
        EXPECT_EQ(Cli({"protect", "--force", "--cipher", StandardEncriptingForm->SelectedCipherName(), "--hash",
                       StandardEncriptingForm->SelectedHashName(), "--password", password, plain, locked}),
                  0);
        return locked;
    }

    // A lock of a large file with " Auto delete source file" on, prepared up
    // to the start button: its source takes a while to read back and wipe.
    QString PrepareLargeLockWithAutoDelete(const QString& name)
    {
        MessageBox::SetNextAnswers({QMessageBox::Yes});
        SetOption(S->AutoDeleteSourceFile, true);
        const QString source = Make("big/" + name, QByteArray(48 << 20, 'q'));
        PickFile(source);
        Key(Qt::Key_F11);
        TypePassword("pw");
        return source;
    }

    // Picks the source, prepares with F11 or F12, types the password, starts
    // and waits for the information window. Returns the result's path.
    QString Run(const QString& source, const Request& r)
    {
        const int infoBefore = int(Info.Texts.size());
        const QStringList logBefore = LogMessages();
        PickFile(source);
        if (HasFatalFailure())
            return {};
        EXPECT_EQ(Part<QLineEdit>(F, "FileNameEdit")->text(), QFileInfo(source).fileName());
        EXPECT_EQ(NX_System::JobSourceFile, source);
        Key(r.lock ? Qt::Key_F11 : Qt::Key_F12);
        EXPECT_EQ(F->ProcessID, r.kind);
        EXPECT_TRUE(F->ProcessBar()->StartButton()->isEnabled());
        EXPECT_TRUE(Part<QWidget>(F, "DestinationFilePanel")->isVisible());
        EXPECT_EQ(F->ProcessBar()->Caption()->text(), r.lock ? "Encrypt file" : "Decrypt file");
        EXPECT_EQ(Part<QLabel>(F, "ReadyLabel")->text(), r.lock ? "Encryption" : "Decryption");
        if (!r.password.isEmpty())
            TypePassword(r.password);
        else
            MessageBox::SetNextAnswers({QMessageBox::Yes});
        ClickStart();
        // A second start is kept out until the end has been handled.
        EXPECT_TRUE(F->ProcessBusy());
        EXPECT_FALSE(F->ProcessBar()->StartButton()->isEnabled());
        EXPECT_TRUE(Info.WaitFor(infoBefore + 1)) << "no information window";
        EXPECT_EQ(Info.Texts.value(infoBefore), r.info);

        const QString folder = r.lock ? NX_System::ProtectedFolder : NX_System::UnlockFolder;
        const QString result = folder + QFileInfo(source).fileName();
        const QString cipher = StandardEncriptingForm->SelectedCipherName();
        const QString hash = StandardEncriptingForm->SelectedHashName();
        EXPECT_EQ(LogMessages().mid(logBefore.size()),
                  QStringList({r.startLine.arg(source, cipher, hash), r.endLine.arg(source, cipher),
                               "Result file save as " + result, ""}));
        // The window is back at rest, showing the result folder.
        EXPECT_FALSE(F->ProcessBusy());
        EXPECT_FALSE(F->ProcessBar()->StartButton()->isEnabled());
        EXPECT_FALSE(F->Password()->isVisible());
        EXPECT_FALSE(Part<QWidget>(F, "DestinationFilePanel")->isVisible());
        EXPECT_FALSE(F->Information()->Progress()->isVisible());
        EXPECT_EQ(F->ProcessBar()->Caption()->text(), "Start process");
        // The prepared kind's label stays until the next preparing or a cancel.
        EXPECT_EQ(Part<QLabel>(F, "ReadyLabel")->text(), r.lock ? "Encryption" : "Decryption");
        EXPECT_EQ(Part<QLineEdit>(F, "FileNameEdit")->text(), "");
        EXPECT_EQ(F->Password()->Edit()->text(), "");
        EXPECT_EQ(F->Browser()->List()->Folder(), QDir::cleanPath(folder));
        EXPECT_FALSE(QApplication::overrideCursor());
        return result;
    }

    InfoWatcher Info;
};

const QString kStandardLockStart = "Encript file %1 using %2 cipher and %3 hash algorithm.";
const QString kStandardLockEnd = "End encript file %1 using %2 cipher.";

TEST_F(ProcessControlTest, StandardProcessLocksAndUnlocksOneFile)
{
    const QByteArray content = RandomBytes(50000);
    const QString source = Make("docs/report.pdf", content);
    const QString locked = Run(source, {true, "s3cret pass", 5, kStandardLockStart, kStandardLockEnd,
                                        "The selected file was encripted."});
    EXPECT_EQ(Part<QLabel>(F, "LockFileNo")->text(), "1");
    EXPECT_EQ(Part<QLabel>(F, "UnlockFilesNo")->text(), "0");
    EXPECT_EQ(QFileInfo(locked).size(), 8 + 16 + content.size());
    EXPECT_EQ(Unprotect(locked, "s3cret pass"), content);
    EXPECT_EQ(Read(source), content); // the source stays

    const QString unlocked = Run(locked, {false, "s3cret pass", 6, "Decript file %1 using %2 cipher and %3 hash algorithm.",
                                          "End decript file %1 using %2 cipher.", "The selected file was decripted."});
    EXPECT_EQ(Read(unlocked), content);
    EXPECT_EQ(Part<QLabel>(F, "LockFileNo")->text(), "1");
    EXPECT_EQ(Part<QLabel>(F, "UnlockFilesNo")->text(), "1");
}

TEST_F(ProcessControlTest, PasswordLockShowsItsProgressAndUnlocks)
{
    SetOption(S->SimpleProtectionKey, true);
    const QByteArray content = "0123456789";
    const QString source = Make("p/ten.bin", content);
    QList<int> progress;
    QObject::connect(F->Information()->Progress(), &QProgressBar::valueChanged, [&](int v) { progress << v; });

    // A ten-byte file with a four-character password: a value after each
    // complete group of four bytes.
    const QString locked = Run(source, {true, "abcd", 1, "Start lock file %1 using password.",
                                        "End lock file %1 using password.", "The selected file was protected."});
    EXPECT_EQ(progress, QList<int>({40, 80}));
    EXPECT_TRUE(Part<QToolButton>(F, "ProcessIndicator")->isEnabled() == false);
    EXPECT_EQ(Unlock(locked, "abcd"), content);
    QByteArray expected = content;
    for (int i = 0; i < expected.size(); ++i)
        expected[i] = char(expected[i] ^ "abcd"[i % 4]);
    EXPECT_EQ(Read(locked), expected);

    // The unlock reports after every byte.
    progress.clear();
    const QString unlocked = Run(locked, {false, "abcd", 2, "Start unlock file %1 using password.",
                                          "End unlock file %1 using password.", "The selected file is ready for use."});
    EXPECT_EQ(progress, QList<int>({10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(Read(unlocked), content);
}

TEST_F(ProcessControlTest, KeyFileLockUsesTheObjectFile)
{
    SetOption(S->StandartEncription, false);
    const QByteArray content = RandomBytes(3000);
    const QString source = Make("k/photo.jpg", content);
    ASSERT_NO_FATAL_FAILURE(PickFile(source));
    Key(Qt::Key_F11);
    // The object-file bar replaces the password panel.
    EXPECT_TRUE(Part<QWidget>(F, "ObjectFilePanel")->isVisible());
    EXPECT_FALSE(F->Password()->isVisible());
    EXPECT_FALSE(F->PasswordAction->isChecked());
    Key(Qt::Key_F12); // prepared again below, through the request

    // No password is typed: the empty-password question is answered Yes.
    const QString locked = Run(source, {true, "", 3, "Start lock file %1 using key file.",
                                        "End lock file %1 using password.", "The selected file was protected."});
    EXPECT_EQ(MessageBox::ShownTexts().last(), "No password entered.\n\rContinue?");
    EXPECT_EQ(KeyUnlock(locked), content);
    const QString unlocked = Run(locked, {false, "", 4, "Start unlock file %1 using key file.",
                                          "End unlock file %1 using password.", "The selected file is ready for use."});
    EXPECT_EQ(Read(unlocked), content);
    EXPECT_EQ(Part<QLabel>(F, "LockFileNo")->text(), "1");
    EXPECT_EQ(Part<QLabel>(F, "UnlockFilesNo")->text(), "1");
    EXPECT_TRUE(QDir(NX_System::BackupFolder).isEmpty()); // no work copy anywhere
}

TEST_F(ProcessControlTest, OptionsChooseTheKindAndThePanels)
{
    // A control string read from a key picture hides the password field only
    // when "Control string protect" makes it the password.
    const struct {
        bool standard, simple, controlString, protect, lock;
        int kind;
        bool objectBar, passwordPanel;
    } cases[] = {
        {true, false, false, false, true, 5, false, true},  {true, false, false, false, false, 6, false, true},
        {true, true, false, false, true, 1, false, true},   {true, true, false, false, false, 2, false, true},
        {false, false, false, false, true, 3, true, false}, {false, true, false, false, false, 4, true, false},
        {true, false, true, true, true, 5, false, false},   {true, true, true, true, false, 2, false, false},
        {true, false, true, false, true, 5, false, true},   {true, true, true, false, true, 1, false, true},
        {true, true, false, true, true, 1, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << (c.controlString ? " with a control string" : "")
                                        << (c.protect ? ", control string protect" : ""));
        SetOption(S->StandartEncription, c.standard);
        SetOption(S->SimpleProtectionKey, c.simple);
        SetOption(S->UseControlString, c.protect);
        S->ControlStringLabel->setText(c.controlString ? "Kx#91" : "N/A");
        Key(c.lock ? Qt::Key_F11 : Qt::Key_F12);
        EXPECT_EQ(F->ProcessID, c.kind);
        EXPECT_EQ(Part<QWidget>(F, "ObjectFilePanel")->isVisible(), c.objectBar);
        EXPECT_EQ(F->Password()->isVisible(), c.passwordPanel);
        // What is typed next goes into the password field when it is shown.
        EXPECT_EQ(QApplication::focusWidget() == F->Password()->Edit(), c.passwordPanel);
        EXPECT_TRUE(Part<QWidget>(F, "DestinationFilePanel")->isVisible());
        EXPECT_TRUE(Part<QToolButton>(F, "ReadyIndicator")->isEnabled());
        EXPECT_TRUE(F->ProcessBar()->StartButton()->isEnabled());
        // Cancel brings every process control back to rest.
        QTest::mouseClick(Part<QToolButton>(F, "CancelProcessButton"), Qt::LeftButton);
        EXPECT_EQ(F->ProcessID, 0);
        EXPECT_FALSE(F->ProcessBar()->StartButton()->isEnabled());
        EXPECT_FALSE(Part<QToolButton>(F, "ReadyIndicator")->isEnabled());
        EXPECT_FALSE(Part<QWidget>(F, "ObjectFilePanel")->isVisible());
        EXPECT_FALSE(F->Password()->isVisible());
        EXPECT_FALSE(Part<QWidget>(F, "DestinationFilePanel")->isVisible());
        EXPECT_EQ(F->ProcessBar()->Caption()->text(), "Start Process");
        EXPECT_EQ(Part<QLabel>(F, "ReadyLabel")->text(), "Ready");
    }
    // In packet mode there is no destination to name.
    EnterPacketMode();
    Key(Qt::Key_F11);
    EXPECT_FALSE(Part<QWidget>(F, "DestinationFilePanel")->isVisible());
}

TEST_F(ProcessControlTest, PasswordIsComposedFromTheOptionsAndEmptyOnesAreAskedAbout)
{
    const QString source = Make("c/a.txt", "some text");
    const QString today = QDate::currentDate().toString("dd.MM.yyyy");
    const QString device = ProcessText::XXEncode(NX_System::MachineIdText.toLatin1());
    const struct {
        bool controlString, date, device;
        QString expected;
    } cases[] = {
        {false, false, false, "typed"},
        {false, true, false, "typed" + today},
        {false, true, true, "typed" + today + device},
        {true, false, true, "N/A" + device}, // no region chosen yet
    };
    SetOption(S->SimpleProtectionKey, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        SetOption(S->UseControlString, c.controlString);
        SetOption(S->BindWithDate, c.date);
        SetOption(S->DeviceCheck, c.device);
        ASSERT_NO_FATAL_FAILURE(PickFile(source));
        Key(Qt::Key_F11);
        TypePassword("typed");
        ClickStart();
        EXPECT_EQ(NX_System::JobPassword, c.expected);
        ASSERT_TRUE(Info.WaitFor(int(&c - cases) + 1));
        EXPECT_EQ(Unlock(NX_System::ProtectedFolder + "a.txt", c.expected), "some text");
    }

    // An empty password is asked about; Enter in the question chooses
    // Cancel, which starts nothing.
    SetOption(S->UseControlString, false);
    SetOption(S->BindWithDate, false);
    SetOption(S->DeviceCheck, false);
    SetOption(S->SimpleProtectionKey, false);
    ASSERT_NO_FATAL_FAILURE(PickFile(source));
    Key(Qt::Key_F11);
    const QString logBefore = F->Information()->Log()->toPlainText();
    Info.Timer.stop(); // this box is answered here
    QMessageBox::StandardButton chosen;
    PressEnterInNextBox(&chosen);
    ClickStart();
    Info.Timer.start();
    EXPECT_EQ(chosen, QMessageBox::Cancel);
    EXPECT_EQ(MessageBox::ShownTexts().value(MessageBox::ShownTexts().size() - 1), "No password entered.\n\rContinue?");
    EXPECT_FALSE(F->ProcessBusy());
    EXPECT_EQ(F->Information()->Log()->toPlainText(), logBefore);
    EXPECT_TRUE(F->ProcessBar()->StartButton()->isEnabled());

    // The standard process is given the typed password: with only a bound
    // date (the composed password is not empty) an empty edit is still asked
    // about, and Yes protects with the empty password.
    SetOption(S->BindWithDate, true);
    MessageBox::SetNextAnswers({QMessageBox::Yes});
    ClickStart();
    ASSERT_TRUE(Info.WaitFor(int(std::size(cases)) + 1));
    EXPECT_EQ(Unprotect(NX_System::ProtectedFolder + "a.txt", ""), "some text");
}

// Enter in the password or "Save as" field starts the prepared process as
// the start button does, with the same question about an empty password.
TEST_F(ProcessControlTest, EnterInAFieldOfTheProcessStartsIt)
{
    const QString source = Make("enter/e.txt", "text");
    ASSERT_NO_FATAL_FAILURE(PickFile(source));
    Key(Qt::Key_F11);
    ASSERT_EQ(QApplication::focusWidget(), F->Password()->Edit());
    MessageBox::SetNextAnswers({QMessageBox::Cancel});
    QTest::keyClick(F->Password()->Edit(), Qt::Key_Return);
    EXPECT_EQ(MessageBox::ShownTexts(), QStringList{"No password entered.\n\rContinue?"});
    EXPECT_FALSE(F->ProcessBusy());
    QTest::keyClicks(F->Password()->Edit(), "pw");
    QTest::keyClick(F->Password()->Edit(), Qt::Key_Return);
    ASSERT_TRUE(Info.WaitFor(1));
    EXPECT_EQ(Unprotect(NX_System::ProtectedFolder + "e.txt", "pw"), "text");

    // The keypad's Enter in "Save as" does the same, under the typed name.
    ASSERT_NO_FATAL_FAILURE(PickFile(source));
    Key(Qt::Key_F11);
    QTest::keyClicks(F->Password()->Edit(), "pw2");
    Part<QLineEdit>(F, "FileNameEdit")->setText("renamed.txt");
    QTest::keyClick(Part<QLineEdit>(F, "FileNameEdit"), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(Info.WaitFor(2));
    EXPECT_EQ(Unprotect(NX_System::ProtectedFolder + "renamed.txt", "pw2"), "text");

    // Nothing prepared (the start button is off): Enter starts nothing.
    ASSERT_FALSE(F->ProcessBar()->StartButton()->isEnabled());
    MessageBox::ShownTexts().clear();
    QTest::keyClick(F->Password()->Edit(), Qt::Key_Return);
    EXPECT_TRUE(MessageBox::ShownTexts().isEmpty());
    EXPECT_FALSE(F->ProcessBusy());
}

TEST_F(ProcessControlTest, PasswordPanelPreviewStandardPasswordAndEntering)
{
    StandardEncriptingForm->PasswordEdit->setText("from settings");
    Key(Qt::Key_F11);
    ASSERT_TRUE(F->Password()->isVisible());
    TypePassword("abc");
    EXPECT_EQ(F->Password()->Edit()->displayText(), "***");
    QTest::mouseClick(F->Password()->Preview(), Qt::LeftButton);
    EXPECT_EQ(F->Password()->Edit()->displayText(), "abc");
    QTest::mouseClick(F->Password()->Preview(), Qt::LeftButton);
    EXPECT_EQ(F->Password()->Edit()->displayText(), "***");

    // Checking "Standard settings password" copies the standard password;
    // unchecking leaves the edit alone; a lock prepared while it is checked
    // copies it again.
    QTest::mouseClick(F->Password()->UseStandard(), Qt::LeftButton);
    EXPECT_EQ(F->Password()->Edit()->text(), "from settings");
    F->Password()->Edit()->setText("changed");
    QTest::mouseClick(F->Password()->UseStandard(), Qt::LeftButton);
    EXPECT_EQ(F->Password()->Edit()->text(), "changed");
    QTest::mouseClick(F->Password()->UseStandard(), Qt::LeftButton);
    F->Password()->Edit()->setText("changed");
    Key(Qt::Key_F11);
    EXPECT_EQ(F->Password()->Edit()->text(), "from settings");

    // Entering the edit starts afresh, in silver; the window coming back to
    // the front does not clear it. (Preparing left the keyboard in the edit.)
    EXPECT_EQ(QApplication::focusWidget(), F->Password()->Edit());
    F->Browser()->Tree()->setFocus();
    QTest::mouseClick(F->Password()->Edit(), Qt::LeftButton);
    EXPECT_EQ(F->Password()->Edit()->text(), "");
    EXPECT_EQ(F->Password()->Edit()->palette().color(QPalette::Text), QColor(192, 192, 192));
    QTest::keyClicks(F->Password()->Edit(), "kept");
    QFocusEvent back(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(F->Password()->Edit(), &back);
    EXPECT_EQ(F->Password()->Edit()->text(), "kept");

    // The view item "Password" shows and hides the panel.
    F->PasswordAction->trigger();
    EXPECT_FALSE(F->Password()->isVisible());
    F->PasswordAction->trigger();
    EXPECT_TRUE(F->Password()->isVisible());
}

TEST_F(ProcessControlTest, SystemSettingsAdaptTheWindowToPacketMode)
{
    Key(Qt::Key_F11);
    ASSERT_EQ(F->ProcessID, 5);
    QList<QToolButton*> packetButtons = {Part<QToolButton>(F, "CreatePackageButton"), Part<QToolButton>(F, "NewFileListButton"), Part<QToolButton>(F, "LoadFileListButton"),
                                         Part<QToolButton>(F, "SaveFileListButton")};
    ApplySettings([&] {
        // Opening the settings cancelled the prepared process.
        EXPECT_EQ(F->ProcessID, 0);
        SetOption(S->PacketMode, true);
        SetOption(S->StandartEncription, false);
        S->ControlStringLabel->setText("Kx#91");
    });
    EXPECT_TRUE(NX_System::PacketModeOn);
    EXPECT_TRUE(Part<QWidget>(F, "SearchPanel")->isVisible());
    EXPECT_TRUE(Part<QWidget>(F, "ObjectFilePanel")->isVisible());
    for (QToolButton* button : packetButtons)
        EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_TRUE(F->PacketModeMenu->menuAction()->isEnabled());
    EXPECT_TRUE(F->FileListAction->isChecked());
    EXPECT_FALSE(F->ProcessInformationAction->isChecked());
    EXPECT_TRUE(F->Information()->FileList()->isVisible());
    EXPECT_FALSE(F->Information()->Log()->isVisible());
    EXPECT_FALSE(F->Password()->isVisible());
    EXPECT_EQ(F->Information()->Header()->text(), "File list");

    ApplySettings([&] {
        SetOption(S->PacketMode, false);
        SetOption(S->StandartEncription, true);
    });
    EXPECT_FALSE(NX_System::PacketModeOn);
    EXPECT_FALSE(Part<QWidget>(F, "SearchPanel")->isVisible());
    EXPECT_FALSE(Part<QWidget>(F, "ObjectFilePanel")->isVisible());
    for (QToolButton* button : packetButtons)
        EXPECT_FALSE(button->isEnabled()) << button->objectName().toStdString();
    EXPECT_FALSE(F->PacketModeMenu->menuAction()->isEnabled());

    // Cancel: packet mode is on for the next process, the window unchanged.
    RunModal(
        S, [&] { SetOption(S->PacketMode, true); }, [&] { Key(Qt::Key_F10); });
    EXPECT_TRUE(NX_System::PacketModeOn);
    EXPECT_FALSE(Part<QWidget>(F, "SearchPanel")->isVisible());
}

// ---------------------------------------------------------------- the faults

TEST_F(ProcessControlTest, AFailedJobIsReportedAsAFailure)
{
    const QByteArray content = RandomBytes(2000);
    const QString source = Make("f/keep.me", content);
    SetOption(S->HideProtectedFiles, true);
    MessageBox::SetNextAnswers({QMessageBox::Yes});
    SetOption(S->AutoDeleteSourceFile, true);
    // The lock folder cannot take the result.
    NX_System::ProtectedFolder = WorkPath("no/such/folder") + "/";

    ASSERT_NO_FATAL_FAILURE(PickFile(source));
    Key(Qt::Key_F11);
    TypePassword("pw");
    ClickStart();
    ASSERT_TRUE(Info.WaitFor(1));
    EXPECT_EQ(Info.Texts.first(), "An error occurred while processing the file.");
    EXPECT_TRUE(InformationForm->Failed());
    const QStringList log = LogMessages();
    ASSERT_EQ(log.size(), 4);
    EXPECT_TRUE(log[1].startsWith("End encript file " + source));
    EXPECT_TRUE(log[2].startsWith("Process failed: ")) << log[2].toStdString();
    EXPECT_TRUE(log[2].contains("no/such/folder")) << log[2].toStdString();
    EXPECT_EQ(log[3], "");
    EXPECT_EQ(Part<QLabel>(F, "LockFileNo")->text(), "0");
    EXPECT_EQ(Read(source), content); // not wiped
    EXPECT_FALSE(QFileInfo::exists(NX_System::ProtectedFolder));
}

TEST_F(ProcessControlTest, AutoDeleteWipesALockSourceOnlyWhenItsResultGivesItBack)
{
    MessageBox::SetNextAnswers({QMessageBox::Yes});
    SetOption(S->AutoDeleteSourceFile, true);

    // Read back and equal: the source is wiped, for each method.
    const struct {
        bool standard, simple;
        QString password;
    } methods[] = {{true, false, "pw one"}, {true, true, "pw two"}, {false, false, ""}};
    for (const auto& m : methods) {
        SCOPED_TRACE(m.password.toStdString());
        SetOption(S->StandartEncription, m.standard);
        SetOption(S->SimpleProtectionKey, m.simple);
        const QByteArray content = RandomBytes(20000);
        const QString source = Make("w/" + QString::number(&m - methods) + ".dat", content);
        ASSERT_NO_FATAL_FAILURE(PickFile(source));
        Key(Qt::Key_F11);
        if (!m.password.isEmpty())
            TypePassword(m.password);
        else
            MessageBox::SetNextAnswers({QMessageBox::Yes});
        const int before = int(Info.Texts.size());
        ClickStart();
        ASSERT_TRUE(Info.WaitFor(before + 1));
        EXPECT_FALSE(QFileInfo::exists(source));
        const QString locked = NX_System::ProtectedFolder + QFileInfo(source).fileName();
        const QByteArray back = m.standard ? (m.simple ? Unlock(locked, m.password) : Unprotect(locked, m.password))
                                           : KeyUnlock(locked);
        EXPECT_EQ(back, content);
    }

    // A result that does not give the source back (changed after the job
    // wrote it, before the end was handled): the source stays.
    const QByteArray content = RandomBytes(5000);
    const QString source = Make("w/precious.doc", content);
    ASSERT_NO_FATAL_FAILURE(PickFile(source));
    Key(Qt::Key_F11);
    MessageBox::SetNextAnswers({QMessageBox::Yes});
    ClickStart();
    // The key-file job posts its end: wait for the job without handling it.
    ASSERT_TRUE(F->CurrentJob());
    ASSERT_TRUE(F->CurrentJob()->wait(30000));
    const QString locked = NX_System::ProtectedFolder + "precious.doc";
    {
        QFile file(locked);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(1234));
        char byte = 0;
        ASSERT_TRUE(file.getChar(&byte));
        ASSERT_TRUE(file.seek(1234));
        ASSERT_TRUE(file.putChar(char(~byte)));
    }
    ASSERT_TRUE(Info.WaitFor(int(std::size(methods)) + 1));
    EXPECT_EQ(Read(source), content);
    EXPECT_EQ(LogMessages().mid(LogMessages().size() - 2, 1),
              QStringList("Source file kept: the result does not give the source back"));
}

// Reading a large result back and wiping its source runs beside the window:
// its events keep being handled, the start stays refused meanwhile, and the
// end of the process (the information window) follows the wipe.
TEST_F(ProcessControlTest, AutoDeleteLeavesTheWindowLive)
{
    const QString source = PrepareLargeLockWithAutoDelete("large.bin");
    ASSERT_FALSE(HasFailure());

    bool seenLive = false, startRefused = true;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        QThread* disposal = F->SourceDisposal();
        if (disposal && disposal->isRunning()) {
            seenLive = true;
            startRefused = startRefused && !F->ProcessBar()->StartButton()->isEnabled() && Info.Texts.isEmpty();
        }
    });
    probe.start(1);
    ClickStart();
    ASSERT_TRUE(Info.WaitFor(1, 60000));
    probe.stop();
    EXPECT_TRUE(seenLive);
    EXPECT_TRUE(startRefused);
    EXPECT_FALSE(QFileInfo::exists(source));
    EXPECT_EQ(Info.Texts.first(), "The selected file was encripted.");
}

// Leaving while a source is being wiped waits for the wipe: nothing is left
// half overwritten.
TEST_F(ProcessControlTest, ExitWaitsForTheSourceToBeWiped)
{
    const QString source = PrepareLargeLockWithAutoDelete("leaving.bin");
    ASSERT_FALSE(HasFailure());
    ClickStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return F->SourceDisposal() && F->SourceDisposal()->isRunning(); }, 60000));
    // The window says why it does not go at once.
    QString notice;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (auto* dialog = F->findChild<QProgressDialog*>("ExitNotice"); dialog && dialog->isVisible())
            notice = dialog->labelText();
    });
    probe.start(5);
    F->ExitAction->trigger();
    probe.stop();
    EXPECT_EQ(notice, "Waiting for the running process to end ...");
    EXPECT_FALSE(F->isVisible());
    EXPECT_FALSE(F->SourceDisposal() && F->SourceDisposal()->isRunning());
    EXPECT_FALSE(QFileInfo::exists(source));
}

TEST_F(ProcessControlTest, AutoDeleteAfterAnUnlockKeepsTheLockedFileInTheBackupFolder)
{
    const QByteArray content = RandomBytes(4000);
    const QString locked = MakeContainer("u/letter.txt", "u/locked/letter.txt", content, "right");
    ASSERT_FALSE(HasFailure());
    const QByteArray container = Read(locked);
    Make("u/backup-taken/letter.txt"); // an earlier file of that name in the backup folder
    QFile::copy(WorkPath("u/backup-taken/letter.txt"), NX_System::BackupFolder + "letter.txt");
    MessageBox::SetNextAnswers({QMessageBox::Yes});
    SetOption(S->AutoDeleteSourceFile, true);

    // A wrong password cannot be told: the unlock "succeeds" with other bytes.
    ASSERT_NO_FATAL_FAILURE(PickFile(locked));
    Key(Qt::Key_F12);
    TypePassword("wrong");
    ClickStart();
    ASSERT_TRUE(Info.WaitFor(1));
    EXPECT_NE(Read(NX_System::UnlockFolder + "letter.txt"), content);
    // The locked file is not wiped but kept, under a free name.
    EXPECT_FALSE(QFileInfo::exists(locked));
    const QString kept = NX_System::BackupFolder + "letter (2).txt";
    EXPECT_EQ(Read(kept), container);
    EXPECT_EQ(Read(NX_System::BackupFolder + "letter.txt"), "data");
    EXPECT_EQ(LogMessages().mid(LogMessages().size() - 2, 1), QStringList("Source file moved to " + kept));
    EXPECT_EQ(Unprotect(kept, "right"), content);
}

// A file picked in the browser while a job runs does not become that job's
// source: the end of the process logs, wipes or moves the file the job
// worked on, and the picked file becomes the source afterwards.
TEST_F(ProcessControlTest, AFilePickedDuringAJobWaitsForItsEnd)
{
    const QString locked = MakeContainer("d/plain.txt", "d/locked.txt", RandomBytes(3000), "pw");
    ASSERT_FALSE(HasFailure());
    const QString plain = WorkPath("d/plain.txt");
    const QString other = Make("d/other/innocent.txt", "innocent");
    MessageBox::SetNextAnswers({QMessageBox::Yes});
    SetOption(S->AutoDeleteSourceFile, true);

    const struct {
        const char* what;
        int key;
        QString source;
        QString endLine;
        QString kept; // where the source's bytes are afterwards ("" when wiped)
    } cases[] = {
        {"unlock", Qt::Key_F12, locked, "End decript file " + locked, NX_System::BackupFolder + "locked.txt"},
        {"lock", Qt::Key_F11, plain, "End encript file " + plain, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray before = Read(c.source);
        ASSERT_NO_FATAL_FAILURE(PickFile(c.source));
        Key(c.key);
        TypePassword("pw");
        const int shown = int(Info.Texts.size());
        ClickStart();
        // Picked before the job's end can be handled.
        F->LocalFileListSelectItem(other, false, true);
        EXPECT_EQ(NX_System::JobSourceFile, c.source);
        ASSERT_TRUE(Info.WaitFor(shown + 1));
        EXPECT_TRUE(LogMessages().filter(c.endLine).size() == 1) << LogMessages().join('\n').toStdString();
        EXPECT_FALSE(QFileInfo::exists(c.source));
        if (!c.kept.isEmpty()) {
            EXPECT_EQ(Read(c.kept), before);
        }
        EXPECT_EQ(Read(other), "innocent");
        EXPECT_EQ(NX_System::JobSourceFile, other);
    }
}

// A name whose bytes are not UTF-8 reaches the list with replacement
// characters: picking it says so, selects nothing (not even the earlier
// pick) and leaves the file alone.
TEST_F(ProcessControlTest, AFileWhoseNameCannotBeShownIsLeftAlone)
{
    PickFile(Make("good.txt", "good"));
    const QByteArray raw = QFile::encodeName(WorkPath()) + "/bad\xff.txt";
    std::ofstream(raw.constData()) << "bad";
    MessageBox::ShownTexts().clear();
    MessageBox::SetNextAnswers({QMessageBox::Ok});
    F->LocalFileListSelectItem(QString::fromUtf8(raw), false, true);
    EXPECT_TRUE(NX_System::JobSourceFile.isEmpty());
    EXPECT_EQ(Part<QLineEdit>(F, "FileNameEdit")->text(), "");
    ASSERT_EQ(MessageBox::ShownTexts().size(), 1);
    EXPECT_TRUE(MessageBox::ShownTexts().first().contains("is not valid UTF-8")) << MessageBox::ShownTexts().first().toStdString();
    std::ifstream kept(raw.constData());
    std::string content;
    kept >> content;
    EXPECT_EQ(content, "bad");
}

TEST_F(ProcessControlTest, NoSecondStartWhileAJobRuns)
{
    SetOption(S->StandartEncription, false);
    const QString source = Make("s/one.bin", RandomBytes(1000));
    ASSERT_NO_FATAL_FAILURE(PickFile(source));
    Key(Qt::Key_F11);
    MessageBox::SetNextAnswers({QMessageBox::Yes});
    ClickStart();
    ASSERT_TRUE(F->CurrentJob());
    ASSERT_TRUE(F->CurrentJob()->wait(30000));
    // The job is done, its end not yet handled: the start stays refused,
    // also after preparing anew.
    EXPECT_FALSE(F->ProcessBar()->StartButton()->isEnabled());
    Key(Qt::Key_F11);
    EXPECT_FALSE(F->ProcessBar()->StartButton()->isEnabled());
    ClickStart();
    ASSERT_TRUE(Info.WaitFor(1));
    EXPECT_EQ(Info.Texts.size(), 1); // the second click started nothing
    EXPECT_EQ(Part<QLabel>(F, "LockFileNo")->text(), "1");
    Key(Qt::Key_F11);
    EXPECT_TRUE(F->ProcessBar()->StartButton()->isEnabled());
}

TEST_F(ProcessControlTest, CancelWhileAJobRunsEndsItWithoutCounting)
{
    const QString source = Make("x/late.bin", RandomBytes(1000));
    SetOption(S->StandartEncription, false);
    ASSERT_NO_FATAL_FAILURE(PickFile(source));
    Key(Qt::Key_F11);
    InformationForm->ResultLabel->setText("Earlier text.");
    MessageBox::SetNextAnswers({QMessageBox::Yes});
    ClickStart();
    const QString shownFolder = F->Browser()->List()->Folder();
    QTest::mouseClick(Part<QToolButton>(F, "CancelProcessButton"), Qt::LeftButton);
    ASSERT_TRUE(Info.WaitFor(1));
    EXPECT_EQ(Info.Texts.first(), "Earlier text.");
    EXPECT_EQ(LogMessages().mid(1),
              QStringList({"", "Result file save as " + NX_System::ProtectedFolder + "late.bin", ""}));
    EXPECT_EQ(Part<QLabel>(F, "LockFileNo")->text(), "0");
    EXPECT_EQ(F->Browser()->List()->Folder(), shownFolder);
}

TEST_F(ProcessControlTest, ResultsAreHiddenOnRequestAndNamesStayInsideTheResultFolder)
{
    SetOption(S->HideProtectedFiles, true);
    const QString source = Make("h/secret.txt", "top secret");
    ASSERT_NO_FATAL_FAILURE(PickFile(source));
    Key(Qt::Key_F11);
    TypePassword("pw");
    ClickStart();
    ASSERT_TRUE(Info.WaitFor(1));
    EXPECT_FALSE(QFileInfo::exists(NX_System::ProtectedFolder + "secret.txt"));
    EXPECT_EQ(Unprotect(NX_System::ProtectedFolder + ".secret.txt", "pw"), "top secret");
    EXPECT_FALSE(F->Browser()->List()->ItemRect(".secret.txt").isValid());
    // The log names the file under the name it has now.
    EXPECT_EQ(LogMessages().value(2), "Result file save as " + NX_System::ProtectedFolder + ".secret.txt");

    // A destination with a folder part is refused before anything starts.
    ASSERT_NO_FATAL_FAILURE(PickFile(source));
    Key(Qt::Key_F11);
    Part<QLineEdit>(F, "FileNameEdit")->setText("../escaped.txt");
    TypePassword("pw");
    MessageBox::SetNextAnswers({QMessageBox::Ok});
    ClickStart();
    EXPECT_EQ(MessageBox::ShownTexts().value(MessageBox::ShownTexts().size() - 1), "The result name must be a file name without a folder.");
    EXPECT_FALSE(F->ProcessBusy());
    EXPECT_FALSE(QFileInfo::exists(QDir::cleanPath(NX_System::ProtectedFolder + "../escaped.txt")));
}

TEST_F(ProcessControlTest, AKeyFileResultInTheSourcesPlaceIsNotWipedBeforeTheJob)
{
    // The source lies in the lock folder itself: the earlier-result wipe
    // would destroy it.
    SetOption(S->StandartEncription, false);
    const QByteArray content = RandomBytes(100);
    const QString source = NX_System::ProtectedFolder + "inside.bin";
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ASSERT_NO_FATAL_FAILURE(PickFile(source));
    Key(Qt::Key_F11);
    MessageBox::SetNextAnswers({QMessageBox::Yes, QMessageBox::Ok});
    ClickStart();
    EXPECT_EQ(MessageBox::ShownTexts().value(MessageBox::ShownTexts().size() - 1), "The result would replace the source file " + source + ".");
    EXPECT_EQ(Read(source), content);
    EXPECT_FALSE(F->ProcessBusy());
    EXPECT_EQ(LogMessages().value(0), "Process failed: The result would replace the source file " + source + ".");
}

TEST_F(ProcessControlTest, AnEarlierKeyFileResultSurvivesAFailedJob)
{
    SetOption(S->StandartEncription, false);
    const QByteArray content = RandomBytes(500);
    const QString source = Make("e/doc.bin", content);
    const QString earlier = NX_System::ProtectedFolder + "doc.bin";
    const QByteArray earlierContent = RandomBytes(300);
    auto writeEarlier = [&] {
        QFile file(earlier);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(earlierContent);
    };
    auto lockOnce = [&](int infoCount) {
        ASSERT_NO_FATAL_FAILURE(PickFile(source));
        Key(Qt::Key_F11);
        MessageBox::SetNextAnswers({QMessageBox::Yes});
        ClickStart();
        ASSERT_TRUE(Info.WaitFor(infoCount));
    };
    ASSERT_NO_FATAL_FAILURE(writeEarlier());

    // The key file is missing: the job fails and the earlier result is back.
    const QString objectFile = NX_System::ObjectFile;
    NX_System::ObjectFile = WorkPath("missing-key.jpg");
    ASSERT_NO_FATAL_FAILURE(lockOnce(1));
    NX_System::ObjectFile = objectFile;
    EXPECT_EQ(Info.Texts.last(), "An error occurred while processing the file.");
    EXPECT_TRUE(InformationForm->Failed());
    EXPECT_EQ(Read(earlier), earlierContent);
    EXPECT_EQ(QDir(NX_System::ProtectedFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.bin"});

    // A job that succeeds replaces it; nothing is left aside.
    ASSERT_NO_FATAL_FAILURE(lockOnce(2));
    EXPECT_EQ(Info.Texts.last(), "The selected file was protected.");
    EXPECT_FALSE(InformationForm->Failed()); // the logo is back
    EXPECT_EQ(KeyUnlock(earlier), content);
    EXPECT_EQ(QDir(NX_System::ProtectedFolder).entryList(QDir::Files | QDir::Hidden), QStringList{"doc.bin"});
}

// Leaving while the result of a single process is shown. The job waits in its
// end message until the handler has returned, and the handler shows the
// information window: leaving closes that window and then ends.
class ExitWhileResultShownTest : public ProcessTest {
protected:
    void LeaveWhileResultShown(const std::function<void()>& leave)
    {
        const QByteArray content = RandomBytes(3000);
        const QString source = Make("exit/shown.bin", content);
        ASSERT_NO_FATAL_FAILURE(PickFile(source));
        Key(Qt::Key_F11);
        TypePassword("pw");

        bool left = false, jobWaited = false;
        QTimer probe;
        probe.setInterval(5);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            if (left || !InformationForm->isVisible())
                return;
            left = true;
            jobWaited = F->JobRunning();
            leave();
        });
        probe.start();
        ClickStart();
        ASSERT_TRUE(QTest::qWaitFor([&] { return left; }, 30000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !F->isVisible(); }, 30000)) << "the application did not end";
        EXPECT_TRUE(jobWaited);
        EXPECT_FALSE(F->JobRunning());
        EXPECT_FALSE(InformationForm->isVisible());
        EXPECT_EQ(Unprotect(NX_System::ProtectedFolder + "shown.bin", "pw"), content);
    }
};

TEST_F(ExitWhileResultShownTest, ExitCommand)
{
    LeaveWhileResultShown([this] { F->ExitAction->trigger(); });
}

// The user's ways out, sent through the window system as a user's keys and
// clicks are (it holds up input to a window that a modal window blocks).
TEST_F(ExitWhileResultShownTest, CtrlXInTheResultWindow)
{
    LeaveWhileResultShown([] { QTest::keyClick(InformationForm->windowHandle(), Qt::Key_X, Qt::ControlModifier); });
}

// Chooses an entry of a menu as a user does: the menu opens, the entry is clicked.
static void ClickMenuEntry(QMenu* menu, QAction* entry, const std::function<void()>& open)
{
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return menu->isVisible(); }, 5000)) << "the menu did not open";
    QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(entry).center());
}

TEST_F(ExitWhileResultShownTest, FileExit)
{
    LeaveWhileResultShown([this] {
        ClickMenuEntry(F->FileMenu, F->ExitAction, [this] {
            QMenuBar* bar = F->menuBar();
            const QPoint file = bar->actionGeometry(F->FileMenu->menuAction()).center();
            QTest::mouseClick(F->windowHandle(), Qt::LeftButton, {}, bar->mapTo(F, file));
        });
    });
}

TEST_F(ExitWhileResultShownTest, TrayExit)
{
    LeaveWhileResultShown([this] {
        ClickMenuEntry(F->TrayMenu, F->ExitAction, [this] { emit F->TrayIcon->activated(QSystemTrayIcon::Trigger); });
    });
}

// While the result is shown, the main window takes no other command.
TEST_F(ProcessControlTest, WhileTheResultIsShownOnlyLeavingIsOffered)
{
    const QString source = Make("shown/only.bin", RandomBytes(100));
    ASSERT_NO_FATAL_FAILURE(PickFile(source));
    Key(Qt::Key_F11);
    TypePassword("pw");
    Info.Timer.stop(); // the window is looked at before it is closed
    bool looked = false;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (looked || !InformationForm->isVisible())
            return;
        looked = true;
        EXPECT_TRUE(F->ExitAction->isEnabled());
        for (QAction* other : {F->EncriptReadyAction, F->SystemSettingsAction, F->CancelProcessAction,
                               F->HelpMenu->menuAction(), F->TraySystemSettingsAction})
            EXPECT_FALSE(other->isEnabled()) << other->objectName().toStdString();
        // F11 and a click on "Cancel process" do nothing now.
        const int kind = F->ProcessID;
        QTest::keyClick(F->windowHandle(), Qt::Key_F11);
        QTest::mouseClick(F->windowHandle(), Qt::LeftButton, {},
                          Part<QToolButton>(F, "CancelProcessButton")->mapTo(F, Part<QToolButton>(F, "CancelProcessButton")->rect().center()));
        EXPECT_EQ(F->ProcessID, kind);
        EXPECT_TRUE(InformationForm->isVisible());
        QTest::keyClick(InformationForm->windowHandle(), Qt::Key_Return);
    });
    probe.start();
    ClickStart();
    ASSERT_TRUE(QTest::qWaitFor([&] { return looked && !InformationForm->isVisible(); }, 30000));
    Info.Timer.start();
    // Afterwards everything is back.
    EXPECT_TRUE(F->EncriptReadyAction->isEnabled());
    EXPECT_TRUE(F->HelpMenu->menuAction()->isEnabled());
    EXPECT_FALSE(InformationForm->actions().contains(F->ExitAction));
    QTest::mouseClick(Part<QToolButton>(F, "CancelProcessButton"), Qt::LeftButton);
    EXPECT_EQ(F->ProcessID, 0);
}

TEST_F(ExitWhileResultShownTest, YesToANewDevice)
{
    LeaveWhileResultShown([this] {
        MessageBox::SetNextAnswers({QMessageBox::Yes});
        F->WMDeviceChange(DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, QStringLiteral("/media/stick"));
    });
}

} // namespace
