#include "core/kind_texts.h"

#include "core/process_text.h"

#include <QDir>
#include <QSet>

namespace ProcessControl {

TKindTexts KindTexts(int kind, const QString& source, const QString& cipher, const QString& hash)
{
    const QString protectedSingle = QStringLiteral("The selected file was protected.");
    const QString protectedBatch = QStringLiteral("The selected files were protected.");
    const QString readySingle = QStringLiteral("The selected file is ready for use.");
    const QString readyBatch = QStringLiteral("Selected files are ready for use.");
    switch (kind) {
    case 1:
        return {"Start lock file " + source + " using password.", "End lock file " + source + " using password.",
                protectedSingle, protectedBatch};
    case 2:
        return {"Start unlock file " + source + " using password.", "End unlock file " + source + " using password.",
                readySingle, readyBatch};
    case 3:
        // The object-file kinds end with "using password." like the password kinds.
        return {"Start lock file " + source + " using key file.", "End lock file " + source + " using password.",
                protectedSingle, protectedBatch};
    case 4:
        return {"Start unlock file " + source + " using key file.", "End unlock file " + source + " using password.",
                readySingle, readyBatch};
    case 5:
        return {"Encript file " + source + " using " + cipher + " cipher and " + hash + " hash algorithm.",
                "End encript file " + source + " using " + cipher + " cipher.",
                QStringLiteral("The selected file was encripted."), QStringLiteral("The selected files were encrypted.")};
    case 6:
        return {"Decript file " + source + " using " + cipher + " cipher and " + hash + " hash algorithm.",
                "End decript file " + source + " using " + cipher + " cipher.",
                QStringLiteral("The selected file was decripted."), QStringLiteral("The selected files were decrypted.")};
    default:
        return {};
    }
}

QString BatchResultText(int kind, int done, int failed, int total)
{
    const int skipped = total - done - failed;
    if (failed <= 0 && skipped <= 0)
        return KindTexts(kind, {}, {}, {}).batchResult;
    const char* verb = kind == 5 ? "encrypted" : kind == 6 ? "decrypted" : IsLockKind(kind) ? "protected" : "unlocked";
    QString text = QStringLiteral("%1 of %2 files %3 %4")
                       .arg(done)
                       .arg(total)
                       .arg(done == 1 ? QStringLiteral("was") : QStringLiteral("were"), QLatin1String(verb));
    if (failed > 0 && skipped > 0)
        text += QStringLiteral("; %1 failed and the rest were skipped.").arg(failed);
    else if (failed > 0)
        text += QStringLiteral("; %1 failed.").arg(failed);
    else
        text += QStringLiteral("; the rest were skipped.");
    return text;
}

TKindTexts SealedKindTexts(int kind, const QString& source)
{
    TKindTexts texts = KindTexts(kind, source, {}, {});
    if (kind == 5) {
        texts.startLine = "Seal file " + source + " (password checked, changes detected).";
        texts.endLine = "End seal file " + source + ".";
    } else if (kind == 6) {
        texts.startLine = "Unseal file " + source + " (password checked, changes detected).";
        texts.endLine = "End unseal file " + source + ".";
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
    switch (kind) {
    case 1: return QStringLiteral("lock with the password");
    case 2: return QStringLiteral("unlock with the password");
    case 3: return QStringLiteral("lock with the object file");
    case 4: return QStringLiteral("unlock with the object file");
    case 5: return QStringLiteral("standard encryption");
    case 6: return QStringLiteral("standard decryption");
    default: return {};
    }
}

} // namespace ProcessControl
