/*
 * Runs the update check behind its dialog. Each non-spontaneous show fills in the machine ID and
 * then fetches the update file over HTTP, blocking in a local event loop that a deadline timer and
 * a size cap bound. UpdateFile parses the answer. Without a version, the lines say to try later; a
 * version naming this release returns without changing the lines. A different version shows it,
 * swaps the Cancel bar for the Update/Cancel bar and makes OK reachable. The result lines double
 * as the window's accessible description.
 */
#include "gui/online/update_window.h"

#include "gui/online/artwork.h"
#include "gui/online/endpoints.h"
#include "gui/online/frameless_drag.h"
#include "gui/application.h"
#include "core/job_state.h"
#include "core/update_file.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace qvr {

namespace {

const char* const kAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
const char* const kUserAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:12.0) Gecko/20100101 Firefox/12.0";
// The update file is a few lines; anything far larger is not one.
constexpr qint64 kMaxUpdateFileBytes = 1 << 20;

const QColor kGrey(128, 128, 128);
const QColor kSilver(192, 192, 192);

// Only WindowText changes, so the rest of the inherited palette stays as it is.
void SetTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    widget->setPalette(palette);
}

} // namespace

TUpgradeForm::TUpgradeForm(QWidget* parent)
    : TQvrDialog(parent)
{
    // The two result lines are the window's description (SetResultLines).
    Artwork::MakeFrameless(this, "UpgradeForm", tr("Check for updates"));

    TTP = Artwork::PictureLabel(this, "TTP", Artwork::Banner(453, 50), QStringLiteral("QVR"));
    TLP = Artwork::PictureLabel(this, "TLP", Artwork::Logo(140, 130), tr("QVR logo"));

    auto label = [this](const char* name, const QString& text) {
        auto* result = new QLabel(text, this);
        result->setObjectName(QString::fromLatin1(name));
        return result;
    };
    VersionLabel = label("VersionLabel", QStringLiteral("QVR Standard Edition 1.0.2.1"));
    QFont versionFont = VersionLabel->font();
    versionFont.setBold(true);
    VersionLabel->setFont(versionFont);
    UserIDLabel = label("UserIDLabel", tr("User ID:"));
    InformationLabel_1 = label("InformationLabel_1", tr("No updates available."));
    InformationLabel_2 = label("InformationLabel_2", tr("Changes are expected."));
    SetTextColor(InformationLabel_1, kGrey);
    SetTextColor(InformationLabel_2, kGrey);
    // Joined with a space, in the same form that SetResultLines gives later.
    setAccessibleDescription(InformationLabel_1->text() + QLatin1Char(' ') + InformationLabel_2->text());

    UpdatePanel = Artwork::ButtonBar(this, "UpdatePanel", QMargins(8, 6, 8, 6));
    OKButton = Artwork::AddBarButton(UpdatePanel, "OKButton", tr("Update QVR"), 96);
    CancelButton = Artwork::AddBarButton(UpdatePanel, "CancelButton", tr("Cancel"), 96);
    // Starts hidden; CheckForNewVersion shows it, and hides CancelPanel, only when a different
    // version is found.
    UpdatePanel->hide();
    CancelPanel = Artwork::ButtonBar(this, "CancelPanel", QMargins(8, 6, 8, 6));
    CancelPanelButton = Artwork::AddBarButton(CancelPanel, "CancelPanelButton", tr("Cancel"), 96);

    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(8, 14, 4, 0);
    texts->setSpacing(6);
    texts->addWidget(VersionLabel);
    texts->addWidget(UserIDLabel);
    texts->addSpacing(12);
    texts->addWidget(InformationLabel_1);
    texts->addWidget(InformationLabel_2);
    texts->addStretch();
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(6, 0, 0, 0);
    middle->addWidget(TLP, 0, Qt::AlignTop);
    middle->addLayout(texts, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 3, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(TTP, 0, Qt::AlignHCenter);
    layout->addLayout(middle, 1);
    layout->addWidget(UpdatePanel);
    layout->addWidget(CancelPanel);
    SetClientSize(459, 247);

    IdHTTP = new QNetworkAccessManager(this);
    IdHTTP->setObjectName("IdHTTP");
    IdHTTP->setCookieJar(new QNetworkCookieJar(IdHTTP));
    // Requests go straight to the server and ignore any proxy set for the application.
    IdHTTP->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // A redirect is followed only within the same server.
    IdHTTP->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);

    connect(OKButton, &QPushButton::clicked, this, &TUpgradeForm::OKButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TUpgradeForm::CancelButtonClick);
    connect(CancelPanelButton, &QPushButton::clicked, this, &TUpgradeForm::CancelButtonClick);

    FramelessDrag::Bind(this, {TTP, TLP, VersionLabel, UserIDLabel, InformationLabel_1,
                               InformationLabel_2, UpdatePanel, CancelPanel});
}

