#include "gui/online/help_window.h"

#include "gui/online/endpoints.h"
#include "gui/message_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonValue>
#include <QStandardPaths>
#include <QWebEngineScript>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <iterator>

namespace qvr {

namespace {

// Chromium's codes for a navigation request the browser does not take at
// all: access denied, blocked by the client, an invalid address, a scheme it
// does not allow or does not know. Every other failure (refused connection,
// unknown host, error status) happens after the request was taken, and the
// browser shows its own page for it.
constexpr int kRefusedRequests[] = {-10, -20, -300, -301, -302};

// Shows the page's script errors below the page.
class THelpPage : public QWebEnginePage {
public:
    THelpPage(QLabel* errorLabel, QObject* parent) : QWebEnginePage(parent), m_errorLabel(errorLabel) {}

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                  int lineNumber, const QString& sourceId) override
    {
        if (level != ErrorMessageLevel || !m_errorLabel)
            return;
        //: %1 is the help page's script message, %2 its line number.
        m_errorLabel->setText(THelpForm::tr("Script error: %1 (line %2)").arg(message, QString::number(lineNumber)));
        m_errorLabel->setToolTip(sourceId);
    }

private:
    QPointer<QLabel> m_errorLabel;
};

} // namespace

THelpForm::THelpForm(QWidget* parent)
    : TQvrDialog(parent)
{
    setObjectName("HelpForm");
    setWindowTitle(tr("Help Information"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);

    auto button = [this](const char* name) {
        auto* result = new QPushButton(this);
        result->setObjectName(QString::fromLatin1(name));
        result->setAutoDefault(false);
        return result;
    };
    BackButton = button("BackButton");
    BackButton->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    BackButton->setToolTip(tr("Back"));
    BackButton->setAccessibleName(BackButton->toolTip());
    ForwardButton = button("ForwardButton");
    ForwardButton->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
    ForwardButton->setToolTip(tr("Forward"));
    ForwardButton->setAccessibleName(ForwardButton->toolTip());
    RefreshButton = button("RefreshButton");
    RefreshButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    StopButton = button("StopButton");
    StopButton->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));

    auto* topBar = new QHBoxLayout;
    topBar->setContentsMargins(6, 4, 6, 4);
    topBar->addWidget(BackButton);
    topBar->addWidget(ForwardButton);
    topBar->addSpacing(16);
    // The picture buttons are named after the captions beside them.
    auto caption = [this](const char* name, const QString& text, QPushButton* button) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setBuddy(button);
        button->setAccessibleName(text);
        return label;
    };
    topBar->addWidget(caption("RefreshLabel", tr("Refresh"), RefreshButton));
    topBar->addWidget(RefreshButton);
    topBar->addSpacing(8);
    topBar->addWidget(caption("StopLabel", tr("Stop"), StopButton));
    topBar->addWidget(StopButton);
    topBar->addStretch();

    ScriptErrorLabel = new QLabel(this);
    ScriptErrorLabel->setObjectName("ScriptErrorLabel");
    // A long script message must not widen the window.
    ScriptErrorLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    FooterLabel = new QLabel(tr("NX Help for QVR Standart Edition"), this);
    FooterLabel->setObjectName("FooterLabel");
    FooterLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* bottomBar = new QHBoxLayout;
    bottomBar->setContentsMargins(6, 2, 6, 4);
    bottomBar->addWidget(ScriptErrorLabel, 1);
    bottomBar->addWidget(FooterLabel);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(topBar);
    // The browser goes here (index 1) on the first show; until then a stretch
    // keeps the bars at the edges.
    layout->addStretch(1);
    layout->addLayout(bottomBar);
    SetClientSize(659, 409);

    connect(BackButton, &QPushButton::clicked, this, &THelpForm::BackButtonClick);
    connect(ForwardButton, &QPushButton::clicked, this, &THelpForm::ForwardButtonClick);
    connect(RefreshButton, &QPushButton::clicked, this, &THelpForm::RefreshButtonClick);
    connect(StopButton, &QPushButton::clicked, this, &THelpForm::StopIfBusy);

    // Esc closes the window from anywhere, the page included: the browser
    // keeps Esc to itself, but leaves a shortcut of the window alone.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName("EscapeShortcut");
    connect(escape, &QShortcut::activated, this, &QDialog::reject);
}

void THelpForm::showEvent(QShowEvent* event)
{
    TQvrDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void THelpForm::CreateBrowser()
{
    WB = new QWebEngineView(this);
    WB->setObjectName("WB");
    WB->setAccessibleName(tr("Help page"));
    // The part that takes the focus is made by the browser later on; it gets
    // the same name (eventFilter).
    WB->installEventFilter(this);
    WB->setPage(new THelpPage(ScriptErrorLabel, WB));
    connect(WB->page(), &QWebEnginePage::loadingChanged, this, &THelpForm::WBLoadingChanged);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    delete layout->takeAt(1);  // the placeholder stretch
    layout->insertWidget(1, WB, 1);
}

bool THelpForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == WB && event->type() == QEvent::ChildPolished) {
        if (auto* part = qobject_cast<QWidget*>(static_cast<QChildEvent*>(event)->child()))
            part->setAccessibleName(WB->accessibleName());
        KeepRenderWindowsUnlisted();
    }
    return TQvrDialog::eventFilter(watched, event);
}

