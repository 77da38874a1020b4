// The window shown while the application starts. Dragging the window or its
// pictures moves it (FramelessDrag).
#pragma once

#include <QWidget>

class QLabel;

namespace qvr {

class TSplashForm : public QWidget {
    Q_OBJECT
public:
    explicit TSplashForm(QWidget* parent = nullptr);

    // The product's one-line tagline and the maker's lines, shared with the
    // about window.
    static QString Tagline();
    static QString MakerLines();

    QLabel* BannerImage = nullptr;
    QLabel* LogoImage = nullptr;
    QLabel* TaglineLabel = nullptr;
    QLabel* MakerLabel = nullptr;
};

} // namespace qvr
