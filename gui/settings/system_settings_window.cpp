/*
 * Holds the protection-settings window: nine option boxes plus "Seal new locks", four folder rows
 * that write straight into the NX_System folder strings, and a control-string area where a region
 * is drawn over a key picture. TKeyImageView forwards mouse events to the form in picture
 * coordinates. A press records the anchor, a move either drags the current region or draws a new
 * one clamped to the view, and a release or a step button ends in FinishRegionChange, which
 * redraws the frame, rewrites the four boxes and rebuilds the control string.
 * SetNextSelectedFolders can queue folder answers that SelectFolder hands out before it opens any
 * dialog.
 */
#include "gui/settings/system_settings_window.h"

#include "core/job_state.h"
#include "gui/accessible_views.h"
#include "gui/widgets.h"
#include "gui/message_box.h"
#include "core/file_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qvr {

namespace {

// A function-local static, so one queue is shared by every form. SelectFolder takes one path from
// its front per call: after SetNextSelectedFolders({"a", "b"}), the next two folder buttons get
// "a" and then "b" without a dialog, and the third opens the dialog again.
QStringList& PendingFolders()
{
    static QStringList paths;
    return paths;
}

} // namespace

// The picture view of the control-string area: shows the working picture
// unscaled from its top-left corner, with the region's frame over it, and
// hands the pointer to the settings window in picture coordinates. From the
// keyboard, Enter or Space opens the "Digital Objects" window as a double
// click does; the region is set with the step buttons.
class TKeyImageView : public QWidget {
public:
    // The fixed size kKeyViewWidth by kKeyViewHeight is also the limit used by drag clamping
    // (width()/height()) and by the step buttons, so all three agree on the picture's bounds. The
    // form pointer is only borrowed.
    TKeyImageView(TSystemSettingsForm* form, QWidget* parent)
        : QWidget(parent), Form(form)
    {
        setObjectName("SelectedKeyImage");
        setFixedSize(kKeyViewWidth, kKeyViewHeight);
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
        // Reached with Tab; a click draws a region and leaves the focus where it is.
        setFocusPolicy(Qt::TabFocus);
        setAccessibleName(TSystemSettingsForm::tr("Object picture"));
        AccessibleViews::SetRole(this, QAccessible::Graphic);
        setToolTip(TSystemSettingsForm::tr("Draw a region with the mouse; double-click or press Enter to see all objects"));
        setAccessibleDescription(toolTip());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // The focus rectangle is drawn before the region, so the region's frame stays on top of
        // it.
        painter.drawImage(0, 0, Form->MyBMP);
        if (hasFocus()) {
            QStyleOptionFocusRect option;
            option.initFrom(this);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
        }
        if (!Form->FrameVisible)
            return;
        const TKeyRect& r = Form->MyRect;
        // Right and Bottom are exclusive: a region with Left 10 and Right 20 covers pixels 10 to
        // 19, so the outline's far corner is (Right-1, Bottom-1). normalized() keeps the outline
        // drawable when a step button has moved one edge past the other.
        const QRect frame = QRect(QPoint(r.Left, r.Top), QPoint(r.Right - 1, r.Bottom - 1)).normalized();
        // A dotted outline that inverts what it covers, so it shows on any colour.
        painter.setCompositionMode(QPainter::RasterOp_NotSourceXorDestination);
        painter.setPen(QPen(Qt::blue, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(frame);
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // The keypad flag is masked off, so Enter on the keypad counts as well. Presses with
            // Shift, Ctrl or other modifiers fall through to QWidget's handling.
            if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                Form->SelectedKeyImageDblClick();
                return;
            }
            break;
        default:
            break;
        }
        QWidget::keyPressEvent(e);
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        Form->SelectedKeyImageMouseDown(e->button(), e->modifiers(), p.x(), p.y());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        Form->SelectedKeyImageMouseMove(e->buttons(), e->modifiers(), p.x(), p.y());
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const QPoint p = e->position().toPoint();
        Form->SelectedKeyImageMouseUp(e->button(), e->modifiers(), p.x(), p.y());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        // The double click first runs as a new press, so Xi/Yi, the move state and the Xo/Yo boxes
        // match this point before the objects window opens.
        mousePressEvent(e);
        Form->SelectedKeyImageDblClick();
    }

private:
    TSystemSettingsForm* Form;
};

