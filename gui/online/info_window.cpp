/*
 * Builds a frameless result dialog, with the logo on the left, the banner and wrapping result text
 * on the right, and a Close bar below. SetFailed swaps the logo for the failure picture and
 * records the state. At every show, showEvent copies the current result text into the label's and
 * the window's accessible descriptions and puts focus on Close. ExecuteBeside runs the dialog in a
 * local event loop without making it modal, and reports whether it ended accepted.
 */
#include "gui/online/info_window.h"

#include "gui/online/artwork.h"
#include "gui/online/frameless_drag.h"

#include <QApplication>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace qvr {

TInformationForm::TInformationForm(QWidget* parent)
    : TQvrDialog(parent)
{
    // The result text is the window's description too (see showEvent).
    Artwork::MakeFrameless(this, "InformationForm", tr("Information"));

    LeftImage = Artwork::PictureLabel(this, "LeftImage", Artwork::Logo(87, 96), tr("QVR logo"));
    TopImage = Artwork::PictureLabel(this, "TopImage", Artwork::Banner(280, 24), QStringLiteral("QVR"));
    ResultLabel = new QLabel(tr("Selected files are protected."), this);
    ResultLabel->setObjectName("ResultLabel");
    ResultLabel->setWordWrap(true);
    ResultLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Set here for the default text only; showEvent sets it again, because callers change the text
    // after construction.
    ResultLabel->setAccessibleDescription(ResultLabel->text());

    BottomPanel = Artwork::ButtonBar(this, "BottomPanel", QMargins(8, 2, 8, 2));
    CloseButton = Artwork::AddBarButton(BottomPanel, "CloseButton", tr("Close"), 80);
    // Enter anywhere closes the window, as Esc does.
    CloseButton->setDefault(true);
    CloseButton->setFixedHeight(21);

    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(TopImage);
    right->addWidget(ResultLabel, 1);
    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(6, 0, 8, 0);
    middle->setSpacing(10);
    middle->addWidget(LeftImage, 0, Qt::AlignTop);
    middle->addLayout(right, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(middle, 1);
    layout->addWidget(BottomPanel);
    SetClientSize(399, 121);

    // Nothing in this file accepts, so ExecuteBeside returns false unless other code calls accept.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);

    // The text and pictures become drag handles too, because the window has no caption bar.
    FramelessDrag::Bind(this, {LeftImage, TopImage, ResultLabel});
}

void TInformationForm::SetFailed(bool failed)
{
    // An unchanged state skips reloading the pixmap.
    if (failed == ShowsFailure)
        return;
    ShowsFailure = failed;
    LeftImage->setPixmap(failed ? Artwork::FailureLogo(87, 96) : Artwork::Logo(87, 96));
    LeftImage->setAccessibleName(failed ? QStringLiteral("Failure") : QStringLiteral("QVR logo"));
}

bool TInformationForm::ExecuteBeside()
{
    // Pops every override cursor, for example a wait cursor left by the caller, so the pointer is
    // normal while the window waits for the user.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    // Preset so that a close by any other path also reads as not accepted.
    setResult(QDialog::Rejected);
    QEventLoop loop;
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    raise();
    activateWindow();
    // DialogExec runs a nested loop as exec does but sets no modality; finished, emitted on
    // accept, reject or done, quits it.
    loop.exec(QEventLoop::DialogExec);
    return result() == QDialog::Accepted;
}

void TInformationForm::showEvent(QShowEvent* event)
{
    // The result text doubles as the description of the label and of the
    // window, so that a screen reader reads it out when the window opens; a
    // failure says first that it is one.
    ResultLabel->setAccessibleDescription(ResultLabel->text());
    // Example: "Selected files are protected." after SetFailed(true) gives the window description
    // "Failure: Selected files are protected."
    setAccessibleDescription(ShowsFailure ? QStringLiteral("Failure: ") + ResultLabel->text() : ResultLabel->text());
    TQvrDialog::showEvent(event);
    // Focus goes to the default button after showing, so Enter acts on it at once.
    CloseButton->setFocus();
}

} // namespace qvr