void THelpForm::KeepRenderWindowsUnlisted()
{
    // The browser draws the page through a window that is never shown (its
    // title is "Offscreen"). As a plain top-level window it would join the
    // application's windows that assistive technology lists; marked as a
    // pop-up it stays out of that list and is otherwise unchanged.
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->inherits("QQuickWidgetOffscreenWindow") && window->type() != Qt::Popup && !window->isVisible())
            window->setFlags(window->flags() | Qt::Popup);
    }
}

void THelpForm::FormShow()
{
    if (!WB)
        CreateBrowser();
    ScriptErrorLabel->clear();
    const QUrl page = Endpoints::HelpPageUrl();
    if (!page.isValid() || page.host().isEmpty()) {
        // No request the browser could take: the server's name is not a
        // usable host name (the address keeps no host at all).
        ShowBrokenCommunication();
        ShowInstalledCopy();
        return;
    }
    m_awaitingHelpPage = true;
    WB->load(page);
}

// Only a navigation request that the browser itself refuses is reported. A
// page that cannot be loaded once the request was taken (no server, unknown
// host, an error status) is left to the browser, which shows its own page
// for it; a navigation cut short by another one or by a stop is no failure.
//
// A help page that cannot be reached (no server, unknown host, an error
// status) is replaced by the copy installed with QVR, marked as such, in
// place of the browser's error page.
void THelpForm::WBLoadingChanged(const QWebEngineLoadingInfo& info)
{
    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
        return;
    if (m_awaitingInstalledCopy) {
        m_awaitingInstalledCopy = false;
        if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
            MarkInstalledCopy();
        return;
    }
    if (!m_awaitingHelpPage)
        return;
    m_awaitingHelpPage = false;
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
        return;
    if (std::find(std::begin(kRefusedRequests), std::end(kRefusedRequests), info.errorCode())
        != std::end(kRefusedRequests))
        ShowBrokenCommunication();
    ShowInstalledCopy();
}

QString THelpForm::InstalledHelpPage()
{
    const QString program = QCoreApplication::applicationDirPath();
    QStringList candidates = {program + QStringLiteral("/../../share/qvr/help/index.html"),
                              program + QStringLiteral("/../share/qvr/help/index.html"),
                              program + QStringLiteral("/help/index.html")};
    const QString data = QStandardPaths::locate(QStandardPaths::GenericDataLocation, QStringLiteral("qvr/help/index.html"));
    if (!data.isEmpty())
        candidates << data;
    for (const QString& candidate : candidates) {
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(QFileInfo(candidate).absoluteFilePath());
    }
    return {};
}

QString THelpForm::InstalledCopyNote()
{
    return tr("The help page on the server cannot be reached: this is the copy installed with QVR.");
}

void THelpForm::ShowInstalledCopy()
{
    const QString page = InstalledHelpPage();
    if (page.isEmpty() || !WB)
        return;
    m_awaitingInstalledCopy = true;
    WB->load(QUrl::fromLocalFile(page));
}

void THelpForm::MarkInstalledCopy()
{
    // The note goes in by the window's own script, in a world of its own;
    // the page itself has no script.
    const QString text = QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{InstalledCopyNote()}).toJson(QJsonDocument::Compact));
    WB->page()->runJavaScript(
        QStringLiteral("(function(t){if(document.getElementById('qvr-installed-copy'))return;"
                       "var p=document.createElement('p');p.id='qvr-installed-copy';p.setAttribute('role','note');"
                       "p.textContent=t;p.style.cssText='margin:0 0 1em 0;padding:0.6em 1em;background:#fff4c2;"
                       "color:#1a1a1a;border:1px solid #a07c00;font-weight:bold';"
                       "document.body.insertBefore(p,document.body.firstChild);})(%1[0])")
            .arg(text),
        QWebEngineScript::ApplicationWorld);
}

void THelpForm::ShowBrokenCommunication()
{
    // Out of the browser's signal, so that the box does not run inside it.
    QTimer::singleShot(0, this, [this] {
        if (isVisible())
            MessageBox::Show(this, QMessageBox::Warning, tr("Broken internet communication."),
                             QMessageBox::Cancel);
    });
}

void THelpForm::StopIfBusy()
{
    if (WB && WB->page()->isLoading())
        WB->stop();
}

void THelpForm::BackButtonClick()
{
    StopIfBusy();
    if (WB)
        WB->back();
}

void THelpForm::ForwardButtonClick()
{
    StopIfBusy();
    if (WB)
        WB->forward();
}

void THelpForm::RefreshButtonClick()
{
    if (WB)
        WB->reload();
}

} // namespace qvr