// The builders run before ResetControlStringArea because it uses ControlStringLabel, the key view
// and the four coordinate boxes. The final fixed size is never smaller than the layout's minimum
// hint, even if 516x449 is too small for the translated texts.
TSystemSettingsForm::TSystemSettingsForm(QWidget* parent)
    : TQvrDialog(parent)
{
    setObjectName("SystemSettingsForm");
    setWindowTitle(tr("System Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->addWidget(MakeTitle(tr("Protection settings"), this));
    layout->addWidget(BuildOptions());
    layout->addWidget(BuildFolders());
    layout->addWidget(BuildControlStringArea());

    auto* stringLine = new QHBoxLayout;
    stringLine->addWidget(new QLabel(tr("Control string:"), this));
    // "N/A" is the control string's value when there is none, the same in
    // every language: process control reads it.
    ControlStringLabel = new QLabel(QStringLiteral("N/A"), this);
    ControlStringLabel->setObjectName("ControlStringLabel");
    ControlStringLabel->setAccessibleDescription(tr("Control string"));
    ControlStringLabel->setTextFormat(Qt::PlainText);
    ControlStringLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    ControlStringLabel->setFrameShape(QFrame::StyledPanel);
    ControlStringLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stringLine->addWidget(ControlStringLabel, 1);
    layout->addLayout(stringLine);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    CancelButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("Cancel"), this);
    CancelButton->setObjectName("CancelButton");
    // With autoDefault off, Enter in a folder edit does not press Cancel or Apply through
    // QDialog's default-button handling.
    CancelButton->setAutoDefault(false);
    ApplyButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), tr("Apply"), this);
    ApplyButton->setObjectName("ApplyButton");
    ApplyButton->setAutoDefault(false);
    bottom->addWidget(CancelButton);
    bottom->addWidget(ApplyButton);
    layout->addLayout(bottom);
    // Apply only closes the window as accepted. The packet mode and folder choices have already
    // been written to NX_System as they were changed.
    connect(ApplyButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

    ResetControlStringArea();
    SetClientSize(516, 449);
    setFixedSize(size().expandedTo(minimumSizeHint()));
}

QWidget* TSystemSettingsForm::BuildOptions()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 4);
    grid->setVerticalSpacing(2);
    grid->setHorizontalSpacing(2);
    struct Option {
        QCheckBox** control;
        const char* name;
        const char* caption;
        bool checked;
    };
    // Column by column, three rows each.
    const Option options[] = {
        {&StandartEncription, "StandartEncription", QT_TR_NOOP("Use standard encription"), true},
        {&PacketMode, "PacketMode", QT_TR_NOOP(" Packet mode processing"), false},
        {&SimpleProtectionKey, "SimpleProtectionKey", QT_TR_NOOP("Use simple protection"), false},
        {&AutoDeleteSourceFile, "AutoDeleteSourceFile", QT_TR_NOOP(" Auto delete source file"), false},
        {&HideUnlockFiles, "HideUnlockFiles", QT_TR_NOOP(" Hide decrypted files"), false},
        {&HideProtectedFiles, "HideProtectedFiles", QT_TR_NOOP(" Hide encrypted files"), false},
        {&UseControlString, "UseControlString", QT_TR_NOOP("Control string protect"), false},
        {&BindWithDate, "BindWithDate", QT_TR_NOOP("Bind with date"), false},
        {&DeviceCheck, "DeviceCheck", QT_TR_NOOP("Bind with device"), false},
    };
    // The count 9 matches the table. Row is i % 3 and column is i / 3, so i = 4 (HideUnlockFiles)
    // lands in row 1, column 1, and the seal box takes row 3 across all three columns.
    for (int i = 0; i < 9; ++i) {
        auto* check = new QCheckBox(tr(options[i].caption), box);
        check->setObjectName(options[i].name);
        check->setChecked(options[i].checked);
        grid->addWidget(check, i % 3, i / 3);
        *options[i].control = check;
    }
    SealNewLocks = new QCheckBox(tr("Seal new locks (password checked, changes detected)"), box);
    SealNewLocks->setObjectName("SealNewLocks");
    grid->addWidget(SealNewLocks, 3, 0, 1, 3);
    // clicked is emitted only by user action, not by setChecked, so unticking AutoDeleteSourceFile
    // from inside its own handler does not call the handler again.
    connect(PacketMode, &QCheckBox::clicked, this, &TSystemSettingsForm::PacketModeClick);
    connect(AutoDeleteSourceFile, &QCheckBox::clicked, this, &TSystemSettingsForm::AutoDeleteSourceFileClick);
    return box;
}

