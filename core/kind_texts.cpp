#include "core/kind_texts.h"

#include "core/process_text.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>

namespace qvr {

namespace ProcessControl {

// The log lines stay English in every language: the log is the program's
// record, saved as process information files and written alike by qvr-cli.
// The result texts are shown in the information window and translated.
// Several placeholders are filled in one arg() call, so that a "%1" inside a
// path is never taken for one.
TKindTexts KindTexts(int kind, const QString& source, const QString& cipher, const QString& hash)
{
    const auto shown = [](const char* text) { return QCoreApplication::translate("ProcessControl", text); };
    switch (kind) {
    case 1:
        return {QStringLiteral("Start lock file %1 using password.").arg(source),
                QStringLiteral("End lock file %1 using password.").arg(source),
                shown(QT_TRANSLATE_NOOP("ProcessControl", "The selected file was protected.")),
                shown(QT_TRANSLATE_NOOP("ProcessControl", "The selected files were protected."))};
    case 2:
        return {QStringLiteral("Start unlock file %1 using password.").arg(source),
                QStringLiteral("End unlock file %1 using password.").arg(source),
                shown(QT_TRANSLATE_NOOP("ProcessControl", "The selected file is ready for use.")),
                shown(QT_TRANSLATE_NOOP("ProcessControl", "Selected files are ready for use."))};
    case 3:
        // The object-file kinds end with "using password." like the password kinds.
        return {QStringLiteral("Start lock file %1 using key file.").arg(source),
                QStringLiteral("End lock file %1 using password.").arg(source),
                shown(QT_TRANSLATE_NOOP("ProcessControl", "The selected file was protected.")),
                shown(QT_TRANSLATE_NOOP("ProcessControl", "The selected files were protected."))};
    case 4:
        return {QStringLiteral("Start unlock file %1 using key file.").arg(source),
                QStringLiteral("End unlock file %1 using password.").arg(source),
                shown(QT_TRANSLATE_NOOP("ProcessControl", "The selected file is ready for use.")),
                shown(QT_TRANSLATE_NOOP("ProcessControl", "Selected files are ready for use."))};
    case 5:
        return {QStringLiteral("Encript file %1 using %2 cipher and %3 hash algorithm.").arg(source, cipher, hash),
                QStringLiteral("End encript file %1 using %2 cipher.").arg(source, cipher),
                shown(QT_TRANSLATE_NOOP("ProcessControl", "The selected file was encripted.")),
                shown(QT_TRANSLATE_NOOP("ProcessControl", "The selected files were encrypted."))};
    case 6:
        return {QStringLiteral("Decript file %1 using %2 cipher and %3 hash algorithm.").arg(source, cipher, hash),
                QStringLiteral("End decript file %1 using %2 cipher.").arg(source, cipher),
                shown(QT_TRANSLATE_NOOP("ProcessControl", "The selected file was decripted.")),
                shown(QT_TRANSLATE_NOOP("ProcessControl", "The selected files were decrypted."))};
    default:
        return {};
    }
}

QString FailureText()
{
    return QCoreApplication::translate("ProcessControl", "An error occurred while processing the file.");
}

QString BatchResultText(int kind, int done, int failed, int total)
{
    const int skipped = total - done - failed;
    if (failed <= 0 && skipped <= 0)
        return KindTexts(kind, {}, {}, {}).batchResult;
    // What was done, by kind, for one file done and for any other number.
    // %1 is the number of files done, %2 the number of files in the batch.
    static const char* const doneTexts[][2] = {
        {QT_TRANSLATE_NOOP("ProcessControl", "%1 of %2 files was protected"),
         QT_TRANSLATE_NOOP("ProcessControl", "%1 of %2 files were protected")},
        {QT_TRANSLATE_NOOP("ProcessControl", "%1 of %2 files was unlocked"),
         QT_TRANSLATE_NOOP("ProcessControl", "%1 of %2 files were unlocked")},
        {QT_TRANSLATE_NOOP("ProcessControl", "%1 of %2 files was encrypted"),
         QT_TRANSLATE_NOOP("ProcessControl", "%1 of %2 files were encrypted")},
        {QT_TRANSLATE_NOOP("ProcessControl", "%1 of %2 files was decrypted"),
         QT_TRANSLATE_NOOP("ProcessControl", "%1 of %2 files were decrypted")},
    };
    const int row = kind == 5 ? 2 : kind == 6 ? 3 : IsLockKind(kind) ? 0 : 1;
    const QString doneText = QCoreApplication::translate("ProcessControl", doneTexts[row][done == 1 ? 0 : 1])
                                 .arg(QString::number(done), QString::number(total));
    //: %1 says how many files were done ("2 of 5 files were encrypted"), %2 how many failed.
    if (failed > 0 && skipped > 0)
        return QCoreApplication::translate("ProcessControl", "%1; %2 failed and the rest were skipped.")
            .arg(doneText, QString::number(failed));
    //: %1 says how many files were done ("2 of 5 files were encrypted"), %2 how many failed.
    if (failed > 0)
        return QCoreApplication::translate("ProcessControl", "%1; %2 failed.").arg(doneText, QString::number(failed));
    //: %1 says how many files were done ("2 of 5 files were encrypted").
    return QCoreApplication::translate("ProcessControl", "%1; the rest were skipped.").arg(doneText);
}

TKindTexts SealedKindTexts(int kind, const QString& source)
{
    TKindTexts texts = KindTexts(kind, source, {}, {});
    if (kind == 5) {
        texts.startLine = QStringLiteral("Seal file %1 (password checked, changes detected).").arg(source);
        texts.endLine = QStringLiteral("End seal file %1.").arg(source);
    } else if (kind == 6) {
        texts.startLine = QStringLiteral("Unseal file %1 (password checked, changes detected).").arg(source);
        texts.endLine = QStringLiteral("End unseal file %1.").arg(source);
    }
    return texts;
}

QString FreeNameInFolder(const QString& folder, const QString& name)
{
    QSet<QString> used;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& entry : entries)
        used.insert(entry.toLower());
    return ProcessText::FreeResultName(name, used);
}

bool IsBareFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0))
           && name != QLatin1String(".") && name != QLatin1String("..");
}

QString KindName(int kind)
{
    static const char* const names[] = {
        QT_TRANSLATE_NOOP("ProcessControl", "lock with the password"),
        QT_TRANSLATE_NOOP("ProcessControl", "unlock with the password"),
        QT_TRANSLATE_NOOP("ProcessControl", "lock with the object file"),
        QT_TRANSLATE_NOOP("ProcessControl", "unlock with the object file"),
        QT_TRANSLATE_NOOP("ProcessControl", "standard encryption"),
        QT_TRANSLATE_NOOP("ProcessControl", "standard decryption"),
    };
    if (kind < 1 || kind > 6)
        return {};
    return QCoreApplication::translate("ProcessControl", names[kind - 1]);
}

} // namespace ProcessControl

} // namespace qvr
