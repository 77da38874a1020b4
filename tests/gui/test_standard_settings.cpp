// The standard encrypting settings window: the lists and their sizes, the
// test runs with their questions and report, Apply and Cancel.
#include "gui/settings/standard_settings_window.h"

#include "crypto/registry.h"
#include "gui/file_manager_window.h"
#include "gui/message_box.h"
#include "crypto/ciphers/tea.h"
#include "tests/gui/forms_fixture.h"
#include "tests/gui/dialog_run.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <vector>

using namespace qvr;

namespace {

// A keystream cipher for the stream case of the container (no vector): each
// byte is XORed with a running byte sequence seeded from the key.
class TTestStreamCipher final : public TDCP_cipher {
public:
    // GetId returns 901, and CancelKeepsWhatWasTypedAndChosen compares against it after choosing
    // this cipher from the list.
    static constexpr int kId = 901;
    static constexpr const char* kAlgorithm = "TestStream";
    static constexpr int kMaxKeySize = 2048;
    // A block size of -1 marks the no-block stream case named above, in contrast to TEA's 64-bit
    // block.
    static constexpr int kBlockSize = -1;
    // Always reports success, so no known-answer check of this class is made.
    static bool ClassSelfTest() { return true; }

    int GetId() const override { return kId; }
    std::string GetAlgorithm() const override { return kAlgorithm; }
    int GetMaxKeySize() const override { return kMaxKeySize; }
    // The base Init runs first, then the seed is rebuilt from zero: only the first size / 8 key
    // bytes are folded in, each as state * 31 + byte. A size of 256 mixes 32 bytes, and a size
    // below 8 leaves the seed at 0.
    void Init(const void* key, unsigned size, const void* iv) override
    {
        TDCP_cipher::Init(key, size, iv);
        state = 0;
        for (unsigned i = 0; i < size / 8; ++i)
            state = state * 31 + static_cast<const std::uint8_t*>(key)[i];
    }
    // Encrypt and Decrypt share Apply because XOR with the same keystream undoes itself. A
    // decryption matches only if Init reset the state first, since every byte advances it.
    void Encrypt(const void* in, void* out, std::size_t size) override { Apply(in, out, size); }
    void Decrypt(const void* in, void* out, std::size_t size) override { Apply(in, out, size); }

private:
    // For each byte, Apply first steps the 32-bit linear congruential state, wrapping modulo 2^32,
    // and then XORs in the top byte of the new state. From a seed of 0 the first state is 12345,
    // whose top byte is 0, so the first byte passes through unchanged.
    void Apply(const void* in, void* out, std::size_t size)
    {
        auto* src = static_cast<const std::uint8_t*>(in);
        auto* dst = static_cast<std::uint8_t*>(out);
        for (std::size_t i = 0; i < size; ++i) {
            state = state * 1103515245u + 12345u;
            dst[i] = src[i] ^ std::uint8_t(state >> 24);
        }
    }
    // The running keystream state, reset by Init and advanced one step per processed byte, also
    // across separate Encrypt or Decrypt calls.
    std::uint32_t state = 0;
};

// 64-bit FNV-1a, digest written most significant byte first.
class TTestHash final : public TDCP_hash {
public:
    static constexpr int kId = 902;
    static constexpr const char* kAlgorithm = "TestHash";
    // The hash size is in bits: Final writes 8 bytes, so this hash's digests in the table below
    // are 16 hex digits long.
    static constexpr int kHashSize = 64;
    static bool ClassSelfTest() { return true; }

