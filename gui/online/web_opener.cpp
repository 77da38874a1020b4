#include "gui/online/web_opener.h"

#include <QDesktopServices>
#include <QStandardPaths>

namespace qvr {

namespace WebOpener {

QPointer<QProcess> Open(const QUrl& page, QObject* context, const std::function<void()>& failed)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(page))
            failed();
        return nullptr;
    }
    // No parent: the process object must not end (and kill) a browser that
    // xdg-open still runs when the application ends.
    auto* process = new QProcess;
    process->setProgram(opener);
    process->setArguments({page.toString(QUrl::FullyEncoded)});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    const QPointer<QObject> receiver(context);
    QObject::connect(process, &QProcess::finished, process,
                     [process, receiver, failed](int code, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if ((code != 0 || status != QProcess::NormalExit) && receiver)
                             failed();
                     });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, receiver, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        if (receiver)
            failed();
    });
    process->start();
    return process;
}

} // namespace WebOpener

} // namespace qvr
