#include "gui/accessible_views.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QItemSelection>
#include <QListView>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStackedWidget>
#include <QTreeView>
#include <QWindow>

#include <vector>

namespace qvr {

namespace AccessibleViews {

namespace {

// Which interface a widget gets; the widget carries it as a property, read by
// the factory when the interface is first asked for.
const char kKindProperty[] = "qvrAccessibleKind";
const char kRoleProperty[] = "qvrAccessibleRole";
enum TKind { kListView = 1, kTreeView, kStack, kRole, kGroup };

TViewKind ViewKind(const QAbstractItemView* view)
{
    return view->property(kKindProperty).toInt() == kTreeView ? vkTree : vkList;
}

// The entries a view lists, in the order of its child numbers.
QList<QPersistentModelIndex> Entries(const QAbstractItemView* view)
{
    QList<QPersistentModelIndex> entries;
    const QAbstractItemModel* model = view->model();
    if (!model)
        return entries;
    const QModelIndex root = view->rootIndex();
    const auto* tree = qobject_cast<const QTreeView*>(view);
    if (ViewKind(view) == vkTree && tree) {
        for (QModelIndex index = model->index(0, 0, root); index.isValid(); index = tree->indexBelow(index))
            entries << index.siblingAtColumn(0);
        return entries;
    }
    const auto* list = qobject_cast<const QListView*>(view);
    for (int row = 0, rows = model->rowCount(root); row < rows; ++row) {
        if ((list && list->isRowHidden(row)) || (tree && tree->isRowHidden(row, root)))
            continue;
        entries << model->index(row, 0, root);
    }
    return entries;
}

int Level(QModelIndex index, const QModelIndex& root)
{
    int level = 0;
    for (; index.isValid() && index != root; index = index.parent())
        ++level;
    return level;
}

// One entry of a view: a list item named by the file name, with its type and
// size as description, or a tree item with its level and open state.
class TEntryAccessible : public QAccessibleInterface {
public:
    TEntryAccessible(QAbstractItemView* view, const QModelIndex& index)
        : View(view), Index(index.siblingAtColumn(0))
    {
    }