    int GetId() const override { return kId; }
    std::string GetAlgorithm() const override { return kAlgorithm; }
    int GetHashSize() const override { return kHashSize; }
    // Loads the 64-bit FNV offset basis and marks the hash as started; Final clears the flag
    // again, so each digest needs a fresh Init.
    void Init() override
    {
        value = 0xcbf29ce484222325ull;
        fInitialized = true;
    }
    // Follows the FNV-1a order: XOR the byte in first, then multiply by the 64-bit prime with
    // unsigned wrap-around. Input split across several calls at any byte boundary gives the same
    // value.
    void Update(const void* buffer, std::size_t size) override
    {
        for (std::size_t i = 0; i < size; ++i)
            value = (value ^ static_cast<const std::uint8_t*>(buffer)[i]) * 0x100000001b3ull;
    }
    // For i = 0 the shift is 56, so bits 56 to 63 land in the first digest byte; the running value
    // itself is not reset here.
    void Final(void* digest) override
    {
        for (int i = 0; i < 8; ++i)
            static_cast<std::uint8_t*>(digest)[i] = std::uint8_t(value >> (56 - 8 * i));
        fInitialized = false;
    }

private:
    std::uint64_t value = 0;
};

// These are the display names the tests select by, and they must match the entries below exactly
// because Select finds them with findText.
const char* kTeaName = "Tiny Encryption Algorithm [TEA]";
const char* kStreamName = "Test stream cipher";
const char* kTestHashName = "Test hash [FNV-1a 64]";

// Sorted by display name, "Test stream cipher" comes before the TEA name, so a TestForm starts
// with the stream cipher selected unless a test picks TEA.
const TCipherEntry kTestCiphers[] = {
    {CipherClassOf<TTestStreamCipher>(), "teststream", kStreamName},
    {CipherClassOf<TDCP_tea>(), "tea", kTeaName},
};

// This is the only hash a TestForm offers, so its reports use the first row of kPathDigests.
const THashEntry kTestHashes[] = {
    {HashClassOf<TTestHash>(), "testhash", kTestHashName},
};

// Digests of the path texts "source.bin", "target.bin" and "plain.bin": only
// the first L bytes of their UTF-16LE form count, L being the text length
// (computed with Python's hashlib and a FNV-1a loop).
struct TPathDigest {
    // Display name used to find the hash in the list; rows whose hash the build lacks are skipped.
    const char* hash;
    // Hex digests expected on the source and target hash lines of a report.
    const char* source;
    const char* target;
};
// Each row pairs a hash with the digests of "source.bin" and "target.bin"; the test hash's digest
// of "plain.bin" is written out directly in the decryption test.
const TPathDigest kPathDigests[] = {
    {kTestHashName, "601f3fab8e6b444d", "24178ff694d54800"},
    {"Secure Hash Algorithm 1 [SHA-1]", "2f097a3eee80a8bf17da71f9d769e26f47759e7d",
     "d3c3ac38dda6b1c0ba5992122a1087173766f310"},
    {"SHA-512 (SHA-2 family)",
     "bbbc60d0730cd2aa5545ec31a1a8015e29b1e40db2e03f6958dd092c23000ce289abc8434c79dacb0c21fe98da9db81a7c918787a245"
     "4a3e29f9010407fc0f68",
     "1010f3bc303b4e9db729bff733a5964fccce0a95f338d5ca70e2edc26de8b81ee92a92dc854764c98fe44b5cda59061667d71be8f90c5"
     "480bbfeaaaad5994abe"},
};

// A fatal assertion returns from Select only: a missing name fails the test and leaves the current
// index unchanged, while the calling test carries on.
void Select(QComboBox* list, const QString& name)
{
    const int i = list->findText(name);
    ASSERT_GE(i, 0) << name.toStdString();
    list->setCurrentIndex(i);
}

// Returns the item texts in display order, so a whole list can be compared at once.
QStringList Items(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

// The QFile destructor closes and flushes the file, so the data is on disk before the test's next
// step reads it or runs a process on it.
void WriteFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A missing or unopenable file reads as an empty array, so a comparison such as == "old" is false
// for it instead of failing.
QByteArray ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Produces fixed bytes: i * 7 + 3 is cut to a byte, giving 3, 10, 17 for i = 0 to 2, and 262
// becomes 6 at i = 37.
QByteArray Pattern(int size)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 7 + 3);
    return data;
}

// Every test starts in a fresh temporary folder as current folder, so the
// test files have short relative path texts with fixed digests.
class StandardSettings : public ::testing::Test {
protected:
    // Makes the temporary folder current and empties both the shown-text record and the answer
    // queue, so each test sees only its own message boxes.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
        MessageBox::ShownTexts().clear();
        MessageBox::SetNextAnswers({});
    }
    // Restores the previous current folder before the fixture and its temporary folder are
    // destroyed. It also fails the test when a queued answer was never taken by a box.
    void TearDown() override
    {
        QDir::setCurrent(previous);
        EXPECT_FALSE(MessageBox::HasPendingAnswers()) << "a question expected by the test was not asked";
        MessageBox::SetNextAnswers({});
    }

    // The folder is removed with its content when the fixture is destroyed.
    QTemporaryDir dir;
    QString previous;
};

// A window built on the two test ciphers and the test hash, so its results do not depend on the
// build's catalogue.
class TestForm : public TStandardEncriptingForm {
public:
    TestForm()
        : TStandardEncriptingForm(kTestCiphers, kTestHashes)
    {
    }
    // Sets the four boxes directly, without keystrokes. An empty confirmation passed here is what
    // stops a test run in TestRunWithEmptyConfirmationDoesNothing.
    void Fill(const QString& source, const QString& target, const QString& password, const QString& confirm)
    {
        SourceFileEdit->setText(source);
        TargetFileEdit->setText(target);
        PasswordEdit->setText(password);
        ConfirmEdit->setText(confirm);
    }
};

// Splits on newline only, so an empty memo yields one empty item and the line counts in the tests
// include the blank lines.
QStringList MemoLines(const TStandardEncriptingForm& form)
{
    return form.ResultMemo->toPlainText().split('\n');
}

