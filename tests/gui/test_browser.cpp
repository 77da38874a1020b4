// The main window's file browser: history, selection, folder commands,
// permanent deletion, view switches and the device watch.
#include "tests/gui/forms_fixture.h"

#include "gui/device_watch.h"
#include "gui/main_window.h"
#include "core/job_state.h"

#include <QAbstractFileIconProvider>
#include <QAction>
#include <QFileSystemModel>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryFile>
#include <QToolButton>

using namespace qvr;

namespace {

// Fixture for the browser tests; each test starts with the main menu form active and reachable
// through F.
class BrowserTest : public FormsTest {
protected:
    // Activation runs under ASSERT_NO_FATAL_FAILURE, so if it fails, gtest stops SetUp and skips
    // the test body rather than running it with F still null.
    void SetUp() override
    {
        FormsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(Activate(MainMenuForm));
        F = MainMenuForm;
    }
    void Click(QToolButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
    // Sends keys straight to the folder tree. Tests that need the tree to react as a focused
    // widget still call setFocus first.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(F->Browser()->Tree(), Qt::Key(key), modifiers);
    }
    // The folder label is what the tests treat as the folder currently shown.
    QString Shown() const { return F->Browser()->FolderLabel()->text(); }

    TMainMenuForm* F = nullptr;
};

// History is a ring. After visiting a, b and c the position is 2. Back goes to b (1), then a (0),
// then wraps to c. Forward from c wraps to a.
TEST_F(BrowserTest, HistoryWalksInARing)
{
    const QString a = Make("A/"), b = Make("B/"), c = Make("C/");
    for (const QString& folder : {a, b, c})
        ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), folder));
    EXPECT_EQ(F->ShellHistory, QStringList({a, b, c}));
    EXPECT_EQ(F->HistoryPosition, 2);

    // Each step is a button to click and the folder expected afterwards.
    const struct {
        QToolButton* button;
        QString folder;
    } steps[] = {
        {Part<QToolButton>(F, "BackButton"), b}, {Part<QToolButton>(F, "BackButton"), a}, {Part<QToolButton>(F, "BackButton"), c}, {Part<QToolButton>(F, "ForwardButton"), a},
    };
    // After every move, the label, the tree selection and the list folder must all agree.
    for (const auto& step : steps) {
        Click(step.button);
        EXPECT_EQ(Shown(), step.folder);
        EXPECT_EQ(F->Browser()->Tree()->SelectedPath(), step.folder);
        EXPECT_EQ(F->Browser()->List()->Folder(), step.folder);
    }
    // Moves through the history are not recorded.
    EXPECT_EQ(F->ShellHistory, QStringList({a, b, c}));
    // The flag stays set after history moves. While it is set, later folder changes are not
    // appended.
    EXPECT_TRUE(F->HistoryProcess);

    // Until the next mouse-down in the tree, folders chosen with the
    // keyboard are not recorded either.
    F->Browser()->Tree()->setFocus();
    // Down moves the tree to another folder. The history still has its three entries because no
    // mouse-down has cleared the flag.
    Key(Qt::Key_Down);
    EXPECT_NE(Shown(), a);
    EXPECT_EQ(F->ShellHistory.size(), 3);
    // A real click clears the flag and records c, even though c is already the last entry.
    ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), c));
    EXPECT_FALSE(F->HistoryProcess);
    EXPECT_EQ(F->ShellHistory, QStringList({a, b, c, c}));
}

// With nothing visited, Back and Forward leave the shown folder and the flag untouched. Revisits
// are not merged, so a, b, a keeps all three entries.
TEST_F(BrowserTest, AFolderChosenTwiceIsRecordedTwiceAndBackOnAnEmptyHistoryDoesNothing)
{
    const QString a = Make("A/"), b = Make("B/");
    const QString start = Shown();
    Click(Part<QToolButton>(F, "BackButton"));
    Click(Part<QToolButton>(F, "ForwardButton"));
    EXPECT_EQ(Shown(), start);
    EXPECT_FALSE(F->HistoryProcess);

    for (const QString& folder : {a, b, a})
        ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), folder));
    EXPECT_EQ(F->ShellHistory, QStringList({a, b, a}));
    // The position points at the newest entry, index 2 of three.
    EXPECT_EQ(F->HistoryPosition, 2);
}

