/*
 * Resolves the web and mail addresses and the mail login that the windows use. Each value is read
 * from the environment on every call. It falls back to the compiled-in macro when the variable is
 * unset or empty, or, for a port, when it is not a number from 1 to 65535. WebUrl and
 * MailServerUrl build http and smtp addresses from these pieces, and the three page helpers only
 * add a fixed path to WebUrl.
 */
#include "gui/online/endpoints.h"

#include <QtGlobal>

#ifndef QVR_WEB_HOST
#define QVR_WEB_HOST "localhost"
#endif
#ifndef QVR_WEB_PORT
#define QVR_WEB_PORT 80
#endif
#ifndef QVR_MAIL_HOST
#define QVR_MAIL_HOST "localhost"
#endif
#ifndef QVR_MAIL_PORT
#define QVR_MAIL_PORT 26
#endif
#ifndef QVR_MAIL_USER
#define QVR_MAIL_USER "qvr-sender@localhost"
#endif
#ifndef QVR_MAIL_PASSWORD
#define QVR_MAIL_PASSWORD "qvr-send-pw1"
#endif
#ifndef QVR_SUPPORT_ADDRESS
#define QVR_SUPPORT_ADDRESS "qvr-support@localhost"
#endif

namespace qvr {

namespace Endpoints {

namespace {

QString Text(const char* variable, const char* builtIn)
{
    const QString value = qEnvironmentVariable(variable);
    // An empty value counts as unset, so a variable that is set to nothing still gives the
    // built-in text.
    return value.isEmpty() ? QString::fromUtf8(builtIn) : value;
}

int Port(const char* variable, int builtIn)
{
    bool ok = false;
    const int value = qEnvironmentVariable(variable).toInt(&ok);
    // Example: "8080" gives 8080, while "0", "70000", "abc" and an unset variable each fail a
    // check and give builtIn.
    return ok && value > 0 && value <= 65535 ? value : builtIn;
}

} // namespace

QString WebHost() { return Text("QVR_WEB_HOST", QVR_WEB_HOST); }
int WebPort() { return Port("QVR_WEB_PORT", QVR_WEB_PORT); }
QString MailHost() { return Text("QVR_MAIL_HOST", QVR_MAIL_HOST); }
int MailPort() { return Port("QVR_MAIL_PORT", QVR_MAIL_PORT); }
QString MailUser() { return Text("QVR_MAIL_USER", QVR_MAIL_USER); }
QString MailPassword() { return Text("QVR_MAIL_PASSWORD", QVR_MAIL_PASSWORD); }
QString SupportAddress() { return Text("QVR_SUPPORT_ADDRESS", QVR_SUPPORT_ADDRESS); }

QUrl WebUrl(const QString& path)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(WebHost());
    // WebPort reads the environment again on each call; a port of 80 adds no explicit port to the
    // address.
    if (WebPort() != 80)
        url.setPort(WebPort());
    url.setPath(path);
    return url;
}

QUrl UpdateFileUrl() { return WebUrl(QStringLiteral("/QVR/Updates/NewVersion.txt")); }
QUrl DownloadPageUrl() { return WebUrl(QStringLiteral("/QVR/Download/")); }
QUrl HelpPageUrl() { return WebUrl(QStringLiteral("/QVR/Help/ENU/index.html")); }

QString MailServerUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("smtp"));
    url.setHost(MailHost());
    // Unlike WebUrl, the port is always written, even when it is the usual one.
    url.setPort(MailPort());
    return url.toString();
}

} // namespace Endpoints

} // namespace qvr
