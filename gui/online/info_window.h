// The information window: reports the result of a finished process. The
// caller sets the text of ResultLabel before Execute.
#pragma once

#include "gui/dialog.h"

class QFrame;
class QLabel;
class QPushButton;

class TInformationForm : public TQvrDialog {
    Q_OBJECT
public:
    explicit TInformationForm(QWidget* parent = nullptr);

    QLabel* LeftImage = nullptr;
    QLabel* TopImage = nullptr;
    QLabel* ResultLabel = nullptr;
    QFrame* BottomPanel = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};