    bool isValid() const override { return View && Index.isValid() && View->model() == Index.model(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return View ? View->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(View.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override
    {
        return View && ViewKind(View) == vkTree ? QAccessible::TreeItem : QAccessible::ListItem;
    }
    void setText(QAccessible::Text, const QString&) override {}

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return {};
        if (t == QAccessible::Name)
            return Index.data(Qt::DisplayRole).toString();
        if (t != QAccessible::Description)
            return {};
        if (ViewKind(View) == vkTree)
            //: What a screen reader hears of a folder in the tree; %1 is its depth.
            return QCoreApplication::translate("TShellTree", "Level %1").arg(Level(Index, View->rootIndex()));
        // The report's columns after the name: size, type (the file system's
        // model); read as type first, then size.
        QStringList parts;
        for (int column : {2, 1}) {
            const QString part = Index.sibling(Index.row(), column).data(Qt::DisplayRole).toString();
            if (!part.isEmpty())
                parts << part;
        }
        return parts.join(QStringLiteral(", "));
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        QRect r = View->visualRect(Index);
        r.moveTopLeft(View->viewport()->mapToGlobal(r.topLeft()));
        return r;
    }

    QAccessible::State state() const override
    {
        QAccessible::State st;
        if (!isValid()) {
            st.invalid = true;
            return st;
        }
        st.selectable = true;
        st.focusable = true;
        st.multiSelectable = View->selectionMode() == QAbstractItemView::MultiSelection;
        st.extSelectable = View->selectionMode() == QAbstractItemView::ExtendedSelection;
        if (QItemSelectionModel* selection = View->selectionModel()) {
            st.selected = selection->isSelected(Index);
            st.focused = View->hasFocus() && selection->currentIndex().siblingAtColumn(0) == Index;
        }
        if (!View->isVisible())
            st.invisible = true;
        else if (!View->visualRect(Index).intersects(View->viewport()->rect()))
            st.offscreen = true;
        if (ViewKind(View) == vkTree && Index.model()->hasChildren(Index)) {
            const bool open = static_cast<QTreeView*>(View.data())->isExpanded(Index);
            st.expandable = true;
            st.expanded = open;
            st.collapsed = !open;
        }
        return st;
    }

    bool Refers(const QAbstractItemView* view, const QModelIndex& index) const
    {
        return View == view && Index == index;
    }

private:
    QPointer<QAbstractItemView> View;
    QPersistentModelIndex Index;
};

// The view itself: its children are its entries (no cells of hidden columns,
// no scroll bars), and only an entry of a focused view is focused.
class TViewAccessible : public QAccessibleWidget {
public:
    TViewAccessible(QAbstractItemView* view, TViewKind kind)
        : QAccessibleWidget(view, kind == vkTree ? QAccessible::Tree : QAccessible::List)
    {
    }
    ~TViewAccessible() override
    {
        for (const auto& [index, id] : Ids)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return Entries(View()).size(); }

    QAccessibleInterface* child(int index) const override
    {
        const auto entries = Entries(View());
        if (index < 0 || index >= entries.size())
            return nullptr;
        return Entry(entries.at(index));
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const auto* entry = dynamic_cast<const TEntryAccessible*>(child);
        if (!entry)
            return -1;
        const auto entries = Entries(View());
        for (int i = 0; i < entries.size(); ++i) {
            if (entry->Refers(View(), entries.at(i)))
                return i;
        }
        return -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        const QModelIndex index = View()->indexAt(View()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? Entry(index.siblingAtColumn(0)) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        if (!View()->hasFocus() || !View()->currentIndex().isValid())
            return nullptr;
        return Entry(View()->currentIndex().siblingAtColumn(0));
    }

private:
    QAbstractItemView* View() const { return static_cast<QAbstractItemView*>(widget()); }

    // One interface per entry, kept while the entry exists, so that assistive
    // technology meets the same object each time.
    QAccessibleInterface* Entry(const QPersistentModelIndex& index) const
    {
        for (const auto& [known, id] : Ids) {
            if (known == index) {
                if (QAccessibleInterface* entry = QAccessible::accessibleInterface(id))
                    return entry;
            }
        }
        if (Ids.size() > 256)
            Prune();
        auto* entry = new TEntryAccessible(View(), index);
        Ids.emplace_back(index, QAccessible::registerAccessibleInterface(entry));
        return entry;
    }

    // Entries that are gone, or that belong to a folder the list no longer
    // shows, are let go.
    void Prune() const
    {
        const bool tree = ViewKind(View()) == vkTree;
        std::erase_if(Ids, [&](const auto& known) {
            const QPersistentModelIndex& index = known.first;
            if (index.isValid() && (tree || index.parent() == View()->rootIndex()))
                return false;
            QAccessible::deleteAccessibleInterface(known.second);
            return true;
        });
    }

    mutable std::vector<std::pair<QPersistentModelIndex, QAccessible::Id>> Ids;
};

// A widget stack: the page on screen is its only child.
class TStackAccessible : public QAccessibleWidget {
public:
    explicit TStackAccessible(QStackedWidget* stack)
        : QAccessibleWidget(stack, QAccessible::LayeredPane)
    {
    }
    int childCount() const override { return Current() ? 1 : 0; }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && Current() ? QAccessible::queryAccessibleInterface(Current()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && Current() && child->object() == Current() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* page = child(0);
        return page && page->rect().contains(x, y) ? page : nullptr;
    }

private:
    QWidget* Current() const { return static_cast<QStackedWidget*>(widget())->currentWidget(); }
};

// A widget that hands the keyboard to a part inside: the part is focused,
// the widget itself is only the group around it.
class TGroupAccessible : public QAccessibleWidget {
public:
    explicit TGroupAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::Grouping)
    {
    }
    QAccessible::State state() const override
    {
        QAccessible::State st = QAccessibleWidget::state();
        st.focused = false;
        return st;
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    switch (widget->property(kKindProperty).toInt()) {
    case kListView:
        return new TViewAccessible(static_cast<QAbstractItemView*>(widget), vkList);
    case kTreeView:
        return new TViewAccessible(static_cast<QAbstractItemView*>(widget), vkTree);
    case kStack:
        return new TStackAccessible(static_cast<QStackedWidget*>(widget));
    case kRole:
        return new QAccessibleWidget(widget, QAccessible::Role(widget->property(kRoleProperty).toInt()));
    case kGroup:
        return new TGroupAccessible(widget);
    default:
        return nullptr;
    }
}

void Mark(QWidget* widget, TKind kind)
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(installed);
    widget->setProperty(kKindProperty, int(kind));
    // A widget announces its first settings (a name, disabled) as it is
    // made, and so may have an interface of its widget kind already; it is
    // let go, and the next query makes the one of the kind set here.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

void Send(QAbstractItemView* view, const QModelIndex& index, QAccessible::Event type)
{
    const int child = ChildNumber(view, index);
    if (child < 0)
        return;
    QAccessibleEvent event(view, type);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

} // namespace

void Expose(QAbstractItemView* view, TViewKind kind)
{
    Mark(view, kind == vkTree ? kTreeView : kListView);
}

void ExposeCurrentPageOnly(QWidget* stack)
{
    Q_ASSERT(qobject_cast<QStackedWidget*>(stack));
    Mark(stack, kStack);
}

void ExposeAsGroup(QWidget* widget)
{
    Mark(widget, kGroup);
}

void SetRole(QWidget* widget, QAccessible::Role role)
{
    widget->setProperty(kRoleProperty, int(role));
    Mark(widget, kRole);
}

int ChildNumber(QAbstractItemView* view, const QModelIndex& index)
{
    if (!view || !index.isValid())
        return -1;
    return Entries(view).indexOf(QPersistentModelIndex(index.siblingAtColumn(0)));
}

void NotifyFocus(QAbstractItemView* view, const QModelIndex& index)
{
    if (QAccessible::isActive() && view->hasFocus())
        Send(view, index, QAccessible::Focus);
}

void NotifyFocusAfterEntering(QAbstractItemView* view)
{
    // The view's own focus is said once its focus-in has been handled; its
    // current entry is said after it.
    QMetaObject::invokeMethod(view, [view] { NotifyFocus(view, view->currentIndex()); }, Qt::QueuedConnection);
}

void NotifySelection(QAbstractItemView* view, const QItemSelection& selected, const QItemSelection& deselected)
{
    // A view that is not on screen (the other page of the browser's list)
    // says nothing about the selection it shares.
    if (!QAccessible::isActive() || !view->isVisible())
        return;
    auto send = [view](const QItemSelection& items, QAccessible::Event type) {
        for (const QModelIndex& index : items.indexes()) {
            if (index.column() == 0)
                Send(view, index, type);
        }
    };
    send(deselected, QAccessible::SelectionRemove);
    send(selected, QAccessible::SelectionAdd);
}

void NotifyExpanded(QAbstractItemView* view, const QModelIndex& index)
{
    if (!QAccessible::isActive() || !view->isVisible())
        return;
    const int child = ChildNumber(view, index);
    if (child < 0)
        return;
    QAccessible::State changed;
    changed.expanded = true;
    changed.collapsed = true;
    QAccessibleStateChangeEvent event(view, changed);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

} // namespace AccessibleViews

} // namespace qvr
