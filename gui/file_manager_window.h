// The application's own file picker.
#pragma once

#include "core/packages.h"
#include "gui/dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qvr {

class TShellList;
class TShellTree;

// Callers set FunctionIndex (1 load file list, 2 save file list, 7 new
// package, 8 load source file, 9 load target file), call Execute, and read
// DirectoryLabel and FileNameEdit. The tree and the list keep their folder
// from one use to the next. In the modes that load a file (1 and 8) zip
// archives open like folders; the file chosen inside one is taken out of the
// archive before the window closes, so the caller reads a real file.
class TLocalFile : public TQvrDialog {
    Q_OBJECT
public:
    explicit TLocalFile(QWidget* parent = nullptr);

    quint16 FunctionIndex = 0;
    QLabel* DirectoryLabel = nullptr;
    QLineEdit* FileNameEdit = nullptr;

    QLabel* FileTypeLabel = nullptr;
    QLabel* ProcessLabel = nullptr;
    TShellTree* ShellTree = nullptr;
    TShellList* LocalFileList = nullptr;
    QToolButton* DirectoryUpButton = nullptr;
    QPushButton* OkButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // Folder (with a trailing "/") and name of the last accepted use; empty
    // when it was cancelled or the folder text is empty.
    QString ChosenPath() const;

public slots:
    void ShellTreeChange(const QString& path);
    void LocalFileListSelectItem(const QString& path, bool isFolder, bool selected);
    void DirectoryUpButtonClick();

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Clears the name, then puts the window into the mode of FunctionIndex.
    void ApplyMode();
    void ListFolderOpened(const QString& folder);

    TArchiveFolders Archives;
};

} // namespace qvr
