/*
 * Draws the product's pictures with QPainter and builds the shared parts of the frameless
 * information windows. Every picture starts as a transparent pixmap of the requested size, and all
 * sizes inside it are fractions of that size, so any size gives the same drawing scaled. Banner,
 * Logo and SmallPicture all reuse the Shield outline or the Keyhole shape. Logo and FailureLogo
 * share ShieldPicture and differ only in colours and in the mark drawn on top. MakeFrameless,
 * ButtonBar and AddBarButton are meant to be used together on one dialog.
 */
#include "gui/online/artwork.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadialGradient>
#include <QWidget>

namespace qvr {

namespace Artwork {

namespace {

const QColor kSlate(47, 79, 79);
const QColor kSteel(176, 196, 222);
const QColor kGold(214, 170, 72);

// A new QPixmap holds undefined pixels, so it is filled with transparent first; the corners
// outside the drawn shapes then show the window behind them.
QPixmap Blank(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// The outline runs from the top centre to the right shoulder at 16% of the height, curves down to
// the bottom point, and returns through the left shoulder. For r = (0,0,100,100) the path passes
// (50,0), (100,16), (50,100) and (0,16).
QPainterPath Shield(const QRectF& r)
{
    QPainterPath path;
    path.moveTo(r.center().x(), r.top());
    path.lineTo(r.right(), r.top() + r.height() * 0.16);
    path.cubicTo(r.right(), r.top() + r.height() * 0.62, r.center().x() + r.width() * 0.22,
                 r.bottom() - r.height() * 0.08, r.center().x(), r.bottom());
    path.cubicTo(r.center().x() - r.width() * 0.22, r.bottom() - r.height() * 0.08, r.left(),
                 r.top() + r.height() * 0.62, r.left(), r.top() + r.height() * 0.16);
    path.closeSubpath();
    return path;
}

// The hole is a circle of radius 0.32·size with a stem below it that widens from 0.28·size to
// 0.52·size and reaches 0.95·size under the centre. For size 10 the circle has radius 3.2, and the
// stem runs from y+1 to y+9.5.
void Keyhole(QPainter& painter, const QPointF& centre, qreal size)
{
    QPainterPath hole;
    hole.addEllipse(centre, size * 0.32, size * 0.32);
    QPolygonF stem;
    stem << QPointF(centre.x() - size * 0.14, centre.y() + size * 0.1)
         << QPointF(centre.x() + size * 0.14, centre.y() + size * 0.1)
         << QPointF(centre.x() + size * 0.26, centre.y() + size * 0.95)
         << QPointF(centre.x() - size * 0.26, centre.y() + size * 0.95);
    hole.addPolygon(stem);
    // With the default odd-even rule, the area where the circle and stem overlap would stay
    // unfilled. Winding fill plus simplified() makes them one solid shape.
    hole.setFillRule(Qt::WindingFill);
    painter.fillPath(hole.simplified(), QColor(30, 30, 30));
}

} // namespace

QPixmap Banner(int width, int height)
{
    QPixmap pixmap = Blank(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, width, 0);
    fill.setColorAt(0, kSlate.darker(160));
    fill.setColorAt(0.55, kSlate);
    fill.setColorAt(1, QColor(62, 62, 62));
    painter.fillRect(pixmap.rect(), fill);
    painter.setPen(QPen(kGold, 2));
    painter.drawLine(0, height - 2, width, height - 2);

    // The mark is 70% of the height, and the shield is 0.8 of it wide. For the about window's
    // 450×50 banner this gives a 28×35 shield at (12.5, 7.5), with text starting at x = 55.5.
    const qreal mark = height * 0.7;
    const QRectF shield(height * 0.25, (height - mark) / 2, mark * 0.8, mark);
    painter.fillPath(Shield(shield), kSteel);
    Keyhole(painter, QPointF(shield.center().x(), shield.top() + mark * 0.38), mark * 0.25);

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    // The name takes 46% of the height and the subtitle 24%, but never less than 10 and 8 pixels.
    // At height 50 this gives 23 and 12.
    font.setPixelSize(qMax(10, int(height * 0.46)));
    painter.setFont(font);
    painter.setPen(QColor(240, 240, 240));
    const QRectF textArea(shield.right() + height * 0.3, 0, width, height);
    painter.drawText(textArea, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("QVR"));
    QFont small = font;
    small.setBold(false);
    small.setPixelSize(qMax(8, int(height * 0.24)));
    painter.setFont(small);
    painter.setPen(kSteel);
    // The subtitle is shifted by the bold name's width plus a space, so both sit on one line.
    const int nameWidth = QFontMetrics(font).horizontalAdvance(QStringLiteral("QVR "));
    painter.drawText(textArea.adjusted(nameWidth, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                     QStringLiteral("Quiver Vault Reserve"));
    return pixmap;
}

namespace {

// The logo's shield, filled from light to dark with a rim; the area of the
// mark on it is returned through *shieldRect and *side.
QPixmap ShieldPicture(int width, int height, const QColor& light, const QColor& dark, const QColor& rim,
                      QRectF* shieldRect, qreal* side)
{
    QPixmap pixmap = Blank(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    *side = qMin(width, height) * 0.9;
    const qreal s = *side;
    *shieldRect = QRectF((width - s * 0.82) / 2, (height - s) / 2, s * 0.82, s);
    // The gradient's centre sits up and to the left of the shield's centre, so the light falls
    // from the top left.
    QRadialGradient metal(shieldRect->center() - QPointF(s * 0.15, s * 0.2), s * 0.8);
    metal.setColorAt(0, light);
    metal.setColorAt(1, dark);
    painter.fillPath(Shield(*shieldRect), metal);
    // The rim is inset by 4% of the side, with a pen of at least 2 pixels; for side 126 the pen is
    // 3.15.
    painter.setPen(QPen(rim, qMax(2.0, s / 40)));
    painter.drawPath(Shield(shieldRect->adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04)));
    return pixmap;
}

} // namespace

QPixmap Logo(int width, int height)
{
    QRectF shield;
    qreal side = 0;
    QPixmap pixmap = ShieldPicture(width, height, kSteel.lighter(120), kSlate, kGold, &shield, &side);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    Keyhole(painter, QPointF(shield.center().x(), shield.top() + side * 0.4), side * 0.2);
    return pixmap;
}

QPixmap FailureLogo(int width, int height)
{
    QRectF shield;
    qreal side = 0;
    QPixmap pixmap =
        ShieldPicture(width, height, QColor(236, 96, 84), QColor(128, 24, 24), QColor(250, 220, 210), &shield, &side);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(shield.center().x(), shield.top() + side * 0.45);
    const qreal arm = side * 0.17;
    // For 140×140 each cross arm reaches 21.42 from the centre, drawn with a pen 11.45 wide.
    painter.setPen(QPen(Qt::white, qMax(3.0, side / 11), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
    painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
    return pixmap;
}

QPixmap SmallPicture(int width, int height)
{
    QPixmap pixmap = Blank(width, height);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width, h = height;
    painter.setPen(QPen(kSteel, qMax(2.0, w / 8)));
    // Arc angles are in sixteenths of a degree, so 0 to 180·16 is the upper half. Its ends lie at
    // 0.38 of the height, where the two straight legs of the shackle begin.
    painter.drawArc(QRectF(w * 0.25, h * 0.08, w * 0.5, h * 0.6), 0, 180 * 16);
    painter.drawLine(QPointF(w * 0.25, h * 0.38), QPointF(w * 0.25, h * 0.5));
    painter.drawLine(QPointF(w * 0.75, h * 0.38), QPointF(w * 0.75, h * 0.5));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kGold);
    // The body starts at 0.45 of the height, just above the legs' ends at 0.5, so the shackle
    // joins it. For 32×32 the body is (3.84, 14.4, 24.32, 16).
    painter.drawRoundedRect(QRectF(w * 0.12, h * 0.45, w * 0.76, h * 0.5), w * 0.08, w * 0.08);
    Keyhole(painter, QPointF(w / 2, h * 0.62), qMin(w, h) * 0.16);
    return pixmap;
}

QString Tagline()
{
    // Translations are looked up under the context "Artwork", not a class name.
    return QCoreApplication::translate("Artwork", "YOUR FILES UNDER LOCK AND KEY");
}

QStringList MakerLines()
{
    // The order of these lines is the order, and the numbering, of the about window's maker
    // labels.
    return {QCoreApplication::translate("Artwork", "QVR Standard Edition, version 1.0.2.1"),
            QCoreApplication::translate("Artwork", "Copyright (C) NX Software."),
            QCoreApplication::translate("Artwork", "All rights reserved.")};
}

void PaintDark(QWidget* widget, bool bar)
{
    // Without auto-fill, child widgets such as the bars would not paint the palette's Window
    // colour.
    widget->setAutoFillBackground(true);
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, bar ? kWindowColor.darker(130) : kWindowColor);
    // Bars keep their inherited text colour; only windows and panels get kTextColor.
    if (!bar)
        palette.setColor(QPalette::WindowText, kTextColor);
    widget->setPalette(palette);
}

void MakeFrameless(QDialog* dialog, const char* objectName, const QString& accessibleName)
{
    dialog->setObjectName(QLatin1String(objectName));
    dialog->setWindowTitle(QString());
    dialog->setAccessibleName(accessibleName);
    // setWindowFlags replaces every flag, so Qt::Dialog must be given again along with the
    // frameless hint.
    dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    PaintDark(dialog);
}

QFrame* ButtonBar(QWidget* parent, const char* objectName, const QMargins& margins)
{
    auto* bar = new QFrame(parent);
    bar->setObjectName(QLatin1String(objectName));
    PaintDark(bar, true);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(margins);
    // The stretch goes in first, so buttons added later by AddBarButton line up at the right end.
    layout->addStretch();
    return bar;
}

QPushButton* AddBarButton(QFrame* bar, const char* objectName, const QString& text, int minimumWidth)
{
    auto* button = new QPushButton(text, bar);
    button->setObjectName(QLatin1String(objectName));
    // With auto-default off, a focused button does not take Enter; only a button made default
    // does.
    button->setAutoDefault(false);
    button->setMinimumWidth(minimumWidth);
    // The bar must come from ButtonBar, because this call relies on the layout that ButtonBar
    // gives it.
    bar->layout()->addWidget(button);
    return button;
}

QLabel* PictureLabel(QWidget* parent, const char* objectName, const QPixmap& picture, const QString& accessibleName)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(objectName));
    // A fixed size equal to the pixmap's keeps layouts from stretching or squeezing the picture.
    label->setFixedSize(picture.size());
    label->setPixmap(picture);
    label->setAccessibleName(accessibleName);
    return label;
}

} // namespace Artwork

} // namespace qvr
