// What assistive technology reads from the item views of the browser and
// from the few controls whose widget kind says something else than what they
// are (a status lamp built from a button, a picture drawn by hand).
#pragma once

#include <QAccessible>

class QAbstractItemView;
class QItemSelection;
class QModelIndex;
class QWidget;

namespace qvr {

namespace AccessibleViews {

// The view is read as its entries under its root folder, one item per row
// named by the row's first column: a list (every row of the root), or a tree
// (the rows that are open to the eye, with their level and open state). The
// view's own item events are replaced by those of Notify*, whose child
// numbers match these items.
enum TViewKind { vkList, vkTree };
void Expose(QAbstractItemView* view, TViewKind kind);

// A widget stack whose hidden pages stay out of the accessibility tree: only
// the page on screen is its child.
void ExposeCurrentPageOnly(QWidget* stack);

// A widget whose focus proxy takes the keyboard is read as the group around
// it, which is never focused itself (the proxy is).
void ExposeAsGroup(QWidget* widget);

// The widget is read with this role instead of its widget kind's.
void SetRole(QWidget* widget, QAccessible::Role role);

// The child number of the entry in the view's interface; -1 when the view
// does not list it.
int ChildNumber(QAbstractItemView* view, const QModelIndex& index);

// The entry is the focused item. Sent only while the view has the focus, so
// that one object at a time reports it.
void NotifyFocus(QAbstractItemView* view, const QModelIndex& index);
// The keyboard has just entered the view: its current entry is said after
// the view itself.
void NotifyFocusAfterEntering(QAbstractItemView* view);
// Entries were selected or deselected.
void NotifySelection(QAbstractItemView* view, const QItemSelection& selected, const QItemSelection& deselected);
// A folder of a tree was opened or closed.
void NotifyExpanded(QAbstractItemView* view, const QModelIndex& index);

} // namespace AccessibleViews

} // namespace qvr