// Going back to a deleted folder leaves b shown and shows no message box. The position still moves
// to a's index, 0.
TEST_F(BrowserTest, BackToAFolderThatIsGoneStopsSilently)
{
    const QString a = Make("A/"), b = Make("B/");
    for (const QString& folder : {a, b})
        ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), folder));
    ASSERT_TRUE(QDir(a).removeRecursively());
    Click(Part<QToolButton>(F, "BackButton"));
    EXPECT_EQ(Shown(), b);
    EXPECT_EQ(F->HistoryPosition, 0);
    EXPECT_TRUE(MessageBox::ShownTexts().isEmpty());
}

// Clicking list entries sets the name edit and the job source from the shown folder plus the
// current name.
TEST_F(BrowserTest, SelectingAFileOrAFolderInTheList)
{
    const QString dir = Make("D/");
    Make("D/f.txt");
    Make("D/g.txt");
    const QString sub = Make("D/sub/");
    ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), dir));

    // Each step gives the entry clicked, the folder then shown, the name in the edit, and the
    // expected job source path.
    const struct {
        const char* entry;
        QString folder;
        const char* name;
        QString source;
    } steps[] = {
        {"f.txt", dir, "f.txt", dir + "/f.txt"},
        // A folder item changes the folder but keeps the name.
        {"sub", sub, "f.txt", sub + "/f.txt"},
        // A file item names its own folder again, so the path is the file's.
        {"g.txt", dir, "g.txt", dir + "/g.txt"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.entry);
        ASSERT_NO_FATAL_FAILURE(ClickEntry(F->Browser()->List(), step.entry));
        EXPECT_EQ(Shown(), step.folder);
        EXPECT_EQ(Part<QLineEdit>(F, "FileNameEdit")->text(), step.name);
        // In the second step the source is sub/f.txt, which does not exist on disk. The name is
        // kept from the earlier file click and joined to the new folder.
        EXPECT_EQ(NX_System::JobSourceFile, step.source);
    }

    // Opening a folder in the list moves the tree and is a visit.
    ASSERT_NO_FATAL_FAILURE(OpenEntry(F->Browser()->List(), "sub"));
    // The tree follows an opened list folder asynchronously, so the test waits for it before
    // checking the list and the history.
    ASSERT_TRUE(QTest::qWaitFor([&] { return F->Browser()->Tree()->SelectedPath() == sub; }));
    EXPECT_EQ(F->Browser()->List()->Folder(), sub);
    EXPECT_EQ(F->ShellHistory.last(), sub);

    // Up goes back to the parent folder.
    Click(Part<QToolButton>(F, "DirectoryUpButton"));
    EXPECT_EQ(Shown(), dir);
    EXPECT_EQ(F->Browser()->List()->Folder(), dir);
}

// One deletion scenario. The fields are: the list clicks with their modifiers, the answer to the
// confirmation, the paths expected gone or kept relative to the case folder, and whether a second
// error box follows.
struct DeleteCase {
    const char* title;
    QList<std::pair<const char*, Qt::KeyboardModifiers>> clicks;
    QMessageBox::StandardButton answer;
    QStringList gone;
    QStringList kept;
    bool error;
};

