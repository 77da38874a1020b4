#include "gui/online/contact_window.h"

#include "gui/online/artwork.h"
#include "gui/online/endpoints.h"
#include "gui/message_box.h"
#include "gui/application.h"
#include "core/job_state.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QVBoxLayout>

#include <curl/curl.h>

#include <cstring>
#include <mutex>

namespace {

constexpr int kMaxLineBytes = 998;  // SMTP line limit without the CR LF

void InitCurl()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

QString NormaliseLineBreaks(const QString& text)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QString result = text;
    return result.replace(lineBreak, QStringLiteral("\r\n"));
}

// Breaks a line whose UTF-8 form is longer than SMTP allows: at the last space
// within the limit, or at the limit itself (on a character boundary). Nothing
// of the text is dropped.
QByteArray WrapLongLine(const QByteArray& line)
{
    QByteArray result;
    QByteArray rest = line;
    while (rest.size() > kMaxLineBytes) {
        int cut = kMaxLineBytes;
        while (cut > 0 && (uchar(rest.at(cut)) & 0xC0) == 0x80)
            --cut;  // never split a multi-byte character
        const int space = rest.lastIndexOf(' ', cut - 1);
        if (space > kMaxLineBytes / 2)
            cut = space + 1;
        result += rest.left(cut) + "\r\n";
        rest = rest.mid(cut);
    }
    return result + rest;
}

QByteArray WrapLongLines(const QByteArray& text)
{
    const QList<QByteArray> lines = text.split('\n');
    QByteArray result;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        const bool hadCr = line.endsWith('\r');
        if (hadCr)
            line.chop(1);
        result += WrapLongLine(line);
        if (hadCr)
            result += '\r';
        if (i + 1 < lines.size())
            result += '\n';
    }
    return result;
}

// The subject as a header value: as typed when it is plain ASCII, otherwise
// UTF-8 encoded words, folded so that no header line grows too long. Line
// breaks cannot start another header.
QByteArray SubjectHeaderValue(const QString& subject)
{
    QString text = subject;
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    bool plain = text.size() <= 900;
    for (const QChar c : text)
        plain = plain && c.unicode() >= 0x20 && c.unicode() < 0x7F;
    if (plain)
        return text.toLatin1();

    QByteArray value;
    QByteArray chunk;
    auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!value.isEmpty())
            value += "\r\n ";
        value += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Keep surrogate pairs together; 45 bytes give 60 Base64 characters.
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        if (chunk.size() + bytes.size() > 45)
            flush();
        chunk += bytes;
        i += length - 1;
    }
    flush();
    return value;
}

struct Upload {
    QByteArray data;
    qsizetype offset = 0;
};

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

QByteArray Angle(const QString& address)
{
    return "<" + address.trimmed().toUtf8() + ">";
}

} // namespace

TContactForm::TContactForm(QWidget* parent)
    : TQvrDialog(parent)
{
    setObjectName("ContactForm");
    setWindowTitle(QStringLiteral(""));
    // The caption is empty: assistive technology gets the window's name here.
    setAccessibleName(QStringLiteral("Contact us"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowCloseButtonHint);
    Artwork::PaintDark(this);

    auto edit = [this](const char* name) {
        auto* result = new QLineEdit(this);
        result->setObjectName(QString::fromLatin1(name));
        return result;
    };
    IDEdit = edit("IDEdit");
    IDEdit->setReadOnly(true);
    UserNameEdit = edit("UserNameEdit");
    ContactEMailEdit = edit("ContactEMailEdit");
    SubjectEdit = edit("SubjectEdit");
    MessageMemo = new QPlainTextEdit(this);
    MessageMemo->setObjectName("MessageMemo");
    MessageMemo->setTabChangesFocus(true);

    auto* boxes = new QGridLayout;
    boxes->setHorizontalSpacing(10);
    boxes->setVerticalSpacing(6);
    const std::pair<const char*, QLineEdit*> rows[] = {{"User ID", IDEdit},
                                                       {"User Name", UserNameEdit},
                                                       {"Contact E-Mail", ContactEMailEdit},
                                                       {"Subject", SubjectEdit}};
    int row = 0;
    for (const auto& [caption, box] : rows) {
        auto* label = new QLabel(QString::fromLatin1(caption), this);
        label->setBuddy(box);
        boxes->addWidget(label, row, 0);
        boxes->addWidget(box, row, 1);
        ++row;
    }
    auto* picture = new QLabel(this);
    picture->setObjectName("ContactPicture");
    picture->setPixmap(Artwork::Logo(110, 110));
    picture->setFixedSize(110, 110);
    picture->setAccessibleName(QStringLiteral("QVR logo"));
    auto* top = new QHBoxLayout;
    top->addLayout(boxes, 1);
    top->addSpacing(10);
    top->addWidget(picture, 0, Qt::AlignTop);

    auto* messageLabel = new QLabel(QStringLiteral("Message:"), this);
    messageLabel->setBuddy(MessageMemo);

    auto* bottom = new QFrame(this);
    bottom->setObjectName("ButtonPanel");
    Artwork::PaintDark(bottom, true);
    StartPingBtn = new QPushButton(QStringLiteral("Send a message"), bottom);
    StartPingBtn->setObjectName("StartPingBtn");
    StartPingBtn->setAutoDefault(false);
    StopPingBtn = new QPushButton(QStringLiteral("Cancel"), bottom);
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
    SetClientSize(529, 386);

    connect(StartPingBtn, &QPushButton::clicked, this, &TContactForm::StartPingBtnClick);
    connect(StopPingBtn, &QPushButton::clicked, this, &TContactForm::StopPingBtnClick);
}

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
    NX_System::MachineIdText = NX_System::GetMachineId();
    IDEdit->setText(NX_System::MachineIdText);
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
                     QStringLiteral("The message could not be sent.\n\n") + reason);
}

