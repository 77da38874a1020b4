// Base of the application's modal windows: each is created once at start-up
// and opened with Execute, which shows it modally and returns true when it
// was closed with its OK-type button.
#pragma once

#include <QDialog>

namespace qvr {

class TQvrDialog : public QDialog {
    Q_OBJECT
public:
    explicit TQvrDialog(QWidget* parent = nullptr);
    // Sets the normal cursor, shows the window modally; true when accepted.
    virtual bool Execute();
    bool ModalResultOk() const { return result() == QDialog::Accepted; }

protected:
    // Fixed-size client area, centred on the screen.
    void SetClientSize(int width, int height);
    // Enter on a focused button presses that button, as Space does; Enter
    // elsewhere presses the window's default button, if it has one. Esc
    // closes the window with Cancel.
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace qvr
