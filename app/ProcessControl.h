// Process control of the main window: the texts of each process kind, and
// the read-back of a lock result before its source may be destroyed. The
// main window's own process-control handlers are in ProcessControl.cpp.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

struct TDCP_cipherclass;
struct TDCP_hashclass;

namespace ProcessControl {

// The texts of one process kind (1 to 6); source stands for the source path,
// cipher and hash for the names selected in the standard settings window.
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
inline QString FailureText() { return QStringLiteral("An error occurred while processing the file."); }
// The information window's text after a batch of a kind (1 to 6) over total
// files of which done were processed and failed failed; the others were
// skipped (the batch was cancelled or the window closed). A batch that did
// every file gets the kind's batch text.
QString BatchResultText(int kind, int done, int failed, int total);

// Reads a lock result back and compares what it unlocks to with the source,
// byte for byte, in memory: nothing unlocked is written anywhere. True when
// the result gives the source again; otherwise false with the reason.
bool CheckStandardResult(const QString& source, const QString& result, const QString& password,
                         const TDCP_cipherclass& cipher, const TDCP_hashclass& hash, QString* reason);
bool CheckPasswordResult(const QString& source, const QString& result, const QString& password, QString* reason);
bool CheckKeyFileResult(const QString& source, const QString& result, const QString& keyFile, QString* reason);
bool CheckSealedResult(const QString& source, const QString& result, const QString& password, QString* reason);

// What a lock's source is disposed of by: the source, its result, and what
// unlocks the result (the job's password, the key file, the standard job's
// cipher and hash).
struct TDisposal {
    int kind = 0;
    bool sealed = false;
    QString source, result, password, keyFile;
    const TDCP_cipherclass* cipher = nullptr;
    const TDCP_hashclass* hash = nullptr;
};
// Reads the result back and, only when it gives the source again, writes the
// result to the disk and wipes the source. Long for large files: it runs off
// the user-interface thread and touches no window. Returns an empty string
// when the source was wiped, else why it was kept (*failed: an I/O error
// rather than a result that differs).
QString WipeSourceIfResultGivesItBack(const TDisposal& disposal, bool* failed);

// A name for a file moved into folder that does not overwrite anything
// there: name, "name (2).ext", "name (3).ext", ...
QString FreeNameInFolder(const QString& folder, const QString& name);

// A result name typed into the destination edit must be a bare file name.
bool IsBareFileName(const QString& name);

} // namespace ProcessControl
