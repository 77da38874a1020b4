// The folder tree and the file list of the browser and of the file picker:
// views over the file system with the few operations the windows rely on.
#pragma once

#include <QTimer>
#include <QTreeView>
#include <QWidget>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QItemSelection;
class QItemSelectionModel;
class QListView;
class QStackedWidget;

namespace qvr {

class TArchiveFolders;

// A tree of folders only, from the root "/" down.
class TShellTree : public QTreeView {
    Q_OBJECT
public:
    explicit TShellTree(bool showHidden, QWidget* parent = nullptr);

    // The selected folder; empty when nothing is selected.
    QString SelectedPath() const;
    // Selects the folder (opening its parents); false when it does not exist.
    bool SetSelectedPath(const QString& path);
    // Re-reads the shown folders.
    void RefreshNodes();
    QFileSystemModel* Model() const { return FsModel; }

signals:
    // The selected folder changed (by the user or by SetSelectedPath).
    void SelectedPathChanged(const QString& path);
    // A mouse button went down on the tree, before the press is handled.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

private:
    QFileSystemModel* FsModel;
    bool KeepSelectionInView = false;
    QTimer KeepInViewTimer;
};

// The files and sub-folders of one folder, as large icons, a list or a report
// with columns. Folders are always listed; files only when they match the mask.
class TShellList : public QWidget {
    Q_OBJECT
public:
    enum TViewStyle { vsIcon, vsList, vsReport };

    explicit TShellList(bool showHidden, QWidget* parent = nullptr);

    // Shows the folder (no signal); false when it does not exist.
    bool ShowFolder(const QString& path);
    QString Folder() const;
    // Goes up one folder level; emits FolderOpened.
    void GoUp();
    // Re-reads the shown folder.
    void Refresh();

    // "*.*" and "*" list every file; several masks are separated by ";".
    void SetMask(const QString& mask);
    QString Mask() const { return FileMask; }

    void SetViewStyle(TViewStyle style);
    TViewStyle ViewStyle() const { return Style; }
    // Sorts the entries by the report's current sort column.
    void SortByCurrentColumn();
    void SetMultiSelect(bool on);
    bool MultiSelect() const;

    // The current item's full path; empty when there is none.
    QString SelectedPath() const;
    // The full paths of every selected entry, in the order of the list.
    QStringList SelectedPaths() const;
    // Selects (and makes current) the entry of the shown folder with this name.
    bool SelectName(const QString& name);
    // Creates "New Folder" (or "New Folder (2)", ...) in the shown folder and
    // opens its name for editing; returns its path, empty on failure.
    QString CreateNewFolder();
    // Opens the current item's name for editing; the model renames it.
    bool RenameSelected();

    // With archives set, opening a zip file (double click, Enter) shows it
    // like a folder, laid out by archives, and going up from its top leaves
    // it for the folder that holds the archive. Null: zip files are files.
    void SetArchives(TArchiveFolders* archives) { Archives = archives; }

    // The view that is shown now, and the rectangle of an entry in it; empty
    // until the folder has been read (tests wait for it before clicking).
    QAbstractItemView* ActiveView() const;
    QRect ItemRect(const QString& name) const;
    QFileSystemModel* Model() const { return FsModel; }

signals:
    // An entry was selected or deselected by the user.
    void ItemSelectionChanged(const QString& path, bool isFolder, bool selected);
    // The user opened a folder (double click, Enter, up): the owner follows.
    void FolderOpened(const QString& path);
    // An archive could not be opened like a folder; the list stays.
    void ArchiveFailed(const QString& reason);
    // A mouse button went down on the list, before the press is handled.
    void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void OnActivated(const QModelIndex& index);
    void OpenFolder(const QString& path);
    QModelIndex EntryIndex(const QString& name) const;
    void NameActiveView();

    QFileSystemModel* FsModel;
    QItemSelectionModel* Selection;
    QStackedWidget* Pages;
    QListView* IconView;
    QTreeView* ReportView;
    QString FileMask = QStringLiteral("*.*");
    TViewStyle Style = vsIcon;
    bool Navigating = false;
    TArchiveFolders* Archives = nullptr;
};

// What a selection in the file list shows: a folder's path in the directory
// label; for a file the folder it is in (after a folder item was selected
// the label names that sub-folder, and the file is not there) and its name
// in the name box.
void ShowListSelection(const QString& path, bool isFolder, QLabel* directoryLabel, QLineEdit* nameEdit);

} // namespace qvr
