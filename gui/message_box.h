// Every message box of the application goes through here, so that tests can
// answer a box in advance instead of facing a modal window.
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

namespace qvr {

namespace MessageBox {

// Shows a modal box; returns the button the user pressed, or
// QMessageBox::NoButton when the box was closed without an answer (Esc, the
// window's close button). Enter presses defaultButton when one is given (a
// question whose Yes must not be the answer of a hasty Enter).
QMessageBox::StandardButton Show(QWidget* parent, QMessageBox::Icon icon, const QString& text,
                                 QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                 const QString& title = QStringLiteral("QVR"),
                                 QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);

// Tests: the next boxes return these answers, in order, without being shown.
// QMessageBox::NoButton stands for a box closed without an answer.
void SetNextAnswers(const QList<QMessageBox::StandardButton>& answers);
// Tests: the texts of every box shown (or answered in advance) since the last clear.
QStringList& ShownTexts();
// Tests: true while answers are pending.
bool HasPendingAnswers();

} // namespace MessageBox

} // namespace qvr
