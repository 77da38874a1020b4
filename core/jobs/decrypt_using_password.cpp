/*
 * Runs the password XOR in the unlock direction on the shared job state, then sends the end
 * message with its reason.
 */
#include "core/jobs/decrypt_using_password.h"

namespace qvr {

TDecriptUsingPassword::TDecriptUsingPassword(QObject* receiver, QObject* parent)
    : TProcessJob(receiver, EndSent, parent)
{
}

void TDecriptUsingPassword::Execute()
{
    std::string reason;
    const bool ok = qvr::RunPasswordJob(Receiver(), qvr::TLockDirection::Unlock, &reason);
    EndProcess(ok, reason);
}

} // namespace qvr
