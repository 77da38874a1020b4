// The update window: on every opening it reads the update file from the
// maker's web server and tells the user whether a newer release exists.
#pragma once

#include "gui/dialog.h"

class QFrame;
class QLabel;
class QNetworkAccessManager;
class QPushButton;

namespace qvr {

class TUpgradeForm : public TQvrDialog {
    Q_OBJECT
public:
    explicit TUpgradeForm(QWidget* parent = nullptr);

    // One GET of the update file; compares its second line with this build's
    // version and updates the texts, colours and bars. Blocks the window (user
    // input is held back) until the answer has arrived or the request failed.
    void CheckForNewVersion();

    // Longest time the request may take before it counts as failed.
    void SetRequestTimeout(int milliseconds) { m_requestTimeoutMs = milliseconds; }

    QLabel* TTP = nullptr;
    QLabel* TLP = nullptr;
    QLabel* VersionLabel = nullptr;
    QLabel* UserIDLabel = nullptr;
    QLabel* InformationLabel_1 = nullptr;
    QLabel* InformationLabel_2 = nullptr;
    QFrame* UpdatePanel = nullptr;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;
    QFrame* CancelPanel = nullptr;
    QPushButton* CancelPanelButton = nullptr;
    QNetworkAccessManager* IdHTTP = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void OKButtonClick();
    void CancelButtonClick();
    void SetResultLines(const QColor& color, const QString& first, const QString& second);

    QString CurrentVersion;
    int m_requestTimeoutMs = 30000;
};

} // namespace qvr
