// Shared set-up of the process tests: the main window shown with empty
// working folders and a key file of the test's own, a watcher that closes the
// information window (and any unexpected message box) and records what it
// said, and helpers that act as a user would: pick a file, type a password,
// press start, wait for the end. Results are checked with qvr-cli.
#pragma once

#include "tests/gui/forms_fixture.h"

#include "gui/main_window.h"
#include "gui/online/info_window.h"
#include "core/job_state.h"
#include "gui/settings/standard_settings_window.h"
#include "gui/settings/system_settings_window.h"

#include <QAction>
#include <QCheckBox>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QToolButton>

using namespace qvr;

// Closes the information window whenever it is shown and records its text.
// A message box nobody answered in advance is closed too (so that a test
// fails instead of hanging) and recorded as unexpected.
class InfoWatcher {
public:
    InfoWatcher()
    {
        Timer.setInterval(5);
        QObject::connect(&Timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (InformationForm && InformationForm->isVisible() && (!modal || modal == InformationForm)) {
                Texts << InformationForm->ResultLabel->text();
                QTest::mouseClick(InformationForm->CloseButton, Qt::LeftButton);
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                Unexpected << box->text();
                box->reject();
            }
        });
        Timer.start();
    }
    ~InfoWatcher() { EXPECT_TRUE(Unexpected.isEmpty()) << Unexpected.join(" | ").toStdString(); }
    bool WaitFor(int count, int ms = 30000)
    {
        return QTest::qWaitFor([&] { return Texts.size() >= count; }, ms);
    }

    QStringList Texts;
    QStringList Unexpected;
    QTimer Timer;
};

class ProcessTest : public FormsTest {
protected:
    void SetUp() override
    {
        FormsTest::SetUp();
        F = MainMenuForm;
        S = SystemSettingsForm;
        ASSERT_NO_FATAL_FAILURE(Activate(F));
        // Every test starts with empty working folders.
        for (const QString& folder : {NX_System::ProtectedFolder, NX_System::UnlockFolder, NX_System::BackupFolder}) {
            ASSERT_FALSE(folder.isEmpty());
            QDir(folder).removeRecursively();
            QDir().mkpath(folder);
        }
        KeyFile = Make("keys/object.key", RandomBytes(777));
        NX_System::ObjectFile = KeyFile;
        NX_System::MachineIdText = QStringLiteral("0A0B0C0D - 0001 - 0002");
    }
    void TearDown() override
    {
        // No job may outlive the windows.
        F->WaitForJob();
        FormsTest::TearDown();
    }

    static QByteArray RandomBytes(int size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes)
            c = char(QRandomGenerator::global()->bounded(256));
        return bytes;
    }
    static QByteArray Read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Clicks the folder of the file in the tree and the file in the list.
    void PickFile(const QString& path)
    {
        const QFileInfo info(path);
        ASSERT_NO_FATAL_FAILURE(ClickFolder(F->Browser()->Tree(), QDir::cleanPath(info.absolutePath())));
        ASSERT_TRUE(QTest::qWaitFor([&] { return F->Browser()->List()->Folder() == QDir::cleanPath(info.absolutePath()); }));
        ASSERT_NO_FATAL_FAILURE(ClickEntry(F->Browser()->List(), info.fileName()));
        // The click's deferred part (the file-list panel) runs.
        QCoreApplication::processEvents();
    }
    // Clicks into the password edit and types.
    void TypePassword(const QString& text)
    {
        QTest::mouseClick(F->Password()->Edit(), Qt::LeftButton);
        QTest::keyClicks(F->Password()->Edit(), text);
    }
    // A key in the main window (made active again, as it is for a user once
    // a dialog has closed).
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        if (QApplication::activeWindow() != F)
            QApplication::setActiveWindow(F);
        QTest::keyClick(F->Browser()->Tree(), Qt::Key(key), modifiers);
    }
    void ClickStart() { QTest::mouseClick(F->ProcessBar()->StartButton(), Qt::LeftButton); }
    // Sets an option of the settings window as a click on it would.
    static void SetOption(QCheckBox* box, bool on)
    {
        if (box->isChecked() != on)
            box->click();
    }
    // "System settings ..." (F10): runs the steps in the window, then Apply.
    void ApplySettings(const std::function<void()>& steps)
    {
        RunModal(
            S,
            [&] {
                steps();
                QTest::mouseClick(S->ApplyButton, Qt::LeftButton);
            },
            [&] { Key(Qt::Key_F10); });
    }
    void EnterPacketMode()
    {
        ApplySettings([&] { SetOption(S->PacketMode, true); });
        ASSERT_TRUE(NX_System::PacketModeOn);
    }

    // The log without the time stamps; a line in another format stays whole
    // (prefixed with "?").
    QStringList LogMessages() const
    {
        static const QRegularExpression stamp(
            QStringLiteral("^Date: \\d\\d\\.\\d\\d\\.\\d{4}\\tTime: \\d\\d:\\d\\d:\\d\\d\\.\\d{3} ms\\t(.*)$"));
        QStringList messages;
        for (const QString& line : F->ProcessLogLines()) {
            if (line.isEmpty()) {
                messages << QString();
                continue;
            }
            const auto match = stamp.match(line);
            messages << (match.hasMatch() ? match.captured(1) : "?" + line);
        }
        return messages;
    }

    // qvr-cli with the arguments; its exit status.
    static int Cli(const QStringList& arguments)
    {
        QProcess cli;
        cli.start(QStringLiteral(QVR_CLI_PATH), arguments);
        if (!cli.waitForFinished(60000))
            return -1;
        if (cli.exitCode() != 0)
            ADD_FAILURE() << "qvr-cli " << arguments.join(' ').toStdString() << ": "
                          << cli.readAllStandardError().toStdString();
        return cli.exitCode();
    }
    // The container unprotected with the cipher and hash selected in the
    // standard settings window.
    QByteArray Unprotect(const QString& container, const QString& password)
    {
        const QString out = WorkPath() + "/cli-out.bin";
        QFile::remove(out);
        Cli({"unprotect", "--cipher", StandardEncriptingForm->SelectedCipherName(), "--hash",
             StandardEncriptingForm->SelectedHashName(), "--password", password, container, out});
        return Read(out);
    }
    QByteArray Unlock(const QString& locked, const QString& password)
    {
        const QString out = WorkPath() + "/cli-out.bin";
        QFile::remove(out);
        Cli({"unlock", "--password", password, locked, out});
        return Read(out);
    }
    QByteArray KeyUnlock(const QString& locked)
    {
        const QString out = WorkPath() + "/cli-out.bin";
        QFile::remove(out);
        Cli({"keyunlock", "--key", KeyFile, locked, out});
        return Read(out);
    }

    TMainMenuForm* F = nullptr;
    TSystemSettingsForm* S = nullptr;
    QString KeyFile;
};