// Every case gets a fresh caseN folder holding a.txt, b.txt and sub/a.txt. sub/a.txt shows whether
// deleting a.txt reaches a same-named file one level down.
TEST_F(BrowserTest, DeletePermanentlyWipesOnlyTheNamedFile)
{
    const DeleteCase cases[] = {
        {"one file", {{"a.txt", Qt::NoModifier}}, QMessageBox::Yes, {"a.txt"}, {"b.txt", "sub/a.txt"}, false},
        {"several selected: the last named one",
         {{"a.txt", Qt::NoModifier}, {"b.txt", Qt::ControlModifier}},
         QMessageBox::Yes,
         {"b.txt"},
         {"a.txt", "sub/a.txt"},
         false},
        {"after a folder item: the file in the shown folder",
         {{"sub", Qt::NoModifier}, {"a.txt", Qt::NoModifier}},
         QMessageBox::Yes,
         {"a.txt"},
         {"b.txt", "sub/a.txt"},
         false},
        {"abort", {{"a.txt", Qt::NoModifier}}, QMessageBox::Abort, {}, {"a.txt", "b.txt", "sub/a.txt"}, false},
        {"a folder is not wiped", {{"sub", Qt::NoModifier}}, QMessageBox::Yes, {}, {"a.txt", "sub/a.txt"}, true},
    };
    // Every case folder exists before the tree first reads their parent.
    for (int n = 1; n <= int(std::size(cases)); ++n) {
        // Folder n is created for case n, numbered from 1, matching the ++n lookup below.
        for (const char* file : {"a.txt", "b.txt", "sub/a.txt"})
            Make(QString("case%1/%2").arg(n).arg(QLatin1String(file)));
    }
    int n = 0;
    for (const DeleteCase& c : cases) {
        SCOPED_TRACE(c.title);
        const QString dir = WorkPath(QString("case%1").arg(++n));
        ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), dir));
        // The name edit is cleared so a name left by the previous case cannot pick the file to
        // delete.
        Part<QLineEdit>(F, "FileNameEdit")->clear();
        for (const auto& [entry, modifiers] : c.clicks)
            ASSERT_NO_FATAL_FAILURE(ClickEntry(F->Browser()->List(), entry, modifiers));
        // Texts from earlier cases are dropped so the counts below cover only this case.
        MessageBox::ShownTexts().clear();
        // Answers are consumed in order: first the confirmation, then Ok for the error box in the
        // folder case.
        QList<QMessageBox::StandardButton> answers{c.answer};
        if (c.error)
            answers << QMessageBox::Ok;
        MessageBox::SetNextAnswers(answers);

        F->Browser()->List()->setFocus();
        // Ctrl+Delete goes to the list's active view, which is where the permanent-delete shortcut
        // is taken.
        QTest::keyClick(F->Browser()->List()->ActiveView(), Qt::Key_Delete, Qt::ControlModifier);

        ASSERT_GE(MessageBox::ShownTexts().size(), 1);
        EXPECT_EQ(MessageBox::ShownTexts().first(), "The files will be deleted.\n\rPlease confirm the action.");
        // Exactly one box appears, or two when an error is expected. For "abort", nothing is
        // deleted after the first answer.
        EXPECT_EQ(MessageBox::ShownTexts().size(), c.error ? 2 : 1);
        for (const QString& file : c.gone)
            EXPECT_FALSE(QFileInfo::exists(dir + "/" + file)) << file.toStdString();
        for (const QString& file : c.kept)
            EXPECT_TRUE(QFileInfo::exists(dir + "/" + file)) << file.toStdString();
        // Multi-selection stays enabled after every case, including the failing one.
        EXPECT_TRUE(F->Browser()->List()->MultiSelect());
    }
}

// Ctrl+N creates "New Folder" on disk at once and puts a line editor in focus. Ctrl+A selects the
// default text so the typed name replaces it, and Return commits the rename, which lands
// asynchronously.
TEST_F(BrowserTest, NewFolderAndRenameEditInPlace)
{
    const QString dir = Make("E/");
    Make("E/old.txt");
    ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), dir));
    ASSERT_NO_FATAL_FAILURE(ClickEntry(F->Browser()->List(), "old.txt"));

    Key(Qt::Key_N, Qt::ControlModifier); // "Create new folder"
    ASSERT_TRUE(QDir(dir + "/New Folder").exists());
    QWidget* editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "Reports");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDir(dir + "/Reports").exists(); }));
    EXPECT_FALSE(QDir(dir + "/New Folder").exists());

    ASSERT_NO_FATAL_FAILURE(ClickEntry(F->Browser()->List(), "old.txt"));
    // Ctrl+R opens the same kind of in-place editor on the selected file.
    Key(Qt::Key_R, Qt::ControlModifier); // "Rename selected"
    editor = QApplication::focusWidget();
    ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, "new.txt");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(dir + "/new.txt"); }));
    EXPECT_FALSE(QFileInfo::exists(dir + "/old.txt"));
}

