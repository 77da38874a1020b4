// Opening a web page in the user's web browser, with a report when no
// browser came up.
#pragma once

#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <functional>

namespace qvr {

namespace WebOpener {

// Opens page in the user's web browser. xdg-open, when the PATH has it, runs
// as a child process whose exit status says whether a browser came up (it
// exits with an error when, for instance, no browser is installed): failed
// runs once it has ended so, or could not be started. Without xdg-open the
// desktop's own opener is asked, and failed runs at once when it refuses.
// failed runs on the caller's thread, and not at all once context is gone.
// Returns the xdg-open process while it runs (it deletes itself when it
// ends; a browser it keeps in the foreground outlives the application).
QPointer<QProcess> Open(const QUrl& page, QObject* context, const std::function<void()>& failed);

} // namespace WebOpener

} // namespace qvr
