#pragma once

#include "crypto/cipher.h"
#include "core/jobs/standard_protect.h"

#include <string>
#include <string_view>

namespace qvr {

// Unprotect the container source into target. A wrong password, cipher or
// hash cannot be detected (the container carries no check value): the result
// is then other bytes of the right length. On any failure: false, the reason
// in *reason, no partial target left and an existing target kept.
// progress: the share of the ciphertext processed.
bool StandardUnprotect(const std::string& source, const std::string& target, std::u16string_view password,
                       TDCP_cipher& cipher, TDCP_hash& hash, std::string* reason = nullptr,
                       const TProgressCallback& progress = {});

// Standard decryption job; see TStandardProtectProcess.
class TStandardUnprotectProcess : public TProcessJob {
    Q_OBJECT
public:
    TStandardUnprotectProcess(QObject* receiver, qvr::TCipherSelection cipher, qvr::THashSelection hash,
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

} // namespace qvr