TEST_F(StandardSettings, ListsAreSortedByDisplayNameWhateverTheCatalogueOrder)
{
    const QStringList ciphers = {
        "Advanced Encryption Standard [AES or Rijndael]",
        "Blowfish",
        "CAST-128 [CAST-5]",
        "Data Encryption Standard [DES]",
        "Information Concealment Engine [ICE]",
        "Information Concealment Engine 2 [ICE-2]",
        "Ron\u2019s Code or Rivest\u2019s Cipher 2 [RC-2]",
        "Ron\u2019s Code or Rivest\u2019s Cipher 4 [RC-4]",
        "Serpent",
        "Thin-ICE [Information Concealment Engine]",
        "Tiny Encryption Algorithm [TEA]",
        "Triple DES [3DES]",
        "Twofish",
    };
    const QStringList hashes = {
        "Haval [256 Bit, 5 passes]",   "Message Digest 4 [MD-4]", "Message Digest 5 [MD-5]",
        "RIPEMD-128",                  "RIPEMD-160",              "Secure Hash Algorithm 1 [SHA-1]",
        "SHA-256 (SHA-2 family)",      "SHA-384 (SHA-2 family)",  "SHA-512 (SHA-2 family)",
        "Tiger",
    };
    // The names in reverse order, each with an object of its own.
    std::vector<QByteArray> names;
    std::vector<TCipherEntry> cipherEntries;
    std::vector<THashEntry> hashEntries;
    // The entries keep raw pointers into these arrays. Room for all 23 names is reserved before
    // any pointer is taken, so the vector never reallocates under them.
    names.reserve(ciphers.size() + hashes.size());
    for (auto it = ciphers.crbegin(); it != ciphers.crend(); ++it) {
        names.push_back(it->toUtf8());
        // Every cipher entry uses the TEA class and an empty short name, so only the display names
        // tell the entries apart.
        cipherEntries.push_back({CipherClassOf<TDCP_tea>(), "", names.back().constData()});
    }
    for (auto it = hashes.crbegin(); it != hashes.crend(); ++it) {
        names.push_back(it->toUtf8());
        // The hash entries likewise share one class, so the hash order can come only from the
        // display names.
        hashEntries.push_back({HashClassOf<TTestHash>(), "", names.back().constData()});
    }

    TStandardEncriptingForm form(cipherEntries, hashEntries);
    // Both lists come out in the sorted order although the entries were fed in reverse, and the
    // first sorted names are selected with no box shown.
    EXPECT_EQ(Items(form.CipherList), ciphers);
    EXPECT_EQ(Items(form.HashList), hashes);
    EXPECT_EQ(form.SelectedCipherName(), ciphers.first());
    EXPECT_EQ(form.SelectedHashName(), hashes.first());
    EXPECT_TRUE(MessageBox::ShownTexts().isEmpty());
}

TEST_F(StandardSettings, EmptyCatalogueReportsAndDisablesTheTestControls)
{
    struct Case {
        bool ciphers;
        const char* text;
    };
    // With no ciphers the hash span is empty too, yet only the cipher text appears; the single
    // queued Ok answers that one box.
    for (const Case& c : {Case{false, "No ciphers were found."}, Case{true, "No hashes were found."}}) {
        SCOPED_TRACE(c.text);
        MessageBox::ShownTexts().clear();
        MessageBox::SetNextAnswers({QMessageBox::Ok});
        TStandardEncriptingForm form(c.ciphers ? std::span<const TCipherEntry>(kTestCiphers)
                                               : std::span<const TCipherEntry>(),
                                     {});
        EXPECT_EQ(MessageBox::ShownTexts(), QStringList{c.text});
        for (QWidget* w : std::initializer_list<QWidget*>{form.EncriptTestButton, form.DecriptTestButton,
                                                          form.NewTestButton, form.CipherList, form.HashList})
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // With nothing selectable, the key size label reads N/A and no hash class is chosen.
        EXPECT_EQ(form.KeySizeLabel->text(), "N/A");
        EXPECT_EQ(form.SelectedHashClass(), nullptr);
        EXPECT_EQ(form.ResultPicture(), TStandardEncriptingForm::TResultPicture::Disabled);
    }
}

