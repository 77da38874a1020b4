// Unlock job of the password lock (the same transformation as the lock).
#pragma once

#include "core/jobs/encrypt_using_password.h"

namespace qvr {

// Reads NX_System::JobSourceFile, JobTargetFile and JobPassword, posts
// WM_PROGRESS_POS after every byte whose percentage changed and sends
// WM_END_PROCESS. Leaves the process indicator alone.
class TDecriptUsingPassword : public TProcessJob {
    Q_OBJECT
public:
    explicit TDecriptUsingPassword(QObject* receiver, QObject* parent = nullptr);

protected:
    void Execute() override;
};

} // namespace qvr
