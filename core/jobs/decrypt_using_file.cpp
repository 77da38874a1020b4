/*
 * Runs the key-file XOR into the unlock files folder and posts the end message, with the reason
 * when it fails.
 */
#include "core/jobs/decrypt_using_file.h"

#include "core/job_state.h"

namespace qvr {

TDecryptUsingFile::TDecryptUsingFile(QObject* receiver, QObject* parent) : TProcessJob(receiver, EndPosted, parent) {}

void TDecryptUsingFile::Execute()
{
    std::string reason;
    const bool ok = qvr::RunKeyFileJob(NX_System::UnlockFolder, "unlock files folder", &reason, TargetName);
    EndProcess(ok, reason);
}

} // namespace qvr