// Sizes shown for real algorithms of the catalogue.
TEST_F(StandardSettings, SizeLabelsFollowTheSelection)
{
    struct Case {
        const char* cipher;
        const char* hash;
        const char* key;
        const char* block;
        const char* hashSize;
    };
    const Case cases[] = {
        {"Advanced Encryption Standard [AES or Rijndael]", "Haval [256 Bit, 5 passes]", "256 Bits", "128 Bits", "256 Bits"},
        {"Ron\u2019s Code or Rivest\u2019s Cipher 4 [RC-4]", "SHA-512 (SHA-2 family)", "512 Bits", "N/A", "512 Bits"},
        {"Blowfish", "SHA-512 (SHA-2 family)", "448 Bits", "64 Bits", "512 Bits"},
        {"Data Encryption Standard [DES]", "Tiger", "64 Bits", "64 Bits", "192 Bits"},
        {"Data Encryption Standard [DES]", "Message Digest 5 [MD-5]", "64 Bits", "64 Bits", "128 Bits"},
        {"Ron\u2019s Code or Rivest\u2019s Cipher 2 [RC-2]", "Message Digest 5 [MD-5]", "128 Bits", "64 Bits", "128 Bits"},
        {"Tiny Encryption Algorithm [TEA]", "SHA-256 (SHA-2 family)", "128 Bits", "64 Bits", "256 Bits"},
    };
    // Skips before any window is made when the build has no hash at all.
    if (HashCatalogue().empty())
        GTEST_SKIP() << "no hash in this build's catalogue";
    TStandardEncriptingForm form;
    ASSERT_TRUE(MessageBox::ShownTexts().isEmpty());
    // 13 ciphers and 10 hashes make up the full catalogue listed in the sorting test, and only
    // then is the initial selection checked.
    const bool complete = CipherCatalogue().size() == 13 && HashCatalogue().size() == 10;
    if (complete) {
        // The first entries are selected at creation.
        EXPECT_EQ(form.SelectedCipherName(), cases[0].cipher);
        EXPECT_EQ(form.SelectedHashName(), cases[0].hash);
        EXPECT_EQ(form.KeySizeLabel->text(), "256 Bits");
        EXPECT_EQ(form.BlockSizeLabel->text(), "128 Bits");
        EXPECT_EQ(form.HashSizeLabel->text(), "256 Bits");
    }
    int checked = 0;
    for (const Case& c : cases) {
        // Rows whose cipher or hash the build lacks are passed over and not counted.
        if (form.CipherList->findText(QString::fromUtf8(c.cipher)) < 0 || form.HashList->findText(c.hash) < 0)
            continue; // not in this build's catalogue
        SCOPED_TRACE(std::string(c.cipher) + " / " + c.hash);
        Select(form.CipherList, QString::fromUtf8(c.cipher));
        Select(form.HashList, c.hash);
        EXPECT_EQ(form.KeySizeLabel->text(), c.key);
        EXPECT_EQ(form.BlockSizeLabel->text(), c.block);
        EXPECT_EQ(form.HashSizeLabel->text(), c.hashSize);
        ASSERT_NE(form.SelectedCipherClass(), nullptr);
        // Looking the selected class up by its id must give back the same display name, which
        // shows that list text and class stay paired.
        EXPECT_EQ(QString::fromUtf8(FindCipherById(form.SelectedCipherClass()->GetId())->displayName),
                  form.SelectedCipherName());
        EXPECT_EQ(QString::fromUtf8(FindHashById(form.SelectedHashClass()->GetId())->displayName),
                  form.SelectedHashName());
        ++checked;
    }
    // An incomplete catalogue ends in a skip that reports how many rows were still checked.
    if (!complete)
        GTEST_SKIP() << "catalogue incomplete in this build; checked " << checked << " combinations";
}

// A run needs a filled confirmation. With the confirmation empty, neither button asks, reports,
// writes a file or changes the status text.
TEST_F(StandardSettings, TestRunWithEmptyConfirmationDoesNothing)
{
    TestForm form;
    WriteFile("source.bin", Pattern(100));
    form.Fill("source.bin", "target.bin", "secret", "");
    QTest::mouseClick(form.EncriptTestButton, Qt::LeftButton);
    QTest::mouseClick(form.DecriptTestButton, Qt::LeftButton);
    EXPECT_TRUE(MessageBox::ShownTexts().isEmpty());
    EXPECT_TRUE(form.ResultMemo->toPlainText().isEmpty());
    EXPECT_FALSE(QFile::exists("target.bin"));
    EXPECT_EQ(form.StatusLabel->text(), "Status");
}

