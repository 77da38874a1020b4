// The application object: applies the dark look and shows errors that escape
// an event handler instead of ending the program.
#pragma once

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <QString>

namespace qvr {

class TQvrApplication : public QApplication {
    Q_OBJECT
public:
    TQvrApplication(int& argc, char** argv);

    // Delivers the event; an exception thrown by the handler is shown in one
    // critical message box with its text, and the application goes on.
    bool notify(QObject* receiver, QEvent* event) override;

    // The application's default error dialog, also used by handlers that
    // catch an error themselves and end their command.
    static void ShowError(const QString& text);

    // The "Charcoal Dark Slate" look: the Fusion style with a dark palette.
    // False (after an error dialog) when the style cannot be created; the
    // application then keeps its default look.
    static bool ApplyStyle();
    static QPalette CharcoalDarkSlatePalette();

    // The windows' language: the program's translation that best matches
    // the locale's languages (QLocale::system() follows LANGUAGE,
    // LC_ALL, LC_MESSAGES and LANG) and Qt's own for the same language, so
    // standard buttons and dialogs match. Replaces translations installed
    // before. False, with none installed, when no translation matches: the
    // windows then show their English source texts. Call before the windows
    // are created; they do not change language afterwards.
    static bool InstallTranslations(const QLocale& locale);
    static void RemoveTranslations();
};

// The hourglass cursor for the lifetime of a scope, however it is left.
struct TWaitCursor {
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace qvr
