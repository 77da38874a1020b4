// The file-list panel and AddressList, list files, the process information
// file, the search, packages of the lock files folder, and files dropped onto
// the window.
#include "tests/gui/process_fixture.h"

#include "gui/file_manager_window.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>

using namespace qvr;

namespace {

class FileListPanelTest : public ProcessTest {
protected:
    QStringList PanelLines() const
    {
        const QString text = F->Information()->FileList()->toPlainText();
        return text.isEmpty() ? QStringList() : text.split('\n');
    }
    void AltClick(const QString& name)
    {
        ASSERT_NO_FATAL_FAILURE(ClickEntry(F->Browser()->List(), name, Qt::AltModifier));
        QCoreApplication::processEvents();
    }
    void ShowFolder(const QString& folder)
    {
        ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), folder));
        ASSERT_TRUE(QTest::qWaitFor([&] { return F->Browser()->List()->Folder() == folder; }));
    }
    // Runs a command with a shortcut; in the picker, goes to the folder,
    // clicks the file (when given) or types the name, and presses OK.
    void WithPicker(const QKeySequence& shortcut, const QString& folder, const QString& file, const QString& name = {},
                    bool ok = true)
    {
        RunModal(
            LocalFile,
            [&] {
                ASSERT_NO_FATAL_FAILURE(ClickFolder(LocalFile->ShellTree, folder));
                if (!file.isEmpty()) {
                    ASSERT_NO_FATAL_FAILURE(ClickEntry(LocalFile->LocalFileList, file));
                }
                if (!name.isEmpty()) {
                    LocalFile->FileNameEdit->clear();
                    QTest::keyClicks(LocalFile->FileNameEdit, name);
                }
                QTest::mouseClick(ok ? LocalFile->OkButton : LocalFile->CancelButton, Qt::LeftButton);
            },
            [&] {
                QApplication::setActiveWindow(F);
                QTest::keySequence(F->Browser()->Tree(), shortcut);
            });
    }
    static QByteArray Python(const QString& script, const QStringList& arguments)
    {
        QProcess py;
        py.start("/usr/bin/python3", QStringList{"-c", script} + arguments);
        EXPECT_TRUE(py.waitForFinished(30000));
        EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
        return py.readAllStandardOutput();
    }

    InfoWatcher Info;
};

TEST_F(FileListPanelTest, LogAndFileListShareThePanel)
{
    F->FileListAction->trigger();
    EXPECT_TRUE(F->Information()->FileList()->isVisible());
    EXPECT_FALSE(F->Information()->Log()->isVisible());
    EXPECT_FALSE(F->ProcessInformationAction->isChecked());
    EXPECT_EQ(F->Information()->Header()->text(), "File List");
    // Unchecking changes nothing else.
    F->FileListAction->trigger();
    EXPECT_TRUE(F->Information()->FileList()->isVisible());
    F->ProcessInformationAction->trigger();
    EXPECT_TRUE(F->Information()->Log()->isVisible());
    EXPECT_FALSE(F->Information()->FileList()->isVisible());
    EXPECT_FALSE(F->FileListAction->isChecked());
    EXPECT_EQ(F->Information()->Header()->text(), "Process Informatiion");
}