// F5 resets the label, the list and the process's current directory to "/". The history is kept
// and the flag is cleared.
TEST_F(BrowserTest, RefreshGoesToTheRootAndKeepsTheHistory)
{
    const QString a = Make("A/");
    ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), a));
    Key(Qt::Key_F5);
    EXPECT_EQ(Shown(), "/");
    EXPECT_EQ(F->Browser()->List()->Folder(), "/");
    EXPECT_EQ(QDir::currentPath(), "/");
    EXPECT_EQ(F->ShellHistory.first(), a);
    EXPECT_FALSE(F->HistoryProcess);
}

TEST_F(BrowserTest, ViewSwitchesAndTheObjectFileButton)
{
    // The state lambdas run after each trigger, so they read the widgets as changed by the action.
    const struct {
        QAction* item;
        std::function<bool()> state;
    } switches[] = {
        {F->FileListAsReportAction, [this] { return F->Browser()->List()->ViewStyle() == TShellList::vsReport; }},
        {F->DirectoryInformationAction, [this] { return F->Browser()->DirectoryBar()->isVisible(); }},
        {F->DestinationFileAction, [this] { return Part<QWidget>(F, "DestinationFilePanel")->isVisible(); }},
    };
    for (const auto& s : switches) {
        SCOPED_TRACE(s.item->text().toStdString());
        // Two triggers per action check both the on and the off state against the action's check
        // mark.
        for (int i = 0; i < 2; ++i) {
            s.item->trigger(); // as the menu does
            EXPECT_EQ(s.state(), s.item->isChecked());
        }
    }

    const QString dir = Make("O/");
    Make("O/key.jpg");
    ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), dir));
    ASSERT_NO_FATAL_FAILURE(ClickEntry(F->Browser()->List(), "key.jpg"));
    // The panel is shown by hand before its button is clicked.
    Part<QWidget>(F, "ObjectFilePanel")->show();
    const QString objectFile = NX_System::ObjectFile;
    // The button copies the selected file's path into the label but leaves NX_System::ObjectFile
    // as it was.
    Click(Part<QToolButton>(F, "ObjectFileButton"));
    EXPECT_EQ(Part<QLabel>(F, "ObjectFileLabel")->text(), dir + "/key.jpg");
    EXPECT_EQ(NX_System::ObjectFile, objectFile);
}

// Files show the icon theme's picture for their type; folders keep the
// program's own.
TEST_F(BrowserTest, FilesShowTheIconOfTheirType)
{
    // A trailing slash makes Make create a folder, so "I/sub/" is a directory.
    const QString dir = Make("I/");
    for (const char* name : {"I/notes.txt", "I/photo.png", "I/sub/"})
        Make(name);
    // cleanPath drops the trailing slash so the path matches the tree's form of it.
    ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), QDir::cleanPath(dir)));
    // Waiting until photo.png has a laid-out rect ensures the list has read the folder before its
    // icons are checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return F->Browser()->List()->ItemRect("photo.png").isValid(); }));
    if (QIcon::themeName().isEmpty())
        GTEST_SKIP() << "no icon theme is installed";
    const QAbstractFileIconProvider* icons = F->Browser()->List()->Model()->iconProvider();
    ASSERT_TRUE(icons);
    auto iconName = [&](const char* name) { return icons->icon(QFileInfo(dir + "/" + name)).name(); };
    EXPECT_FALSE(iconName("notes.txt").isEmpty());
    EXPECT_FALSE(iconName("photo.png").isEmpty());
    EXPECT_NE(iconName("notes.txt"), iconName("photo.png"));
    // A folder's icon is the provider's generic Folder icon, not a per-folder one.
    EXPECT_EQ(iconName("sub"), icons->icon(QAbstractFileIconProvider::Folder).name());
}

