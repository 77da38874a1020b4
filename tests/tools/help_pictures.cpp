// Takes the pictures of the user guide and the software-centre screenshot
// from the real windows, drawn on the offscreen platform in a home folder of
// its own with a few sample files.
// Usage: qvr_help_pictures GUIDE_PICTURE_FOLDER SCREENSHOT_FOLDER
#include "gui/application.h"
#include "gui/forms.h"
#include "gui/main_panels.h"
#include "gui/main_window.h"
#include "gui/settings/standard_settings_window.h"
#include "gui/settings/system_settings_window.h"
#include "gui/shell_views.h"

#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>

using namespace qvr;

namespace {

// Runs the event loop until the condition holds (at most 20 s).
bool WaitFor(const std::function<bool()>& condition)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

void Settle()
{
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
}

bool Save(QWidget* window, const QString& path)
{
    Settle();
    if (!window->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s GUIDE_PICTURE_FOLDER SCREENSHOT_FOLDER\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A short home path of its own away from the busy temporary folder, as
    // the folder tree and the directory bar show it.
    QTemporaryDir base(QStringLiteral("/var/tmp/qvr-guide-XXXXXX"));
    QDir().mkpath(base.path() + QStringLiteral("/alex"));
    QDir home(base.path() + QStringLiteral("/alex"));
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    TQvrApplication app(argc, argv);
    TQvrApplication::setQuitOnLastWindowClosed(false);
    TQvrApplication::ApplyStyle();
    const QString guide = QString::fromLocal8Bit(argv[1]);
    const QString screenshots = QString::fromLocal8Bit(argv[2]);

    const QString folder = home.path() + QStringLiteral("/Documents/Reports");
    QDir().mkpath(folder);
    QStringList files;
    for (const char* name : {"Quarterly report.pdf", "Budget 2026.ods", "Contract.odt", "Holiday photo.jpg",
                             "Notes.txt"}) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        file.open(QIODevice::WriteOnly);
        file.write(QByteArray(4096, 'x'));
        files << file.fileName();
    }

    CreateForms();
    TMainMenuForm* form = MainMenuForm;
    form->resize(980, 680);
    form->show();
    form->FileListAsReportAction->trigger();
    form->SelectSourceFile(files.first());
    if (!WaitFor([&] { return form->Browser()->List()->SelectedPaths() == QStringList{files.first()}; }))
        std::fprintf(stderr, "the sample file was not selected\n");
    form->EncriptReadyActionExecute();
    form->Password()->Edit()->setText(QStringLiteral("correct horse battery staple"));
    bool ok = Save(form, guide + QStringLiteral("/main-window.png"));
    ok = Save(form, screenshots + QStringLiteral("/main-window.png")) && ok;
    form->CancelProcessActionExecute();

    SystemSettingsForm->show();
    ok = Save(SystemSettingsForm, guide + QStringLiteral("/system-settings.png")) && ok;
    SystemSettingsForm->hide();
    StandardEncriptingForm->show();
    ok = Save(StandardEncriptingForm, guide + QStringLiteral("/standard-settings.png")) && ok;
    StandardEncriptingForm->hide();

    // Packet mode, as after "Apply" in the settings window, with three files.
    SystemSettingsForm->PacketMode->click();
    form->SettingsApplied();
    form->AddToFileList(files.mid(0, 3));
    form->EncriptReadyActionExecute();
    ok = Save(form, guide + QStringLiteral("/packet-mode.png")) && ok;

    DestroyForms();
    return ok ? 0 : 1;
}