TEST_F(FileListPanelTest, AltClickAddsEachFileOnceAndAClickRefillsThePanel)
{
    const QString dir = Make("list/");
    const QString report = Make("list/Report.txt"), other = Make("list/other.doc");
    Make("list/report.TXT");
    Make("list/sub/");
    ASSERT_NO_FATAL_FAILURE(ShowFolder(dir));

    // With the log shown, an Alt + click adds nothing.
    ASSERT_NO_FATAL_FAILURE(AltClick("Report.txt"));
    EXPECT_EQ(F->AddressList.Count(), 0);

    F->FileListAction->trigger();
    for (const char* name : {"Report.txt", "Report.txt", "report.TXT", "other.doc", "sub"})
        ASSERT_NO_FATAL_FAILURE(AltClick(name));
    // Once each (letter case ignored), sorted; folders are not files to lock.
    EXPECT_EQ(F->AddressList.Strings(), QStringList({other, report}));
    EXPECT_EQ(PanelLines(), QStringList({other, report}));

    // A plain click replaces whatever the panel holds by AddressList.
    F->Information()->FileList()->setPlainText("/typed/by/hand");
    ASSERT_NO_FATAL_FAILURE(ClickEntry(F->Browser()->List(), "other.doc"));
    QCoreApplication::processEvents();
    EXPECT_EQ(PanelLines(), QStringList({other, report}));

    // "New File List ..." empties both.
    QTest::keySequence(F->Browser()->Tree(), QKeySequence("Ctrl+Alt+N"));
    EXPECT_EQ(PanelLines(), QStringList());
    EXPECT_EQ(F->AddressList.Count(), 0);
    ASSERT_NO_FATAL_FAILURE(ClickEntry(F->Browser()->List(), "Report.txt"));
    QCoreApplication::processEvents();
    EXPECT_EQ(PanelLines(), QStringList());
}

TEST_F(FileListPanelTest, ListFilesLoadAndSaveInTheirEncoding)
{
    const QString dir = Make("lists/");
    const QString umlaut = QString::fromUtf8("/data/Gr\xc3\xbc\xc3\x9f" "e.txt");
    Make("lists/marked.txt", "\xEF\xBB\xBF" + umlaut.toUtf8() + "\r\n/data/b.txt\r\n");
    Make("lists/plain.txt", "/data/c.txt\r\n/data/d.txt");
    F->FileListAction->trigger();

    ASSERT_NO_FATAL_FAILURE(WithPicker(QKeySequence("Ctrl+L"), dir, "marked.txt"));
    EXPECT_EQ(PanelLines(), QStringList({umlaut, "/data/b.txt"}));
    EXPECT_EQ(F->AddressList.Count(), 0); // loading leaves AddressList alone
    ASSERT_NO_FATAL_FAILURE(WithPicker(QKeySequence("Ctrl+Alt+S"), dir, {}, "again"));
    EXPECT_EQ(Read(dir + "/again.txt"), "\xEF\xBB\xBF" + umlaut.toUtf8() + "\r\n/data/b.txt");

    ASSERT_NO_FATAL_FAILURE(WithPicker(QKeySequence("Ctrl+L"), dir, "plain.txt"));
    EXPECT_EQ(PanelLines(), QStringList({"/data/c.txt", "/data/d.txt"}));
    // The output path rule: the default name, a name with the extension, one
    // without.
    const struct {
        QString folder, name, written;
    } saves[] = {
        {dir, "", dir + "/Result.txt"},
        {dir, "mine.txt", dir + "/mine.txt"},
        {dir, "mine2", dir + "/mine2.txt"},
    };
    for (const auto& save : saves) {
        SCOPED_TRACE(save.written.toStdString());
        ASSERT_NO_FATAL_FAILURE(WithPicker(QKeySequence("Ctrl+Alt+S"), save.folder, {}, save.name));
        EXPECT_EQ(Read(save.written), "/data/c.txt\r\n/data/d.txt");
    }

    // A cancelled load leaves the panel empty.
    ASSERT_NO_FATAL_FAILURE(WithPicker(QKeySequence("Ctrl+L"), dir, "plain.txt", {}, false));
    EXPECT_EQ(PanelLines(), QStringList());
}

TEST_F(FileListPanelTest, ProcessInformationIsSavedLineByLine)
{
    const QString source = Make("log/a.txt", "abc");
    ASSERT_NO_FATAL_FAILURE(PickFile(source));
    Key(Qt::Key_F11);
    TypePassword("pw");
    ClickStart();
    ASSERT_TRUE(Info.WaitFor(1));
    const QString dir = Make("saved/");
    ASSERT_NO_FATAL_FAILURE(WithPicker(QKeySequence("Ctrl+S"), dir, {}, "log"));
    EXPECT_EQ(QString::fromUtf8(Read(dir + "/log.txt")), F->ProcessLogLines().join("\r\n"));
    EXPECT_EQ(F->ProcessLogLines().size(), 4);
}