// The checks before a run ask in a fixed order; the answers decide whether
// the run goes on.
TEST_F(StandardSettings, TestRunChecksAskInOrder)
{
    const QString noSource = "No source file entered.";
    const QString noTarget = "No target file entered.";
    const QString noPassword = "No password entered.\n\rContinue the process?";
    const QString exists = "Output file already exists. Overwrite?";
    struct Case {
        const char* name;
        QString source, target, password;
        bool targetExists;
        QList<QMessageBox::StandardButton> answers;
        QStringList asked;
        bool runs;
    };
    // For a missing path Yes abandons the run, but for an empty password or an existing target Yes
    // lets it go on. In the last row, boxes closed unanswered move on to the next check until No
    // at the password question stops the run.
    const QList<Case> cases = {
        {"empty source, Yes abandons", "", "target.bin", "pw", false, {QMessageBox::Yes}, {noSource}, false},
        {"empty target, Yes abandons", "source.bin", "", "pw", false, {QMessageBox::Yes}, {noTarget}, false},
        {"empty password, No abandons", "source.bin", "target.bin", "", false, {QMessageBox::No}, {noPassword}, false},
        {"empty password, Yes runs", "source.bin", "target.bin", "", false, {QMessageBox::Yes}, {noPassword}, true},
        {"existing target, No abandons", "source.bin", "target.bin", "pw", true, {QMessageBox::No}, {exists}, false},
        {"existing target, Yes runs", "source.bin", "target.bin", "pw", true, {QMessageBox::Yes}, {exists}, true},
        {"boxes closed unanswered go on to the next check",
         "",
         "",
         "",
         false,
         {QMessageBox::NoButton, QMessageBox::NoButton, QMessageBox::No},
         {noSource, noTarget, noPassword},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove("target.bin");
        WriteFile("source.bin", Pattern(40));
        if (c.targetExists)
            WriteFile("target.bin", "old");
        TestForm form;
        // The confirmation "x" differs from the password, yet rows marked as running still run: a
        // test run only needs the confirmation box filled, not matching.
        form.Fill(c.source, c.target, c.password, "x");
        MessageBox::ShownTexts().clear();
        // The success box of a run that goes on is answered too.
        MessageBox::SetNextAnswers(c.runs ? c.answers + QList<QMessageBox::StandardButton>{QMessageBox::Ok}
                                          : c.answers);
        QTest::mouseClick(form.EncriptTestButton, Qt::LeftButton);
        const QStringList expected = c.runs ? c.asked + QStringList{"The file is successfully encrypted."} : c.asked;
        EXPECT_EQ(MessageBox::ShownTexts(), expected);
        EXPECT_EQ(form.ResultMemo->toPlainText().isEmpty(), !c.runs);
        // The content "old" survives only where the target existed and no run overwrote it.
        EXPECT_EQ(ReadFile("target.bin") == "old", c.targetExists && !c.runs);
        EXPECT_FALSE(MessageBox::HasPendingAnswers());
        MessageBox::SetNextAnswers({});
    }
}

// Enter in the question about an empty password does not go on: No is the
// default; Yes is still offered.
TEST_F(StandardSettings, EnterInTheEmptyPasswordQuestionAbandonsTheRun)
{
    WriteFile("source.bin", Pattern(40));
    QFile::remove("target.bin");
    TestForm form;
    form.Fill("source.bin", "target.bin", "", "x");
    QMessageBox::StandardButton chosen;
    // Records which button Enter picks in the next box, that is, the box's default.
    PressEnterInNextBox(&chosen);
    QTest::mouseClick(form.EncriptTestButton, Qt::LeftButton);
    EXPECT_EQ(chosen, QMessageBox::No);
    EXPECT_EQ(MessageBox::ShownTexts(), QStringList{"No password entered.\n\rContinue the process?"});
    EXPECT_TRUE(form.ResultMemo->toPlainText().isEmpty());
    EXPECT_FALSE(QFile::exists("target.bin"));
}

TEST_F(StandardSettings, EncryptionReportShowsSizesAndPathDigests)
{
    struct Case {
        const char* cipher;
        const char* targetSize;
    };
    // From the same 1000 source bytes, TEA writes 1016 bytes and the stream cipher 1008; each size
    // is checked both in the report and on disk.
    for (const Case& c : {Case{kTeaName, "1016"}, Case{kStreamName, "1008"}}) {
        SCOPED_TRACE(c.cipher);
        QFile::remove("target.bin");
        MessageBox::ShownTexts().clear();
        TestForm form;
        Select(form.CipherList, c.cipher);
        WriteFile("source.bin", Pattern(1000));
        form.Fill("source.bin", "target.bin", "secret", "secret");
        // The picture turns Up as soon as the boxes are filled and Down after a successful run.
        EXPECT_EQ(form.ResultPicture(), TStandardEncriptingForm::TResultPicture::Up);
        MessageBox::SetNextAnswers({QMessageBox::Ok});
        QTest::mouseClick(form.EncriptTestButton, Qt::LeftButton);

        EXPECT_EQ(MessageBox::ShownTexts(), QStringList{"The file is successfully encrypted."});
        const QStringList lines = MemoLines(form);
        ASSERT_EQ(lines.size(), 7) << form.ResultMemo->toPlainText().toStdString();
        // The time line is two tabs followed by hh:mm:ss.mmm and the word ms.
        EXPECT_TRUE(QRegularExpression("^Execution time:\t\t\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d ms$").match(lines[0]).hasMatch())
            << lines[0].toStdString();
        EXPECT_EQ(lines[1], "");
        EXPECT_EQ(lines[2], "Source file size:\t\t1000 Bytes");
        // The hash lines digest the path texts, not the file contents, so the fixed table row fits
        // whatever Pattern wrote.
        EXPECT_EQ(lines[3], "Source file hash:\t\t" + QString(kPathDigests[0].source));
        EXPECT_EQ(lines[4], "");
        EXPECT_EQ(lines[5], QString("Target file size:\t\t%1 Bytes").arg(c.targetSize));
        EXPECT_EQ(lines[6], "Target file hash:\t\t" + QString(kPathDigests[0].target));
        EXPECT_EQ(QFileInfo("target.bin").size(), QString(c.targetSize).toInt());
        EXPECT_EQ(form.StatusLabel->text(), "OK");
        EXPECT_EQ(form.ResultPicture(), TStandardEncriptingForm::TResultPicture::Down);
    }
}

// The hash lines depend on the path texts and the selected hash only.
TEST_F(StandardSettings, HashLinesDigestThePathTextWithTheSelectedHash)
{
    // The test hash comes first, then the whole catalogue, so the SHA-1 and SHA-512 rows are
    // checked wherever the build has those hashes.
    std::vector<THashEntry> hashes(std::begin(kTestHashes), std::end(kTestHashes));
    for (const THashEntry& e : HashCatalogue())
        hashes.push_back(e);
    TStandardEncriptingForm form(kTestCiphers, hashes);
    form.SourceFileEdit->setText("source.bin");
    form.TargetFileEdit->setText("target.bin");
    form.PasswordEdit->setText("pw");
    form.ConfirmEdit->setText("pw");
    for (const TPathDigest& d : kPathDigests) {
        if (form.HashList->findText(d.hash) < 0)
            continue; // not in this build's catalogue
        SCOPED_TRACE(d.hash);
        Select(form.HashList, d.hash);
        // Two different contents must give the same hash lines, which shows that the digests
        // depend on the path texts only.
        for (int content : {10, 333}) {
            WriteFile("source.bin", Pattern(content));
            form.ResultMemo->clear();
            // Overwrite question (after the first run) and the success box.
            MessageBox::SetNextAnswers(QFile::exists("target.bin")
                                           ? QList<QMessageBox::StandardButton>{QMessageBox::Yes, QMessageBox::Ok}
                                           : QList<QMessageBox::StandardButton>{QMessageBox::Ok});
            QTest::mouseClick(form.EncriptTestButton, Qt::LeftButton);
            const QStringList lines = MemoLines(form);
            ASSERT_EQ(lines.size(), 7);
            EXPECT_EQ(lines[3], "Source file hash:\t\t" + QString(d.source));
            EXPECT_EQ(lines[6], "Target file hash:\t\t" + QString(d.target));
        }
    }
}

TEST_F(StandardSettings, DecryptionRestoresTheFileAndReportIsAppended)
{
    TestForm form;
    Select(form.CipherList, kTeaName);
    const QByteArray plain = Pattern(1000);
    WriteFile("source.bin", plain);
    form.Fill("source.bin", "target.bin", "secret", "secret");
    MessageBox::SetNextAnswers({QMessageBox::Ok});
    QTest::mouseClick(form.EncriptTestButton, Qt::LeftButton);

    // The encrypted target becomes the source, and the same password decrypts it back into
    // plain.bin.
    form.Fill("target.bin", "plain.bin", "secret", "secret");
    MessageBox::SetNextAnswers({QMessageBox::Ok});
    QTest::mouseClick(form.DecriptTestButton, Qt::LeftButton);

    EXPECT_EQ(MessageBox::ShownTexts(),
              (QStringList{"The file is successfully encrypted.", "The file is successfully decrypted."}));
    EXPECT_EQ(ReadFile("plain.bin"), plain);
    // The second report follows an empty line and a rule.
    const QStringList lines = MemoLines(form);
    // The count is 7 report lines, an empty line and the rule, then 7 more: 16 in all, with the
    // rule at index 8.
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[6], "Target file hash:\t\t" + QString(kPathDigests[0].target));
    EXPECT_EQ(lines[7], "");
    EXPECT_EQ(lines[8], QString(40, '-'));
    EXPECT_TRUE(lines[9].startsWith("Execution time:\t\t"));
    // The second source is the 1016-byte TEA output, and its hash line carries the "target.bin"
    // digest because that is now the source path.
    EXPECT_EQ(lines[11], "Source file size:\t\t1016 Bytes");
    EXPECT_EQ(lines[12], "Source file hash:\t\t" + QString(kPathDigests[0].target));
    EXPECT_EQ(lines[14], "Target file size:\t\t1000 Bytes");
    EXPECT_EQ(lines[15], "Target file hash:\t\td677faedd63f3015"); // "plain.bin"
    EXPECT_EQ(form.StatusLabel->text(), "OK");
}

