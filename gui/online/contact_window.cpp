/*
 * Builds the contact window and sends its message by SMTP through libcurl. The constructor lays
 * out the boxes; each time the application shows the window, FormShow fetches the machine ID into
 * the read-only User ID box. Send calls SendContactMessage. That method composes the message text
 * with ContactMail, sets up one libcurl easy handle, and streams the text to the server through
 * ReadUpload over an Upload buffer. It accepts the dialog on success, or shows the failure reason
 * in a message box and leaves the form open.
 */
#include "gui/online/contact_window.h"

#include "gui/online/artwork.h"
#include "gui/online/endpoints.h"
#include "gui/message_box.h"
#include "gui/application.h"
#include "core/contact_message.h"
#include "core/job_state.h"
#include "core/machine_id.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace qvr {

namespace {

// curl_global_init must run once before any easy handle exists. call_once ensures this across
// every send and every thread.
void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The composed message and how many of its bytes have already been handed to libcurl.
struct Upload {
    QByteArray data;
    qsizetype offset = 0;
};

// This is libcurl's read callback. It copies at most size·count bytes and returns how many it
// copied, and a return of 0 ends the upload. For a 1000-byte message and 640 bytes of room, the
// calls return 640, then 360, then 0.
size_t ReadUpload(char* buffer, size_t size, size_t count, void* user)
{
    auto* upload = static_cast<Upload*>(user);
    const size_t room = size * count;
    const size_t left = size_t(upload->data.size() - upload->offset);
    const size_t n = qMin(room, left);
    std::memcpy(buffer, upload->data.constData() + upload->offset, n);
    upload->offset += qsizetype(n);
    return n;
}

} // namespace