TEST_F(FileListPanelTest, SearchListsMatchesDepthFirstAndFiltersTheList)
{
    const QString dir = Make("find/");
    const QString a = Make("find/a.txt"), c = Make("find/x.txt/c.doc");
    Make("find/b.doc");
    const QString x = dir + "/x.txt";
    ASSERT_NO_FATAL_FAILURE(ShowFolder(dir));

    QTest::keySequence(F->Browser()->Tree(), QKeySequence("Ctrl+F"));
    ASSERT_TRUE(Part<QWidget>(F, "SearchPanel")->isVisible());
    EXPECT_TRUE(F->Information()->Log()->isVisible());
    Part<QCheckBox>(F, "CreateFileListCheckBox")->setChecked(true);
    Part<QLineEdit>(F, "SearchFileEdit")->setFocus();
    QTest::keyClicks(Part<QLineEdit>(F, "SearchFileEdit"), "*.txt");
    QTest::keyClick(Part<QLineEdit>(F, "SearchFileEdit"), Qt::Key_Return);
    // The file-list panel comes up with the finds, a folder's contents before
    // the folder; b.doc is not among them.
    EXPECT_TRUE(F->Information()->FileList()->isVisible());
    EXPECT_EQ(F->Information()->Header()->text(), "File List");
    QStringList found = PanelLines();
    EXPECT_LT(found.indexOf(c), found.indexOf(x));
    found.sort();
    EXPECT_EQ(found, QStringList({a, x, c}));
    // The list shows the matching files of the folder (and its folders).
    EXPECT_EQ(F->Browser()->List()->Mask(), "*.txt");
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return F->Browser()->List()->ItemRect("a.txt").isValid() && !F->Browser()->List()->ItemRect("b.doc").isValid();
    }));

    // Without "Create file list" only the list is filtered.
    Part<QCheckBox>(F, "CreateFileListCheckBox")->setChecked(false);
    Part<QLineEdit>(F, "SearchFileEdit")->clear();
    QTest::keyClicks(Part<QLineEdit>(F, "SearchFileEdit"), "*.*");
    QTest::mouseClick(Part<QToolButton>(F, "SearchButton"), Qt::LeftButton);
    EXPECT_EQ(PanelLines().size(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return F->Browser()->List()->ItemRect("b.doc").isValid(); }));

    // An empty mask matches no name: the panel is cleared and nothing is
    // searched.
    Part<QCheckBox>(F, "CreateFileListCheckBox")->setChecked(true);
    Part<QLineEdit>(F, "SearchFileEdit")->clear();
    QTest::mouseClick(Part<QToolButton>(F, "SearchButton"), Qt::LeftButton);
    EXPECT_EQ(PanelLines(), QStringList());

    QTest::keySequence(F->Browser()->Tree(), QKeySequence("Ctrl+F"));
    EXPECT_FALSE(Part<QWidget>(F, "SearchPanel")->isVisible());
}

