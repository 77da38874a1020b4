// What a screen reader meets, with accessibility switched on as a screen
// reader switches it on: the interfaces of the browser's views, the events
// that the windows send while a user works with the keyboard, the roles and
// relations of the status parts, and the help page.
#include "tests/gui/online_test_support.h"
#include "tests/gui/process_fixture.h"

#include "gui/online/help_window.h"

#include <QAccessible>
#include <QPointer>
#include <QSet>
#include <QToolBar>
#include <QWebEngineView>

#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <functional>

using namespace qvr;

namespace {

// Turns accessibility on for its lifetime and records every event a screen
// reader would receive, with what the reader would say about its object.
class TReaderSpy {
public:
    struct TEvent {
        QAccessible::Event type;
        QPointer<QObject> object;
        int child;
        QString name;
        QString description;
        QAccessible::State changed; // state events only
        QPointer<QWidget> focusWidget; // where the keyboard was when it came
    };

    TReaderSpy()
    {
        Platform()->setActive(true);
        Instance() = this;
        QAccessible::installUpdateHandler(&Record);
    }
    ~TReaderSpy()
    {
        QAccessible::installUpdateHandler(nullptr);
        Instance() = nullptr;
        Platform()->setActive(false);
    }

    static bool Available() { return Platform() != nullptr; }

    QList<TEvent> Of(QAccessible::Event type) const
    {
        QList<TEvent> found;
        for (const TEvent& e : Events) {
            if (e.type == type)
                found << e;
        }
        return found;
    }

    QList<TEvent> Events;

private:
    static QPlatformAccessibility* Platform()
    {
        QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
        return integration ? integration->accessibility() : nullptr;
    }
    static TReaderSpy*& Instance()
    {
        static TReaderSpy* instance = nullptr;
        return instance;
    }
    static void Record(QAccessibleEvent* event)
    {
        TReaderSpy* spy = Instance();
        if (!spy)
            return;
        TEvent e{event->type(), event->object(), event->child(), {}, {}, {}, QApplication::focusWidget()};
        if (QAccessibleInterface* iface = event->accessibleInterface()) {
            e.name = iface->text(QAccessible::Name);
            e.description = iface->text(QAccessible::Description);
        }
        if (event->type() == QAccessible::StateChanged)
            e.changed = static_cast<QAccessibleStateChangeEvent*>(event)->changedStates();
        spy->Events << e;
    }
};

// Every interface below root, depth first.
void Walk(QAccessibleInterface* root, const std::function<void(QAccessibleInterface*)>& visit, int depth = 0)
{
    if (!root || depth > 40)
        return;
    visit(root);
    for (int i = 0, n = root->childCount(); i < n; ++i)
        Walk(root->child(i), visit, depth + 1);
}

// The objects that say they are focused, each once (a part may be reached
// on two ways through the tree).
QStringList FocusedObjects(QWidget* window)
{
    QStringList focused;
    QSet<QAccessibleInterface*> seen;
    Walk(QAccessible::queryAccessibleInterface(window), [&](QAccessibleInterface* iface) {
        if (iface->state().focused && !seen.contains(iface)) {
            seen.insert(iface);
            focused << iface->text(QAccessible::Name) + " (" + QString::number(iface->role()) + ")";
        }
    });
    return focused;
}

QStringList ChildNames(QAccessibleInterface* iface)
{
    QStringList names;
    for (int i = 0; i < iface->childCount(); ++i)
        names << iface->child(i)->text(QAccessible::Name);
    return names;
}

class ScreenReaderTest : public ProcessTest {
protected:
    void SetUp() override
    {
        ProcessTest::SetUp();
        if (!TReaderSpy::Available())
            GTEST_SKIP() << "this platform has no accessibility";
        Spy = std::make_unique<TReaderSpy>();
    }
    void TearDown() override
    {
        Spy.reset();
        ProcessTest::TearDown();
    }

    // The names of the entries of the folder, in the order of the model.
    QStringList ModelNames(TShellList* list)
    {
        QStringList names;
        QFileSystemModel* model = list->Model();
        const QModelIndex root = list->ActiveView()->rootIndex();
        for (int row = 0; row < model->rowCount(root); ++row)
            names << model->fileName(model->index(row, 0, root));
        return names;
    }