TEST_F(StandardSettings, FailedRunShowsErrorStatus)
{
    TestForm form;
    // A 3-byte container is shorter than salt and vector; the kept old
    // target lets the report measure both files.
    WriteFile("source.bin", "abc");
    WriteFile("target.bin", "old");
    form.Fill("source.bin", "target.bin", "secret", "secret");
    // Yes answers the overwrite question and Ok the error box. The report keeps all 7 lines
    // because both files can still be measured.
    MessageBox::SetNextAnswers({QMessageBox::Yes, QMessageBox::Ok});
    QTest::mouseClick(form.DecriptTestButton, Qt::LeftButton);
    EXPECT_EQ(MessageBox::ShownTexts(),
              (QStringList{"Output file already exists. Overwrite?", "An error occurred while processing the file."}));
    EXPECT_EQ(form.StatusLabel->text(), "Error");
    EXPECT_EQ(form.ResultPicture(), TStandardEncriptingForm::TResultPicture::Failed);
    EXPECT_EQ(MemoLines(form).size(), 7);
    // The failure lamp is a picture of its own, not the idle one, and says so.
    const QImage failed = form.ResultImage->pixmap().toImage();
    EXPECT_EQ(form.ResultImage->accessibleName(), "The last test run failed");
    // New test switches the picture to Disabled, whose image must differ from the failure one.
    QTest::mouseClick(form.NewTestButton, Qt::LeftButton);
    EXPECT_EQ(form.ResultPicture(), TStandardEncriptingForm::TResultPicture::Disabled);
    EXPECT_NE(form.ResultImage->pixmap().toImage(), failed);
}