// Besides Alt + click: Insert and the context menu add the selected files.
TEST_F(FileListPanelTest, InsertAndTheContextMenuAddTheSelectedFiles)
{
    const QString dir = Make("add/");
    const QString a = Make("add/a.txt"), b = Make("add/b.txt");
    Make("add/sub/");
    ASSERT_NO_FATAL_FAILURE(ShowFolder(dir));
    ASSERT_NO_FATAL_FAILURE(ClickEntry(F->Browser()->List(), "a.txt"));
    QCoreApplication::processEvents();
    // With the log shown, the panel turns to the file list to show the file.
    F->Browser()->List()->ActiveView()->setFocus();
    QTest::keyClick(F->Browser()->List()->ActiveView(), Qt::Key_Insert);
    EXPECT_TRUE(F->Information()->FileList()->isVisible());
    EXPECT_EQ(F->AddressList.Strings(), QStringList{a});
    EXPECT_EQ(PanelLines(), QStringList{a});

    ASSERT_NO_FATAL_FAILURE(ClickEntry(F->Browser()->List(), "b.txt", Qt::ControlModifier));
    ASSERT_NO_FATAL_FAILURE(ClickEntry(F->Browser()->List(), "sub", Qt::ControlModifier));
    QCoreApplication::processEvents();
    EXPECT_TRUE(F->Browser()->List()->ActiveView()->actions().contains(F->AddToFileListAction));
    EXPECT_EQ(F->AddToFileListAction->text(), "Add to file list");
    F->AddToFileListAction->trigger();
    // Each file once; the folder is no file to lock.
    EXPECT_EQ(F->AddressList.Strings(), QStringList({a, b}));
    EXPECT_EQ(PanelLines(), QStringList({a, b}));
}