    InfoWatcher Info;
    std::unique_ptr<TReaderSpy> Spy;
};

// ---------------------------------------------------------------------------
// The file list and the folder tree
// ---------------------------------------------------------------------------

TEST_F(ScreenReaderTest, TheFileListReportsTheEntriesOnScreenAndTheirEvents)
{
    const QString dir = QFileInfo(Make("small/alpha.txt", "12345")).absolutePath();
    Make("small/beta.dat", QByteArray(2048, 'b'));
    Make("small/sub/");
    ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), dir));
    TShellList* list = F->Browser()->List();
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->Folder() == dir && ModelNames(list).size() == 3; }));

    for (const TShellList::TViewStyle style : {TShellList::vsIcon, TShellList::vsReport}) {
        SCOPED_TRACE(style == TShellList::vsIcon ? "icons" : "report");
        list->SetViewStyle(style);
        QAbstractItemView* view = list->ActiveView();
        QAbstractItemView* other = list->findChild<QAbstractItemView*>(
            style == TShellList::vsIcon ? "LocalFileListReport" : "LocalFileListIcons");
        ASSERT_TRUE(other);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view);
        ASSERT_TRUE(iface);

        // Exactly the entries of the folder, one item each, named by the file name.
        EXPECT_EQ(iface->role(), QAccessible::List);
        EXPECT_EQ(iface->text(QAccessible::Name), "Select file");
        const QStringList names = ModelNames(list);
        EXPECT_EQ(ChildNames(iface), names);
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface* item = iface->child(i);
            EXPECT_EQ(item->role(), QAccessible::ListItem);
            EXPECT_EQ(item->parent(), iface);
            EXPECT_EQ(iface->indexOfChild(item), i);
            EXPECT_EQ(iface->child(i), item) << "the same item each time";
        }
        // Type and size in the description.
        QFileSystemModel* model = list->Model();
        const QModelIndex alpha = model->index(dir + "/alpha.txt");
        QAccessibleInterface* alphaItem = iface->child(int(names.indexOf("alpha.txt")));
        ASSERT_TRUE(alphaItem);
        EXPECT_EQ(alphaItem->text(QAccessible::Description), model->type(alpha) + ", " + QLocale().formattedDataSize(5));
        EXPECT_EQ(iface->child(int(names.indexOf("sub")))->text(QAccessible::Description),
                  model->type(model->index(dir + "/sub")));

        // The view that is not shown is no part of the window's tree, and has no name.
        QAccessibleInterface* pages = iface->parent();
        ASSERT_TRUE(pages);
        EXPECT_EQ(pages->childCount(), 1);
        EXPECT_EQ(pages->child(0), iface);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(other)->text(QAccessible::Name), "");

        // End selects the last entry: focus and selection are said on the view shown.
        view->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));
        Spy->Events.clear();
        QTest::keyClick(view, Qt::Key_End);
        QTest::keyClick(view, Qt::Key_Home);
        const QString last = names.last();
        const QString first = names.first();
        QStringList focusNames, selectedNames;
        for (const auto& e : Spy->Events) {
            if (e.type != QAccessible::Focus && e.type != QAccessible::SelectionAdd)
                continue;
            EXPECT_EQ(e.object, view) << "an item event from " << (e.object ? e.object->objectName().toStdString() : "-");
            (e.type == QAccessible::Focus ? focusNames : selectedNames) << e.name;
        }
        EXPECT_EQ(focusNames, QStringList({last, first}));
        EXPECT_EQ(selectedNames, QStringList({last, first}));
        EXPECT_EQ(Part<QLineEdit>(F, "FileNameEdit")->text(), first == "sub" ? QFileInfo(dir + "/" + last).fileName() : first);

        // Focused: the view with the keyboard and its entry, nothing else.
        EXPECT_EQ(FocusedObjects(F), QStringList({"Select file (" + QString::number(QAccessible::List) + ")",
                                                  first + " (" + QString::number(QAccessible::ListItem) + ")"}));
        QAccessibleInterface* current = iface->focusChild();
        ASSERT_TRUE(current);
        EXPECT_EQ(current->text(QAccessible::Name), first);
        EXPECT_TRUE(current->state().selected);
    }
}

