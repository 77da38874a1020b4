// The information window: reports the result of a finished process. The
// caller sets the text of ResultLabel before Execute.
#pragma once

#include "gui/dialog.h"

class QFrame;
class QLabel;
class QPushButton;

namespace qvr {

class TInformationForm : public TQvrDialog {
    Q_OBJECT
public:
    explicit TInformationForm(QWidget* parent = nullptr);

    QLabel* LeftImage = nullptr;
    QLabel* TopImage = nullptr;
    QLabel* ResultLabel = nullptr;
    QFrame* BottomPanel = nullptr;
    QPushButton* CloseButton = nullptr;

    // The next showing reports a failure: the failure picture in place of
    // the logo, and a description that says so. False shows the logo again.
    void SetFailed(bool failed);
    bool Failed() const { return ShowsFailure; }

    // As Execute, but the window holds up no other window while it is open:
    // the caller keeps the rest of the application from input itself.
    bool ExecuteBeside();

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool ShowsFailure = false;
};

} // namespace qvr