// A failed run leaves no target behind: the report leaves out the size of a
// file it cannot open and gives the rest, and the run ends as failed.
TEST_F(StandardSettings, FailedRunWithoutATargetStillShowsError)
{
    struct Case {
        const char* what;
        bool encrypt;
        const char* source; // written with "abc" unless it is missing.bin
        QStringList fileLines; // after the time line and the empty one
    };
    // The decryption row loses only the target size line. The missing source also loses its source
    // size line, leaving 4 and 3 lines after the time line and the empty line.
    const Case cases[] = {
        {"decryption of a file too short into a new target", false, "source.bin",
         {"Source file size:\t\t3 Bytes", "Source file hash:\t\t" + QString(kPathDigests[0].source), "",
          "Target file hash:\t\t" + QString(kPathDigests[0].target)}},
        {"encryption of a missing source", true, "missing.bin",
         {"Source file hash:\t\t", "", "Target file hash:\t\t" + QString(kPathDigests[0].target)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove("target.bin");
        MessageBox::ShownTexts().clear();
        // missing.bin is never written, so its run fails when opening the source.
        if (QString(c.source) != "missing.bin")
            WriteFile(c.source, "abc");
        TestForm form;
        form.Fill(c.source, "target.bin", "secret", "secret");
        // An earlier success: the failure must replace its status.
        form.StatusLabel->setText("OK");
        // With no target present there is no overwrite question, so the single Ok answers the
        // error box.
        MessageBox::SetNextAnswers({QMessageBox::Ok});
        QTest::mouseClick(c.encrypt ? form.EncriptTestButton : form.DecriptTestButton, Qt::LeftButton);
        EXPECT_EQ(MessageBox::ShownTexts(), QStringList{"An error occurred while processing the file."});
        EXPECT_EQ(form.StatusLabel->text(), "Error");
        EXPECT_EQ(form.ResultPicture(), TStandardEncriptingForm::TResultPicture::Failed);
        QStringList lines = MemoLines(form);
        ASSERT_GE(lines.size(), 2);
        EXPECT_TRUE(lines[0].startsWith("Execution time:\t\t"));
        EXPECT_EQ(lines[1], "");
        if (QString(c.source) == "missing.bin")
            lines[2] = lines[2].left(QString("Source file hash:\t\t").size()); // its digest is not in the table
        EXPECT_EQ(lines.mid(2), c.fileLines);
        // Neither failure leaves a target file behind.
        EXPECT_FALSE(QFile::exists("target.bin"));
    }
}

TEST_F(StandardSettings, NewTestClearsReportAndPathsButKeepsPasswordAndChoice)
{
    TestForm form;
    WriteFile("source.bin", Pattern(16));
    Select(form.CipherList, kStreamName);
    form.Fill("source.bin", "target.bin", "secret", "secret");
    MessageBox::SetNextAnswers({QMessageBox::Ok});
    QTest::mouseClick(form.EncriptTestButton, Qt::LeftButton);
    ASSERT_EQ(form.ResultPicture(), TStandardEncriptingForm::TResultPicture::Down);

    // New test empties the report and both path boxes but keeps both password boxes and the chosen
    // cipher, and the picture goes to Disabled.
    QTest::mouseClick(form.NewTestButton, Qt::LeftButton);
    EXPECT_TRUE(form.ResultMemo->toPlainText().isEmpty());
    EXPECT_TRUE(form.SourceFileEdit->text().isEmpty());
    EXPECT_TRUE(form.TargetFileEdit->text().isEmpty());
    EXPECT_EQ(form.PasswordEdit->text(), "secret");
    EXPECT_EQ(form.ConfirmEdit->text(), "secret");
    EXPECT_EQ(form.SelectedCipherName(), kStreamName);
    EXPECT_EQ(form.ResultPicture(), TStandardEncriptingForm::TResultPicture::Disabled);

    // A single keystroke in the target box brings Up back, even with the source box still empty.
    QTest::keyClicks(form.TargetFileEdit, "t");
    EXPECT_EQ(form.ResultPicture(), TStandardEncriptingForm::TResultPicture::Up);
}

TEST_F(StandardSettings, PasswordBoxesHideTheirText)
{
    TestForm form;
    EXPECT_EQ(form.PasswordEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.ConfirmEdit->echoMode(), QLineEdit::Password);
}

// Answering Yes asks again: the form stays open with both boxes emptied and the focus in the
// first. Answering No accepts the form, keeping the first box's text as the password.
TEST_F(StandardSettings, ApplyWithUnconfirmedPassword)
{
    struct Case {
        QMessageBox::StandardButton answer;
        bool accepted;
    };
    for (const Case& c : {Case{QMessageBox::Yes, false}, Case{QMessageBox::No, true}}) {
        SCOPED_TRACE(c.accepted ? "No closes with OK" : "Yes asks again");
        MessageBox::ShownTexts().clear();
        TestForm form;
        bool stillOpen = false;
        const bool result = ExecuteWith(form, [&] {
            QTest::keyClicks(form.PasswordEdit, "secret");
            QTest::keyClicks(form.ConfirmEdit, "secreT");
            MessageBox::SetNextAnswers({c.answer});
            QTest::mouseClick(form.StartProcessButton, Qt::LeftButton);
            // The form's visibility is read right after the click, while the form is still
            // executing.
            stillOpen = form.isVisible();
            if (stillOpen) {
                EXPECT_TRUE(form.PasswordEdit->text().isEmpty());
                EXPECT_TRUE(form.ConfirmEdit->text().isEmpty());
                EXPECT_EQ(form.focusWidget(), form.PasswordEdit);
            }
        });
        EXPECT_EQ(MessageBox::ShownTexts(), QStringList{"The password has not been confirmed.\n\rEnter a new password?"});
        EXPECT_EQ(stillOpen, !c.accepted);
        EXPECT_EQ(result, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(form.PasswordText(), "secret");
        }
    }
}

// A matching pair closes the form with OK and shows no box.
TEST_F(StandardSettings, ApplyWithConfirmedPasswordClosesWithOk)
{
    TestForm form;
    const bool result = ExecuteWith(form, [&] {
        QTest::keyClicks(form.PasswordEdit, "secret");
        QTest::keyClicks(form.ConfirmEdit, "secret");
        QTest::mouseClick(form.StartProcessButton, Qt::LeftButton);
    });
    EXPECT_TRUE(result);
    EXPECT_TRUE(MessageBox::ShownTexts().isEmpty());
    EXPECT_EQ(form.PasswordText(), "secret");
}

// Cancel returns false but rolls nothing back: the newly typed password and the newly chosen
// cipher stay readable afterwards.
TEST_F(StandardSettings, CancelKeepsWhatWasTypedAndChosen)
{
    TestForm form;
    form.PasswordEdit->setText("old");
    form.ConfirmEdit->setText("old");
    const bool result = ExecuteWith(form, [&] {
        form.PasswordEdit->clear();
        QTest::keyClicks(form.PasswordEdit, "new password");
        Select(form.CipherList, kStreamName);
        QTest::mouseClick(form.CancelButton, Qt::LeftButton);
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(form.PasswordText(), "new password");
    EXPECT_EQ(form.SelectedCipherName(), kStreamName);
    // Id 901 confirms that the class behind the selected name is the test stream cipher.
    EXPECT_EQ(form.SelectedCipherClass()->GetId(), TTestStreamCipher::kId);
}

// A picker that answers at once with a folder text and a name.
class TAnsweringPicker : public TLocalFile {
public:
    // The folder text and name the picker reports, and whether it accepts.
    QString folder, name;
    bool accept = true;
    // Each Execute appends the FunctionIndex it was opened with, so the test sees both the order
    // and the mode of each opening.
    QList<quint16> modes;
    // Answers without showing anything: it fills the folder label and the name box, sets the
    // dialog result, and returns whether it accepted.
    bool Execute() override
    {
        modes << FunctionIndex;
        DirectoryLabel->setText(folder);
        FileNameEdit->setText(name);
        setResult(accept ? QDialog::Accepted : QDialog::Rejected);
        return accept;
    }
};

TEST_F(StandardSettings, PickerFillsThePathBoxes)
{
    struct Case {
        const char* name;
        QString folder;
        bool accept;
        QString expected; // empty: nothing changes
    };
    // Folder and name are joined with a separator only when the folder does not already end in
    // one, so "/data/files" gives "/data/files/in.bin" and "/" gives "/in.bin". A cancel or an
    // empty folder text leaves both boxes as they were.
    const QList<Case> cases = {
        {"folder without separator", "/data/files", true, "/data/files/in.bin"},
        {"folder with separator", "/", true, "/in.bin"},
        {"cancelled", "/data/files", false, ""},
        {"empty folder text", "", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestForm form;
        TAnsweringPicker picker;
        picker.folder = c.folder;
        picker.name = "in.bin";
        picker.accept = c.accept;
        // The form opens this picker in place of its own.
        form.SetFilePicker(&picker);
        form.SourceFileEdit->setText("before");
        form.TargetFileEdit->setText("before");
        QTest::mouseClick(form.SelectSourceFileButton, Qt::LeftButton);
        QTest::mouseClick(form.SelectTargetFileButton, Qt::LeftButton);
        // The source button opens the picker with 8 and the target button with 9, in that order.
        EXPECT_EQ(picker.modes, (QList<quint16>{8, 9}));
        const QString expected = c.expected.isEmpty() ? QString("before") : c.expected;
        EXPECT_EQ(form.SourceFileEdit->text(), expected);
        EXPECT_EQ(form.TargetFileEdit->text(), expected);
        // When the picker accepts, the SourceFile and TargetFile fields take the same paths as the
        // boxes.
        if (!c.expected.isEmpty()) {
            EXPECT_EQ(form.SourceFile, c.expected);
            EXPECT_EQ(form.TargetFile, c.expected);
        }
    }
}

} // namespace