QWidget* TSystemSettingsForm::BuildFolders()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setVerticalSpacing(3);
    int row = 0;
    // row is captured by reference: each call fills its row and advances it, and the title between
    // the two pairs takes a row with row++. The setting pointer refers to a static NX_System
    // string, so it stays valid inside the button's lambda.
    auto addRow = [&](const char* caption, const char* buttonHint, QLineEdit*& edit, QToolButton*& button,
                      const char* editName, const char* buttonName, QString* setting) {
        auto* label = new QLabel(tr(caption), box);
        grid->addWidget(label, row, 0);
        edit = new QLineEdit(box);
        edit->setObjectName(editName);
        label->setBuddy(edit);
        grid->addWidget(edit, row, 1);
        button = new QToolButton(box);
        button->setObjectName(buttonName);
        button->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
        button->setToolTip(tr("Select folder ..."));
        // The four buttons share one hint; each one's name says its folder.
        button->setAccessibleName(tr(buttonHint));
        grid->addWidget(button, row, 2);
        // The lambda needs the edit pointer as it is now, not the member reference it was assigned
        // through.
        QLineEdit* target = edit;
        connect(button, &QToolButton::clicked, this, [this, setting, target] { SelectFolderInto(*setting, target); });
        ++row;
    };
    addRow(QT_TR_NOOP("Lock files folder"), QT_TR_NOOP("Select lock files folder"), EncryptFolderEdit, EncryptFolderButton, "EncryptFolderEdit", "EncryptFolderButton",
           &NX_System::ProtectedFolder);
    addRow(QT_TR_NOOP("Unlock files folder"), QT_TR_NOOP("Select unlock files folder"), DecriptFolderEdit, DecriptFolderButton, "DecriptFolderEdit", "DecriptFolderButton",
           &NX_System::UnlockFolder);
    grid->addWidget(MakeTitle(tr("System directory "), box), row++, 0, 1, 3);
    addRow(QT_TR_NOOP("Backup files folder"), QT_TR_NOOP("Select backup files folder"), BackupFolderEdit, BackupFolderButton, "BackupFolderEdit", "BackupFolderButton",
           &NX_System::BackupFolder);
    addRow(QT_TR_NOOP("Object files folder"), QT_TR_NOOP("Select object files folder"), KeyFolderEdit, KeyFolderButton, "KeyFolderEdit", "KeyFolderButton",
           &NX_System::ControlFolder);
    grid->setColumnStretch(1, 1);
    return box;
}

// Names come out as, for example, "XoDecButton" and "XoIncButton". Auto-repeat makes a held button
// emit clicked again and again, one pixel each time.
QToolButton* TSystemSettingsForm::AddStepButton(TCoordinate coordinate, int delta, const QString& caption)
{
    auto* button = new QToolButton(this);
    button->setObjectName(caption + (delta < 0 ? QStringLiteral("DecButton") : QStringLiteral("IncButton")));
    button->setText(delta < 0 ? QStringLiteral("-") : QStringLiteral("+"));
    button->setToolTip(delta < 0 ? tr("Decrease by one pixel") : tr("Increase by one pixel"));
    //: %1 is the name of a coordinate of the region: Xo, Yo, Xr or Yr.
    button->setAccessibleName((delta < 0 ? tr("Decrease %1") : tr("Increase %1")).arg(caption));
    button->setAutoRepeat(true);
    connect(button, &QToolButton::clicked, this, [this, coordinate, delta] { StepButtonClick(coordinate, delta); });
    return button;
}

