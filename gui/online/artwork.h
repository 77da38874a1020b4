// Pictures and fixed texts shared by the information windows. The pictures
// are drawn at run time, so the windows need no image files.
#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QStringList>

class QDialog;
class QFrame;
class QLabel;
class QMargins;
class QPushButton;
class QWidget;

namespace qvr {

namespace Artwork {

// Background of the frameless information windows (colour value 4079166).
inline const QColor kWindowColor(62, 62, 62);
// Ordinary text on that background.
inline const QColor kTextColor(224, 224, 224);

// A wide banner with the product name.
QPixmap Banner(int width, int height);
// The product logo: a shield with a keyhole.
QPixmap Logo(int width, int height);
// The logo's shield in red with a white cross: a process failed.
QPixmap FailureLogo(int width, int height);
// A small closed padlock.
QPixmap SmallPicture(int width, int height);

// The one-line tagline of the product, in capitals.
QString Tagline();
// The lines naming the maker and its rights.
QStringList MakerLines();

// Gives a window (or panel) the dark background with light text; bars use
// a darker shade of the same grey.
void PaintDark(QWidget* widget, bool bar = false);

// Sets a dialog up as one of the frameless information windows: no caption
// bar (assistive technology gets the window's name here instead) and the
// dark background.
void MakeFrameless(QDialog* dialog, const char* objectName, const QString& accessibleName);
// A bar across such a window in the darker grey, for buttons at its right end.
QFrame* ButtonBar(QWidget* parent, const char* objectName, const QMargins& margins);
// A button added at the right end of a bar; Enter does not press it unless
// it is made the window's default.
QPushButton* AddBarButton(QFrame* bar, const char* objectName, const QString& text, int minimumWidth);

// A picture label of a fixed size with the name assistive technology reads.
QLabel* PictureLabel(QWidget* parent, const char* objectName, const QPixmap& picture, const QString& accessibleName);

} // namespace Artwork

} // namespace qvr
