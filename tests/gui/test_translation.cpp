// The windows in the user's language: the translation that matches the
// locale is loaded with Qt's own, an unknown language keeps the English
// texts, and in German every text of every window fits or wraps.
#include "forms_fixture.h"

#include "core/kind_texts.h"
#include "gui/application.h"
#include "gui/file_manager_window.h"
#include "gui/main_panels.h"
#include "gui/main_window.h"
#include "gui/online/about_window.h"
#include "gui/online/contact_window.h"
#include "gui/online/info_window.h"
#include "gui/online/splash_window.h"
#include "gui/online/update_window.h"
#include "gui/settings/images_window.h"
#include "gui/settings/standard_settings_window.h"
#include "gui/settings/system_settings_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

using namespace qvr;

namespace {

struct TLanguageCase {
    const char* locale;
    bool loaded;
    const char* settingsTitle; // the system settings window's caption
    const char* yesButton;     // Qt's own text of the Yes button
};

// Each window as it is shown, by name.
std::vector<std::pair<QString, QWidget*>> Windows()
{
    return {{"MainMenuForm", MainMenuForm},       {"InformationForm", InformationForm},
            {"SystemSettingsForm", SystemSettingsForm}, {"LocalFile", LocalFile},
            {"ContactForm", ContactForm},         {"AboutUsForm", AboutUsForm},
            {"UpgradeForm", UpgradeForm},         {"SplashForm", SplashForm},
            {"ImageForm", ImageForm},             {"StandardEncriptingForm", StandardEncriptingForm}};
}

// The texts of a window's visible controls that do not fit their control
// and do not wrap either: "name: text (needs n, has m)".
QStringList CutTexts(QWidget* window)
{
    QStringList cut;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->width() <= 0)
            continue;
        QString text;
        int needed = 0;
        int room = 0;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            text = label->text();
            if (text.isEmpty() || label->textFormat() == Qt::RichText || Qt::mightBeRichText(text))
                continue;
            if (label->wordWrap()) {
                needed = label->heightForWidth(label->width());
                room = label->height();
            } else {
                for (const QString& line : text.split(QLatin1Char('\n')))
                    needed = std::max(needed, label->fontMetrics().horizontalAdvance(line));
                room = label->contentsRect().width() - 2 * label->margin() - label->indent();
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            text = button->text();
            auto* tool = qobject_cast<QToolButton*>(w);
            if (text.isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
                continue;
            needed = button->sizeHint().width();
            room = button->width();
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            text = group->title();
            if (text.isEmpty())
                continue;
            needed = group->minimumSizeHint().width();
            room = group->width();
        } else {
            continue;
        }
        if (needed > room)
            cut << QStringLiteral("%1: %2 (needs %3, has %4)").arg(w->objectName(), text).arg(needed).arg(room);
    }
    return cut;
}

class Translation : public FormsTest {
protected:
    void TearDown() override
    {
        FormsTest::TearDown();
        TQvrApplication::RemoveTranslations();
    }
    // The windows created anew in the language of locale.
    bool CreateIn(const char* locale)
    {
        DestroyForms();
        const bool loaded = TQvrApplication::InstallTranslations(QLocale(QString::fromLatin1(locale)));
        CreateForms();
        return loaded;
    }
};

TEST_F(Translation, TheLocaleChoosesTheLanguageAndQtsOwnTextsFollow)
{
    const TLanguageCase cases[] = {
        {"de_DE", true, "Systemeinstellungen", "&Ja"},
        {"de_AT", true, "Systemeinstellungen", "&Ja"},
        {"de", true, "Systemeinstellungen", "&Ja"},
        {"en_US", false, "System Settings", "&Yes"},
        {"fr_FR", false, "System Settings", "&Yes"}, // no program translation: Qt's French is not loaded either
        {"C", false, "System Settings", "&Yes"},
    };
    for (const TLanguageCase& c : cases) {
        SCOPED_TRACE(c.locale);
        EXPECT_EQ(CreateIn(c.locale), c.loaded);
        EXPECT_EQ(SystemSettingsForm->windowTitle(), QString::fromUtf8(c.settingsTitle));
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QString::fromUtf8(c.yesButton));
    }
    TQvrApplication::RemoveTranslations();
    CreateIn("C");
    EXPECT_EQ(SystemSettingsForm->windowTitle(), QStringLiteral("System Settings"));
}

