// Packet mode through the real main window, headless: builds the windows,
// switches packet mode on in the settings window, fills the file-list panel
// with the lines of a list file, prepares a lock, types the password and
// presses the start button. Prints the time the batch took.
//
// Usage: qvr_packet_bench LIST_FILE PASSWORD [JOBS]
// JOBS: files run at once (default: the window's own, one per core).
// The results go to the lock files folder under $HOME's documents folder;
// run it with HOME pointing at a scratch folder.
#include "gui/forms.h"
#include "gui/main_panels.h"
#include "gui/main_window.h"
#include "gui/application.h"
#include "gui/online/info_window.h"
#include "core/job_state.h"
#include "gui/settings/standard_settings_window.h"
#include "gui/settings/system_settings_window.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include <cstdio>
#include <cstdlib>

using namespace qvr;

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TQvrApplication app(argc, argv);
    TQvrApplication::setQuitOnLastWindowClosed(false);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: qvr_packet_bench LIST_FILE PASSWORD [JOBS]\n");
        return 2;
    }
    QFile list(QString::fromLocal8Bit(argv[1]));
    if (!list.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const QString lines = QString::fromLocal8Bit(list.readAll()).trimmed();
    const QStringList files = lines.split('\n', Qt::SkipEmptyParts);
    qint64 bytes = 0;
    for (const QString& file : files)
        bytes += QFileInfo(file).size();

    CreateForms();
    TMainMenuForm* window = MainMenuForm;
    if (argc == 4)
        window->PacketJobs = std::atoi(argv[3]);
    window->show();
    QCoreApplication::processEvents();

    // The information window at the end of the batch is closed as soon as
    // it shows.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [] {
        if (InformationForm->isVisible())
            InformationForm->CloseButton->click();
    });
    closer.start(5);

    // "System settings ...": packet mode on, Apply.
    QTimer::singleShot(0, [] {
        SystemSettingsForm->PacketMode->click();
        SystemSettingsForm->ApplyButton->click();
    });
    window->SystemSettingsAction->trigger();
    if (!NX_System::PacketModeOn) {
        std::fprintf(stderr, "packet mode did not come on\n");
        return 1;
    }
    window->Information()->FileList()->setPlainText(lines);
    window->EncriptReadyAction->trigger();
    window->Password()->Edit()->setText(QString::fromLocal8Bit(argv[2]));

    QElapsedTimer clock;
    clock.start();
    window->ProcessBar()->StartButton()->click(); // the batch runs within the click
    const double seconds = clock.nsecsElapsed() / 1e9;

    const int results = int(QDir(NX_System::ProtectedFolder).entryList(QDir::Files).size());
    std::printf("jobs=%d files=%lld bytes=%lld seconds=%.3f locked=%s results=%d cipher=\"%s\" hash=\"%s\"\n",
                window->PacketJobs, static_cast<long long>(files.size()), static_cast<long long>(bytes), seconds,
                qPrintable(window->findChild<QLabel*>(QStringLiteral("LockFileNo"))->text()), results,
                qPrintable(StandardEncriptingForm->SelectedCipherName()),
                qPrintable(StandardEncriptingForm->SelectedHashName()));
    const bool ok = results == files.size() && window->findChild<QLabel*>(QStringLiteral("LockFileNo"))->text().toInt() == files.size();
    DestroyForms();
    return ok ? 0 : 1;
}
