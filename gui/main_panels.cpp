/*
 * Builds the main window's panels out of widgets that the caller then wires up. TBrowserPanel
 * stacks a bold folder label, a row of navigation buttons driven by the caller's actions, any bars
 * passed to AddBar and, once CreatePanes runs, a splitter. The left side of that splitter holds
 * the folder tree over a caller-made panel, and the right side holds the file list over
 * caller-made panels. TInformationPanel holds a read-only log and a file-list edit that take turns
 * in one place, with a vertical progress bar beside them. TPasswordPanel holds the password edit
 * and two check boxes. TProcessPanel holds the start and cancel buttons and two counters sized so
 * that a new number seldom changes the layout.
 */
#include "gui/main_panels.h"

#include <algorithm>
#include <utility>

#include "gui/main_text.h"

#include "gui/shell_views.h"
#include "gui/widgets.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qvr {

// ------------------------------------------------------------- TBrowserPanel

TBrowserPanel::TBrowserPanel(const TNavigation& navigation, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("BrowserPanel"));
    Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(4, 2, 4, 2);
    Layout->setSpacing(2);
    // The folder bar comes first and the navigation bar second. AddBar and CreatePanes append to
    // Layout in the order they are called, so bars added before CreatePanes sit above the
    // splitter.
    CreateDirectoryBar();
    CreateNavigationBar(navigation);
}

void TBrowserPanel::CreateDirectoryBar()
{
    QHBoxLayout* row = nullptr;
    // MakeBar returns the bar and hands back its row layout through the pointer, so row is usable
    // only after this call.
    DirectoryPanel = MakeBar(QStringLiteral("DirectoryPanel"), this, &row);
    DirectoryLabel = MakeLabel({}, QStringLiteral("DirectoryLabel"), DirectoryPanel);
    DirectoryLabel->setAccessibleDescription(MainText::tr("Current folder"));
    DirectoryLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long path must not widen the window; it is cut at the right edge.
    DirectoryLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont strong = DirectoryLabel->font();
    strong.setBold(true);
    DirectoryLabel->setFont(strong);
    row->addWidget(DirectoryLabel, 1);
    Layout->addWidget(DirectoryPanel);
}

void TBrowserPanel::CreateNavigationBar(const TNavigation& navigation)
{
    QHBoxLayout* row = nullptr;
    NavigationPanel = MakeBar(QStringLiteral("NavigationPanel"), this, &row);
    // The icon is set on the action first, so the button made from it shows the same picture.
    // setDefaultAction then makes a click trigger the action and lets the button follow the
    // action's state.
    auto nav = [this](QAction* action, const QString& name, const char* icon) {
        action->setIcon(Icon(icon));
        QToolButton* button = MakePictureButton(name, action->icon(), action->toolTip(), NavigationPanel);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAccessibleName(action->toolTip());
        DescribeByShortcut(button, action);
        return button;
    };
    // Only the up and refresh buttons get a text label beside them; back and forward stand alone
    // as a pair.
    QToolButton* up = nav(navigation.up, QStringLiteral("DirectoryUpButton"), "up");
    QToolButton* back = nav(navigation.back, QStringLiteral("BackButton"), "back");
    QToolButton* forward = nav(navigation.forward, QStringLiteral("ForwardButton"), "forward");
    QToolButton* refresh = nav(navigation.refresh, QStringLiteral("RefreshButton"), "refresh");
    row->addWidget(up);
    row->addWidget(MakeLabel(MainText::tr("Directory Up"), QStringLiteral("DirectoryUpLabel"), NavigationPanel));
    row->addSpacing(12);
    row->addWidget(back);
    row->addWidget(forward);
    row->addSpacing(12);
    row->addWidget(refresh);
    row->addWidget(MakeLabel(MainText::tr("Refresh"), QStringLiteral("RefreshLabel"), NavigationPanel));
    row->addStretch(1);
    Layout->addWidget(NavigationPanel);
}

void TBrowserPanel::AddBar(QWidget* bar)
{
    Layout->addWidget(bar);
}

