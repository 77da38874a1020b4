#include "gui/shell_views.h"

#include "gui/accessible_views.h"
#include "core/packages.h"
#include "gui/application.h"

#include <QApplication>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeDatabase>
#include <QMutex>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>

namespace qvr {

namespace {

QDir::Filters EntryFilters(bool foldersOnly, bool showHidden)
{
    QDir::Filters filters = QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives;
    if (!foldersOnly)
        filters |= QDir::Files;
    if (showHidden)
        filters |= QDir::Hidden | QDir::System;
    return filters;
}

// Drives and folders get the application's own pictures; files get the
// desktop's icon for their type (by name, so that nothing is read), and the
// application's file picture where the icon theme has none. The model asks
// from its gatherer thread as well, hence the lock around the cache.
class TShellIconProvider : public QFileIconProvider {
public:
    QIcon icon(IconType type) const override
    {
        switch (type) {
        case Computer:
        case Drive:
        case Network:
            return DriveIcon();
        case Folder:
            return FolderIcon();
        default:
            return FileIcon();
        }
    }
    QIcon icon(const QFileInfo& info) const override
    {
        if (info.isRoot())
            return DriveIcon();
        if (info.isDir())
            return FolderIcon();
        const QMimeType type = Types.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        const QMutexLocker locker(&Lock);
        auto cached = Icons.constFind(type.name());
        if (cached != Icons.constEnd())
            return *cached;
        QIcon icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName());
        if (icon.isNull())
            icon = FileIcon();
        Icons.insert(type.name(), icon);
        return icon;
    }

private:
    static QIcon DriveIcon() { return QIcon(QStringLiteral(":/icons/drive.png")); }
    static QIcon FolderIcon() { return QIcon(QStringLiteral(":/icons/folder.png")); }
    static QIcon FileIcon() { return QIcon(QStringLiteral(":/icons/file.png")); }

    QMimeDatabase Types;
    mutable QMutex Lock;
    mutable QHash<QString, QIcon> Icons;
};

// Without a desktop that names its icon theme (a bare window manager), the
// first installed theme of the usual ones serves, so that files still show
// their type.
void ChooseIconTheme()
{
    const QString current = QIcon::themeName();
    if (!current.isEmpty() && current != QLatin1String("hicolor"))
        return;
    QStringList paths = QIcon::themeSearchPaths();
    for (const QString& folder :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory)) {
        if (!paths.contains(folder))
            paths << folder;
    }
    QIcon::setThemeSearchPaths(paths);
    for (const char* theme : {"Adwaita", "breeze", "oxygen", "Tango", "gnome"}) {
        for (const QString& folder : QIcon::themeSearchPaths()) {
            if (QFileInfo::exists(folder + QLatin1Char('/') + QLatin1String(theme) + QStringLiteral("/index.theme"))) {
                QIcon::setThemeName(QLatin1String(theme));
                return;
            }
        }
    }
}

QAbstractFileIconProvider* IconProvider()
{
    static TShellIconProvider provider;
    static const bool themeChosen = (ChooseIconTheme(), true);
    Q_UNUSED(themeChosen);
    return &provider;
}

// An item view whose item events name the entries that AccessibleViews
// exposes: the base views number the cells of every column, hidden ones
// included, and speak for the selection they share with a view not shown.
template <typename View>
class TEntryView : public View {
public:
    explicit TEntryView(QWidget* parent)
        : View(parent)
    {
        AccessibleViews::Expose(this, AccessibleViews::vkList);
    }

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        QAbstractItemView::currentChanged(current, previous);
        this->viewport()->update();
        AccessibleViews::NotifyFocus(this, current);
    }
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override
    {
        QAbstractItemView::selectionChanged(selected, deselected);
        AccessibleViews::NotifySelection(this, selected, deselected);
    }
    void focusInEvent(QFocusEvent* event) override
    {
        View::focusInEvent(event);
        AccessibleViews::NotifyFocusAfterEntering(this);
    }
};

// The folder path without a trailing "/" (except the root itself).
QString CleanFolder(const QString& path)
{
    return QDir::cleanPath(path);
}

} // namespace

// ---------------------------------------------------------------- TShellTree