void TContactForm::StopPingBtnClick()
{
    reject();
}

QString TContactForm::ComposeBody(const QString& userId, const QString& contactEmail,
                                  const QString& userName, const QString& message,
                                  const QDateTime& when)
{
    // Every line of the message box followed by CR LF; an empty box has no lines.
    QString messageEntry;
    if (!message.isEmpty()) {
        const QStringList lines = message.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
        for (const QString& line : lines)
            messageEntry += line + QStringLiteral("\r\n");
    }

    const QStringList entries = {
        QStringLiteral("Quiver Vault Reserve"),
        QStringLiteral("standard edition"),
        QString(),
        QStringLiteral("version 1.0.0.0"),
        QString(38, QLatin1Char('-')),
        QString(),
        QStringLiteral("Date: ") + when.toString(QStringLiteral("dd.MM.yyyy")),
        QStringLiteral("Time: ") + when.toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral(" ms"),
        QString(),
        QStringLiteral("CONTACT INFORMATION:"),
        QString(),
        QStringLiteral("USER ID: \t\t") + userId,
        QStringLiteral("USER E-MAIL: \t") + contactEmail,
        QStringLiteral("USER \u041D\u0410\u041C\u0415: \t\t") + userName,
        QString(),
        QStringLiteral("MESSAGE:"),
        QString(),
        messageEntry,
    };
    QString body;
    for (const QString& entry : entries)
        body += entry + QStringLiteral("\r\n");
    return NormaliseLineBreaks(body);
}

QByteArray TContactForm::ComposeMessage(const QString& sender, const QString& recipient,
                                        const QString& subject, const QString& body,
                                        const QDateTime& when)
{
    QByteArray message;
    message += "From: " + sender.trimmed().toUtf8() + "\r\n";
    message += "To: " + recipient.trimmed().toUtf8() + "\r\n";
    message += "Subject: " + SubjectHeaderValue(subject) + "\r\n";
    message += "Date: " + when.toString(Qt::RFC2822Date).toLatin1() + "\r\n";
    message += "MIME-Version: 1.0\r\n";
    message += "Content-Type: multipart/related; type=multipart/alternative; charset=UTF-8\r\n";
    message += "Content-Transfer-Encoding: 8bit\r\n";
    message += "\r\n";
    message += WrapLongLines(NormaliseLineBreaks(body).toUtf8());
    return message;
}

bool TContactForm::SendContactMessage(QString* reason)
{
    TWaitCursor hourglass;
    const QDateTime now = QDateTime::currentDateTime();
    const QString body = ComposeBody(IDEdit->text(), ContactEMailEdit->text(), UserNameEdit->text(),
                                     MessageMemo->toPlainText(), now);
    Upload upload;
    upload.data = ComposeMessage(Endpoints::MailUser(), Endpoints::SupportAddress(),
                                 SubjectEdit->text(), body, now);

    InitCurl();
    CURL* curl = curl_easy_init();
    if (!curl) {
        if (reason)
            *reason = QStringLiteral("The mail client could not be started.");
        return false;
    }
    const QByteArray url = Endpoints::MailServerUrl().toUtf8();
    const QByteArray user = Endpoints::MailUser().toUtf8();
    const QByteArray password = Endpoints::MailPassword().toUtf8();
    const QByteArray from = Angle(Endpoints::MailUser());
    const QByteArray to = Angle(Endpoints::SupportAddress());
    curl_slist* recipients = curl_slist_append(nullptr, to.constData());
    char error[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "smtp");
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.constData());
    curl_easy_setopt(curl, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    curl_easy_setopt(curl, CURLOPT_USE_SSL, long(CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_MAIL_FROM, from.constData());
    curl_easy_setopt(curl, CURLOPT_MAIL_RCPT, recipients);
    curl_easy_setopt(curl, CURLOPT_READFUNCTION, &ReadUpload);
    curl_easy_setopt(curl, CURLOPT_READDATA, &upload);
    curl_easy_setopt(curl, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(m_connectTimeout));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, long(m_totalTimeout));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);

    const CURLcode result = curl_easy_perform(curl);
    long response = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response);
    curl_slist_free_all(recipients);
    curl_easy_cleanup(curl);

    if (result == CURLE_OK)
        return true;
    if (reason) {
        *reason = QString::fromUtf8(error[0] ? error : curl_easy_strerror(result)).trimmed();
        if (response > 0)
            *reason += QStringLiteral(" (server reply %1)").arg(response);
    }
    return false;
}
