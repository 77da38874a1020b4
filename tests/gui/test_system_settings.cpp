// The system settings window: options with their captions and defaults, the
// two options with actions of their own, the folder rows, Apply and Cancel.
#include "gui/settings/system_settings_window.h"

#include "gui/message_box.h"
#include "core/job_state.h"
#include "tests/common/qt_print.h"
#include "tests/gui/dialog_run.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace qvr;

namespace {

// Clicks the box's indicator, wherever the layout has put the caption.
void ClickBox(QCheckBox* box)
{
    // Initialising the option from the box gives the style its geometry and direction, so the
    // returned indicator rectangle matches where this box actually draws it and a click at its
    // centre toggles the box.
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
}

// Each test gets a freshly built form, while the message box queue, the folder picker answers and
// the packet mode flag are static and outlive a test, so SetUp and TearDown reset them on both
// sides.
class SystemSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        MessageBox::ShownTexts().clear();
        MessageBox::SetNextAnswers({});
        TSystemSettingsForm::SetNextSelectedFolders({});
        NX_System::PacketModeOn = false;
    }
    void TearDown() override
    {
        // A queued answer still pending means the form never asked the question the test prepared
        // for, which fails the test here before the queue is emptied for the next one.
        EXPECT_FALSE(MessageBox::HasPendingAnswers()) << "a question expected by the test was not asked";
        MessageBox::SetNextAnswers({});
        TSystemSettingsForm::SetNextSelectedFolders({});
        NX_System::PacketModeOn = false;
    }
    // As a fixture member it is constructed before SetUp runs, so it sees the shared values as the
    // previous test's TearDown left them.
    TSystemSettingsForm form;
};

TEST_F(SystemSettings, OptionsHaveTheirCaptionsPlacesAndDefaults)
{
    struct Option {
        const char* name;
        const char* caption;
        int column, row;
        bool checked;
    };
    // Captions are compared exactly, so the leading spaces in some of them are part of the
    // expected text.
    const Option options[] = {
        {"StandartEncription", "Use standard encription", 0, 0, true},
        {"PacketMode", " Packet mode processing", 0, 1, false},
        {"SimpleProtectionKey", "Use simple protection", 0, 2, false},
        {"AutoDeleteSourceFile", " Auto delete source file", 1, 0, false},
        {"HideUnlockFiles", " Hide decrypted files", 1, 1, false},
        {"HideProtectedFiles", " Hide encrypted files", 1, 2, false},
        {"UseControlString", "Control string protect", 2, 0, false},
        {"BindWithDate", "Bind with date", 2, 1, false},
        {"DeviceCheck", "Bind with device", 2, 2, false},
        {"SealNewLocks", "Seal new locks (password checked, changes detected)", 0, 3, false},
    };
    EXPECT_EQ(form.windowTitle(), "System Settings");
    for (const Option& o : options) {
        SCOPED_TRACE(o.name);
        auto* check = form.findChild<QCheckBox*>(o.name);
        ASSERT_NE(check, nullptr);
        EXPECT_EQ(check->text(), o.caption);
        EXPECT_EQ(check->isChecked(), o.checked);
        // Position is read from the grid of the box's parent; row and column start at -1 so a box
        // missing from that grid, whose index is -1 and gets no position written, shows up as a
        // mismatch.
        auto* grid = qobject_cast<QGridLayout*>(check->parentWidget()->layout());
        ASSERT_NE(grid, nullptr);
        int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(grid->indexOf(check), &row, &column, &rowSpan, &columnSpan);
        EXPECT_EQ(column, o.column);
        EXPECT_EQ(row, o.row);
    }
    EXPECT_EQ(form.ControlStringLabel->text(), "N/A");
}

// The test reads the result of ExecuteWith as whether the dialog ended through Apply, and runs its
// clicks while the dialog is open.
TEST_F(SystemSettings, PacketModeClickSetsTheSharedFlagAtOnce)
{
    bool inside = false;
    const bool applied = ExecuteWith(form, [&] {
        ClickBox(form.PacketMode);
        // Sampling the flag before Cancel is pressed shows that the click itself sets it, not
        // Apply.
        inside = NX_System::PacketModeOn;
        QTest::mouseClick(form.CancelButton, Qt::LeftButton);
    });
    EXPECT_TRUE(inside);
    // Cancel undoes nothing: batch mode stays on.
    EXPECT_FALSE(applied);
    EXPECT_TRUE(form.PacketMode->isChecked());
    EXPECT_TRUE(NX_System::PacketModeOn);

    // With the dialog closed, a second click still reaches the flag and clears it.
    ClickBox(form.PacketMode);
    EXPECT_FALSE(NX_System::PacketModeOn);
}