QWidget* TSystemSettingsForm::BuildControlStringArea()
{
    auto* area = new QWidget(this);
    auto* outer = new QVBoxLayout(area);
    outer->setContentsMargins(0, 2, 0, 0);
    outer->setSpacing(2);
    outer->addWidget(MakeTitle(tr("Control string properties"), area));

    auto* row = new QHBoxLayout;
    auto* controls = new QGridLayout;
    controls->setVerticalSpacing(3);
    auto* objectCaption = new QLabel(tr("Select object:"), area);
    controls->addWidget(objectCaption, 0, 0, 1, 2);
    ListOfObjects = new QComboBox(area);
    ListOfObjects->setObjectName("ListOfObjects");
    objectCaption->setBuddy(ListOfObjects);
    // The items are 0-based indexes into KeyPicture through ListOfObjectsSelect. activated fires
    // only on a user choice, including choosing the same item again, and that clears the region.
    for (int i = 1; i <= kKeyPictureCount; ++i)
        //: The name of a key picture; %1 is its number, 1 to 4.
        ListOfObjects->addItem(tr("Object No%1").arg(i));
    controls->addWidget(ListOfObjects, 0, 2, 1, 7);
    connect(ListOfObjects, &QComboBox::activated, this, &TSystemSettingsForm::ListOfObjectsSelect);

    controls->addWidget(new QLabel(tr("Select region"), area), 1, 0, 1, 9);
    struct Box {
        QLineEdit** edit;
        const char* caption;
        const char* meaning;
        TCoordinate coordinate;
        int row, column;
    };
    // Xo and Xr take columns 0 to 3 and Yo and Yr take columns 5 to 8, each as label, minus
    // button, box and plus button. Column 4 is a 12-pixel gap.
    const Box boxes[] = {
        {&XoEdit, "Xo", QT_TR_NOOP("Left edge of the region"), TCoordinate::Left, 2, 0},
        {&YoEdit, "Yo", QT_TR_NOOP("Top edge of the region"), TCoordinate::Top, 2, 5},
        {&XrEdit, "Xr", QT_TR_NOOP("Right edge of the region"), TCoordinate::Right, 3, 0},
        {&YrEdit, "Yr", QT_TR_NOOP("Bottom edge of the region"), TCoordinate::Bottom, 3, 5},
    };
    for (const Box& b : boxes) {
        const QString caption = QString::fromLatin1(b.caption);
        auto* label = new QLabel(caption, area);
        controls->addWidget(label, b.row, b.column);
        controls->addWidget(AddStepButton(b.coordinate, -1, caption), b.row, b.column + 1);
        auto* edit = new QLineEdit(QStringLiteral("0"), area);
        edit->setObjectName(caption + "Edit");
        label->setBuddy(edit);
        edit->setAccessibleDescription(tr(b.meaning));
        // The boxes only display values; the region changes only through the mouse and the step
        // buttons.
        edit->setReadOnly(true);
        edit->setAlignment(Qt::AlignRight);
        edit->setFixedWidth(40);
        controls->addWidget(edit, b.row, b.column + 2);
        controls->addWidget(AddStepButton(b.coordinate, +1, caption), b.row, b.column + 3);
        *b.edit = edit;
    }
    controls->setColumnMinimumWidth(4, 12);
    RefreshButton = new QPushButton(tr("Refresh"), area);
    RefreshButton->setObjectName("RefreshButton");
    RefreshButton->setAutoDefault(false);
    RefreshButton->setToolTip(tr("Clear the region"));
    connect(RefreshButton, &QPushButton::clicked, this, &TSystemSettingsForm::RefreshButtonClick);
    controls->addWidget(RefreshButton, 4, 0, 1, 9, Qt::AlignLeft);
    controls->setRowStretch(5, 1);
    row->addLayout(controls);
    row->addStretch(1);

    auto* frame = new QFrame(area);
    frame->setFrameShape(QFrame::Box);
    auto* frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(1, 1, 1, 1);
    SelectedKeyImage = new TKeyImageView(this, frame);
    frameLayout->addWidget(SelectedKeyImage);
    row->addWidget(frame, 0, Qt::AlignTop);
    outer->addLayout(row);
    return area;
}

