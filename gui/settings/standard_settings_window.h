// The standard encrypting settings window: cipher and hash of the standard
// process, the standard password with its confirmation, and test runs that
// protect or unprotect a file of the user's choosing and report time, sizes
// and digests.
#pragma once

#include "crypto/registry.h"
#include "gui/dialog.h"

#include <atomic>
#include <memory>
#include <span>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLayout;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace qvr {

class TLocalFile;

class TStandardEncriptingForm : public TQvrDialog {
    Q_OBJECT
public:
    explicit TStandardEncriptingForm(QWidget* parent = nullptr);
    // The window over another catalogue (tests: an empty one, or a shuffled one).
    TStandardEncriptingForm(std::span<const TCipherEntry> ciphers, std::span<const THashEntry> hashes,
                            QWidget* parent = nullptr);
    ~TStandardEncriptingForm() override;

    // The file picker of the application, used for the test file boxes; one
    // of its own is made when unset.
    void SetFilePicker(TLocalFile* picker) { FilePicker = picker; }

    // Shows the window; while "Seal new locks" is on, a note says that the
    // cipher and hash do not apply to new locks.
    bool Execute() override;
    void ShowSealNote(bool sealing);

    // For the main window: the display names of the current entries (empty
    // when a list is empty) and the standard password.
    QString SelectedCipherName() const;
    QString SelectedHashName() const;
    QString PasswordText() const;
    // For the standard jobs: the classes of the current entries, null when a
    // list is empty. A job creates its own objects from them, so a test run
    // here never re-keys an object under a running job. Safe to read from
    // any thread.
    const TDCP_cipherclass* SelectedCipherClass() const { return CurrentCipherClass.load(); }
    const TDCP_hashclass* SelectedHashClass() const { return CurrentHashClass.load(); }

    // The test runs' routines over SourceFile, TargetFile and Password with
    // the window's own objects of the selected cipher and hash.
    bool EncriptProcess();
    bool DecriptProcess();

    // The three states of the status picture.
    enum class TResultPicture { Disabled, Up, Down, Failed };
    TResultPicture ResultPicture() const { return ResultState; }

    // Copied from the boxes at the start of each test run.
    QString SourceFile;
    QString TargetFile;
    QString Password;

    QComboBox* CipherList = nullptr;
    QComboBox* HashList = nullptr;
    QLineEdit* PasswordEdit = nullptr;
    QLineEdit* ConfirmEdit = nullptr;
    QLabel* KeySizeLabel = nullptr;
    QLabel* BlockSizeLabel = nullptr;
    QLabel* HashSizeLabel = nullptr;
    QLabel* SealNoteLabel = nullptr;
    QLineEdit* SourceFileEdit = nullptr;
    QLineEdit* TargetFileEdit = nullptr;
    QToolButton* SelectSourceFileButton = nullptr;
    QToolButton* SelectTargetFileButton = nullptr;
    QToolButton* EncriptTestButton = nullptr;
    QToolButton* DecriptTestButton = nullptr;
    QToolButton* NewTestButton = nullptr;
    QPlainTextEdit* ResultMemo = nullptr;
    QLabel* StatusLabel = nullptr;
    QLabel* ResultImage = nullptr;
    QToolButton* ReadyIndicator = nullptr;
    QPushButton* StartProcessButton = nullptr;
    QPushButton* CancelButton = nullptr;

    QAction* SelectSourceFileAction = nullptr;
    QAction* SelectTargetFileAction = nullptr;
    QAction* EncriptFileAction = nullptr;
    QAction* DecriptFileAction = nullptr;
    QAction* NewTestAction = nullptr;

private:
    struct TCipherItem {
        QString name;
        TDCP_cipherclass cls;
        std::unique_ptr<TDCP_cipher> object;
    };
    struct THashItem {
        QString name;
        TDCP_hashclass cls;
        std::unique_ptr<TDCP_hash> object;
    };

    // The window's parts, built in this order by BuildLayout.
    void BuildLayout();
    void BuildActions();
    QLayout* BuildTestHalf();
    QLayout* BuildChoiceHalf();
    QLayout* BuildBottomStrip();
    void FormCreate(std::span<const TCipherEntry> ciphers, std::span<const THashEntry> hashes);
    void DisableTestControls();
    void CipherListChange();
    void HashListChange();
    void UpdateSizes();
    void SelectSourceFileActionExecute();
    void SelectTargetFileActionExecute();
    void EncriptFileActionExecute();
    void DecriptFileActionExecute();
    void NewTestActionExecute();
    void TargetFileEditChange(const QString& text);
    void StartProcessButtonClick();
    void CancelButtonClick();

    QString PickFile(quint16 mode);
    void RunTest(bool encrypt);
    // After a failed run (failed), a file that cannot be opened loses only
    // its size line; after a successful one it ends the report.
    bool AppendReport(qint64 elapsedMs, bool failed);
    bool AppendFileLines(const QString& path, const QString& sizeLine, const QString& hashLine, bool failed);
    QString PathDigest(const QString& path);
    void ShowResultPicture(TResultPicture state);

    TDCP_cipher* SelectedCipher() const;
    TDCP_hash* SelectedHash() const;

    std::vector<TCipherItem> Ciphers;
    std::vector<THashItem> Hashes;
    std::atomic<const TDCP_cipherclass*> CurrentCipherClass{nullptr};
    std::atomic<const TDCP_hashclass*> CurrentHashClass{nullptr};
    TResultPicture ResultState = TResultPicture::Disabled;
    TLocalFile* FilePicker = nullptr;
};

} // namespace qvr