TEST_F(Translation, TextsBuiltFromPartsKeepPlaceholdersApartFromPaths)
{
    ASSERT_TRUE(CreateIn("de_DE"));
    // The kind's texts in German; a path with "%1" or "%2" in it stays as it is.
    EXPECT_EQ(ProcessControl::BatchResultText(5, 2, 1, 5),
              QStringLiteral("2 von 5 Dateien wurden verschlüsselt; 1 fehlgeschlagen, die übrigen wurden übersprungen."));
    EXPECT_EQ(ProcessControl::BatchResultText(6, 1, 0, 3),
              QStringLiteral("1 von 3 Dateien wurde entschlüsselt; die übrigen wurden übersprungen."));
    // The log stays English whatever the language.
    EXPECT_EQ(ProcessControl::KindTexts(5, "/a/100%2 %1.txt", "AES", "SHA-1").startLine,
              QStringLiteral("Encript file /a/100%2 %1.txt using AES cipher and SHA-1 hash algorithm."));
}

// Every window at the size it opens with, in German: no text is cut off.
// With QVR_SCREENSHOT_DIR set, each window's picture is saved there.
TEST_F(Translation, EveryWindowInGermanShowsItsTextsWhole)
{
    ASSERT_TRUE(CreateIn("de_DE"));
    const QString shots = qEnvironmentVariable("QVR_SCREENSHOT_DIR");
    for (const auto& [name, window] : Windows()) {
        SCOPED_TRACE(name.toStdString());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_EQ(CutTexts(window), QStringList());
        if (!shots.isEmpty()) {
            EXPECT_TRUE(window->grab().save(QDir(shots).filePath(name + QStringLiteral(".png"))));
        }
        window->hide();
    }
}

// The information window at its size holds the longest German result texts.
TEST_F(Translation, TheInformationWindowHoldsEveryGermanResult)
{
    ASSERT_TRUE(CreateIn("de_DE"));
    QStringList texts = {ProcessControl::FailureText(), ProcessControl::BatchResultText(1, 2, 1, 5),
                         ProcessControl::BatchResultText(5, 12, 30, 100), ProcessControl::BatchResultText(6, 1, 0, 3)};
    for (int kind = 1; kind <= 6; ++kind) {
        const ProcessControl::TKindTexts kindTexts = ProcessControl::KindTexts(kind, {}, {}, {});
        texts << kindTexts.singleResult << kindTexts.batchResult;
    }
    InformationForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(InformationForm));
    const QSize size = InformationForm->size();
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        InformationForm->ResultLabel->setText(text);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_EQ(InformationForm->size(), size);
        EXPECT_EQ(CutTexts(InformationForm), QStringList());
    }
    const QString shots = qEnvironmentVariable("QVR_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        InformationForm->ResultLabel->setText(texts.at(2));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_TRUE(InformationForm->grab().save(QDir(shots).filePath(QStringLiteral("InformationForm-batch.png"))));
    }
}

// The main window's panels that a process or packet mode shows, all at once
// at the window's size, in German.
TEST_F(Translation, TheMainWindowsPanelsInGermanShowTheirTextsWhole)
{
    ASSERT_TRUE(CreateIn("de_DE"));
    MainMenuForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(MainMenuForm));
    for (QWidget* panel : {Part<QWidget>(MainMenuForm, "SearchPanel"), Part<QWidget>(MainMenuForm, "ObjectFilePanel"),
                           static_cast<QWidget*>(MainMenuForm->Password()),
                           Part<QWidget>(MainMenuForm, "DestinationFilePanel")})
        panel->show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    EXPECT_EQ(CutTexts(MainMenuForm), QStringList());
    const QString shots = qEnvironmentVariable("QVR_SCREENSHOT_DIR");
    if (!shots.isEmpty()) {
        EXPECT_TRUE(MainMenuForm->grab().save(QDir(shots).filePath(QStringLiteral("MainMenuForm-panels.png"))));
    }
}

} // namespace