// Only bits 0 to 25 count, and the highest set one picks the letter. Bits 4 and 6 give G. Bit 26
// alone gives an empty string, and an all-ones mask gives Z.
TEST(DriveLetterOfMask, TheHighestOfTheTwentySixBitsWins)
{
    const struct {
        quint32 mask;
        const char* letter;
    } cases[] = {
        {0, ""},
        {1u << 0, "A"},
        {(1u << 4) | (1u << 6), "G"},
        {1u << 25, "Z"},
        {1u << 26, ""},
        {0xFFFFFFFFu, "Z"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DriveLetterOfMask(c.mask), QString::fromLatin1(c.letter)) << c.mask;
}

// The table uses the mountinfo layout, with fields after the "-" separator giving the filesystem
// type and source. The malformed last line is dropped, which leaves four entries.
TEST(MountTable, EntriesAndVolumes)
{
    const QByteArray table =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:5 / /proc rw - proc proc rw\n"
        "41 22 8:17 / /media/my\\040stick rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw\n"
        "42 22 7:0 / /snap/core/1 ro - squashfs /dev/loop0 ro\n"
        "broken line\n";
    const QList<TMountEntry> entries = ParseMountInfo(table);
    ASSERT_EQ(entries.size(), 4);
    const struct {
        const char* point;
        bool volume;
    } expected[] = {{"/", true}, {"/proc", false}, {"/media/my stick", true}, {"/snap/core/1", false}};
    for (int i = 0; i < 4; ++i) {
        // The \040 escape in the third mount point is decoded to a space.
        EXPECT_EQ(entries[i].MountPoint, QString::fromLatin1(expected[i].point));
        // Only the ext4 and vfat entries on /dev devices count as volumes. proc and the squashfs
        // loop mount do not.
        EXPECT_EQ(IsVolume(entries[i]), expected[i].volume) << expected[i].point;
    }
}

TEST_F(BrowserTest, ADeviceThatComesOrGoesAsksWhetherToTerminate)
{
    // A temporary file stands in as the mount table, and the test calls Poll by hand.
    QTemporaryFile table;
    ASSERT_TRUE(table.open());
    const QByteArray root = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
    const QByteArray stick = "41 22 8:17 / /media/stick rw - vfat /dev/sdb1 rw\n";
    const QByteArray memory = "43 22 0:40 / /run/user/0 rw - tmpfs tmpfs rw\n";
    // Each write truncates and rewrites the whole table. The flush makes the next Poll read the
    // new contents.
    auto write = [&](const QByteArray& text) {
        table.resize(0);
        table.write(text);
        table.flush();
    };
    // The file already holds the root entry when the watch is pointed at it.
    write(root);
    F->MountWatch->SetTablePath(table.fileName());

    // Not a volume: no question.
    write(root + memory);
    F->MountWatch->Poll();
    EXPECT_TRUE(MessageBox::ShownTexts().isEmpty());

    // Arrival, answered No: the focus goes to the folder tree.
    F->Browser()->List()->setFocus();
    MessageBox::SetNextAnswers({QMessageBox::No});
    write(root + memory + stick);
    F->MountWatch->Poll();
    EXPECT_EQ(MessageBox::ShownTexts(), QStringList{"New device added [ /media/stick ]\rTerminate application?"});
    EXPECT_TRUE(F->Browser()->Tree()->hasFocus());
    EXPECT_TRUE(F->isVisible());

    // Removal, answered Yes: the application ends.
    MessageBox::ShownTexts().clear();
    MessageBox::SetNextAnswers({QMessageBox::Yes});
    write(root + memory);
    F->MountWatch->Poll();
    EXPECT_EQ(MessageBox::ShownTexts(), QStringList{"External USB ejected [ /media/stick ]\rTerminate application?"});
    EXPECT_FALSE(F->isVisible());
}

} // namespace
