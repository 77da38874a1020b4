/*
 * Shared base of the application's modal windows: Execute clears any busy cursor and then runs the
 * modal loop, SetClientSize sizes the window and centres it, and the key handler makes Enter press
 * the focused button.
 */
#include "gui/dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRadioButton>
#include <QScreen>

namespace qvr {

TQvrDialog::TQvrDialog(QWidget* parent)
    : QDialog(parent)
{
}

bool TQvrDialog::Execute()
{
    // Override cursors stack, so they are popped one by one until none is left and the normal
    // cursor shows over the window.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    return exec() == QDialog::Accepted;
}

void TQvrDialog::SetClientSize(int width, int height)
{
    resize(width, height);
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TQvrDialog::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // The keypad's Enter carries KeypadModifier; masking it out makes it count as plain Enter.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
        // Buttons that do not take Enter themselves (Qt leaves it to the
        // default button); check boxes keep Qt's behaviour.
        auto* button = qobject_cast<QAbstractButton*>(focusWidget());
        if (button && !qobject_cast<QCheckBox*>(button) && !qobject_cast<QRadioButton*>(button)
            && button->isEnabled() && button->isVisible()) {
            button->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

} // namespace qvr
