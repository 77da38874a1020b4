// Unlock job of the object-file lock (the same transformation as the lock).
#pragma once

#include "core/jobs/encrypt_using_file.h"

namespace qvr {

// The result goes to NX_System::UnlockFolder; WM_END_PROCESS is posted.
class TDecryptUsingFile : public TProcessJob {
    Q_OBJECT
public:
    explicit TDecryptUsingFile(QObject* receiver, QObject* parent = nullptr);

    // As TEncriptUsingFile::TargetName.
    QString TargetName;

protected:
    void Execute() override;
};

} // namespace qvr