TEST_F(FileListPanelTest, PackageHoldsTheLockFilesFolder)
{
    const QString locked = QDir::cleanPath(NX_System::ProtectedFolder);
    for (const auto& [name, content] : {std::pair<QString, QByteArray>{"one.bin", RandomBytes(3000)},
                                        {"sub/two.bin", RandomBytes(20000)},
                                        {"sub/deeper/three", QByteArray()}}) {
        QDir().mkpath(QFileInfo(locked + "/" + name).absolutePath());
        QFile file(locked + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    const QString dest = Make("packages/");
    Make("packages/ZAZizudo.zip", "an old package");
    ASSERT_NO_FATAL_FAILURE(WithPicker(QKeySequence("F4"), dest, {}, {}));
    // An independent reader checks every entry's CRC and lists the names.
    const QByteArray listing = Python("import sys, zipfile\n"
                                      "z = zipfile.ZipFile(sys.argv[1])\n"
                                      "assert z.testzip() is None\n"
                                      "for i in sorted(z.infolist(), key=lambda i: i.filename):\n"
                                      "    print(i.filename, i.file_size, i.compress_type)\n",
                                      {dest + "/ZAZizudo.zip"});
    EXPECT_EQ(listing, "one.bin 3000 8\nsub/deeper/three 0 8\nsub/two.bin 20000 8\n");
    EXPECT_EQ(F->Browser()->List()->Folder(), dest);

    // A failure (the folder in the settings does not exist) is shown and
    // leaves the earlier package whole; the list still goes to its folder.
    const QByteArray before = Read(dest + "/ZAZizudo.zip");
    S->EncryptFolderEdit->setText(WorkPath("gone"));
    ASSERT_NO_FATAL_FAILURE(ShowFolder(WorkPath()));
    MessageBox::SetNextAnswers({QMessageBox::Ok});
    ASSERT_NO_FATAL_FAILURE(WithPicker(QKeySequence("F4"), dest, {}, "ZAZizudo"));
    EXPECT_TRUE(MessageBox::ShownTexts().value(MessageBox::ShownTexts().size() - 1).contains("gone")) << MessageBox::ShownTexts().value(MessageBox::ShownTexts().size() - 1).toStdString();
    EXPECT_EQ(Read(dest + "/ZAZizudo.zip"), before);
    EXPECT_EQ(F->Browser()->List()->Folder(), dest);
}

// A large package is written by a job: the window shows its progress and a
// busy cursor, and a cancel leaves the earlier package as it was.
TEST_F(FileListPanelTest, ALargePackageShowsItsProgressAndCanBeCancelled)
{
    const QString locked = QDir::cleanPath(NX_System::ProtectedFolder);
    for (int i = 0; i < 6; ++i) {
        QFile file(QStringLiteral("%1/big%2.bin").arg(locked).arg(i));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(RandomBytes(8 << 20));
    }
    const QString dest = Make("packages/");
    Make("packages/ZAZizudo.zip", "an old package");
    int shown = -1;
    bool busy = false, cancelled = false;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        auto* progress = F->findChild<QProgressDialog*>("PackageProgress");
        if (!progress || !progress->isVisible() || cancelled)
            return;
        busy = busy || (QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor);
        shown = std::max(shown, progress->value());
        if (shown > 0) {
            cancelled = true;
            auto* cancel = progress->findChild<QPushButton*>();
            ASSERT_TRUE(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        }
    });
    probe.start(5);
    ASSERT_NO_FATAL_FAILURE(WithPicker(QKeySequence("F4"), dest, {}, {}));
    probe.stop();
    EXPECT_TRUE(cancelled);
    EXPECT_GT(shown, 0);
    EXPECT_TRUE(busy);
    EXPECT_FALSE(QApplication::overrideCursor());
    EXPECT_EQ(Read(dest + "/ZAZizudo.zip"), "an old package");
    EXPECT_EQ(QDir(dest).entryList(QDir::Files | QDir::Hidden), QStringList{"ZAZizudo.zip"});
    EXPECT_EQ(F->Browser()->List()->Folder(), dest);
}

TEST_F(FileListPanelTest, DroppedFilesJoinTheListOrBecomeTheSource)
{
    const QString first = Make("drop/b-first.txt", "one"), second = Make("drop/a-second.txt", "two");
    const QString folder = Make("drop/folder/");
    F->FileListAction->trigger();

    auto drop = [](QWidget* target, const QList<QUrl>& urls, Qt::DropActions offered) {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QDropEvent dropped(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return std::make_tuple(enter.isAccepted(), dropped.isAccepted(), dropped.dropAction());
    };
    const QList<QUrl> urls = {QUrl::fromLocalFile(first), QUrl::fromLocalFile(folder),
                              QUrl("http://127.0.0.1/remote.txt"), QUrl::fromLocalFile(second)};

    // Onto the file-list panel: the files join AddressList and the panel;
    // the sender is told to copy, never to move (delete) them.
    auto [entered, accepted, action] = drop(F->Information()->FileList()->viewport(), urls, Qt::MoveAction | Qt::CopyAction);
    EXPECT_TRUE(entered);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(action, Qt::CopyAction);
    EXPECT_EQ(F->AddressList.Strings(), QStringList({second, first}));
    EXPECT_EQ(PanelLines(), QStringList({second, first}));
    drop(F->Information()->FileList()->viewport(), urls, Qt::MoveAction | Qt::CopyAction);
    EXPECT_EQ(F->AddressList.Count(), 2);

    // Onto the file list: the first file becomes the source.
    QWidget* list = F->Browser()->List()->ActiveView()->viewport();
    std::tie(entered, accepted, action) = drop(list, urls, Qt::MoveAction | Qt::CopyAction);
    EXPECT_TRUE(accepted);
    EXPECT_EQ(action, Qt::CopyAction);
    EXPECT_EQ(NX_System::JobSourceFile, first);
    EXPECT_EQ(Part<QLineEdit>(F, "FileNameEdit")->text(), "b-first.txt");
    EXPECT_EQ(F->Browser()->FolderLabel()->text(), QFileInfo(first).absolutePath());
    EXPECT_EQ(F->Browser()->List()->Folder(), QFileInfo(first).absolutePath());
    ASSERT_TRUE(QTest::qWaitFor([&] { return F->Browser()->List()->SelectedPath() == first; }));

    // Nothing that is no local file is taken; every file is where it was.
    std::tie(entered, accepted, action) = drop(list, {QUrl::fromLocalFile(folder)}, Qt::MoveAction);
    EXPECT_FALSE(entered);
    EXPECT_EQ(Read(first), "one");
    EXPECT_EQ(Read(second), "two");
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // The dropped source locks like a clicked one.
    Key(Qt::Key_F11);
    TypePassword("pw");
    ClickStart();
    ASSERT_TRUE(Info.WaitFor(1));
    EXPECT_EQ(Unprotect(NX_System::ProtectedFolder + "b-first.txt", "pw"), "one");
}

} // namespace