void TUpgradeForm::showEvent(QShowEvent* event)
{
    TQvrDialog::showEvent(event);
    // Spontaneous shows, such as a restore from the window system, do not repeat the check.
    if (!event->spontaneous())
        FormShow();
}

void TUpgradeForm::FormShow()
{
    // The ID text is read again at each show.
    UserIDLabel->setText(tr("User ID: %1").arg(NX_System::MachineIdText));
    CheckForNewVersion();
    // The keyboard starts on the first button of the bar that is shown.
    (UpdatePanel->isVisibleTo(this) ? OKButton : CancelPanelButton)->setFocus();
}

void TUpgradeForm::OKButtonClick()
{
    // OK sits on UpdatePanel, which is shown only after a different version was found, so Accepted
    // follows only such a check.
    accept();
}

void TUpgradeForm::CancelButtonClick()
{
    reject();
}

void TUpgradeForm::SetResultLines(const QColor& color, const QString& first, const QString& second)
{
    SetTextColor(InformationLabel_1, color);
    SetTextColor(InformationLabel_2, color);
    InformationLabel_1->setText(first);
    InformationLabel_2->setText(second);
    // The result is read out as the window's description.
    setAccessibleDescription(first + QLatin1Char(' ') + second);
}

void TUpgradeForm::CheckForNewVersion()
{
    // Held until the function returns, on both return paths.
    TWaitCursor hourglass;

    QNetworkRequest request(Endpoints::UpdateFileUrl());
    request.setRawHeader("Accept", kAccept);
    request.setRawHeader("User-Agent", kUserAgent);
    // Two limits apply: the transfer timeout aborts after m_requestTimeoutMs with no data flowing,
    // and the deadline below aborts after that time in total, even while data still trickles in.
    request.setTransferTimeout(m_requestTimeoutMs);
    QNetworkReply* reply = IdHTTP->get(request);

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, reply, &QNetworkReply::abort);
    // Unread bytes pile up because nothing reads them before finished; past 1 << 20 = 1048576
    // bytes the reply is aborted and later reads as an error.
    connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > kMaxUpdateFileBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(m_requestTimeoutMs);
    // A reply that finished before this point would never emit finished again, so the loop is
    // skipped then.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    deadline.stop();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Example: a 404, an unfollowed 3xx or an abort fails this check, so none of them gives a
    // version.
    const bool received = reply->error() == QNetworkReply::NoError && status >= 200 && status < 300;
    const QString newest = received ? UpdateFile::NewestVersion(reply->readAll()) : QString();
    // Deleted once control returns to the event loop.
    reply->deleteLater();

    // No answer, an error status, or an answer without a version text on its
    // second line: nothing can be said about updates.
    if (newest.isEmpty()) {
        SetResultLines(kGrey, tr("No updates available."),
                       tr("Please try again later."));
        return;
    }

    CurrentVersion = QStringLiteral("1.0.2.1");
    // When the file names this release, the lines already shown stay.
    if (UpdateFile::NamesThisRelease(newest, CurrentVersion))
        return;

    VersionLabel->setText(newest);
    SetResultLines(kSilver, tr("A new version is available."),
                   tr("For more information, press Update QVR button."));
    CancelPanel->hide();
    // The bars swap before FormShow chooses the focus, which reads UpdatePanel's visibility.
    UpdatePanel->show();
}

} // namespace qvr
