/*
 * Builds the about window: a banner over the logo, a column of texts beside the logo (tagline,
 * User ID, the maker's lines, then the small padlock at the bottom right), and a bar with a Close
 * button below. The constructor only lays the widgets out. The User ID text is filled in each time
 * the application shows the window, from NX_System::MachineIdText, which the contact window's
 * FormShow sets.
 */
#include "gui/online/about_window.h"

#include "gui/online/artwork.h"
#include "gui/online/frameless_drag.h"
#include "core/job_state.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace qvr {

TAboutUsForm::TAboutUsForm(QWidget* parent)
    : TQvrDialog(parent)
{
    Artwork::MakeFrameless(this, "AboutUsForm", tr("About QVR"));

    MainPanel = new QFrame(this);
    MainPanel->setObjectName("MainPanel");
    BannerImage = Artwork::PictureLabel(MainPanel, "BannerImage", Artwork::Banner(450, 50), QStringLiteral("QVR"));
    LogoImage = Artwork::PictureLabel(MainPanel, "LogoImage", Artwork::Logo(140, 140), tr("QVR logo"));
    SmallImage = Artwork::PictureLabel(MainPanel, "SmallImage", Artwork::SmallPicture(32, 32), QStringLiteral("QVR"));
    // The small picture is no drag handle: a press on it does not reach the panel.
    SmallImage->setAttribute(Qt::WA_NoMousePropagation);

    TaglineLabel = new QLabel(Artwork::Tagline(), MainPanel);
    TaglineLabel->setObjectName("TaglineLabel");
    QFont taglineFont = TaglineLabel->font();
    taglineFont.setBold(true);
    TaglineLabel->setFont(taglineFont);
    UserIDLabel = new QLabel(tr("User ID:"), MainPanel);
    UserIDLabel->setObjectName("UserIDLabel");

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    texts->addWidget(TaglineLabel);
    texts->addSpacing(6);
    texts->addWidget(UserIDLabel);
    texts->addSpacing(10);
    int line = 1;
    // Each line from Artwork::MakerLines gets its own label, numbered from 1, so three lines give
    // MakerLabel_1 to MakerLabel_3.
    for (const QString& text : Artwork::MakerLines()) {
        auto* label = new QLabel(text, MainPanel);
        label->setObjectName(QStringLiteral("MakerLabel_%1").arg(line++));
        MakerLabels.append(label);
        texts->addWidget(label);
    }
    // The stretch pushes the small picture to the bottom of the column, below the texts.
    texts->addStretch();
    texts->addWidget(SmallImage, 0, Qt::AlignRight);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(12);
    middle->addWidget(LogoImage, 0, Qt::AlignTop);
    middle->addLayout(texts, 1);
    auto* panelLayout = new QVBoxLayout(MainPanel);
    panelLayout->setContentsMargins(16, 8, 16, 8);
    panelLayout->addWidget(BannerImage, 0, Qt::AlignHCenter);
    panelLayout->addLayout(middle, 1);

    BottomPanel = Artwork::ButtonBar(this, "BottomPanel", QMargins(8, 6, 8, 6));
    CloseButton = Artwork::AddBarButton(BottomPanel, "CloseButton", tr("Close"), 96);
    // Enter anywhere closes the window, as Esc does.
    CloseButton->setDefault(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MainPanel, 1);
    layout->addWidget(BottomPanel);
    SetClientSize(483, 280);

    // Close rejects, so exec() returns Rejected whether the user presses Close, Enter or Esc.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);

    // The panels and text widgets are passed as surfaces the window can be dragged by. SmallImage
    // is left out. The maker labels are added one at a time because there is one per maker line.
    FramelessDrag* drag = FramelessDrag::Bind(
        this, {MainPanel, BottomPanel, BannerImage, LogoImage, TaglineLabel, UserIDLabel});
    for (QLabel* label : MakerLabels)
        drag->AddHandle(label);
}

void TAboutUsForm::showEvent(QShowEvent* event)
{
    TQvrDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising.
    // Only shows that the application asks for refresh the User ID.
    if (!event->spontaneous())
        FormShow();
}

void TAboutUsForm::FormShow()
{
    UserIDLabel->setText(tr("User ID: %1").arg(NX_System::MachineIdText));
}

} // namespace qvr
