#include "gui/open_files.h"

#include "core/job_state.h"
#include "core/jobs/sealed_container.h"
#include "gui/forms.h"
#include "gui/main_text.h"
#include "gui/main_window.h"
#include "gui/message_box.h"
#include "gui/settings/system_settings_window.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

namespace qvr {

namespace OpenFiles {

namespace {

bool IsSealed(const QString& path)
{
    return qvr::IsSealedContainer(std::string(QFile::encodeName(path).constData()));
}

// Packet mode on, as if the user had checked " Packet mode processing" in
// the settings window and applied it.
void SwitchPacketModeOn(TMainMenuForm* form)
{
    if (!SystemSettingsForm || NX_System::PacketModeOn)
        return;
    if (!SystemSettingsForm->PacketMode->isChecked())
        SystemSettingsForm->PacketMode->click();
    NX_System::PacketModeOn = true;
    form->SettingsApplied();
}

void ReportMissing(TMainMenuForm* form, const QStringList& missing)
{
    if (missing.isEmpty())
        return;
    //: %1 is the missing file's path.
    const QString one = MainText::tr("QVR cannot open this file: it does not exist.\n%1");
    //: %1 is the missing files' paths, one per line.
    const QString several = MainText::tr("QVR cannot open these files: they do not exist.\n%1");
    MessageBox::Show(form, QMessageBox::Warning, (missing.size() == 1 ? one : several).arg(missing.join(QLatin1Char('\n'))));
}

} // namespace

void Open(TMainMenuForm* form, const TStartRequest& request)
{
    form->RestoreMainWindow();
    QStringList files, missing;
    QString folder;
    for (const QString& path : request.Files) {
        const QFileInfo info(path);
        if (info.isFile())
            files << info.absoluteFilePath();
        else if (info.isDir() && folder.isEmpty())
            folder = info.absoluteFilePath();
        else if (!info.isDir())
            missing << path;
    }
    if (files.isEmpty()) {
        if (!folder.isEmpty())
            form->ShowFolderInList(folder);
        ReportMissing(form, missing);
        return;
    }

    form->SelectSourceFile(files.first());
    if (files.size() > 1) {
        form->FileListAction->setChecked(true);
        form->FileListActionExecute();
        form->AddToFileList(files);
    }
    ReportMissing(form, missing);
    // A running process keeps what it prepared; the files wait in the browser
    // and the list.
    if (form->ProcessBusy())
        return;

    bool lock = request.Action == TStartRequest::Lock;
    bool prepare = request.Action != TStartRequest::Open;
    if (files.size() > 1) {
        if (prepare)
            SwitchPacketModeOn(form);
    } else if (request.Action == TStartRequest::Open && IsSealed(files.first())) {
        prepare = true;
        lock = false;
    }
    if (!prepare)
        return;
    if (lock)
        form->EncriptReadyActionExecute();
    else
        form->DecriptReadyActionExecute();
}

} // namespace OpenFiles

} // namespace qvr
