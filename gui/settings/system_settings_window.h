// The system settings window: the nine protection options, the four working
// folders and the control-string area, where a password is read from a region
// of a key picture. Other windows read the controls at the moment they need
// them; nothing is copied on closing and nothing is saved between runs.
#pragma once

#include "gui/settings/images_window.h"
#include "gui/dialog.h"

#include <QImage>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace qvr {

class TKeyImageView;

class TSystemSettingsForm : public TQvrDialog {
    Q_OBJECT
public:
    explicit TSystemSettingsForm(QWidget* parent = nullptr);

    // Every opening starts the control-string area afresh with the first key
    // picture and no region; options and folders keep their values.
    bool Execute() override;

    // Sets the four working folders to their defaults under the documents
    // folder, creates them on disk and shows them.
    void DefaultFolders();

    // The "Digital Objects" window opened by a double click on the picture
    // (the application's single instance); one of its own is made when unset.
    void SetImageForm(TImageForm* form) { ImageForm = form; }

    // Tests: the next folder pickers answer these paths in order without
    // being shown; an empty path stands for a cancelled picker.
    static void SetNextSelectedFolders(const QStringList& paths);

    // A region is currently selected (framed after the last release or step).
    bool IsZoneSelected() const { return ZoneSelected; }

    // Protection options.
    QCheckBox* StandartEncription = nullptr;
    QCheckBox* PacketMode = nullptr;
    QCheckBox* SimpleProtectionKey = nullptr;
    QCheckBox* AutoDeleteSourceFile = nullptr;
    QCheckBox* HideUnlockFiles = nullptr;
    QCheckBox* HideProtectedFiles = nullptr;
    QCheckBox* UseControlString = nullptr;
    QCheckBox* BindWithDate = nullptr;
    QCheckBox* DeviceCheck = nullptr;
    // Standard locks write a sealed container instead (off by default).
    QCheckBox* SealNewLocks = nullptr;

    // Folder rows. The boxes show the settings; typing into them does not
    // change the settings the processes use.
    QLineEdit* EncryptFolderEdit = nullptr;
    QLineEdit* DecriptFolderEdit = nullptr;
    QLineEdit* BackupFolderEdit = nullptr;
    QLineEdit* KeyFolderEdit = nullptr;
    QToolButton* EncryptFolderButton = nullptr;
    QToolButton* DecriptFolderButton = nullptr;
    QToolButton* BackupFolderButton = nullptr;
    QToolButton* KeyFolderButton = nullptr;

    // Control-string area. ControlStringLabel is the single store of the
    // control string ("N/A" when there is none).
    QComboBox* ListOfObjects = nullptr;
    TKeyImageView* SelectedKeyImage = nullptr;
    QLineEdit* XoEdit = nullptr;
    QLineEdit* YoEdit = nullptr;
    QLineEdit* XrEdit = nullptr;
    QLineEdit* YrEdit = nullptr;
    QPushButton* RefreshButton = nullptr;
    QLabel* ControlStringLabel = nullptr;

    QPushButton* ApplyButton = nullptr;
    QPushButton* CancelButton = nullptr;

private:
    friend class TKeyImageView;
    enum class TCoordinate { Left, Top, Right, Bottom };

    QWidget* BuildOptions();
    QWidget* BuildFolders();
    QWidget* BuildControlStringArea();
    QToolButton* AddStepButton(TCoordinate coordinate, int delta, const QString& caption);

    void PacketModeClick(bool checked);
    void AutoDeleteSourceFileClick(bool checked);
    void SelectFolderInto(QString& setting, QLineEdit* edit);
    QString SelectFolder(const QString& start);

    void ResetControlStringArea();
    void ListOfObjectsSelect(int index);
    void RefreshButtonClick();
    void SelectedKeyImageMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
    void SelectedKeyImageMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers shift, int X, int Y);
    void SelectedKeyImageMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y);
    void SelectedKeyImageDblClick();
    void StepButtonClick(TCoordinate coordinate, int delta);
    // The end of a release or a step: show the picture afresh, frame the
    // region if one is selected, show its coordinates, derive the string.
    void FinishRegionChange();
    // Xo, Yo, Xr and Yr := the region.
    void ShowRegionBoxes();
    bool InsideZone(int X, int Y) const;
    void ShowFrame(bool visible);
    void UpdateCursor(int X, int Y);

    TImageForm* ImageForm = nullptr;

    // Control-string area state: the working copy of the chosen picture (all
    // pixel reads come from it), the region, and the drag bookkeeping.
    QImage MyBMP;
    TKeyRect MyRect;
    bool ZoneSelected = false;
    bool MoveZoneSelected = false;
    bool FrameVisible = false;
    int Xi = 0;
    int Yi = 0;
    int XPred = 0;
    int YPred = 0;
};

} // namespace qvr