TShellTree::TShellTree(bool showHidden, QWidget* parent)
    : QTreeView(parent)
    , FsModel(new QFileSystemModel(this))
{
    FsModel->setIconProvider(IconProvider());
    FsModel->setFilter(EntryFilters(true, showHidden));
    FsModel->setReadOnly(true);
    FsModel->setRootPath(QDir::rootPath());
    setModel(FsModel);
    for (int column = 1; column < FsModel->columnCount(); ++column)
        hideColumn(column);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformRowHeights(true);
    setAnimated(false);
    sortByColumn(0, Qt::AscendingOrder);
    setSortingEnabled(true);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(false);
    // The folders around a newly selected one are read in the background and
    // push it out of sight as they fill in; keep it in view until the user
    // scrolls, clicks or types.
    KeepInViewTimer.setSingleShot(true);
    KeepInViewTimer.setInterval(0);
    connect(&KeepInViewTimer, &QTimer::timeout, this, [this] {
        if (!KeepSelectionInView || !currentIndex().isValid())
            return;
        scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
        horizontalScrollBar()->setValue(0);
    });
    auto keepInView = [this] {
        if (KeepSelectionInView)
            KeepInViewTimer.start();
    };
    connect(FsModel, &QFileSystemModel::directoryLoaded, this, keepInView);
    connect(FsModel, &QFileSystemModel::rowsInserted, this, keepInView);
    connect(FsModel, &QFileSystemModel::layoutChanged, this, keepInView);
    auto userTookOver = [this] { KeepSelectionInView = false; };
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, userTookOver);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, userTookOver);

    // Read as a tree of named folders, one item per row, that says when a
    // folder opens or closes.
    AccessibleViews::Expose(this, AccessibleViews::vkTree);
    for (auto signal : {&QTreeView::expanded, &QTreeView::collapsed})
        connect(this, signal, this, [this](const QModelIndex& index) { AccessibleViews::NotifyExpanded(this, index); });
}

QString TShellTree::SelectedPath() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? FsModel->filePath(index) : QString();
}

bool TShellTree::SetSelectedPath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    const QModelIndex index = FsModel->index(CleanFolder(info.absoluteFilePath()));
    if (!index.isValid())
        return false;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        expand(parent);
    setCurrentIndex(index);
    KeepSelectionInView = true;
    KeepInViewTimer.start();
    return true;
}

void TShellTree::RefreshNodes()
{
    // The model follows the file system by itself; asking it to fetch the
    // selected folder again picks up anything it may have missed.
    const QModelIndex index = currentIndex();
    if (index.isValid() && FsModel->canFetchMore(index))
        FsModel->fetchMore(index);
    viewport()->update();
}

void TShellTree::mousePressEvent(QMouseEvent* event)
{
    KeepSelectionInView = false;
    emit MouseDown(event->button(), event->modifiers());
    QTreeView::mousePressEvent(event);
}

void TShellTree::wheelEvent(QWheelEvent* event)
{
    KeepSelectionInView = false;
    QTreeView::wheelEvent(event);
}

void TShellTree::keyPressEvent(QKeyEvent* event)
{
    KeepSelectionInView = false;
    QTreeView::keyPressEvent(event);
}

void TShellTree::focusInEvent(QFocusEvent* event)
{
    QTreeView::focusInEvent(event);
    // Entering the tree names the selected folder, not only the tree.
    AccessibleViews::NotifyFocusAfterEntering(this);
}

void TShellTree::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    // The tree view's own events number the cells of the hidden columns.
    QAbstractItemView::selectionChanged(selected, deselected);
    AccessibleViews::NotifySelection(this, selected, deselected);
}

void TShellTree::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QAbstractItemView::currentChanged(current, previous);
    viewport()->update();
    AccessibleViews::NotifyFocus(this, current);
    if (current.isValid() && current != previous)
        emit SelectedPathChanged(FsModel->filePath(current));
}

// ---------------------------------------------------------------- TShellList

TShellList::TShellList(bool showHidden, QWidget* parent)
    : QWidget(parent)
    , FsModel(new QFileSystemModel(this))
    , Selection(nullptr)
    , Pages(new QStackedWidget(this))
    , IconView(new TEntryView<QListView>(Pages))
    , ReportView(new TEntryView<QTreeView>(Pages))
{
    FsModel->setIconProvider(IconProvider());
    FsModel->setFilter(EntryFilters(false, showHidden));
    FsModel->setNameFilterDisables(false);
    FsModel->setReadOnly(false); // in-place rename and new folders
    Selection = new QItemSelectionModel(FsModel, this);

    IconView->setObjectName(QStringLiteral("LocalFileListIcons"));
    ReportView->setObjectName(QStringLiteral("LocalFileListReport"));
    IconView->setModel(FsModel);
    ReportView->setModel(FsModel);
    IconView->setSelectionModel(Selection);
    ReportView->setSelectionModel(Selection);

    ReportView->setRootIsDecorated(false);
    ReportView->setItemsExpandable(false);
    ReportView->setUniformRowHeights(true);
    ReportView->setSortingEnabled(true);
    ReportView->sortByColumn(0, Qt::AscendingOrder);
    // Name takes the room that is left; size, type and date get room for
    // their usual texts and stay adjustable.
    QHeaderView* header = ReportView->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    const QFontMetrics metrics(ReportView->font());
    const char* samples[] = {"", "1023.9 KiB", "plain text document", "31 Dec 2099 23:59:59"};
    for (int column = 1; column < 4; ++column) {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->resizeSection(column, metrics.horizontalAdvance(QLatin1String(samples[column])) + 24);
    }

    for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(IconView), static_cast<QAbstractItemView*>(ReportView)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setEditTriggers(QAbstractItemView::EditKeyPressed);
        view->setDragEnabled(true);
        view->setDragDropMode(QAbstractItemView::DragOnly);
        view->viewport()->installEventFilter(this);
        connect(view, &QAbstractItemView::activated, this, &TShellList::OnActivated);
    }
    Pages->addWidget(IconView);
    Pages->addWidget(ReportView);
    // The page not shown has no part in what assistive technology reads,
    // and the view shown has the focus, not this widget around it.
    AccessibleViews::ExposeCurrentPageOnly(Pages);
    AccessibleViews::ExposeAsGroup(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Pages);
    setFocusProxy(IconView);

    connect(Selection, &QItemSelectionModel::selectionChanged, this, &TShellList::OnSelectionChanged);
    SetViewStyle(vsIcon);
}