TEST_F(ScreenReaderTest, TheFolderTreeHasOneNamedItemPerRowWithItsStateAndLevel)
{
    const QString dir = QFileInfo(Make("tree/top/inner/file.txt")).absolutePath();
    const QString top = QFileInfo(dir).absolutePath();
    Make("tree/top/other/");
    ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), top));
    TShellTree* tree = F->Browser()->Tree();
    QFileSystemModel* model = tree->Model();
    tree->expand(model->index(top));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->rowCount(model->index(top)) == 2; }));

    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(tree);
    ASSERT_TRUE(iface);
    EXPECT_EQ(iface->role(), QAccessible::Tree);
    // One item per row on screen, each named, and nothing else.
    int rows = 0;
    for (QModelIndex i = model->index(0, 0); i.isValid(); i = tree->indexBelow(i))
        ++rows;
    ASSERT_EQ(iface->childCount(), rows);
    int topChild = -1;
    for (int i = 0; i < rows; ++i) {
        QAccessibleInterface* item = iface->child(i);
        EXPECT_EQ(item->role(), QAccessible::TreeItem);
        EXPECT_FALSE(item->text(QAccessible::Name).isEmpty()) << "row " << i;
        if (item->state().selected)
            topChild = i;
    }
    ASSERT_GE(topChild, 0) << "no selected folder";
    QAccessibleInterface* topItem = iface->child(topChild);
    EXPECT_EQ(topItem->text(QAccessible::Name), "top");
    int level = 0;
    for (QModelIndex i = model->index(top); i.isValid(); i = i.parent())
        ++level;
    EXPECT_EQ(topItem->text(QAccessible::Description), QString("Level %1").arg(level));
    EXPECT_TRUE(topItem->state().expandable);

    // Opening and closing a folder is said, and its state follows.
    const QModelIndex topIndex = model->index(top);
    tree->collapse(topIndex);
    EXPECT_TRUE(topItem->state().collapsed);
    Spy->Events.clear();
    tree->expand(topIndex);
    EXPECT_TRUE(topItem->state().expanded);
    EXPECT_FALSE(topItem->state().collapsed);
    tree->collapse(topIndex);
    const auto changes = Spy->Of(QAccessible::StateChanged);
    ASSERT_EQ(changes.size(), 2);
    for (const auto& e : changes) {
        EXPECT_EQ(e.object, tree);
        EXPECT_EQ(e.name, "top");
        EXPECT_TRUE(e.changed.expanded);
    }

    // Entering the tree names the current folder, and only the tree's item has the focus.
    F->Password()->show();
    F->Password()->Edit()->setFocus();
    Spy->Events.clear();
    tree->setFocus(Qt::TabFocusReason);
    // The folder is said after the tree itself.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const auto focus = Spy->Of(QAccessible::Focus);
        return !focus.isEmpty() && focus.last().child >= 0;
    }));
    const auto focus = Spy->Of(QAccessible::Focus);
    EXPECT_EQ(focus.last().object, tree);
    EXPECT_EQ(focus.last().name, "top");
    EXPECT_EQ(FocusedObjects(F), QStringList({"Select folder (" + QString::number(QAccessible::Tree) + ")",
                                              "top (" + QString::number(QAccessible::TreeItem) + ")"}));
}

// ---------------------------------------------------------------------------
// Preparing, starting, after the process
// ---------------------------------------------------------------------------

struct TPrepareCase {
    const char* name;
    bool standard;   // "Use standard encription"
    bool simple;     // "Use simple protection"
    Qt::Key key;
    const char* said;
    const char* focus;
};

