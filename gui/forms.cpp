#include "gui/forms.h"

#include "gui/file_manager_window.h"
#include "gui/main_window.h"
#include "gui/online/about_window.h"
#include "gui/online/contact_window.h"
#include "gui/online/help_window.h"
#include "gui/online/info_window.h"
#include "gui/online/splash_window.h"
#include "gui/online/update_window.h"
#include "gui/settings/images_window.h"
#include "gui/settings/standard_settings_window.h"
#include "gui/settings/system_settings_window.h"

// Qt's registration works only from outside any namespace.
void InitQvrResources()
{
    Q_INIT_RESOURCE(qvr);
}

namespace qvr {

TMainMenuForm* MainMenuForm = nullptr;
TInformationForm* InformationForm = nullptr;
TSystemSettingsForm* SystemSettingsForm = nullptr;
TLocalFile* LocalFile = nullptr;
TContactForm* ContactForm = nullptr;
TAboutUsForm* AboutUsForm = nullptr;
TUpgradeForm* UpgradeForm = nullptr;
THelpForm* HelpForm = nullptr;
TSplashForm* SplashForm = nullptr;
TImageForm* ImageForm = nullptr;
TStandardEncriptingForm* StandardEncriptingForm = nullptr;

template <typename T>
static void Destroy(T*& form)
{
    delete form;
    form = nullptr;
}

void CreateForms()
{
    if (MainMenuForm)
        return;
    InitQvrResources();
    // The other windows are children of the main window: they stay in front
    // of it, have no task-bar button of their own and go away with it.
    MainMenuForm = new TMainMenuForm;
    InformationForm = new TInformationForm(MainMenuForm);
    SystemSettingsForm = new TSystemSettingsForm(MainMenuForm);
    LocalFile = new TLocalFile(MainMenuForm);
    ContactForm = new TContactForm(MainMenuForm);
    AboutUsForm = new TAboutUsForm(MainMenuForm);
    UpgradeForm = new TUpgradeForm(MainMenuForm);
    HelpForm = new THelpForm(MainMenuForm);
    SplashForm = new TSplashForm(MainMenuForm);
    ImageForm = new TImageForm(MainMenuForm);
    StandardEncriptingForm = new TStandardEncriptingForm(MainMenuForm);
    // The settings windows use the application's own picker and pictures window.
    StandardEncriptingForm->SetFilePicker(LocalFile);
    SystemSettingsForm->SetImageForm(ImageForm);
}

void DestroyForms()
{
    // Reverse order of creation; the main window, which owns the others, last.
    Destroy(StandardEncriptingForm);
    Destroy(ImageForm);
    Destroy(SplashForm);
    Destroy(HelpForm);
    Destroy(UpgradeForm);
    Destroy(AboutUsForm);
    Destroy(ContactForm);
    Destroy(LocalFile);
    Destroy(SystemSettingsForm);
    Destroy(InformationForm);
    Destroy(MainMenuForm);
}

} // namespace qvr
