// The about window: the product's tagline, the user's User ID and the maker's
// lines. Frameless; dragged by its surface.
#pragma once

#include "gui/dialog.h"

class QFrame;
class QLabel;
class QPushButton;

namespace qvr {

class TAboutUsForm : public TQvrDialog {
    Q_OBJECT
public:
    explicit TAboutUsForm(QWidget* parent = nullptr);

    QFrame* MainPanel = nullptr;
    QLabel* BannerImage = nullptr;
    QLabel* LogoImage = nullptr;
    QLabel* SmallImage = nullptr;
    QLabel* TaglineLabel = nullptr;
    QLabel* UserIDLabel = nullptr;
    QList<QLabel*> MakerLabels;
    QFrame* BottomPanel = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
};

} // namespace qvr
