/*
 * Sets up the application's look, language and error handling. A proxy over Fusion draws password
 * characters as "*" and draws a light outline on check boxes and radio buttons. Translations are
 * held as one pair in two file-level pointers: the program's own and Qt's. InstallTranslations
 * first removes any pair installed before. notify wraps every event delivery, so an exception from
 * a handler becomes a critical message box instead of ending the program.
 */
#include "gui/application.h"

#include "gui/forms.h"
#include "gui/message_box.h"

#include <QLibraryInfo>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>
#include <QStyleFactory>
#include <QTranslator>

#include <exception>
#include <memory>

namespace qvr {

namespace {

// The installed translations: the program's own and Qt's.
QTranslator* OwnTranslator = nullptr;
// Owned here and null when not installed; RemoveTranslations removes, deletes and nulls both.
QTranslator* QtTranslator = nullptr;

// Fusion with password edits that show "*" for each character.
class TCharcoalStyle : public QProxyStyle {
public:
    explicit TCharcoalStyle(QStyle* base)
        : QProxyStyle(base)
    {
    }
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        // The style hint returns the character code as an int.
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    // Check boxes and radio buttons get a light outline: on the dark
    // surfaces the default one can hardly be seen.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        // The base drawing comes first, so the outline lies over it; every other element is left
        // as the base style drew it.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        const bool enabled = option->state & State_Enabled;
        painter->setPen(QPen(enabled ? QColor(0x8a, 0x96, 0xa3) : QColor(0x5a, 0x62, 0x6b), 1));
        painter->setBrush(Qt::NoBrush);
        // A half-pixel inset puts the 1-pixel pen on pixel centres, inside the indicator's
        // rectangle.
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        if (element == PE_IndicatorRadioButton)
            painter->drawEllipse(box);
        else
            painter->drawRoundedRect(box, 2, 2);
        // Pen, brush and antialiasing are restored so they do not leak into the caller's later
        // drawing.
        painter->restore();
    }
};

} // namespace

TQvrApplication::TQvrApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // The web engine builds the accessibility tree of a page (the help page)
    // on Linux only when asked to by this variable; it does the work only
    // while assistive technology is active. Read when the engine starts.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    setApplicationName(QStringLiteral("QVR"));
    setOrganizationName(QStringLiteral("NX"));
    InitQvrResources();
}

bool TQvrApplication::InstallTranslations(const QLocale& locale)
{
    RemoveTranslations();
    auto own = std::make_unique<QTranslator>();
    // The previous pair is already gone, so a failed load leaves no translation installed and the
    // windows show their source texts.
    if (!own->load(locale, QStringLiteral("qvr"), QStringLiteral("_"), QStringLiteral(":/i18n")))
        return false;
    auto qt = std::make_unique<QTranslator>();
    // Qt's catalogue follows the language the program's file actually matched, not the whole
    // locale list, so both agree; for example, a German match loads qtbase_de. A missing Qt file
    // is not an error.
    if (qt->load(QLocale(own->language()), QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Ownership moves to the file-level pointer only after a successful load; otherwise the
        // unique_ptr frees the translator.
        QtTranslator = qt.release();
        installTranslator(QtTranslator);
    }
    OwnTranslator = own.release();
    // Installed last because Qt searches the most recently installed translator first, so the
    // program's own texts win over Qt's.
    installTranslator(OwnTranslator);
    return true;
}

void TQvrApplication::RemoveTranslations()
{
    // Deleting a null pointer does nothing, so each slot ends null whether or not it was set.
    for (QTranslator** translator : {&OwnTranslator, &QtTranslator}) {
        if (*translator)
            removeTranslator(*translator);
        delete *translator;
        *translator = nullptr;
    }
}

bool TQvrApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        // An exception from any handler stops here; false reports the event as unhandled and the
        // event loop goes on.
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowError(tr("Unknown error."));
    }
    return false;
}

void TQvrApplication::ShowError(const QString& text)
{
    MessageBox::Show(QApplication::activeWindow(), QMessageBox::Critical, text, QMessageBox::Ok);
}

QPalette TQvrApplication::CharcoalDarkSlatePalette()
{
    const QColor charcoal(0x2b, 0x2f, 0x33);  // window surfaces
    const QColor slate(0x3a, 0x41, 0x49);     // buttons, headers
    const QColor base(0x22, 0x25, 0x29);      // edits, lists, trees
    const QColor alternate(0x2a, 0x2e, 0x33);
    const QColor text(0xe4, 0xe8, 0xec);
    const QColor dimmed(0x84, 0x8c, 0x95);    // disabled text, still readable
    const QColor accent(0x4a, 0x7e, 0xb0);    // selection
    const QColor link(0x8c, 0xbf, 0xf0);

    QPalette p;
    p.setColor(QPalette::Window, charcoal);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, alternate);
    p.setColor(QPalette::ToolTipBase, slate);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, dimmed);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, slate);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(0xff, 0x80, 0x80));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, link);
    p.setColor(QPalette::LinkVisited, link.darker(120));
    p.setColor(QPalette::Light, slate.lighter(150));
    p.setColor(QPalette::Midlight, slate.lighter(120));
    p.setColor(QPalette::Mid, slate.darker(120));
    p.setColor(QPalette::Dark, charcoal.darker(150));
    p.setColor(QPalette::Shadow, Qt::black);
    // The colours set above apply to every colour group; only the Disabled group is overridden
    // here.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Highlight, slate);
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, dimmed);
    return p;
}

bool TQvrApplication::ApplyStyle()
{
    QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    // If Fusion is unavailable, neither style nor palette is changed.
    if (!fusion) {
        MessageBox::Show(nullptr, QMessageBox::Critical,
                         tr("The visual style \"Charcoal Dark Slate\" cannot be applied."));
        return false;
    }
    // The proxy owns the Fusion base style, and setStyle gives the proxy to the application.
    auto* style = new TCharcoalStyle(fusion);
    style->setObjectName(QStringLiteral("Charcoal Dark Slate"));
    QApplication::setStyle(style);
    QApplication::setPalette(CharcoalDarkSlatePalette());
    return true;
}

} // namespace qvr