// belowTree is called once with the left splitter as parent and must return the one widget placed
// under the tree. belowList is called once with the file pane, and the widgets it returns are
// stacked under the list in order.
void TBrowserPanel::CreatePanes(const std::function<QWidget*(QWidget*)>& belowTree,
                                const std::function<QList<QWidget*>(QWidget*)>& belowList)
{
    MainSplitter = new QSplitter(Qt::Horizontal, this);
    MainSplitter->setObjectName(QStringLiteral("MainSplitter"));
    MainSplitter->setChildrenCollapsible(false);
    // Stretch 1 gives the splitter all spare height, so the bars above keep their natural size.
    Layout->addWidget(MainSplitter, 1);

    // Left side: the folder tree over the panel below it.
    LeftSplitter = new QSplitter(Qt::Vertical, MainSplitter);
    LeftSplitter->setObjectName(QStringLiteral("LeftSplitter"));
    LeftSplitter->setChildrenCollapsible(false);
    auto* folderPane = new QWidget(LeftSplitter);
    folderPane->setObjectName(QStringLiteral("FolderPanel"));
    auto* folderLayout = new QVBoxLayout(folderPane);
    folderLayout->setContentsMargins(0, 0, 0, 0);
    folderLayout->setSpacing(0);
    folderLayout->addWidget(MakeHeader(MainText::tr("Select folder"), QStringLiteral("SelectFolderLabel"), folderPane));
    ShellTree = new TShellTree(false, folderPane);
    ShellTree->setObjectName(QStringLiteral("ShellTree"));
    ShellTree->setAccessibleName(MainText::tr("Select folder"));
    folderLayout->addWidget(ShellTree, 1);
    LeftSplitter->addWidget(belowTree(LeftSplitter));
    // Spare height is split 3 to 2 between the tree and the panel below it; for example, 100 extra
    // pixels give 60 and 40.
    LeftSplitter->setStretchFactor(0, 3);
    LeftSplitter->setStretchFactor(1, 2);

    // Right side: the file list over the panels below it.
    auto* filePane = new QWidget(MainSplitter);
    filePane->setObjectName(QStringLiteral("FilePanel"));
    // The file pane never gets narrower than 400 pixels, so the splitter takes any shortage from
    // the tree side first.
    filePane->setMinimumWidth(400);
    auto* fileLayout = new QVBoxLayout(filePane);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(0);
    fileLayout->addWidget(MakeHeader(MainText::tr("Select file"), QStringLiteral("SelectFileLabel"), filePane));
    LocalFileList = new TShellList(false, filePane);
    LocalFileList->setObjectName(QStringLiteral("LocalFileList"));
    LocalFileList->setAccessibleName(MainText::tr("Select file"));
    fileLayout->addWidget(LocalFileList, 1);
    for (QWidget* panel : belowList(filePane))
        fileLayout->addWidget(panel);

    // Spare width is split 2 to 3 between the sides, starting from 360 and 600 pixels.
    MainSplitter->setStretchFactor(0, 2);
    MainSplitter->setStretchFactor(1, 3);
    MainSplitter->setSizes({360, 600});
}

QString TBrowserPanel::Folder() const
{
    // The label's text is the panel's only record of the current folder; SetFolder writes the same
    // text.
    return DirectoryLabel->text();
}

void TBrowserPanel::SetFolder(const QString& folder)
{
    DirectoryLabel->setText(folder);
}

// --------------------------------------------------------- TInformationPanel