TEST_F(ScreenReaderTest, PreparingMovesTheKeyboardToTheFirstFieldAndSaysTheKind)
{
    const TPrepareCase cases[] = {
        {"standard lock", true, false, Qt::Key_F11, "Encrypt file: standard encryption", "PasswordEdit"},
        {"standard unlock", true, false, Qt::Key_F12, "Decrypt file: standard decryption", "PasswordEdit"},
        {"password lock", true, true, Qt::Key_F11, "Encrypt file: lock with the password", "PasswordEdit"},
        {"object-file unlock", false, false, Qt::Key_F12, "Decrypt file: unlock with the object file", "FileNameEdit"},
    };
    PickFile(Make("prepared.txt"));
    for (const TPrepareCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetOption(S->StandartEncription, c.standard);
        SetOption(S->SimpleProtectionKey, c.simple);
        F->Browser()->Tree()->setFocus();
        Spy->Events.clear();
        Key(c.key);
        ASSERT_TRUE(QApplication::focusWidget());
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focus);
        // The reader names the field with the kind as it reaches it.
        const auto focus = Spy->Of(QAccessible::Focus);
        ASSERT_FALSE(focus.isEmpty());
        EXPECT_EQ(focus.last().object->objectName(), c.focus);
        EXPECT_EQ(focus.last().description, c.said);
        // The lamp and the start button carry it, and say that they changed.
        for (QWidget* part : {static_cast<QWidget*>(Part<QToolButton>(F, "ReadyIndicator")), static_cast<QWidget*>(F->ProcessBar()->StartButton())}) {
            EXPECT_EQ(QAccessible::queryAccessibleInterface(part)->text(QAccessible::Description), c.said);
            const bool told = std::any_of(Spy->Events.begin(), Spy->Events.end(), [&](const auto& e) {
                return e.type == QAccessible::DescriptionChanged && e.object == part;
            });
            EXPECT_TRUE(told || (c.key == Qt::Key_F11 && c.simple)) << part->objectName().toStdString();
        }
    }
    // F11 pressed again in the password field says it again.
    SetOption(S->StandartEncription, true);
    SetOption(S->SimpleProtectionKey, false);
    Key(Qt::Key_F11);
    Spy->Events.clear();
    QTest::keyClick(F->Password()->Edit(), Qt::Key_F11);
    ASSERT_FALSE(Spy->Of(QAccessible::Focus).isEmpty());
    EXPECT_EQ(Spy->Of(QAccessible::Focus).last().description, "Encrypt file: standard encryption");

    // Reached by the shortcut, the password edit starts afresh, so that what
    // is typed next is not added to an earlier password; a standard password
    // that the lock has just copied in stays.
    F->Password()->Edit()->setText("earlier");
    F->Browser()->Tree()->setFocus();
    Key(Qt::Key_F11);
    EXPECT_EQ(F->Password()->Edit()->text(), "");
    StandardEncriptingForm->PasswordEdit->setText("standard");
    QTest::mouseClick(F->Password()->UseStandard(), Qt::LeftButton);
    F->Browser()->Tree()->setFocus();
    Key(Qt::Key_F11);
    EXPECT_EQ(QApplication::focusWidget(), F->Password()->Edit());
    EXPECT_EQ(F->Password()->Edit()->text(), "standard");

    // A cancel takes the kind away again.
    F->CancelProcessAction->trigger();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(F->ProcessBar()->StartButton())->text(QAccessible::Description), "");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Part<QToolButton>(F, "ReadyIndicator"))->text(QAccessible::Description), "");

    // Ctrl+F opens the search with the keyboard in its name field.
    Key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Part<QWidget>(F, "SearchPanel")->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), Part<QLineEdit>(F, "SearchFileEdit"));
}

TEST_F(ScreenReaderTest, StartWithoutASelectedFileSaysWhy)
{
    Key(Qt::Key_F11);
    TypePassword("pw");
    ASSERT_TRUE(Part<QLineEdit>(F, "FileNameEdit")->text().isEmpty());
    MessageBox::SetNextAnswers({QMessageBox::Ok});
    ClickStart();
    EXPECT_EQ(MessageBox::ShownTexts(), QStringList({"No file selected. Select a file in the file list."}));
    EXPECT_FALSE(F->ProcessBusy());
    EXPECT_EQ(QApplication::focusWidget(), F->Browser()->List()->ActiveView());
    EXPECT_TRUE(QDir(NX_System::ProtectedFolder).isEmpty());
}

TEST_F(ScreenReaderTest, AfterAProcessOneObjectHasTheFocus)
{
    const QString source = Make("focus/after.txt", "some words");
    PickFile(source);
    Key(Qt::Key_F11);
    TypePassword("pw");
    Spy->Events.clear();
    QTest::keyClick(F->ProcessBar()->StartButton(), Qt::Key_Space);
    ASSERT_TRUE(Info.WaitFor(1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !F->ProcessBusy(); }));
    QApplication::setActiveWindow(F);
    ASSERT_TRUE(QTest::qWaitForWindowActive(F));
    QCoreApplication::processEvents();

    // Every focus event went to where the keyboard was.
    for (const auto& e : Spy->Of(QAccessible::Focus)) {
        QObject* owner = e.object;
        EXPECT_TRUE(owner && e.focusWidget && (owner == e.focusWidget || owner == e.focusWidget->focusProxy()))
            << "focus said on " << (owner ? owner->objectName().toStdString() : "-") << " while the keyboard was on "
            << (e.focusWidget ? e.focusWidget->objectName().toStdString() : "nothing");
    }
    // Focused: the control with the keyboard (and its current entry, when it
    // is a view), nothing else.
    ASSERT_TRUE(QApplication::focusWidget());
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(QApplication::focusWidget());
    QStringList expected = {control->text(QAccessible::Name) + " (" + QString::number(control->role()) + ")"};
    if (QAccessibleInterface* entry = control->focusChild(); entry && entry != control)
        expected << entry->text(QAccessible::Name) + " (" + QString::number(entry->role()) + ")";
    EXPECT_EQ(FocusedObjects(F), expected);
}

// ---------------------------------------------------------------------------
// Roles and relations
// ---------------------------------------------------------------------------

