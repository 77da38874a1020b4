// Shared set-up of the window tests: a home folder of the test's own (the
// documents folder and the browser's start folder live there), freshly
// created windows for every test, and helpers that act as a user would.
#pragma once

#include "gui/forms.h"
#include "gui/main_panels.h"
#include "gui/message_box.h"
#include "gui/shell_views.h"
#include "tests/common/qt_print.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace qvr;

// Presses Enter in the next message box, as a hasty user does; the
// button that Enter chose lands in *chosen (NoButton: no box came).
inline void PressEnterInNextBox(QMessageBox::StandardButton* chosen)
{
    *chosen = QMessageBox::NoButton;
    QTimer::singleShot(0, [chosen] {
        QMessageBox* box = nullptr;
        const bool open = QTest::qWaitFor([&] {
            box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            return box != nullptr;
        });
        EXPECT_TRUE(open) << "no message box came";
        if (!open)
            return;
        QObject::connect(box, &QMessageBox::buttonClicked, [box, chosen](QAbstractButton* button) {
            *chosen = box->standardButton(button);
        });
        QTest::keyClick(box, Qt::Key_Return);
    });
}

class FormsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SavedHome() = qgetenv("HOME");
        SavedConfig() = qgetenv("XDG_CONFIG_HOME");
        Home() = std::make_unique<QTemporaryDir>();
        qputenv("HOME", Home()->path().toLocal8Bit());
        qunsetenv("XDG_CONFIG_HOME");
    }
    static void TearDownTestSuite()
    {
        DestroyForms();
        Home().reset();
        qputenv("HOME", SavedHome());
        if (SavedConfig().isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", SavedConfig());
    }
    void SetUp() override
    {
        DestroyForms();
        CreateForms();
        MessageBox::SetNextAnswers({});
        MessageBox::ShownTexts().clear();
        ASSERT_TRUE(Work.isValid());
    }
    void TearDown() override
    {
        EXPECT_FALSE(MessageBox::HasPendingAnswers()) << "a message box that was expected was not shown";
        MessageBox::SetNextAnswers({});
        DestroyForms();
    }

    static QString HomePath() { return Home()->path(); }

    // A file or folder (name ending with "/") below the test's work folder.
    QString Make(const QString& relative, const QByteArray& content = "data")
    {
        const QString path = Work.filePath(relative);
        if (relative.endsWith('/')) {
            QDir().mkpath(path);
        } else {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        return QDir::cleanPath(path);
    }
    QString WorkPath(const QString& relative = {}) const
    {
        return QDir::cleanPath(relative.isEmpty() ? Work.path() : Work.filePath(relative));
    }

    // Clicks an entry of the folder tree, opening its parents first (as a
    // user scrolls to it).
    static void ClickFolder(TShellTree* tree, const QString& path,
                            Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QFileSystemModel* model = tree->Model();
        QModelIndex index;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            index = model->index(path);
            for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
                tree->expand(parent);
            return index.isValid();
        })) << "no tree entry for " << path.toStdString();
        tree->scrollTo(index);
        // The entry's name, near the left of its row: a row is as wide as the
        // widest name in the tree, so its middle may lie out of sight.
        QPoint point;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            tree->scrollTo(index);
            const QRect rect = tree->visualRect(index);
            point = QPoint(rect.left() + qMin(12, rect.width() / 2), rect.center().y());
            return rect.isValid() && tree->viewport()->rect().contains(point);
        })) << "tree entry out of sight: " << path.toStdString();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, modifiers, point);
    }

    // Clicks an entry (by name) of the folder the list shows.
    static void ClickEntry(TShellList* list, const QString& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QRect rect;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            rect = list->ItemRect(name);
            return rect.isValid();
        })) << "no list entry " << name.toStdString() << " in " << list->Folder().toStdString();
        QTest::mouseClick(list->ActiveView()->viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    // Opens a folder entry of the list with a double click.
    static void OpenEntry(TShellList* list, const QString& name)
    {
        ASSERT_NO_FATAL_FAILURE(ClickEntry(list, name));
        QTest::mouseDClick(list->ActiveView()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           list->ItemRect(name).center());
    }

    // The controls of a window that carry no object name (Qt's own inner
    // parts aside): tests and assistive technology could not find them.
    static QStringList UnnamedControls(QWidget* window)
    {
        QStringList unnamed;
        for (QWidget* w : window->findChildren<QWidget*>()) {
            const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)
                                 || qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)
                                 || qobject_cast<QProgressBar*>(w) || qobject_cast<QMenu*>(w)
                                 || (qobject_cast<QAbstractItemView*>(w) && !qobject_cast<QHeaderView*>(w));
            if (!control || w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            // The other windows are children of the main window; each is checked on its own.
            if (w->window() != window)
                continue;
            // Parts that item views create for themselves, and the overflow
            // menu of the menu bar.
            if (qobject_cast<QAbstractItemView*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
                continue;
            if (auto* bar = qobject_cast<QMenuBar*>(w->parentWidget());
                bar && !bar->actions().contains(static_cast<QMenu*>(w)->menuAction()))
                continue;
            if (w->objectName().isEmpty())
                unnamed << QString::fromLatin1(w->metaObject()->className()) + " " + TextOf(w);
        }
        return unnamed;
    }
    static QString TextOf(QWidget* w)
    {
        if (auto* label = qobject_cast<QLabel*>(w))
            return label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            return button->text();
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            return edit->text();
        return {};
    }

    // Shows the window and makes it the active one, so that keys and
    // shortcuts reach it.
    static void Activate(QWidget* window)
    {
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        window->activateWindow();
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    // Runs a modal call; the steps run once the dialog is the active modal
    // window. If the steps leave it open, it is closed with Cancel.
    template <typename Call>
    static auto RunModal(QWidget* dialog, const std::function<void()>& steps, Call&& call)
    {
        QTimer::singleShot(0, dialog, [dialog, steps] {
            const bool open = QTest::qWaitFor([dialog] { return QApplication::activeModalWidget() == dialog; });
            EXPECT_TRUE(open) << "the window did not open modally";
            if (open)
                steps();
            if (dialog->isVisible())
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
        });
        return call();
    }

    QTemporaryDir Work;

private:
    static std::unique_ptr<QTemporaryDir>& Home()
    {
        static std::unique_ptr<QTemporaryDir> home;
        return home;
    }
    static QByteArray& SavedHome()
    {
        static QByteArray value;
        return value;
    }
    static QByteArray& SavedConfig()
    {
        static QByteArray value;
        return value;
    }
};

// A control of a window by its object name. The other windows, children of
// the main window, are not searched.
template <typename T = QWidget>
T* Part(QWidget* window, const char* name)
{
    for (T* part : window->findChildren<T*>(QLatin1String(name)))
        if (part->window() == window)
            return part;
    ADD_FAILURE() << "no " << name << " in " << window->objectName().toStdString();
    return nullptr;
}