bool TShellList::ShowFolder(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir())
        return false;
    const QString folder = CleanFolder(info.absoluteFilePath());
    if (folder == Folder())
        return true;
    // Leaving a folder drops its selection without reporting it: the
    // deselected entries belong to the folder that is no longer shown.
    Navigating = true;
    Selection->clear();
    const QModelIndex root = FsModel->setRootPath(folder);
    IconView->setRootIndex(root);
    ReportView->setRootIndex(root);
    Navigating = false;
    return true;
}

QString TShellList::Folder() const
{
    const QString root = FsModel->rootPath();
    return root.isEmpty() ? QString() : CleanFolder(root);
}

void TShellList::GoUp()
{
    const QString folder = Folder();
    if (folder.isEmpty() || folder == QDir::rootPath())
        return;
    if (Archives && Archives->IsRoot(folder)) {
        OpenFolder(QFileInfo(Archives->ArchiveOf(folder)).absolutePath());
        return;
    }
    OpenFolder(QFileInfo(folder).absolutePath());
}

void TShellList::Refresh()
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return;
    const QModelIndex root = FsModel->index(folder);
    if (FsModel->canFetchMore(root))
        FsModel->fetchMore(root);
    ActiveView()->viewport()->update();
}

void TShellList::SetMask(const QString& mask)
{
    FileMask = mask;
    QStringList filters;
    for (const QString& part : mask.split(';', Qt::SkipEmptyParts)) {
        const QString m = part.trimmed();
        if (m == QLatin1String("*.*") || m == QLatin1String("*")) {
            filters.clear();
            break;
        }
        filters << m;
    }
    FsModel->setNameFilters(filters);
}

void TShellList::SetViewStyle(TViewStyle style)
{
    Style = style;
    if (style == vsReport) {
        Pages->setCurrentWidget(ReportView);
    } else {
        if (style == vsIcon) {
            IconView->setViewMode(QListView::IconMode);
            IconView->setIconSize(QSize(40, 40));
            IconView->setGridSize(QSize(104, 78));
            IconView->setWordWrap(true);
        } else {
            IconView->setViewMode(QListView::ListMode);
            IconView->setIconSize(QSize(16, 16));
            IconView->setGridSize(QSize());
            IconView->setWordWrap(false);
            IconView->setFlow(QListView::TopToBottom);
            IconView->setWrapping(true);
        }
        IconView->setMovement(QListView::Static);
        IconView->setResizeMode(QListView::Adjust);
        Pages->setCurrentWidget(IconView);
    }
    setFocusProxy(ActiveView());
    NameActiveView();
}

void TShellList::SortByCurrentColumn()
{
    ReportView->sortByColumn(ReportView->header()->sortIndicatorSection(), ReportView->header()->sortIndicatorOrder());
}

void TShellList::SetMultiSelect(bool on)
{
    const auto mode = on ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection;
    IconView->setSelectionMode(mode);
    ReportView->setSelectionMode(mode);
}

bool TShellList::MultiSelect() const
{
    return IconView->selectionMode() == QAbstractItemView::ExtendedSelection;
}

QString TShellList::SelectedPath() const
{
    const QModelIndex index = Selection->currentIndex();
    if (!index.isValid() || !Selection->isSelected(index.siblingAtColumn(0)))
        return {};
    return FsModel->filePath(index);
}

