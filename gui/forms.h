// The application's windows: each is created once at start-up, lives until
// exit, and is reached by the others through these pointers.
#pragma once

// Registers the compiled-in pictures and texts; calling it again does no
// harm.
void InitQvrResources();

namespace qvr {

class TMainMenuForm;
class TInformationForm;
class TSystemSettingsForm;
class TLocalFile;
class TContactForm;
class TAboutUsForm;
class TUpgradeForm;
class THelpForm;
class TSplashForm;
class TImageForm;
class TStandardEncriptingForm;

extern TMainMenuForm* MainMenuForm;
extern TInformationForm* InformationForm;
extern TSystemSettingsForm* SystemSettingsForm;
extern TLocalFile* LocalFile;
extern TContactForm* ContactForm;
extern TAboutUsForm* AboutUsForm;
extern TUpgradeForm* UpgradeForm;
extern THelpForm* HelpForm;
extern TSplashForm* SplashForm;
extern TImageForm* ImageForm;
extern TStandardEncriptingForm* StandardEncriptingForm;

// Creates the eleven windows in their fixed order: the main window first
// (its creation runs before any other window exists), then the others as
// children of it. Does nothing when they exist already.
void CreateForms();
// Destroys every window and clears the pointers (at exit, and for tests that
// need a fresh start).
void DestroyForms();

} // namespace qvr