// Each opening clears the selection flags and the area, so an old region, frame or control string
// never carries over. The picture goes back to KeyPicture(0).
bool TSystemSettingsForm::Execute()
{
    ZoneSelected = false;
    MoveZoneSelected = false;
    ResetControlStringArea();
    return TQvrDialog::Execute();
}

// Each folder is built as the common documents folder plus a fixed suffix, for example
// <documents>/QVR/BackupFilesFolder/. It ends with a separator like the paths SelectFolderInto
// stores, and it updates both the setting and its box.
void TSystemSettingsForm::DefaultFolders()
{
    const QString documents = NX_File::GetSpecialFolder(NX_File::CSIDL_COMMON_DOCUMENTS);
    struct Folder {
        QString* setting;
        QLineEdit* edit;
        const char* suffix;
    };
    const Folder folders[] = {
        {&NX_System::BackupFolder, BackupFolderEdit, "/QVR/BackupFilesFolder/"},
        {&NX_System::ProtectedFolder, EncryptFolderEdit, "/QVR/ProtectedFilesFolder/"},
        {&NX_System::UnlockFolder, DecriptFolderEdit, "/QVR/UnlockFilesFolder/"},
        {&NX_System::ControlFolder, KeyFolderEdit, "/QVR/ControlFilesFolder/"},
    };
    for (const Folder& f : folders) {
        const QString path = documents + QLatin1String(f.suffix);
        NX_File::ForcePath(path); // a folder that cannot be created is used all the same
        *f.setting = path;
        f.edit->setText(path);
    }
}

// Replaces the whole queue; paths left from an earlier call are dropped.
void TSystemSettingsForm::SetNextSelectedFolders(const QStringList& paths)
{
    PendingFolders() = paths;
}

void TSystemSettingsForm::PacketModeClick(bool checked)
{
    // Written at once on the click, without waiting for Apply.
    NX_System::PacketModeOn = checked;
}

void TSystemSettingsForm::AutoDeleteSourceFileClick(bool checked)
{
    // Only ticking the box asks for confirmation. Any answer other than Abort leaves it ticked.
    if (!checked)
        return;
    const auto answer = MessageBox::Show(this, QMessageBox::Warning,
                                         tr("The source files will be deleted.\n\rPlease confirm the action."),
                                         QMessageBox::Yes | QMessageBox::Abort);
    if (answer == QMessageBox::Abort)
        AutoDeleteSourceFile->setChecked(false);
}

