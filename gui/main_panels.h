// The panels of the main window, each a widget of its own that builds and
// owns its controls: the folder/file browser, the information panel (the
// process log, the file list and the progress bar), the password panel and
// the process bar. The main window places them, wires them to its commands
// and reaches their controls through the accessors.
#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QAction;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QSplitter;
class QToolButton;
class QVBoxLayout;

namespace qvr {

class TShellList;
class TShellTree;

// The folder/file browser: the directory bar, the navigation bar, room for
// further bars, and the folder tree beside the file list, each pane with
// room for a panel below it.
class TBrowserPanel : public QWidget {
    Q_OBJECT
public:
    // The navigation commands its buttons run.
    struct TNavigation {
        QAction* up;
        QAction* back;
        QAction* forward;
        QAction* refresh;
    };
    // Builds the directory and navigation bars.
    TBrowserPanel(const TNavigation& navigation, QWidget* parent);

    // A bar below the navigation bar (in the order added).
    void AddBar(QWidget* bar);
    // Builds the folder tree, then the panel below it (made by belowTree for
    // the parent given), then the file list and the panels below it. In this
    // order the keyboard goes through them.
    void CreatePanes(const std::function<QWidget*(QWidget*)>& belowTree,
                     const std::function<QList<QWidget*>(QWidget*)>& belowList);

    TShellTree* Tree() const { return ShellTree; }
    TShellList* List() const { return LocalFileList; }
    // The folder the browser shows (the directory bar's text).
    QString Folder() const;
    void SetFolder(const QString& folder);
    QLabel* FolderLabel() const { return DirectoryLabel; }
    QWidget* DirectoryBar() const { return DirectoryPanel; }

private:
    void CreateDirectoryBar();
    void CreateNavigationBar(const TNavigation& navigation);

    QVBoxLayout* Layout = nullptr;
    QWidget* DirectoryPanel = nullptr;
    QLabel* DirectoryLabel = nullptr;
    QWidget* NavigationPanel = nullptr;
    QSplitter* MainSplitter = nullptr;
    QSplitter* LeftSplitter = nullptr;
    TShellTree* ShellTree = nullptr;
    TShellList* LocalFileList = nullptr;
};

// Below the folder tree: the process log or the file list (one of them
// shown), with the progress bar beside them.
class TInformationPanel : public QWidget {
    Q_OBJECT
public:
    explicit TInformationPanel(QWidget* parent);

    // Shows the file list (true) or the log in the panel.
    void ShowFileList(bool fileList);
    void SetCaption(const QString& text);
    QLabel* Header() const { return ProcessIntormationLabel; }

    QPlainTextEdit* Log() const { return DebugMemo; }
    QPlainTextEdit* FileList() const { return FileListMemo; }
    QProgressBar* Progress() const { return CryptoProgressBar; }

private:
    QLabel* ProcessIntormationLabel = nullptr;
    QPlainTextEdit* DebugMemo = nullptr;
    QPlainTextEdit* FileListMemo = nullptr;
    QBoxLayout* MemoLayout = nullptr;
    QProgressBar* CryptoProgressBar = nullptr;
};

// Below the file list: the password and its two options.
class TPasswordPanel : public QWidget {
    Q_OBJECT
public:
    explicit TPasswordPanel(QWidget* parent);

    QLineEdit* Edit() const { return PasswordEdit; }
    QCheckBox* Preview() const { return PreviewPassword; }
    QCheckBox* UseStandard() const { return UseStabdardPassword; }
    QLabel* Caption() const { return PasswordLabel; }

private:
    QLabel* PasswordLabel = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QCheckBox* PreviewPassword = nullptr;
    QCheckBox* UseStabdardPassword = nullptr;
};

// The bar along the bottom: start and cancel, and the counters of locked and
// unlocked files.
class TProcessPanel : public QWidget {
    Q_OBJECT
public:
    // Cancel runs the given command.
    TProcessPanel(QAction* cancel, QWidget* parent);

    void SetCounters(int locks, int unlocks);
    QLabel* Caption() const { return ProcessLabel; }
    QToolButton* StartButton() const { return StartProcessButton; }

signals:
    void StartClicked();

private:
    static void FitCounter(QLabel* counter, const QString& sample);

    QLabel* ProcessLabel = nullptr;
    QToolButton* StartProcessButton = nullptr;
    QToolButton* CancelProcessButton = nullptr;
    QLabel* LockFileNo = nullptr;
    QLabel* UnlockFilesNo = nullptr;
};

} // namespace qvr
