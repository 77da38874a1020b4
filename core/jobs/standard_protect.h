// The standard container: salt (8 bytes), initialisation vector (one block;
// none for the stream cipher) and the ciphertext of the whole source in CBC
// mode with the tail rule, through the 8192-byte stream operations. No
// header, no check value: the cipher and hash are not recorded.
#pragma once

#include "crypto/cipher.h"
#include "core/jobs/job_progress.h"
#include "core/jobs/process_job.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qvr {

inline constexpr std::size_t kSaltSize = 8;

// Key material of the standard process: hash over salt + password (fed with
// UpdateStr); the key size is min(cipher's maximum key, digest size) bits.
TSecretBytes DeriveStandardKey(TDCP_hash& hash, const std::uint8_t* salt, std::u16string_view password);
int StandardKeySize(const TDCP_cipher& cipher, const TDCP_hash& hash);
// Vector length B in bytes: the block length, or 0 for the stream cipher.
std::size_t StandardVectorSize(const TDCP_cipher& cipher);

// Protect source into the container target. On any failure: false, the
// reason in *reason, no partial target left and an existing target kept.
// progress: the share of the source processed.
bool StandardProtect(const std::string& source, const std::string& target, std::u16string_view password,
                     TDCP_cipher& cipher, TDCP_hash& hash, std::string* reason = nullptr,
                     const TProgressCallback& progress = {});

// The cipher or hash class selected at the moment of the call (the standard
// encrypting settings window's lists). Called on the job's thread.
using TCipherSelection = std::function<TDCP_cipherclass()>;
using THashSelection = std::function<TDCP_hashclass()>;

// Standard encryption job. The fields are set before the job is started.
// The job keys objects of its own of the selected cipher and hash classes, so
// nothing else (a test run in the settings window) can re-key them under a
// running job; the bytes written are the same as with shared objects. Sends
// WM_END_PROCESS with the result; posts no progress.
class TStandardProtectProcess : public TProcessJob {
    Q_OBJECT
public:
    TStandardProtectProcess(QObject* receiver, qvr::TCipherSelection cipher, qvr::THashSelection hash,
                            QObject* parent = nullptr);

    QString SourceFile;
    QString TargetFile;
    QString Password;

protected:
    void Execute() override;

private:
    qvr::TCipherSelection fCipher;
    qvr::THashSelection fHash;
};

// The work of both standard jobs: fresh objects of the selected classes, the
// routine, the reason of a failure.
using TStandardRoutine = bool (*)(const std::string&, const std::string&, std::u16string_view, TDCP_cipher&,
                                  TDCP_hash&, std::string*, const TProgressCallback&);
bool RunStandardJob(TStandardRoutine routine, const QString& source, const QString& target, const QString& password,
                    const TCipherSelection& cipher, const THashSelection& hash, std::string* reason);

} // namespace qvr
