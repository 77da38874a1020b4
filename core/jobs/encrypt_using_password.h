// The password lock: byte i of the result is byte i of the source XOR the
// low 8 bits of password code unit (i mod L), L the number of UTF-16 code
// units. The same transformation locks and unlocks. The result has exactly
// the source's length and carries no header or check value.
#pragma once

#include "core/jobs/job_progress.h"
#include "core/jobs/process_job.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvr {

enum class TLockDirection { Lock, Unlock };

// The key bytes: the low 8 bits of each UTF-16 code unit (the euro sign
// gives 0xAC; a character outside the BMP gives the low bytes of its two
// surrogates).
TSecretBytes PasswordKeyBytes(std::u16string_view password);

// Locks or unlocks source into target. progress receives the percentages the
// job posts: for the lock after every complete group of L bytes, for the
// unlock after every byte, each only when it differs from the one before.
// An empty password fails at once. On any failure: false, the reason in
// *reason, no partial target left and an existing target kept; the source is
// never changed.
bool PasswordLockFile(const std::string& source, const std::string& target, std::u16string_view password,
                      TLockDirection direction, const TProgressCallback& progress = {},
                      std::string* reason = nullptr);

// The work of both password jobs: the shared job state's source, target and
// password through PasswordLockFile, progress posted to receiver.
bool RunPasswordJob(QObject* receiver, TLockDirection direction, std::string* reason);

// Lock job: reads NX_System::JobSourceFile, JobTargetFile and JobPassword,
// enables the receiver's process indicator (ProcessIndicatorOn, emitted from
// the job thread; connect it to the window so it runs on the window's
// thread), posts WM_PROGRESS_POS and sends WM_END_PROCESS.
class TEncriptUsingPassword : public TProcessJob {
    Q_OBJECT
public:
    explicit TEncriptUsingPassword(QObject* receiver, QObject* parent = nullptr);

signals:
    void ProcessIndicatorOn();

protected:
    void Execute() override;
};

} // namespace qvr