QString TSystemSettingsForm::SelectFolder(const QString& start)
{
    // A queued path is returned as it is, without a dialog and without checking that it is a
    // folder.
    if (!PendingFolders().isEmpty())
        return PendingFolders().takeFirst();
    QFileDialog dialog(this, tr("Select folder"), start);
    dialog.setObjectName("SelectFolder");
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // Hidden folders are listed too. A cancel or an empty selection returns an empty string, which
    // SelectFolderInto treats as no change.
    dialog.setFilter(dialog.filter() | QDir::Hidden);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

void TSystemSettingsForm::SelectFolderInto(QString& setting, QLineEdit* edit)
{
    // The dialog opens at the current folder, and the choice is stored with a trailing separator.
    const QString chosen = SelectFolder(setting);
    if (chosen.isEmpty())
        return;
    setting = NX_File::IncludeTrailingSeparator(chosen);
    edit->setText(setting);
}

// ---------------------------------------------------------------------------
// Control-string area
// ---------------------------------------------------------------------------

void TSystemSettingsForm::ResetControlStringArea()
{
    // Shows picture 0, hides the frame, clears the region and shows "N/A". ZoneSelected is cleared
    // by Execute, not here.
    MyBMP = KeyPicture(0);
    ShowFrame(false);
    RefreshButtonClick();
}

// index is the 0-based item of ListOfObjects, and the new picture starts with no region.
void TSystemSettingsForm::ListOfObjectsSelect(int index)
{
    MyBMP = KeyPicture(index);
    ShowFrame(false);
    RefreshButtonClick();
}

void TSystemSettingsForm::RefreshButtonClick()
{
    ControlStringLabel->setText(QStringLiteral("N/A"));
    ShowFrame(false);
    for (QLineEdit* edit : {XoEdit, YoEdit, XrEdit, YrEdit})
        edit->setText(QStringLiteral("0"));
    // ZoneSelected is left unchanged here. With an empty MyRect, InsideZone is false everywhere,
    // so the next press starts a new region instead of a move.
    MyRect = TKeyRect{};
}

bool TSystemSettingsForm::InsideZone(int X, int Y) const
{
    // Strict on every side: with Left 10 and Right 20, X = 10 and X = 20 are outside and only 11
    // to 19 are inside. A zero-width region contains no point.
    return MyRect.Left < X && X < MyRect.Right && MyRect.Top < Y && Y < MyRect.Bottom;
}

void TSystemSettingsForm::ShowFrame(bool visible)
{
    FrameVisible = visible;
    // update() only schedules a repaint; paintEvent reads FrameVisible when it runs.
    SelectedKeyImage->update();
}

void TSystemSettingsForm::UpdateCursor(int X, int Y)
{
    // The size-all cursor appears only over the inside of an existing region, where a press would
    // move it.
    SelectedKeyImage->setCursor(ZoneSelected && InsideZone(X, Y) ? Qt::SizeAllCursor : Qt::CrossCursor);
}

void TSystemSettingsForm::SelectedKeyImageMouseDown(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    // Xi/Yi anchor a new region and let the release tell a click from a drag.
    Xi = X;
    Yi = Y;
    // The first drag step is measured from the press point.
    XPred = X;
    YPred = Y;
    // A press outside the region hides its frame, but ZoneSelected stays set until a drag draws a
    // new region or a release ends a click.
    if (ZoneSelected && InsideZone(X, Y)) {
        MoveZoneSelected = true;
    } else {
        ShowFrame(false);
        MoveZoneSelected = false;
    }
    XoEdit->setText(QString::number(X));
    YoEdit->setText(QString::number(Y));
}

void TSystemSettingsForm::SelectedKeyImageMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, int X, int Y)
{
    UpdateCursor(X, Y);
    // Only a left-button drag changes the region; without it the cursor and the Xr/Yr boxes still
    // follow the pointer.
    if (buttons & Qt::LeftButton) {
        const int width = SelectedKeyImage->width();
        const int height = SelectedKeyImage->height();
        if (MoveZoneSelected) {
            ShowFrame(false);
            const int dx = X - XPred;
            // Each axis moves only when the whole region stays inside the view. With width 200,
            // Left 150, Right 195 and dx = +10, Right would be 205, so the horizontal step is
            // refused while dy can still apply. XPred still advances, so the refused distance is
            // lost.
            if (MyRect.Left + dx >= 0 && MyRect.Right + dx <= width) {
                MyRect.Left += dx;
                MyRect.Right += dx;
            }
            const int dy = Y - YPred;
            if (MyRect.Top + dy >= 0 && MyRect.Bottom + dy <= height) {
                MyRect.Top += dy;
                MyRect.Bottom += dy;
            }
            ShowFrame(true);
        } else {
            ShowFrame(false);
            // A drag that keeps X or Y equal to the press point draws nothing. min/max allow
            // drawing in any direction: a press at (50,40) dragged to (20,10) gives Left 20, Top
            // 10, Right 50, Bottom 40. The clamps pull a pointer outside the view back to 0 or to
            // width/height.
            if (X != Xi && Y != Yi) {
                MyRect = TKeyRect{std::min(Xi, X), std::min(Yi, Y), std::max(Xi, X), std::max(Yi, Y)};
                if (MyRect.Left < 0)
                    MyRect.Left = 0;
                else if (MyRect.Right > width)
                    MyRect.Right = width;
                if (MyRect.Top < 0)
                    MyRect.Top = 0;
                else if (MyRect.Bottom > height)
                    MyRect.Bottom = height;
                ZoneSelected = true;
                ShowFrame(true);
            }
        }
    }
    // Until a region exists, Xr/Yr show the live pointer, so the four boxes read press point and
    // current point.
    if (!ZoneSelected) {
        XrEdit->setText(QString::number(X));
        YrEdit->setText(QString::number(Y));
    }
    // Saved after every event, so each move step is measured from the previous event, not from the
    // press.
    XPred = X;
    YPred = Y;
}