TContactForm::TContactForm(QWidget* parent)
    : TQvrDialog(parent)
{
    setObjectName("ContactForm");
    setWindowTitle(QStringLiteral(""));
    // The caption is empty: assistive technology gets the window's name here.
    setAccessibleName(tr("Contact us"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    Artwork::PaintDark(this);

    auto edit = [this](const char* name) {
        auto* result = new QLineEdit(this);
        result->setObjectName(QString::fromLatin1(name));
        return result;
    };
    IDEdit = edit("IDEdit");
    // Read-only because FormShow fills it with the machine ID.
    IDEdit->setReadOnly(true);
    UserNameEdit = edit("UserNameEdit");
    ContactEMailEdit = edit("ContactEMailEdit");
    SubjectEdit = edit("SubjectEdit");
    MessageMemo = new QPlainTextEdit(this);
    MessageMemo->setObjectName("MessageMemo");
    // Tab moves focus to the next widget instead of typing a tab into the message.
    MessageMemo->setTabChangesFocus(true);

    auto* boxes = new QGridLayout;
    boxes->setHorizontalSpacing(10);
    boxes->setVerticalSpacing(6);
    // QT_TR_NOOP only marks the captions for translation; tr(caption) translates them when the
    // labels are made.
    const std::pair<const char*, QLineEdit*> rows[] = {{QT_TR_NOOP("User ID"), IDEdit},
                                                       {QT_TR_NOOP("User Name"), UserNameEdit},
                                                       {QT_TR_NOOP("Contact E-Mail"), ContactEMailEdit},
                                                       {QT_TR_NOOP("Subject"), SubjectEdit}};
    int row = 0;
    for (const auto& [caption, box] : rows) {
        auto* label = new QLabel(tr(caption), this);
        label->setBuddy(box);
        boxes->addWidget(label, row, 0);
        boxes->addWidget(box, row, 1);
        ++row;
    }
    auto* picture = new QLabel(this);
    picture->setObjectName("ContactPicture");
    picture->setPixmap(Artwork::Logo(110, 110));
    picture->setFixedSize(110, 110);
    picture->setAccessibleName(tr("QVR logo"));
    auto* top = new QHBoxLayout;
    top->addLayout(boxes, 1);
    top->addSpacing(10);
    top->addWidget(picture, 0, Qt::AlignTop);

    auto* messageLabel = new QLabel(tr("Message:"), this);
    messageLabel->setBuddy(MessageMemo);

    auto* bottom = new QFrame(this);
    bottom->setObjectName("ButtonPanel");
    Artwork::PaintDark(bottom, true);
    StartPingBtn = new QPushButton(tr("Send a message"), bottom);
    StartPingBtn->setObjectName("StartPingBtn");
    // Neither button takes Enter, so pressing Enter in a box never sends the message.
    StartPingBtn->setAutoDefault(false);
    StopPingBtn = new QPushButton(tr("Cancel"), bottom);
    StopPingBtn->setObjectName("StopPingBtn");
    StopPingBtn->setAutoDefault(false);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(10, 6, 10, 6);
    buttons->addStretch();
    buttons->addWidget(StartPingBtn);
    buttons->addWidget(StopPingBtn);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(12, 12, 12, 6);
    content->addLayout(top);
    content->addSpacing(6);
    content->addWidget(messageLabel);
    content->addWidget(MessageMemo, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(content, 1);
    layout->addWidget(bottom);
    setFixedSize(529, 386);
    // The fixed size keeps the user from resizing the window, while SetClientSize applies the same
    // 529×386.
    SetClientSize(529, 386);

    connect(StartPingBtn, &QPushButton::clicked, this, &TContactForm::StartPingBtnClick);
    connect(StopPingBtn, &QPushButton::clicked, this, &TContactForm::StopPingBtnClick);
}

// The values take effect at the next SendContactMessage; until changed they are 15 and 60 seconds.
void TContactForm::SetTimeouts(int connectSeconds, int totalSeconds)
{
    m_connectTimeout = connectSeconds;
    m_totalTimeout = totalSeconds;
}

void TContactForm::showEvent(QShowEvent* event)
{
    TQvrDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TContactForm::FormShow()
{
    // The ID is fetched again on each show and stored in the shared text that the about window
    // displays.
    NX_System::MachineIdText = NX_System::GetMachineId();
    IDEdit->setText(NX_System::MachineIdText);
    // Focus starts at the first box the user can type in, since the User ID box is read-only.
    UserNameEdit->setFocus();
}

void TContactForm::StartPingBtnClick()
{
    QString reason;
    if (SendContactMessage(&reason)) {
        accept();
        return;
    }
    // The typed texts stay so that the user can try again.
    MessageBox::Show(this, QMessageBox::Warning,
                     //: %1 is the mail client's reason, in English.
                     tr("The message could not be sent.\n\n%1").arg(reason));
}

void TContactForm::StopPingBtnClick()
{
    reject();
}

bool TContactForm::SendContactMessage(QString* reason)
{
    // The wait cursor object lives until the method returns, through the whole blocking exchange.
    TWaitCursor hourglass;
    // One timestamp serves both the body and the message header, so they show the same time.
    const QDateTime now = QDateTime::currentDateTime();
    const QString body = ContactMail::ComposeBody(IDEdit->text(), ContactEMailEdit->text(),
                                                  UserNameEdit->text(), MessageMemo->toPlainText(), now);
    Upload upload;
    upload.data = ContactMail::ComposeMessage(Endpoints::MailUser(), Endpoints::SupportAddress(),
                                              SubjectEdit->text(), body, now);

    InitCurl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        if (reason)
            *reason = tr("The mail client could not be started.");
        return false;
    }
    // The byte arrays, the recipient list and the error buffer all stay alive until after
    // curl_easy_perform.
    const QByteArray url = Endpoints::MailServerUrl().toUtf8();
    const QByteArray user = Endpoints::MailUser().toUtf8();
    const QByteArray password = Endpoints::MailPassword().toUtf8();
    const QByteArray from = ContactMail::Angle(Endpoints::MailUser());
    const QByteArray to = ContactMail::Angle(Endpoints::SupportAddress());
    curl_slist* recipients = curl_slist_append(nullptr, to.constData());
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    // Only the smtp scheme is allowed, so the server URL must use it.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    // An empty proxy string makes libcurl use no proxy, even one set in the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    // Upload mode makes curl_easy_perform send the message from ReadUpload.
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(m_connectTimeout));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(m_totalTimeout));
    // libcurl uses no signals for its timeouts, which matters when other threads are running.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

    const CURLcode result = curl_easy_perform(curl);
    long response = 0;
    // The reply code is read before the handle is cleaned up; after cleanup it is gone.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);

    if (result == CURLE_OK)
        return true;
    if (reason) {
        *reason = QString::fromUtf8(error[0] ? error : curl_easy_strerror(result)).trimmed();
        // A reason "X" with server reply 535 becomes "X (server reply 535)"; a reply code of 0
        // means the server never replied, and no code is added.
        if (response > 0)
            //: %1 is the mail client's reason, in English; %2 the mail server's reply code.
            *reason = tr("%1 (server reply %2)").arg(*reason, QString::number(response));
    }
    return false;
}

} // namespace qvr
