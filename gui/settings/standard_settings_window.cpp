#include "gui/settings/standard_settings_window.h"

#include "gui/settings/system_settings_window.h"
#include "gui/file_manager_window.h"
#include "gui/forms.h"
#include "gui/widgets.h"
#include "gui/message_box.h"
#include "core/jobs/standard_protect.h"
#include "core/jobs/standard_unprotect.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace qvr {

namespace {

// Order of the lists: letters compared without regard to case, and within a
// position punctuation before digits before letters ("Engine [ICE]" before
// "Engine 2 [ICE-2]"), the same on every system whatever its locale.
int CharRank(QChar c)
{
    if (c.isLetter())
        return 2;
    if (c.isDigit())
        return 1;
    return 0;
}

bool DisplayNameLess(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const QChar x = a[i].toCaseFolded();
        const QChar y = b[i].toCaseFolded();
        if (x == y)
            continue;
        const int rx = CharRank(x), ry = CharRank(y);
        if (rx != ry)
            return rx < ry;
        return x.unicode() < y.unicode();
    }
    return a.size() < b.size();
}

// A round lamp: grey when idle, amber when a target is set, green after a
// successful run, red after a failed one.
QPixmap Lamp(const QColor& colour)
{
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(QPointF(8, 8), 12);
    gradient.setColorAt(0, colour.lighter(170));
    gradient.setColorAt(1, colour.darker(130));
    painter.setBrush(gradient);
    painter.setPen(QPen(colour.darker(200), 1));
    painter.drawEllipse(QRectF(2, 2, 18, 18));
    return pixmap;
}