TInformationPanel::TInformationPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("InformationPanel"));
    auto* infoLayout = new QGridLayout(this);
    infoLayout->setContentsMargins(0, 0, 0, 0);
    infoLayout->setSpacing(0);
    ProcessIntormationLabel =
        MakeHeader(MainText::tr("Process Informatiion"), QStringLiteral("ProcessIntormationLabel"), this);
    DebugMemo = new QPlainTextEdit(this);
    DebugMemo->setObjectName(QStringLiteral("DebugMemo"));
    DebugMemo->setAccessibleName(MainText::tr("Process information"));
    DebugMemo->setReadOnly(true);
    // A long line wraps within the panel, so that its date and time stay in
    // sight; paths without spaces break anywhere.
    DebugMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    DebugMemo->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    FileListMemo = new QPlainTextEdit(this);
    FileListMemo->setObjectName(QStringLiteral("FileListMemo"));
    FileListMemo->setAccessibleName(MainText::tr("File list"));
    FileListMemo->setTabChangesFocus(true);
    FileListMemo->setPlaceholderText(
        MainText::tr("One file per line: Alt + click files in the list or press Insert on them, drop files here, or "
                       "type their paths."));
    // No wrapping, so each line on screen is exactly one file path.
    FileListMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Hidden at start; the log is the one shown by default.
    FileListMemo->hide();
    CryptoProgressBar = new QProgressBar(this);
    CryptoProgressBar->setObjectName(QStringLiteral("CryptoProgressBar"));
    CryptoProgressBar->setAccessibleName(MainText::tr("Progress"));
    CryptoProgressBar->setOrientation(Qt::Vertical);
    // The bar counts 0 to 100 and starts empty and hidden until the caller shows it.
    CryptoProgressBar->setRange(0, 100);
    CryptoProgressBar->setValue(0);
    CryptoProgressBar->setTextVisible(false);
    CryptoProgressBar->hide();
    // The log and the file list share the panel; one of them is shown.
    MemoLayout = new QVBoxLayout;
    MemoLayout->setSpacing(0);
    MemoLayout->addWidget(DebugMemo);
    MemoLayout->addWidget(FileListMemo);
    // The header spans both columns of row 0. In row 1, the edits take column 0 and the progress
    // bar column 1, and the row stretch gives row 1 all the height.
    infoLayout->addWidget(ProcessIntormationLabel, 0, 0, 1, 2);
    infoLayout->addLayout(MemoLayout, 1, 0);
    infoLayout->addWidget(CryptoProgressBar, 1, 1);
    infoLayout->setRowStretch(1, 1);
}

void TInformationPanel::ShowFileList(bool fileList)
{
    // The one shown fills the panel, the other is moved below it and hidden.
    QPlainTextEdit* shown = fileList ? FileListMemo : DebugMemo;
    QPlainTextEdit* hidden = fileList ? DebugMemo : FileListMemo;
    // Removing and re-inserting at index 0 puts the shown edit first. For example,
    // ShowFileList(true) leaves FileListMemo at index 0 and DebugMemo at index 1, hidden.
    MemoLayout->removeWidget(shown);
    MemoLayout->insertWidget(0, shown);
    hidden->hide();
    shown->show();
}

void TInformationPanel::SetCaption(const QString& text)
{
    ProcessIntormationLabel->setText(text);
}

// ------------------------------------------------------------ TPasswordPanel

TPasswordPanel::TPasswordPanel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PasswordPanel"));
    auto* passwordGrid = new QGridLayout(this);
    passwordGrid->setContentsMargins(6, 6, 6, 4);
    passwordGrid->setHorizontalSpacing(6);
    passwordGrid->setVerticalSpacing(2);
    PasswordLabel = MakeLabel(MainText::tr("Password"), QStringLiteral("PasswordLabel"), this);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setAccessibleName(MainText::tr("Password"));
    PasswordLabel->setBuddy(PasswordEdit);
    PreviewPassword = new QCheckBox(MainText::tr("Preview password"), this);
    PreviewPassword->setObjectName(QStringLiteral("PreviewPassword"));
    UseStabdardPassword = new QCheckBox(MainText::tr("Standard settings password"), this);
    UseStabdardPassword->setObjectName(QStringLiteral("UseStabdardPassword"));
    // The check boxes go below the edit, so that the edit keeps a useful
    // width even at the pane's narrowest.
    auto* options = new QHBoxLayout;
    options->setSpacing(12);
    options->addWidget(PreviewPassword);
    options->addWidget(UseStabdardPassword);
    options->addStretch(1);
    passwordGrid->addWidget(PasswordLabel, 0, 0);
    passwordGrid->addWidget(PasswordEdit, 0, 1);
    // The check-box row spans both columns, under the label and the edit.
    passwordGrid->addLayout(options, 1, 0, 1, 2);
}

// ------------------------------------------------------------- TProcessPanel

