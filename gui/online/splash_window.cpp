/*
 * Lays out a fixed-size frameless splash window: a banner, then the logo beside a bold tagline and
 * the maker's lines. The dark background and light text come from the palette. The window and its
 * two pictures are drag handles, and the constructor centres the window on the primary screen's
 * available area. Tagline and MakerLines are static, so another window can show the same text.
 */
#include "gui/online/splash_window.h"

#include "gui/online/artwork.h"
#include "gui/online/frameless_drag.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace qvr {

namespace {
const QColor kSplashBackground(62, 62, 62); // colour value 4079166
}

TSplashForm::TSplashForm(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName("SplashForm");
    setWindowTitle(QStringLiteral("QVR"));
    setFixedSize(491, 238);
    QPalette p = palette();
    p.setColor(QPalette::Window, kSplashBackground);
    p.setColor(QPalette::WindowText, QColor(0xee, 0xf1, 0xf4));
    setPalette(p);
    // Without auto-fill, the palette's Window colour would not be painted behind the children.
    setAutoFillBackground(true);

    BannerImage = new QLabel(this);
    BannerImage->setObjectName(QStringLiteral("BannerImage"));
    // The pixmaps come from the application's Qt resources; a missing resource leaves the label
    // empty at its fixed size.
    BannerImage->setPixmap(QPixmap(QStringLiteral(":/icons/banner.png")));
    BannerImage->setFixedSize(450, 50);
    BannerImage->setAccessibleName(QStringLiteral("QVR"));
    LogoImage = new QLabel(this);
    LogoImage->setObjectName(QStringLiteral("LogoImage"));
    LogoImage->setPixmap(QPixmap(QStringLiteral(":/icons/logo.png")));
    LogoImage->setFixedSize(140, 140);
    LogoImage->setAccessibleName(tr("QVR logo"));

    TaglineLabel = new QLabel(Tagline(), this);
    TaglineLabel->setObjectName(QStringLiteral("TaglineLabel"));
    TaglineLabel->setWordWrap(true);
    QFont tagFont = TaglineLabel->font();
    tagFont.setBold(true);
    // Scales the inherited size, for example 9 pt becomes about 10.35 pt.
    tagFont.setPointSizeF(tagFont.pointSizeF() * 1.15);
    TaglineLabel->setFont(tagFont);
    MakerLabel = new QLabel(MakerLines(), this);
    MakerLabel->setObjectName(QStringLiteral("MakerLabel"));
    MakerLabel->setWordWrap(true);
    // Only this label's palette changes, so the maker's lines show a dimmer grey than the tagline.
    QPalette dim = MakerLabel->palette();
    dim.setColor(QPalette::WindowText, QColor(0xc4, 0xcb, 0xd2));
    MakerLabel->setPalette(dim);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 14, 20, 14);
    layout->setSpacing(10);
    layout->addWidget(BannerImage, 0, Qt::AlignHCenter);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    row->addWidget(LogoImage, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->addStretch(1);
    texts->addWidget(TaglineLabel);
    texts->addSpacing(8);
    texts->addWidget(MakerLabel);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    layout->addLayout(row, 1);

    // Pressing the window or its pictures drags it.
    FramelessDrag::Bind(this, {BannerImage, LogoImage});

    // Centring relies on setFixedSize having fixed rect(): its centre (245,118) is subtracted from
    // the screen's centre to give the top-left corner. With no primary screen, the window keeps
    // its position.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TSplashForm::Tagline()
{
    return Artwork::Tagline();
}

QString TSplashForm::MakerLines()
{
    // The text is translatable, and the newline splits it into two lines in the word-wrapped
    // label.
    return tr("QVR is a product of NX Software.\n"
              "Copyright © NX Software. All rights reserved.");
}

} // namespace qvr