void TSystemSettingsForm::SelectedKeyImageMouseUp(Qt::MouseButton, Qt::KeyboardModifiers, int X, int Y)
{
    if (X == Xi && Y == Yi) {
        // A click without movement drops the frame; the region itself stays.
        ShowFrame(false);
        SelectedKeyImage->setCursor(Qt::CrossCursor);
        ZoneSelected = false;
        MoveZoneSelected = false;
    }
    // After a real drag the flags stay set, so a region just drawn can be moved by the next press
    // inside it. The control string is rebuilt from MyRect in both cases.
    FinishRegionChange();
}

void TSystemSettingsForm::SelectedKeyImageDblClick()
{
    // Created once, parented to this form, and reused by later double clicks.
    if (!ImageForm)
        ImageForm = new TImageForm(this);
    ImageForm->Execute();
    // The press of the double click wrote its point to Xo and Yo, and its
    // release went to the window that opened: the boxes show the region again.
    ShowRegionBoxes();
}

void TSystemSettingsForm::StepButtonClick(TCoordinate coordinate, int delta)
{
    // Each step stays within 0 and the view's size. Left at 0 with minus stays 0, and Right at
    // kKeyViewWidth with plus stays there. Edges may pass each other; the outline is normalised,
    // but InsideZone then matches no point.
    auto step = [delta](int value, int limit) { return delta < 0 ? std::max(value - 1, 0) : std::min(value + 1, limit); };
    switch (coordinate) {
    case TCoordinate::Left:
        MyRect.Left = step(MyRect.Left, kKeyViewWidth);
        break;
    case TCoordinate::Right:
        MyRect.Right = step(MyRect.Right, kKeyViewWidth);
        break;
    case TCoordinate::Top:
        MyRect.Top = step(MyRect.Top, kKeyViewHeight);
        break;
    case TCoordinate::Bottom:
        MyRect.Bottom = step(MyRect.Bottom, kKeyViewHeight);
        break;
    }
    // A step always marks a region as present, so the frame shows even if it was hidden.
    ZoneSelected = true;
    MoveZoneSelected = true;
    SelectedKeyImage->setCursor(Qt::CrossCursor);
    FinishRegionChange();
}

void TSystemSettingsForm::ShowRegionBoxes()
{
    XoEdit->setText(QString::number(MyRect.Left));
    YoEdit->setText(QString::number(MyRect.Top));
    XrEdit->setText(QString::number(MyRect.Right));
    YrEdit->setText(QString::number(MyRect.Bottom));
}

void TSystemSettingsForm::FinishRegionChange()
{
    // The string uses the picture, the region and DeviceCheck as they are now. Ticking DeviceCheck
    // alone does not rebuild it until the region changes again.
    ShowFrame(ZoneSelected);
    ShowRegionBoxes();
    ControlStringLabel->setText(BuildControlString(MyBMP, MyRect, DeviceCheck->isChecked()));
}

} // namespace qvr