TEST_F(SystemSettings, AutoDeleteAsksOnCheckingOnly)
{
    // The text, including the "\n\r" pair, must match what the form shows character for character.
    const QString question = "The source files will be deleted.\n\rPlease confirm the action.";
    struct Case {
        const char* name;
        QMessageBox::StandardButton answer;
        bool checked;
    };
    // Only Abort undoes the check; Yes and a closed box (NoButton) both leave it checked.
    for (const Case& c : {Case{"Abort unchecks", QMessageBox::Abort, false}, Case{"Yes keeps", QMessageBox::Yes, true},
                          Case{"closed keeps", QMessageBox::NoButton, true}}) {
        SCOPED_TRACE(c.name);
        // Each pass starts unchecked so the click is a checking one, and the recorded texts are
        // cleared afterwards so only the click's question is counted.
        form.AutoDeleteSourceFile->setChecked(false);
        MessageBox::ShownTexts().clear();
        MessageBox::SetNextAnswers({c.answer});
        ClickBox(form.AutoDeleteSourceFile);
        EXPECT_EQ(MessageBox::ShownTexts(), QStringList{question});
        EXPECT_EQ(form.AutoDeleteSourceFile->isChecked(), c.checked);
    }
    // Unchecking never asks.
    MessageBox::ShownTexts().clear();
    // The last case left the box checked, so this click unchecks it, with no answer queued.
    ClickBox(form.AutoDeleteSourceFile);
    EXPECT_FALSE(form.AutoDeleteSourceFile->isChecked());
    EXPECT_TRUE(MessageBox::ShownTexts().isEmpty());
}

TEST_F(SystemSettings, FolderPickersStoreThePathWithOneTrailingSeparator)
{
    struct Row {
        const char* button;
        QLineEdit* edit;
        QString* setting;
    };
    const Row rows[] = {
        {"EncryptFolderButton", form.EncryptFolderEdit, &NX_System::ProtectedFolder},
        {"DecriptFolderButton", form.DecriptFolderEdit, &NX_System::UnlockFolder},
        {"BackupFolderButton", form.BackupFolderEdit, &NX_System::BackupFolder},
        {"KeyFolderButton", form.KeyFolderEdit, &NX_System::ControlFolder},
    };
    struct Answer {
        QString chosen;
        QString stored; // empty: a cancelled picker changes nothing
    };
    // "/srv/locked" gains one separator, a path already ending in one keeps it, "/" stays "/", and
    // an empty choice stands for a cancelled picker.
    const Answer answers[] = {
        {"/srv/locked", "/srv/locked/"},
        {"/srv/locked/", "/srv/locked/"},
        {"/", "/"},
        {"", ""},
    };
    for (const Row& r : rows) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(r.button) + " <- " + a.chosen.toStdString());
            *r.setting = "/before/";
            r.edit->setText("/before/");
            TSystemSettingsForm::SetNextSelectedFolders({a.chosen});
            QTest::mouseClick(form.findChild<QToolButton*>(r.button), Qt::LeftButton);
            const QString expected = a.stored.isEmpty() ? QString("/before/") : a.stored;
            EXPECT_EQ(*r.setting, expected);
            EXPECT_EQ(r.edit->text(), expected);
        }
    }
}

// Only the picker and the default folders write the setting; typing changes just the edit box.
TEST_F(SystemSettings, TypingIntoAFolderBoxLeavesTheSettingAlone)
{
    NX_System::ProtectedFolder = "/kept/";
    form.EncryptFolderEdit->clear();
    QTest::keyClicks(form.EncryptFolderEdit, "/typed");
    EXPECT_EQ(NX_System::ProtectedFolder, "/kept/");
    EXPECT_EQ(form.EncryptFolderEdit->text(), "/typed");
}

TEST_F(SystemSettings, DefaultFoldersAreCreatedUnderTheDocumentsFolder)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // HOME moves the documents folder into the temporary directory, and XDG_CONFIG_HOME points the
    // user-dirs lookup at an empty config folder so the default HOME/Documents is used.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));

    form.DefaultFolders();

    // Both variables are restored straight after the call, before any assertion can end the test
    // early; the temporary home itself is removed when it goes out of scope.
    qputenv("HOME", oldHome);
    // A variable that was unset or empty reads back as empty, and either case is restored by
    // unsetting it.
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);

    const QString documents = home.path() + "/Documents";
    struct Folder {
        const QString* setting;
        QLineEdit* edit;
        const char* suffix;
    };
    const Folder folders[] = {
        {&NX_System::ProtectedFolder, form.EncryptFolderEdit, "/QVR/ProtectedFilesFolder/"},
        {&NX_System::UnlockFolder, form.DecriptFolderEdit, "/QVR/UnlockFilesFolder/"},
        {&NX_System::BackupFolder, form.BackupFolderEdit, "/QVR/BackupFilesFolder/"},
        {&NX_System::ControlFolder, form.KeyFolderEdit, "/QVR/ControlFilesFolder/"},
    };
    for (const Folder& f : folders) {
        SCOPED_TRACE(f.suffix);
        EXPECT_EQ(*f.setting, documents + f.suffix);
        EXPECT_EQ(f.edit->text(), documents + f.suffix);
        // DefaultFolders must also create each folder on disk, not only store its path.
        EXPECT_TRUE(QFileInfo(documents + f.suffix).isDir());
    }
}

// Apply ends the dialog with a true result and Cancel with false, yet an option changed before
// Cancel stays changed and the earlier applied change survives.
TEST_F(SystemSettings, ApplyAcceptsAndCancelKeepsChangedOptions)
{
    EXPECT_TRUE(ExecuteWith(form, [&] {
        ClickBox(form.StandartEncription);
        QTest::mouseClick(form.ApplyButton, Qt::LeftButton);
    }));
    EXPECT_FALSE(form.StandartEncription->isChecked());

    EXPECT_FALSE(ExecuteWith(form, [&] {
        ClickBox(form.HideProtectedFiles);
        QTest::mouseClick(form.CancelButton, Qt::LeftButton);
    }));
    EXPECT_TRUE(form.HideProtectedFiles->isChecked());
    EXPECT_FALSE(form.StandartEncription->isChecked());
}

} // namespace