TProcessPanel::TProcessPanel(QAction* cancel, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ProcessPanel"));
    auto* row = new QHBoxLayout(this);
    // Auto-fill with the Button role paints the panel in its own background, set apart from the
    // panes around it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(8);

    ProcessLabel = MakeLabel(MainText::tr("Start process"), QStringLiteral("ProcessLabel"), this);
    StartProcessButton =
        MakePictureButton(QStringLiteral("StartProcessButton"), Icon("start"), MainText::tr("Start process"), this);
    StartProcessButton->setIconSize(QSize(26, 26));
    // Start stays disabled until the caller enables it.
    StartProcessButton->setEnabled(false);
    connect(StartProcessButton, &QToolButton::clicked, this, &TProcessPanel::StartClicked);

    QLabel* cancelCaption = MakeLabel(MainText::tr("Cancel process"), QStringLiteral("CancelProcessLabel"), this);
    CancelProcessButton =
        MakePictureButton(QStringLiteral("CancelProcessButton"), Icon("cancel"), MainText::tr("Cancel process"), this);
    CancelProcessButton->setIconSize(QSize(26, 26));
    // Cancel only triggers the caller's action, so cancelling runs the same handler however the
    // action is fired.
    connect(CancelProcessButton, &QToolButton::clicked, cancel, &QAction::trigger);

    LockFileNo = MakeLabel(QStringLiteral("0"), QStringLiteral("LockFileNo"), this);
    UnlockFilesNo = MakeLabel(QStringLiteral("0"), QStringLiteral("UnlockFilesNo"), this);
    for (QLabel* counter : {LockFileNo, UnlockFilesNo}) {
        QFont font = counter->font();
        font.setBold(true);
        counter->setFont(font);
        // The five-zero sample sets the starting width of each counter.
        FitCounter(counter, QStringLiteral("00000"));
    }
    LockFileNo->setAccessibleDescription(MainText::tr("Lock files:"));
    UnlockFilesNo->setAccessibleDescription(MainText::tr("Unlock files:"));

    row->addWidget(ProcessLabel);
    row->addWidget(StartProcessButton);
    row->addSpacing(16);
    row->addWidget(cancelCaption);
    row->addWidget(CancelProcessButton);
    row->addStretch(1);
    row->addWidget(MakeLabel(MainText::tr("Lock files:"), QStringLiteral("LockFilesLabel"), this));
    row->addWidget(LockFileNo);
    row->addSpacing(12);
    row->addWidget(MakeLabel(MainText::tr("Unlock files:"), QStringLiteral("UnlockFilesLabel"), this));
    row->addWidget(UnlockFilesNo);
}

// A counter has a fixed size, wide enough for five digits and widened when
// its number outgrows it: a batch counts thousands of files, and a label
// whose size may change lays the whole window out again at every new text.
void TProcessPanel::FitCounter(QLabel* counter, const QString& sample)
{
    const QMargins margins = counter->contentsMargins();
    // Width is the sample's text advance plus the left and right content margins plus the label's
    // margin on both sides.
    const int width = counter->fontMetrics().horizontalAdvance(sample) + margins.left() + margins.right()
                      + 2 * counter->margin();
    // setFixedSize also sets the minimum width, so the max with minimumWidth keeps a counter from
    // ever getting narrower than it was.
    counter->setFixedSize(std::max(width, counter->minimumWidth()), counter->sizeHint().height());
    // The "digits" property records how many characters the current width holds, for SetCounters
    // to compare against.
    counter->setProperty("digits", int(sample.size()));
}

void TProcessPanel::SetCounters(int locks, int unlocks)
{
    for (const auto& [counter, count] : {std::pair{LockFileNo, locks}, std::pair{UnlockFilesNo, unlocks}}) {
        const QString text = QString::number(count);
        // Unchanged text is skipped, so an unchanged count causes no repaint and no layout pass.
        if (counter->text() == text)
            continue;
        counter->setText(text);
        // For example, with 5 digits held, a count of 123456 has 6 characters, so FitCounter is
        // called with seven zeros and "digits" becomes 7. The next widening then comes only at 8
        // digits.
        if (text.size() > counter->property("digits").toInt())
            FitCounter(counter, QString(text.size() + 1, QLatin1Char('0')));
    }
}

} // namespace qvr
