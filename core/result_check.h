// Reading a lock result back before its source may be destroyed: the result
// must give the source again, byte for byte.
#pragma once

#include <QString>

namespace qvr {

struct TDCP_cipherclass;
struct TDCP_hashclass;

namespace ProcessControl {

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

} // namespace ProcessControl

} // namespace qvr
