// The maker's web and mail servers. Every value is a build-time setting
// (CMake cache variables QVR_WEB_HOST, QVR_WEB_PORT, QVR_MAIL_HOST,
// QVR_MAIL_PORT, QVR_MAIL_USER, QVR_MAIL_PASSWORD, QVR_SUPPORT_ADDRESS) that an
// environment variable of the same name overrides when it is set and valid.
// The environment is read at each call, so a test can point the windows at
// servers of its own on 127.0.0.1 without rebuilding.
#pragma once

#include <QString>
#include <QUrl>

namespace qvr {

namespace Endpoints {

QString WebHost();
int WebPort();
QString MailHost();
int MailPort();
QString MailUser();
QString MailPassword();
QString SupportAddress();

// "http://<web host>[:<port>]<path>"; the port is left out when it is 80.
QUrl WebUrl(const QString& path);
// The update file read by the update check.
QUrl UpdateFileUrl();
// The download page that the main window opens after a positive update check.
QUrl DownloadPageUrl();
// The help page shown by the help window.
QUrl HelpPageUrl();
// "smtp://<mail host>:<port>".
QString MailServerUrl();

} // namespace Endpoints

} // namespace qvr
