// Small widget builders the windows share: captions, bars, picture buttons.
#pragma once

#include <QString>

class QAction;
class QHBoxLayout;
class QIcon;
class QLabel;
class QToolButton;
class QWidget;

namespace qvr {

// A picture of the application's set (":/icons/NAME.png").
QIcon Icon(const char* name);
// A label with an object name.
QLabel* MakeLabel(const QString& text, const QString& objectName, QWidget* parent);

// A bold caption ("Protection settings", "Result", ...).
QLabel* MakeTitle(const QString& text, QWidget* parent);
// The caption strip over a pane ("Select folder", "Select file", ...): a bold
// caption on the colour of a button, across the pane's width.
QLabel* MakeHeader(const QString& text, const QString& objectName, QWidget* parent);
// A bar of the window: a widget with a horizontal layout and small margins.
QWidget* MakeBar(const QString& objectName, QWidget* parent, QHBoxLayout** layout);
// A button that shows only a picture: its hint or caption is its name for
// assistive technology.
QToolButton* MakePictureButton(const QString& objectName, const QIcon& icon, const QString& name, QWidget* parent);
// A button's hint repeats its name; read after the name it would say the
// same twice, so the button describes itself by its shortcut key instead.
void DescribeByShortcut(QToolButton* button, const QAction* action);

} // namespace qvr
