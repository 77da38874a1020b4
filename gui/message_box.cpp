#include "gui/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>

namespace qvr {

namespace MessageBox {

namespace {

// Closing a box (Esc, the window's close button) is not an answer: Qt
// reports it as a press of the box's escape button (Abort, or the only
// button), which a caller could not tell from the user's choice.
class TBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    bool Escaped = false;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Cancel))
            Escaped = true;
        QMessageBox::keyPressEvent(event);
    }
};

QList<QMessageBox::StandardButton>& Pending()
{
    static QList<QMessageBox::StandardButton> answers;
    return answers;
}
} // namespace

QStringList& ShownTexts()
{
    static QStringList texts;
    return texts;
}

void SetNextAnswers(const QList<QMessageBox::StandardButton>& answers)
{
    Pending() = answers;
}

bool HasPendingAnswers()
{
    return !Pending().isEmpty();
}

QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                 QMessageBox::StandardButtons buttons, const QString& title,
                                 QMessageBox::StandardButton defaultButton)
{
    ShownTexts().append(text);
    if (!Pending().isEmpty())
        return Pending().takeFirst();
    TBox box(icon, title, text, buttons, parent);
    box.setObjectName("MessageBox");
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    // What a box says (a path, an address, an error) can be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    QAbstractButton* pressed = nullptr;
    QObject::connect(&box, &QMessageBox::buttonClicked, &box, [&pressed](QAbstractButton* button) { pressed = button; });
    box.exec();
    if (!pressed || box.Escaped)
        return QMessageBox::NoButton;
    return box.standardButton(pressed);
}

} // namespace MessageBox

} // namespace qvr
