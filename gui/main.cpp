// Start-up: splash window, look, the application's windows, message loop.
#include "gui/forms.h"
#include "gui/main_window.h"
#include "gui/application.h"
#include "gui/online/splash_window.h"
#include "core/job_state.h"

#include <QFileInfo>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TQvrApplication app(argc, argv);
    TQvrApplication::InstallTranslations(QLocale::system());
    // The application ends when the main window closes, not when its last
    // visible window does (the main window may be hidden in the tray).
    TQvrApplication::setQuitOnLastWindowClosed(false);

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
    // whether it is there, then leave.
    if (qEnvironmentVariableIsSet("QVR_REPORT_OBJECT_FILE")) {
        QCoreApplication::processEvents();
        std::printf("object file: %s (%s)\n", qPrintable(NX_System::ObjectFile),
                    QFileInfo::exists(NX_System::ObjectFile) ? "present" : "missing");
        DestroyForms();
        return 0;
    }
    const int result = app.exec();
    DestroyForms();
    return result;
}
