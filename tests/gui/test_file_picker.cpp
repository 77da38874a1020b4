// The file picker: its modes, OK and Cancel, and the folder it keeps.
#include "tests/gui/forms_fixture.h"

#include "core/file_lists.h"
#include "core/packages.h"
#include "gui/file_manager_window.h"
#include "tests/common/posted_events.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace qvr;

namespace {

class FilePickerTest : public FormsTest {
protected:
    // Opens the picker in a mode, runs the steps while it is open, and
    // returns what Execute returned.
    bool Run(quint16 mode, const std::function<void()>& steps)
    {
        LocalFile->FunctionIndex = mode;
        return RunModal(LocalFile, steps, [] { return LocalFile->Execute(); });
    }
};

struct ModeCase {
    quint16 mode;
    const char* caption;
    const char* mask;
    const char* processLabel;
    const char* header;
    bool readOnly;
};

TEST_F(FilePickerTest, EachModeSetsCaptionMaskLabelsAndNameEditing)
{
    // In this order, so that mode 2 meets the header that mode 1 left.
    const ModeCase cases[] = {
        {2, "Save file list", "*.txt", "Save file", "Select file", false},
        {1, "Load file list", "*.txt", "Load file", "Select text [*.txt] file", true},
        {2, "Save file list", "*.txt", "Save file", "Select text [*.txt] file", false},
        {7, "New package", "*.zip", "Create package", "ZIP package [*.zip] file", false},
        {8, "Load source file", "*.*", "Select file", "Select file", true},
        {9, "Load target file", "*.*", "Select file", "Select file", true},
        {3, "Load target file", "*.*", "Select file", "Select file", true}, // other values: only the name
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        LocalFile->FileNameEdit->setText("left over");
        Run(c.mode, [&] {
            EXPECT_EQ(LocalFile->windowTitle(), c.caption);
            EXPECT_EQ(LocalFile->LocalFileList->Mask(), c.mask);
            EXPECT_EQ(LocalFile->ProcessLabel->text(), c.processLabel);
            EXPECT_EQ(LocalFile->FileTypeLabel->text(), c.header);
            EXPECT_EQ(LocalFile->FileNameEdit->text(), "");
            // Typing reaches the name only where it is editable.
            LocalFile->FileNameEdit->setFocus();
            QTest::keyClicks(LocalFile->FileNameEdit, "x");
            EXPECT_EQ(LocalFile->FileNameEdit->text(), c.readOnly ? "" : "x");
        });
    }
}

TEST_F(FilePickerTest, FreshPickerStartsAsFileManager)
{
    EXPECT_EQ(LocalFile->windowTitle(), "File Manager");
    EXPECT_EQ(LocalFile->ProcessLabel->text(), "Save file");
    EXPECT_EQ(LocalFile->FileTypeLabel->text(), "Select file");
    EXPECT_EQ(LocalFile->LocalFileList->Mask(), "*.txt");
    EXPECT_EQ(LocalFile->size(), QSize(720, 397));
    EXPECT_EQ(UnnamedControls(LocalFile), QStringList());
    for (QPushButton* button : {LocalFile->OkButton, LocalFile->CancelButton})
        EXPECT_FALSE(button->accessibleName().isEmpty());
}

TEST_F(FilePickerTest, OkAndCancelByButtonsAndKeys)
{
    using Step = std::function<void()>;
    const struct {
        const char* title;
        Step close;
        bool accepted;
    } cases[] = {
        {"OK button", [] { QTest::mouseClick(LocalFile->OkButton, Qt::LeftButton); }, true},
        {"Enter in the name", [] { QTest::keyClick(LocalFile->FileNameEdit, Qt::Key_Return); }, true},
        {"Enter in the tree", [] { QTest::keyClick(LocalFile->ShellTree, Qt::Key_Enter); }, true},
        {"Cancel button", [] { QTest::mouseClick(LocalFile->CancelButton, Qt::LeftButton); }, false},
        {"Esc", [] { QTest::keyClick(LocalFile->FileNameEdit, Qt::Key_Escape); }, false},
        {"window frame", [] { LocalFile->close(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const bool result = Run(2, [&] {
            QTest::keyClicks(LocalFile->FileNameEdit, "My List");
            c.close();
        });
        EXPECT_EQ(result, c.accepted);
        EXPECT_EQ(LocalFile->ModalResultOk(), c.accepted);
        // The name comes back exactly as typed; the caller adds any extension.
        EXPECT_EQ(LocalFile->FileNameEdit->text(), "My List");
        EXPECT_EQ(LocalFile->ChosenPath().isEmpty(), !c.accepted);
    }
}

TEST_F(FilePickerTest, ListShowsTheMaskAndClicksFillFolderAndName)
{
    const QString dir = Make("P/");
    Make("P/a.txt");
    Make("P/b.doc");
    const QString sub = Make("P/sub/");
    const bool accepted = Run(1, [&] {
        ASSERT_NO_FATAL_FAILURE(ClickFolder(LocalFile->ShellTree, dir));
        EXPECT_EQ(LocalFile->DirectoryLabel->text(), dir);
        ASSERT_NO_FATAL_FAILURE(ClickEntry(LocalFile->LocalFileList, "a.txt"));
        EXPECT_FALSE(LocalFile->LocalFileList->ItemRect("b.doc").isValid()); // masked out
        EXPECT_EQ(LocalFile->FileNameEdit->text(), "a.txt");
        // A folder item changes the folder and keeps the name.
        ASSERT_NO_FATAL_FAILURE(ClickEntry(LocalFile->LocalFileList, "sub"));
        EXPECT_EQ(LocalFile->DirectoryLabel->text(), sub);
        EXPECT_EQ(LocalFile->FileNameEdit->text(), "a.txt");
        // A file item again names the folder the file is in.
        ASSERT_NO_FATAL_FAILURE(ClickEntry(LocalFile->LocalFileList, "a.txt"));
        QTest::mouseClick(LocalFile->OkButton, Qt::LeftButton);
    });
    ASSERT_TRUE(accepted);
    EXPECT_EQ(LocalFile->ChosenPath(), dir + "/a.txt");
}

TEST_F(FilePickerTest, OpensWhereThePreviousUseLeftIt)
{
    const QString dir = Make("Q/");
    Make("Q/inner/");
    Run(2, [&] {
        ASSERT_NO_FATAL_FAILURE(ClickFolder(LocalFile->ShellTree, dir));
        ASSERT_NO_FATAL_FAILURE(OpenEntry(LocalFile->LocalFileList, "inner"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return LocalFile->LocalFileList->Folder() == dir + "/inner"; }));
        QTest::mouseClick(LocalFile->DirectoryUpButton, Qt::LeftButton);
        EXPECT_EQ(LocalFile->DirectoryLabel->text(), dir);
        QTest::mouseClick(LocalFile->CancelButton, Qt::LeftButton);
    });
    Run(7, [&] {
        EXPECT_EQ(LocalFile->DirectoryLabel->text(), dir);
        EXPECT_EQ(LocalFile->LocalFileList->Folder(), dir);
        EXPECT_EQ(LocalFile->ShellTree->SelectedPath(), dir);
    });
}

// In the modes that load a file a zip archive opens like a folder: the tree
// stays on the real folder, sub-folders open, up leaves the archive, and the
// file chosen inside comes out of the archive when OK is pressed. Modes that
// save never open one, and leave one that an earlier use left open.
TEST_F(FilePickerTest, ZipArchivesOpenLikeFoldersWhenLoading)
{
    const QString dir = Make("Z/");
    const QString packed = Make("packed/");
    Make("packed/notes.txt", "the notes");
    Make("packed/deep/inner.txt", "inner");
    Packages::CreatePackage(packed, dir + "/pack.zip");

    QString inside;
    const bool accepted = Run(8, [&] {
        ASSERT_NO_FATAL_FAILURE(ClickFolder(LocalFile->ShellTree, dir));
        ASSERT_NO_FATAL_FAILURE(OpenEntry(LocalFile->LocalFileList, "pack.zip"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return LocalFile->LocalFileList->Folder() != dir; }));
        inside = LocalFile->LocalFileList->Folder();
        EXPECT_EQ(LocalFile->DirectoryLabel->text(), inside);
        EXPECT_EQ(LocalFile->ShellTree->SelectedPath(), dir);
        ASSERT_NO_FATAL_FAILURE(OpenEntry(LocalFile->LocalFileList, "deep"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return LocalFile->LocalFileList->Folder() == inside + "/deep"; }));
        QTest::mouseClick(LocalFile->DirectoryUpButton, Qt::LeftButton);
        EXPECT_EQ(LocalFile->LocalFileList->Folder(), inside);
        QTest::mouseClick(LocalFile->DirectoryUpButton, Qt::LeftButton);
        EXPECT_EQ(LocalFile->LocalFileList->Folder(), dir);
        EXPECT_EQ(LocalFile->DirectoryLabel->text(), dir);
        // Opened again: the same folder.
        ASSERT_NO_FATAL_FAILURE(OpenEntry(LocalFile->LocalFileList, "pack.zip"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return LocalFile->LocalFileList->Folder() == inside; }));
        ASSERT_NO_FATAL_FAILURE(ClickEntry(LocalFile->LocalFileList, "notes.txt"));
        QTest::mouseClick(LocalFile->OkButton, Qt::LeftButton);
    });
    ASSERT_TRUE(accepted);
    QFile chosen(LocalFile->ChosenPath());
    ASSERT_TRUE(chosen.open(QIODevice::ReadOnly)) << LocalFile->ChosenPath().toStdString();
    EXPECT_EQ(chosen.readAll(), "the notes");

    // The list is still inside the archive; saving brings it back out.
    Run(2, [&] {
        EXPECT_EQ(LocalFile->LocalFileList->Folder(), dir);
        EXPECT_EQ(LocalFile->DirectoryLabel->text(), dir);
    });
    Run(7, [&] {
        ASSERT_NO_FATAL_FAILURE(OpenEntry(LocalFile->LocalFileList, "pack.zip"));
        // Whatever the double-click queued has run.
        RunPostedEvents();
        EXPECT_EQ(LocalFile->LocalFileList->Folder(), dir);
    });

    // A damaged archive is reported, and the list stays where it was.
    Make("Z/broken.zip", "not an archive");
    Run(8, [&] {
        MessageBox::SetNextAnswers({QMessageBox::Ok});
        ASSERT_NO_FATAL_FAILURE(OpenEntry(LocalFile->LocalFileList, "broken.zip"));
        ASSERT_TRUE(QTest::qWaitFor([] { return !MessageBox::ShownTexts().isEmpty(); }));
        EXPECT_TRUE(MessageBox::ShownTexts().first().contains("broken.zip")) << MessageBox::ShownTexts().first().toStdString();
        EXPECT_EQ(LocalFile->LocalFileList->Folder(), dir);
    });
}

} // namespace
