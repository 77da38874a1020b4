// The help window: the online help page in an embedded web browser. The
// browser view is created when the window is first shown, not at start-up.
#pragma once

#include "gui/dialog.h"

class QLabel;
class QPushButton;
class QWebEngineLoadingInfo;
class QWebEngineView;

namespace qvr {

class THelpForm : public TQvrDialog {
    Q_OBJECT
public:
    explicit THelpForm(QWidget* parent = nullptr);

    // The copy of the help page installed with QVR (share/qvr/help/index.html
    // beside the program's installation, "help" beside the program in a build
    // tree, or in the data folders); empty when there is none.
    static QString InstalledHelpPage();
    // The line at the top of the installed copy when the window shows it.
    static QString InstalledCopyNote();

    // Stops the browser when it is loading a page.
    void StopIfBusy();
    // Whether the browser has ended the navigation to the help page that
    // the last opening asked for; a warning about it is queued by then.
    bool HelpPageSettled() const { return !m_awaitingHelpPage; }

    QPushButton* BackButton = nullptr;
    QPushButton* ForwardButton = nullptr;
    QPushButton* RefreshButton = nullptr;
    QPushButton* StopButton = nullptr;
    QLabel* ScriptErrorLabel = nullptr;
    QLabel* FooterLabel = nullptr;
    // Null until the window is first shown.
    QWebEngineView* WB = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void CreateBrowser();
    // Keeps the browser's drawing window out of the application's window list.
    void KeepRenderWindowsUnlisted();
    void BackButtonClick();
    void ForwardButtonClick();
    void RefreshButtonClick();
    void WBLoadingChanged(const QWebEngineLoadingInfo& info);
    // "Broken internet communication.", once the current event is over.
    void ShowBrokenCommunication();
    // The help page cannot be reached: the installed copy takes its place.
    void ShowInstalledCopy();
    void MarkInstalledCopy();

    bool m_awaitingHelpPage = false;  // the help page navigation has not ended yet
    bool m_awaitingInstalledCopy = false;
};

} // namespace qvr