TEST_F(ScreenReaderTest, StatusPartsHaveTheRolesAndRelationsAReaderExpects)
{
    // Toolbar and navigation buttons: the description is not the name again.
    for (QWidget* bar : {static_cast<QWidget*>(Part<QToolBar>(F, "MainToolBar")), Part<QWidget>(F, "NavigationPanel")}) {
        for (QToolButton* button : bar->findChildren<QToolButton*>()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(button);
            const QString name = iface->text(QAccessible::Name).trimmed();
            if (name.isEmpty())
                continue; // the tool bar's own extension button
            EXPECT_FALSE(iface->text(QAccessible::Description).contains(name)) << name.toStdString();
        }
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(F->findChild<QToolButton*>("EncriptReadyButton"))->text(QAccessible::Description), "F11");

    // The lamps are status texts, not buttons.
    for (QWidget* lamp : {static_cast<QWidget*>(Part<QToolButton>(F, "ReadyIndicator")), static_cast<QWidget*>(Part<QToolButton>(F, "ProcessIndicator"))}) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(lamp);
        EXPECT_EQ(iface->role(), QAccessible::StaticText) << lamp->objectName().toStdString();
        EXPECT_TRUE(iface->state().disabled);
    }

    // The object picture is a picture.
    auto* picture = S->findChild<QWidget*>("SelectedKeyImage");
    ASSERT_TRUE(picture);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(picture)->role(), QAccessible::Graphic);

    // The values of the standard settings come after their captions, which label them.
    const std::pair<const char*, QLabel*> values[] = {
        {"Effective key size:", StandardEncriptingForm->KeySizeLabel},
        {"Block size:", StandardEncriptingForm->BlockSizeLabel},
        {"Hash size:", StandardEncriptingForm->HashSizeLabel},
        {"Cipher mode:", StandardEncriptingForm->findChild<QLabel*>("CipherModeLabel")},
    };
    for (const auto& [caption, value] : values) {
        SCOPED_TRACE(caption);
        ASSERT_TRUE(value);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(value);
        const auto labels = iface->relations(QAccessible::Label);
        ASSERT_EQ(labels.size(), 1);
        QAccessibleInterface* label = labels.first().first;
        EXPECT_EQ(label->text(QAccessible::Name), caption);
        QAccessibleInterface* parent = iface->parent();
        EXPECT_LT(parent->indexOfChild(label), parent->indexOfChild(iface));
        const auto labelled = label->relations(QAccessible::Labelled);
        ASSERT_EQ(labelled.size(), 1);
        EXPECT_EQ(labelled.first().first, iface);
    }
}

// ---------------------------------------------------------------------------
// The help window
// ---------------------------------------------------------------------------

TEST_F(ScreenReaderTest, TheHelpPageIsReadableAndAddsNoWindowOfItsOwn)
{
    OnlineTest::HttpServer server;
    ASSERT_TRUE(server.Listen());
    OnlineTest::ScopedEnv host("QVR_WEB_HOST", "127.0.0.1");
    OnlineTest::ScopedEnv port("QVR_WEB_PORT", QByteArray::number(server.Port()));
    server.Route("/QVR/Help/ENU/index.html",
                 OnlineTest::HttpServer::Reply(200,
                                               "<html><head><title>Help</title></head>"
                                               "<body><h1>Locking</h1><p>How to lock a file.</p></body></html>",
                                               "text/html"));
    QStringList windows;
    bool pageRead = false;
    const bool acted = OnlineTest::RunModal(HelpForm, [] { HelpForm->Execute(); }, [&] {
        ASSERT_TRUE(QTest::qWaitFor([] { return HelpForm->WB && !HelpForm->WB->page()->isLoading(); }, 30000));
        // The page's own tree hangs below the web view once the engine has built it.
        pageRead = QTest::qWaitFor([&] {
            bool found = false;
            Walk(QAccessible::queryAccessibleInterface(HelpForm->WB), [&](QAccessibleInterface* iface) {
                for (auto text : {QAccessible::Name, QAccessible::Value, QAccessible::Description})
                    found = found || iface->text(text).contains("How to lock a file.");
            });
            return found;
        }, 20000);
        QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
        for (int i = 0; i < application->childCount(); ++i)
            windows << application->child(i)->text(QAccessible::Name);
        HelpForm->reject();
    });
    ASSERT_TRUE(acted);
    EXPECT_TRUE(pageRead) << "the page's text is not in the accessibility tree";
    EXPECT_TRUE(windows.contains("Help Information")) << windows.join(", ").toStdString();
    EXPECT_FALSE(windows.contains("Offscreen")) << windows.join(", ").toStdString();
}

} // namespace