QModelIndex TShellList::EntryIndex(const QString& name) const
{
    // A look-up by path would make the model show an entry that the mask
    // hides; only the entries it lists are searched.
    const QModelIndex root = ActiveView()->rootIndex();
    for (int row = 0, rows = FsModel->rowCount(root); row < rows; ++row) {
        const QModelIndex index = FsModel->index(row, 0, root);
        if (FsModel->fileName(index) == name)
            return index;
    }
    return {};
}

QStringList TShellList::SelectedPaths() const
{
    // The icon view selects the name column alone: rows are read from it.
    QModelIndexList rows;
    for (const QModelIndex& index : Selection->selectedIndexes()) {
        if (index.column() == 0)
            rows << index;
    }
    std::sort(rows.begin(), rows.end(), [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex& index : rows)
        paths << FsModel->filePath(index);
    return paths;
}

bool TShellList::SelectName(const QString& name)
{
    const QModelIndex index = EntryIndex(name);
    if (!index.isValid())
        return false;
    Selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ActiveView()->scrollTo(index);
    return true;
}

QString TShellList::CreateNewFolder()
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return {};
    const QDir dir(folder);
    QString name = tr("New Folder");
    for (int n = 2; dir.exists(name); ++n)
        //: The name of a new folder when "New Folder" is taken; %1 is 2, 3, ...
        name = tr("New Folder (%1)").arg(n);
    const QModelIndex index = FsModel->mkdir(FsModel->index(folder), name);
    if (!index.isValid())
        return {};
    Selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    ActiveView()->scrollTo(index);
    ActiveView()->setFocus();
    ActiveView()->edit(index);
    return FsModel->filePath(index);
}

bool TShellList::RenameSelected()
{
    const QModelIndex index = Selection->currentIndex();
    if (!index.isValid())
        return false;
    const QModelIndex name = index.siblingAtColumn(0);
    if (!(FsModel->flags(name) & Qt::ItemIsEditable))
        return false;
    ActiveView()->setFocus();
    ActiveView()->edit(name);
    return true;
}

QAbstractItemView* TShellList::ActiveView() const
{
    return Style == vsReport ? static_cast<QAbstractItemView*>(ReportView) : static_cast<QAbstractItemView*>(IconView);
}

QRect TShellList::ItemRect(const QString& name) const
{
    const QModelIndex index = EntryIndex(name);
    if (!index.isValid())
        return {};
    ActiveView()->scrollTo(index);
    return ActiveView()->visualRect(index);
}

bool TShellList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress
        && (watched == IconView->viewport() || watched == ReportView->viewport())) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        emit MouseDown(mouse->button(), mouse->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

void TShellList::showEvent(QShowEvent* event)
{
    NameActiveView();
    QWidget::showEvent(event);
}

void TShellList::NameActiveView()
{
    // The view shown takes the focus, so it is what assistive technology
    // meets: it carries the name and description that the owner gave the
    // list. The other one stays nameless.
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{IconView, ReportView}) {
        const bool active = view == ActiveView();
        view->setAccessibleName(active ? accessibleName() : QString());
        view->setAccessibleDescription(active ? accessibleDescription() : QString());
    }
}

void TShellList::OnSelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    if (Navigating)
        return;
    // Deselected entries first, then the selected ones: a click that moves
    // the selection ends with the entry the user clicked.
    auto report = [this](const QItemSelection& items, bool isSelected) {
        for (const QModelIndex& index : items.indexes()) {
            if (index.column() != 0)
                continue;
            const QString path = FsModel->filePath(index);
            // An entry that left the folder (deleted or renamed by a program,
            // a wipe among them) is deselected by the model, not by the user.
            if (!isSelected && !QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
                continue;
            emit ItemSelectionChanged(path, FsModel->isDir(index), isSelected);
        }
    };
    report(deselected, false);
    report(selected, true);
}

void TShellList::OnActivated(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QString path = FsModel->filePath(index);
    if (FsModel->isDir(index)) {
        OpenFolder(path);
    } else if (Archives && TArchiveFolders::IsArchive(path)) {
        QString folder;
        try {
            const TWaitCursor hourglass;
            folder = Archives->Open(path);
        } catch (const std::exception& e) {
            emit ArchiveFailed(QString::fromLocal8Bit(e.what()));
            return;
        }
        OpenFolder(folder);
    }
}

void TShellList::OpenFolder(const QString& path)
{
    if (ShowFolder(path))
        emit FolderOpened(Folder());
}

void ShowListSelection(const QString& path, bool isFolder, QLabel* directoryLabel, QLineEdit* nameEdit)
{
    if (isFolder) {
        directoryLabel->setText(path);
        return;
    }
    const QFileInfo info(path);
    directoryLabel->setText(info.absolutePath());
    nameEdit->setText(info.fileName());
}

} // namespace qvr
