// Start-up: the command line, one window per user, splash window, look, the
// application's windows, message loop.
#include "gui/forms.h"
#include "gui/main_window.h"
#include "gui/application.h"
#include "gui/open_files.h"
#include "gui/single_instance.h"
#include "gui/start_request.h"
#include "gui/online/help_window.h"
#include "gui/online/splash_window.h"
#include "core/job_state.h"
#include "crypto/locked_memory.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <utility>

using namespace qvr;

int main(int argc, char* argv[])
{
    qvr::KeepSecretsOutOfDumps();
    // --help and --version need no display: answered before the
    // application object (which opens the display) exists.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (const std::optional<QString> answer = StartCommandLine::EarlyAnswer(arguments)) {
        std::fputs(answer->toLocal8Bit().constData(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TQvrApplication app(argc, argv);
    TQvrApplication::InstallTranslations(QLocale::system());
    // The application ends when the main window closes, not when its last
    // visible window does (the main window may be hidden in the tray).
    TQvrApplication::setQuitOnLastWindowClosed(false);

    // The application object has taken its own options (-platform, ...).
    const StartCommandLine::TParsed parsed = StartCommandLine::Parse(QCoreApplication::arguments().mid(1), QDir::currentPath());
    if (!parsed.Error.isEmpty()) {
        std::fprintf(stderr, "qvr: %s\nTry 'qvr --help'.\n", qPrintable(parsed.Error));
        return 2;
    }
    for (const QString& file : parsed.Request.Files) {
        if (!QFileInfo::exists(file))
            std::fprintf(stderr, "qvr: %s: no such file\n", qPrintable(file));
    }

    // One window per user: a running QVR takes the files and comes to the front.
    TSingleInstance instance;
    QString problem;
    switch (instance.Start(parsed.Request, &problem)) {
    case TSingleInstance::HandedOver:
        return 0;
    case TSingleInstance::Alone:
        std::fprintf(stderr, "qvr: %s\n", qPrintable(problem));
        break;
    case TSingleInstance::First:
        break;
    }

    // A later start's files go to the main window; the ones that come while
    // the windows are still being made wait for it.
    QList<TStartRequest> early;
    bool windowReady = false;
    QObject::connect(&instance, &TSingleInstance::Received, &app, [&early, &windowReady](const TStartRequest& request) {
        if (windowReady)
            OpenFiles::Open(MainMenuForm, request);
        else
            early << request;
    });

    auto* splash = new TSplashForm;
    splash->show();
    QCoreApplication::processEvents();
    splash->repaint();

    TQvrApplication::ApplyStyle();
    CreateForms();

    splash->hide();
    delete splash;

    QObject::connect(MainMenuForm, &TMainMenuForm::Closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    MainMenuForm->show();
    // Installation check: report where the object file is looked for and
    // whether it is there, and where the installed guide is, then leave.
    if (qEnvironmentVariableIsSet("QVR_REPORT_OBJECT_FILE")) {
        QCoreApplication::processEvents();
        std::printf("object file: %s (%s)\n", qPrintable(NX_System::ObjectFile),
                    QFileInfo::exists(NX_System::ObjectFile) ? "present" : "missing");
        std::printf("help page: %s\n", qPrintable(THelpForm::InstalledHelpPage()));
        DestroyForms();
        return 0;
    }
    if (!parsed.Request.Files.isEmpty())
        early.prepend(parsed.Request);
    QTimer::singleShot(0, MainMenuForm, [&early, &windowReady] {
        windowReady = true;
        for (const TStartRequest& request : std::exchange(early, {}))
            OpenFiles::Open(MainMenuForm, request);
    });
    const int result = app.exec();
    DestroyForms();
    return result;
}
