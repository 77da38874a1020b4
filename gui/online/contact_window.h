// The contact window: the user writes to the maker's support; the message goes
// out through the maker's mail server with SMTP.
#pragma once

#include "gui/dialog.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace qvr {

class TContactForm : public TQvrDialog {
    Q_OBJECT
public:
    explicit TContactForm(QWidget* parent = nullptr);

    // Composes the message from the boxes (core/contact_message.h) and hands
    // it to the mail server. True when the server accepted it; otherwise false
    // with the reason.
    bool SendContactMessage(QString* reason = nullptr);

    // Seconds allowed for connecting and for the whole exchange.
    void SetTimeouts(int connectSeconds, int totalSeconds);

    QLineEdit* IDEdit = nullptr;
    QLineEdit* UserNameEdit = nullptr;
    QLineEdit* ContactEMailEdit = nullptr;
    QLineEdit* SubjectEdit = nullptr;
    QPlainTextEdit* MessageMemo = nullptr;
    QPushButton* StartPingBtn = nullptr;
    QPushButton* StopPingBtn = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void StartPingBtnClick();
    void StopPingBtnClick();

    int m_connectTimeout = 15;
    int m_totalTimeout = 60;
};

} // namespace qvr
