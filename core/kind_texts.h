// The process kinds: what each is called, the texts of its log lines and of
// the information window, and the rules for result names.
#pragma once

#include <QString>

namespace qvr {

namespace ProcessControl {

// The texts of one process kind (1 to 6); source stands for the source path,
// cipher and hash for the names selected in the standard settings window.
// The log lines are English in every language; the result texts are in the
// user's.
struct TKindTexts {
    QString startLine;
    QString endLine;
    QString singleResult; // information window after one file
    QString batchResult;  // information window after a batch
};
TKindTexts KindTexts(int kind, const QString& source, const QString& cipher, const QString& hash);
// The texts of a standard kind (5 or 6) that seals or unseals: the log lines
// say so; the result texts are the kind's own.
TKindTexts SealedKindTexts(int kind, const QString& source);

// What a kind does, as assistive technology names the prepared process:
// "standard encryption", "unlock with the password", ...; empty for 0.
QString KindName(int kind);

// Odd kinds lock, even kinds (2 to 6) unlock, 0 is none.
inline bool IsLockKind(int kind) { return kind == 1 || kind == 3 || kind == 5; }
inline bool IsUnlockKind(int kind) { return kind == 2 || kind == 4 || kind == 6; }

// The information window's text when a process failed.
QString FailureText();
// The information window's text after a batch of a kind (1 to 6) over total
// files of which done were processed and failed failed; the others were
// skipped (the batch was cancelled or the window closed). A batch that did
// every file gets the kind's batch text.
QString BatchResultText(int kind, int done, int failed, int total);

// A name for a file moved into folder that does not overwrite anything
// there: name, "name (2).ext", "name (3).ext", ...
QString FreeNameInFolder(const QString& folder, const QString& name);

// A result name typed into the destination edit must be a bare file name.
bool IsBareFileName(const QString& name);

} // namespace ProcessControl

} // namespace qvr