std::string LocalPath(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

QString ElapsedText(qint64 ms)
{
    return QStringLiteral("%1:%2:%3.%4")
        .arg(ms / 3600000, 2, 10, QLatin1Char('0'))
        .arg(ms / 60000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

TStandardEncriptingForm::TStandardEncriptingForm(QWidget* parent)
    : TStandardEncriptingForm(CipherCatalogue(), HashCatalogue(), parent)
{
}

TStandardEncriptingForm::TStandardEncriptingForm(std::span<const TCipherEntry> ciphers,
                                                 std::span<const THashEntry> hashes, QWidget* parent)
    : TQvrDialog(parent)
{
    setObjectName("StandardEncriptingForm");
    setWindowTitle(tr("Standard Encripting Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    BuildLayout();
    SetClientSize(764, 318);
    setFixedSize(size().expandedTo(minimumSizeHint()));
    FormCreate(ciphers, hashes);
}

TStandardEncriptingForm::~TStandardEncriptingForm() = default;

void TStandardEncriptingForm::BuildActions()
{
    auto makeAction = [this](const char* name, const QString& text, QStyle::StandardPixmap icon, auto handler) {
        auto* action = new QAction(style()->standardIcon(icon), text, this);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    SelectSourceFileAction = makeAction("SelectSourceFileAction", tr("Select source file ..."),
                                        QStyle::SP_DirOpenIcon, &TStandardEncriptingForm::SelectSourceFileActionExecute);
    SelectTargetFileAction = makeAction("SelectTargetFileAction", tr("Select target file ..."),
                                        QStyle::SP_DirOpenIcon, &TStandardEncriptingForm::SelectTargetFileActionExecute);
    EncriptFileAction = makeAction("EncriptFileAction", tr("Encrypt File"), QStyle::SP_ArrowRight,
                                   &TStandardEncriptingForm::EncriptFileActionExecute);
    DecriptFileAction = makeAction("DecriptFileAction", tr("Decrypt File"), QStyle::SP_ArrowLeft,
                                   &TStandardEncriptingForm::DecriptFileActionExecute);
    NewTestAction = makeAction("NewTestAction", tr("New test"), QStyle::SP_FileDialogNewFolder,
                               &TStandardEncriptingForm::NewTestActionExecute);
    NewTestAction->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
}

QLayout* TStandardEncriptingForm::BuildTestHalf()
{
    auto toolButton = [this](const char* name, QAction* action, bool withText) {
        auto* button = new QToolButton(this);
        button->setObjectName(name);
        button->setDefaultAction(action);
        button->setToolButtonStyle(withText ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        return button;
    };

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    left->addWidget(MakeTitle(tr("Test Chiper"), this));
    auto* files = new QGridLayout;
    files->setVerticalSpacing(3);
    SourceFileEdit = new QLineEdit(this);
    SourceFileEdit->setObjectName("SourceFileEdit");
    TargetFileEdit = new QLineEdit(this);
    TargetFileEdit->setObjectName("TargetFileEdit");
    SelectSourceFileButton = toolButton("SelectSourceFileButton", SelectSourceFileAction, false);
    SelectTargetFileButton = toolButton("SelectTargetFileButton", SelectTargetFileAction, false);
    auto* sourceCaption = new QLabel(tr("Soutce File"), this);
    auto* targetCaption = new QLabel(tr("Target File"), this);
    // The captions name the boxes for assistive technology.
    sourceCaption->setBuddy(SourceFileEdit);
    targetCaption->setBuddy(TargetFileEdit);
    files->addWidget(sourceCaption, 0, 0);
    files->addWidget(SourceFileEdit, 0, 1);
    files->addWidget(SelectSourceFileButton, 0, 2);
    files->addWidget(targetCaption, 1, 0);
    files->addWidget(TargetFileEdit, 1, 1);
    files->addWidget(SelectTargetFileButton, 1, 2);
    left->addLayout(files);
    auto* tests = new QHBoxLayout;
    EncriptTestButton = toolButton("EncriptTestButton", EncriptFileAction, true);
    DecriptTestButton = toolButton("DecriptTestButton", DecriptFileAction, true);
    NewTestButton = toolButton("NewTestButton", NewTestAction, true);
    tests->addWidget(EncriptTestButton);
    tests->addWidget(DecriptTestButton);
    tests->addWidget(NewTestButton);
    tests->addStretch(1);
    left->addLayout(tests);
    left->addWidget(MakeTitle(tr("Result"), this));
    ResultMemo = new QPlainTextEdit(this);
    ResultMemo->setObjectName("ResultMemo");
    ResultMemo->setAccessibleName(tr("Result"));
    ResultMemo->setReadOnly(true);
    // A report line wraps within the box, a digest right after its caption
    // and anywhere in it, so that the seven lines of a run read without
    // scrolling.
    ResultMemo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    ResultMemo->setWordWrapMode(QTextOption::WrapAnywhere);
    {
        // Two tabs after each caption bring every value to the same column.
        int widest = 0;
        for (const QString& caption : {tr("Execution time:"), tr("Source file size:"), tr("Source file hash:"),
                                       tr("Target file size:"), tr("Target file hash:")})
            widest = std::max(widest, ResultMemo->fontMetrics().horizontalAdvance(caption));
        ResultMemo->setTabStopDistance(widest / 2.0 + 4);
    }
    left->addWidget(ResultMemo, 1);
    return left;
}

QLayout* TStandardEncriptingForm::BuildChoiceHalf()
{
    // The choice of cipher, hash and password, and the cipher's properties.
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    right->addWidget(MakeTitle(tr("System Settings"), this));
    auto* choice = new QGridLayout;
    choice->setVerticalSpacing(3);
    CipherList = new QComboBox(this);
    CipherList->setObjectName("CipherList");
    HashList = new QComboBox(this);
    HashList->setObjectName("HashList");
    for (QComboBox* list : {CipherList, HashList}) {
        list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        list->setMinimumContentsLength(24);
        // The full name stays readable even where the box is narrower.
        connect(list, &QComboBox::currentTextChanged, list, &QWidget::setToolTip);
    }
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName("PasswordEdit");
    PasswordEdit->setEchoMode(QLineEdit::Password);
    ConfirmEdit = new QLineEdit(this);
    ConfirmEdit->setObjectName("ConfirmEdit");
    ConfirmEdit->setEchoMode(QLineEdit::Password);
    const std::pair<const char*, QWidget*> rows[] = {
        {QT_TR_NOOP("Select Cipher"), CipherList},
        {QT_TR_NOOP("Select Hash"), HashList},
        {QT_TR_NOOP("Enter password"), PasswordEdit},
        {QT_TR_NOOP("Confirm password"), ConfirmEdit},
    };
    int row = 0;
    for (const auto& [caption, control] : rows) {
        auto* label = new QLabel(tr(caption), this);
        label->setBuddy(control);
        control->setAccessibleName(label->text());
        choice->addWidget(label, row, 0);
        choice->addWidget(control, row++, 1);
    }
    choice->setColumnStretch(1, 1);
    right->addLayout(choice);
    right->addWidget(MakeTitle(tr("Properties"), this));
    auto* properties = new QGridLayout;
    properties->setVerticalSpacing(2);
    properties->setContentsMargins(8, 0, 0, 0);
    // Each value follows its caption, which labels it for assistive
    // technology ("Effective key size:" 256 Bits).
    row = 0;
    auto property = [&](const char* caption, const char* name, const QString& text) {
        auto* label = new QLabel(tr(caption), this);
        auto* value = new QLabel(text, this);
        value->setObjectName(name);
        label->setBuddy(value);
        properties->addWidget(label, row, 0);
        properties->addWidget(value, row++, 1);
        return value;
    };
    KeySizeLabel = property(QT_TR_NOOP("Effective key size:"), "KeySizeLabel", tr("N/A"));
    BlockSizeLabel = property(QT_TR_NOOP("Block size:"), "BlockSizeLabel", tr("N/A"));
    HashSizeLabel = property(QT_TR_NOOP("Hash size:"), "HashSizeLabel", tr("N/A"));
    property(QT_TR_NOOP("Cipher mode:"), "CipherModeLabel", tr("Cipher Block Chaining [CBC]"));
    properties->setColumnStretch(1, 1);
    right->addLayout(properties);
    SealNoteLabel = new QLabel(tr("Seal new locks is on: new locks are sealed, so the cipher and hash do "
                                  "not apply to them. They still unlock standard containers and serve "
                                  "the tests here."),
                               this);
    SealNoteLabel->setObjectName("SealNoteLabel");
    SealNoteLabel->setWordWrap(true);
    SealNoteLabel->hide();
    right->addWidget(SealNoteLabel);
    right->addStretch(1);
    return right;
}

QLayout* TStandardEncriptingForm::BuildBottomStrip()
{
    // The status picture and text, Cancel and Apply.
    ReadyIndicator = new QToolButton(this);
    ReadyIndicator->setObjectName("ReadyIndicator");
    QIcon lamps;
    lamps.addPixmap(Lamp(QColor(128, 128, 128)), QIcon::Disabled);
    lamps.addPixmap(Lamp(QColor(230, 170, 30)), QIcon::Normal, QIcon::Off);
    lamps.addPixmap(Lamp(QColor(40, 190, 60)), QIcon::Normal, QIcon::On);
    ReadyIndicator->setIcon(lamps);
    ReadyIndicator->setEnabled(false);
    ReadyIndicator->hide();
    ResultImage = new QLabel(this);
    ResultImage->setObjectName("ResultImage");
    // The status picture speaks its state (ShowResultPicture).
    ResultImage->setFixedSize(22, 22);
    StatusLabel = new QLabel(tr("Status"), this);
    StatusLabel->setObjectName("StatusLabel");
    CancelButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("Cancel"), this);
    CancelButton->setObjectName("CancelButton");
    StartProcessButton = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), tr("Apply"), this);
    StartProcessButton->setObjectName("StartProcessButton");
    for (QPushButton* button : {CancelButton, StartProcessButton})
        button->setAutoDefault(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(ResultImage);
    bottom->addWidget(StatusLabel);
    bottom->addStretch(1);
    bottom->addWidget(CancelButton);
    bottom->addWidget(StartProcessButton);
    return bottom;
}

void TStandardEncriptingForm::BuildLayout()
{
    BuildActions();
    auto* halves = new QHBoxLayout;
    halves->setSpacing(12);
    // The halves share the width: the report needs it as much as the long
    // algorithm names (shown whole in the lists' tool tips). Left the test
    // run, right the choice of cipher, hash and password.
    halves->addLayout(BuildTestHalf(), 1);
    halves->addLayout(BuildChoiceHalf(), 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->addLayout(halves, 1);
    layout->addLayout(BuildBottomStrip());

    // Keyboard order: the left half row by row (each box before its picker
    // button), then the right half, then the bottom strip.
    QWidget* order[] = {SourceFileEdit, SelectSourceFileButton, TargetFileEdit, SelectTargetFileButton,
                        EncriptTestButton, DecriptTestButton, NewTestButton, ResultMemo,
                        CipherList, HashList, PasswordEdit, ConfirmEdit, CancelButton, StartProcessButton};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    connect(CipherList, &QComboBox::currentIndexChanged, this, &TStandardEncriptingForm::CipherListChange);
    connect(HashList, &QComboBox::currentIndexChanged, this, &TStandardEncriptingForm::HashListChange);
    connect(TargetFileEdit, &QLineEdit::textChanged, this, &TStandardEncriptingForm::TargetFileEditChange);
    connect(StartProcessButton, &QPushButton::clicked, this, &TStandardEncriptingForm::StartProcessButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &TStandardEncriptingForm::CancelButtonClick);
}

void TStandardEncriptingForm::FormCreate(std::span<const TCipherEntry> ciphers, std::span<const THashEntry> hashes)
{
    // Salts and vectors come from the operating system's random source, which
    // needs no seeding.
    for (const TCipherEntry& e : ciphers)
        Ciphers.push_back({QString::fromUtf8(e.displayName), e.cls, e.cls.Create()});
    for (const THashEntry& e : hashes)
        Hashes.push_back({QString::fromUtf8(e.displayName), e.cls, e.cls.Create()});
    std::stable_sort(Ciphers.begin(), Ciphers.end(),
                     [](const TCipherItem& a, const TCipherItem& b) { return DisplayNameLess(a.name, b.name); });
    std::stable_sort(Hashes.begin(), Hashes.end(),
                     [](const THashItem& a, const THashItem& b) { return DisplayNameLess(a.name, b.name); });
    {
        const QSignalBlocker blockCiphers(CipherList);
        const QSignalBlocker blockHashes(HashList);
        for (const TCipherItem& item : Ciphers)
            CipherList->addItem(item.name);
        for (const THashItem& item : Hashes)
            HashList->addItem(item.name);
    }

    if (Ciphers.empty()) {
        MessageBox::Show(this, QMessageBox::Critical, tr("No ciphers were found."));
        DisableTestControls();
    } else {
        CipherList->setCurrentIndex(0);
        CurrentCipherClass = &Ciphers.front().cls;
        if (Hashes.empty()) {
            MessageBox::Show(this, QMessageBox::Critical, tr("No hashes were found."));
            DisableTestControls();
        } else {
            HashList->setCurrentIndex(0);
            CurrentHashClass = &Hashes.front().cls;
            UpdateSizes();
        }
    }
    ShowResultPicture(TResultPicture::Disabled);
}

void TStandardEncriptingForm::DisableTestControls()
{
    for (QAction* action : {EncriptFileAction, DecriptFileAction, NewTestAction})
        action->setEnabled(false);
    CipherList->setEnabled(false);
    HashList->setEnabled(false);
}

QString TStandardEncriptingForm::SelectedCipherName() const
{
    return CipherList->currentText();
}

QString TStandardEncriptingForm::SelectedHashName() const
{
    return HashList->currentText();
}

QString TStandardEncriptingForm::PasswordText() const
{
    return PasswordEdit->text();
}

TDCP_cipher* TStandardEncriptingForm::SelectedCipher() const
{
    const int i = CipherList->currentIndex();
    return i >= 0 && size_t(i) < Ciphers.size() ? Ciphers[size_t(i)].object.get() : nullptr;
}

TDCP_hash* TStandardEncriptingForm::SelectedHash() const
{
    const int i = HashList->currentIndex();
    return i >= 0 && size_t(i) < Hashes.size() ? Hashes[size_t(i)].object.get() : nullptr;
}

void TStandardEncriptingForm::CipherListChange()
{
    const int i = CipherList->currentIndex();
    CurrentCipherClass = i >= 0 && size_t(i) < Ciphers.size() ? &Ciphers[size_t(i)].cls : nullptr;
    UpdateSizes();
}

void TStandardEncriptingForm::HashListChange()
{
    const int i = HashList->currentIndex();
    CurrentHashClass = i >= 0 && size_t(i) < Hashes.size() ? &Hashes[size_t(i)].cls : nullptr;
    UpdateSizes();
}

void TStandardEncriptingForm::UpdateSizes()
{
    const TDCP_cipherclass* c = SelectedCipherClass();
    const TDCP_hashclass* h = SelectedHashClass();
    if (!c || !h)
        return;
    //: A size in bits; %1 is the number.
    const auto bits = [](int size) { return tr("%1 Bits").arg(size); };
    KeySizeLabel->setText(bits(EffectiveKeySize(c->GetMaxKeySize(), h->GetHashSize())));
    HashSizeLabel->setText(bits(h->GetHashSize()));
    const int block = c->GetBlockSize();
    BlockSizeLabel->setText(block > 0 ? bits(block) : tr("N/A"));
}

QString TStandardEncriptingForm::PickFile(quint16 mode)
{
    if (!FilePicker)
        FilePicker = new TLocalFile(this);
    FilePicker->FunctionIndex = mode;
    if (!FilePicker->Execute())
        return {};
    return FilePicker->ChosenPath();
}

void TStandardEncriptingForm::SelectSourceFileActionExecute()
{
    const QString path = PickFile(8);
    if (path.isEmpty())
        return;
    SourceFileEdit->setText(path);
    SourceFile = path;
}

void TStandardEncriptingForm::SelectTargetFileActionExecute()
{
    const QString path = PickFile(9);
    if (path.isEmpty())
        return;
    TargetFileEdit->setText(path);
    TargetFile = path;
}

void TStandardEncriptingForm::TargetFileEditChange(const QString& text)
{
    if (!text.isEmpty())
        ShowResultPicture(TResultPicture::Up);
}

void TStandardEncriptingForm::EncriptFileActionExecute()
{
    RunTest(true);
}

void TStandardEncriptingForm::DecriptFileActionExecute()
{
    RunTest(false);
}

bool TStandardEncriptingForm::EncriptProcess()
{
    TDCP_cipher* cipher = SelectedCipher();
    TDCP_hash* hash = SelectedHash();
    if (!cipher || !hash)
        return false;
    return qvr::StandardProtect(LocalPath(SourceFile), LocalPath(TargetFile), Password.toStdU16String(), *cipher,
                                *hash);
}

bool TStandardEncriptingForm::DecriptProcess()
{
    TDCP_cipher* cipher = SelectedCipher();
    TDCP_hash* hash = SelectedHash();
    if (!cipher || !hash)
        return false;
    return qvr::StandardUnprotect(LocalPath(SourceFile), LocalPath(TargetFile), Password.toStdU16String(), *cipher,
                                  *hash);
}

void TStandardEncriptingForm::RunTest(bool encrypt)
{
    if (ConfirmEdit->text().isEmpty())
        return;
    SourceFile = SourceFileEdit->text();
    TargetFile = TargetFileEdit->text();
    Password = PasswordEdit->text();

    // The first two boxes offer only Yes, which abandons the run; a box
    // closed without an answer lets the checks go on.
    if (SourceFile.isEmpty() &&
        MessageBox::Show(this, QMessageBox::Question, tr("No source file entered."), QMessageBox::Yes) ==
            QMessageBox::Yes)
        return;
    if (TargetFile.isEmpty() &&
        MessageBox::Show(this, QMessageBox::Question, tr("No target file entered."), QMessageBox::Yes) ==
            QMessageBox::Yes)
        return;
    if (Password.isEmpty() &&
        MessageBox::Show(this, QMessageBox::Question,
                         tr("No password entered.\n\rContinue the process?"),
                         QMessageBox::Yes | QMessageBox::No, QStringLiteral("QVR"), QMessageBox::No) != QMessageBox::Yes)
        return;
    const QFileInfo target(TargetFile);
    if (!TargetFile.isEmpty() && target.exists() && !target.isDir() &&
        MessageBox::Show(this, QMessageBox::Question, tr("Output file already exists. Overwrite?"),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;

    QElapsedTimer timer;
    timer.start();
    const bool ok = encrypt ? EncriptProcess() : DecriptProcess();
    const qint64 elapsed = timer.elapsed();

    // After a failure nothing is left behind, so a target may well be
    // missing: the report then holds the lines that can be computed and the
    // run still ends as failed.
    if (!AppendReport(elapsed, !ok))
        return;
    if (ok) {
        StatusLabel->setText(tr("OK"));
        ShowResultPicture(TResultPicture::Down);
        MessageBox::Show(this, QMessageBox::Information,
                         encrypt ? tr("The file is successfully encrypted.")
                                 : tr("The file is successfully decrypted."));
    } else {
        StatusLabel->setText(tr("Error"));
        ShowResultPicture(TResultPicture::Failed);
        MessageBox::Show(this, QMessageBox::Critical, tr("An error occurred while processing the file."));
    }
}

bool TStandardEncriptingForm::AppendReport(qint64 elapsedMs, bool failed)
{
    // Successive reports are set apart by an empty line and a rule.
    if (!ResultMemo->document()->isEmpty()) {
        ResultMemo->appendPlainText(QString());
        ResultMemo->appendPlainText(QString(40, QLatin1Char('-')));
    }
    //: The two tabs line the value up with those of the lines below; %1 is hh:mm:ss.zzz.
    ResultMemo->appendPlainText(tr("Execution time:\t\t%1 ms").arg(ElapsedText(elapsedMs)));
    ResultMemo->appendPlainText(QString());
    if (!AppendFileLines(SourceFile, tr("Source file size:\t\t%1 Bytes"), tr("Source file hash:\t\t%1"), failed))
        return false;
    ResultMemo->appendPlainText(QString());
    return AppendFileLines(TargetFile, tr("Target file size:\t\t%1 Bytes"), tr("Target file hash:\t\t%1"), failed);
}

bool TStandardEncriptingForm::AppendFileLines(const QString& path, const QString& sizeLine,
                                              const QString& hashLine, bool failed)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (failed) {
            // The run failed anyway: the size is left out, the digest of the
            // path text can still be given.
            ResultMemo->appendPlainText(hashLine.arg(PathDigest(path)));
            return true;
        }
        // The report stops here; status and picture keep their former state.
        MessageBox::Show(this, QMessageBox::Critical,
                         //: %1 is the path, %2 the system's reason.
                         tr("Cannot open file \"%1\". %2").arg(path, file.errorString()));
        return false;
    }
    ResultMemo->appendPlainText(sizeLine.arg(file.size()));
    ResultMemo->appendPlainText(hashLine.arg(PathDigest(path)));
    return true;
}

QString TStandardEncriptingForm::PathDigest(const QString& path)
{
    // The digest is taken over the path text, not over the file's contents.
    TDCP_hash* hash = SelectedHash();
    if (!hash)
        return {};
    QByteArray digest(hash->GetHashSize() / 8, '\0');
    hash->Init();
    hash->UpdateStr(path.toStdU16String());
    hash->Final(digest.data());
    return QString::fromLatin1(digest.toHex());
}

bool TStandardEncriptingForm::Execute()
{
    ShowSealNote(SystemSettingsForm && SystemSettingsForm->SealNewLocks->isChecked());
    return TQvrDialog::Execute();
}

void TStandardEncriptingForm::ShowSealNote(bool sealing)
{
    SealNoteLabel->setVisible(sealing);
}

void TStandardEncriptingForm::NewTestActionExecute()
{
    ShowResultPicture(TResultPicture::Disabled);
    SourceFileEdit->clear();
    TargetFileEdit->clear();
    ResultMemo->clear();
}

void TStandardEncriptingForm::ShowResultPicture(TResultPicture state)
{
    ResultState = state;
    const QIcon icon = ReadyIndicator->icon();
    switch (state) {
    case TResultPicture::Disabled:
        ResultImage->setPixmap(icon.pixmap(22, QIcon::Disabled));
        ResultImage->setToolTip(tr("No test run"));
        ResultImage->setAccessibleName(ResultImage->toolTip());
        break;
    case TResultPicture::Up:
        ResultImage->setPixmap(icon.pixmap(22, QIcon::Normal, QIcon::Off));
        ResultImage->setToolTip(tr("Ready for a test run"));
        ResultImage->setAccessibleName(ResultImage->toolTip());
        break;
    case TResultPicture::Down:
        ResultImage->setPixmap(icon.pixmap(22, QIcon::Normal, QIcon::On));
        ResultImage->setToolTip(tr("The last test run succeeded"));
        ResultImage->setAccessibleName(ResultImage->toolTip());
        break;
    case TResultPicture::Failed:
        // Not the idle picture: a failure must not look like rest.
        ResultImage->setPixmap(Lamp(QColor(210, 40, 40)));
        ResultImage->setToolTip(tr("The last test run failed"));
        ResultImage->setAccessibleName(ResultImage->toolTip());
        break;
    }
}

void TStandardEncriptingForm::StartProcessButtonClick()
{
    if (PasswordEdit->text() != ConfirmEdit->text() &&
        MessageBox::Show(this, QMessageBox::Warning,
                         tr("The password has not been confirmed.\n\rEnter a new password?"),
                         QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
        PasswordEdit->clear();
        ConfirmEdit->clear();
        PasswordEdit->setFocus();
        return;
    }
    accept();
}

void TStandardEncriptingForm::CancelButtonClick()
{
    reject();
}

} // namespace qvr
