// The object-file lock: byte i of the result is byte i of the source XOR
// byte (i mod K) of the key file (K its length). The same transformation
// locks and unlocks; the lock writes into the lock files folder, the unlock
// into the unlock files folder, under the source's file name.
#pragma once

#include "core/jobs/job_progress.h"
#include "core/jobs/process_job.h"

#include <string>

namespace qvr {

// XORs source with the key file into target. An empty key file is a failure
// (a key of nothing would leave the file unchanged); an empty source gives an
// empty result. On any failure: false, the reason in *reason, no partial
// target left and an existing target kept; the source and the key file are
// never changed. progress: the share of the source processed.
bool KeyFileLockFile(const std::string& source, const std::string& target, const std::string& keyFile,
                     const TProgressCallback& progress = {}, std::string* reason = nullptr);

// The target of a key-file job: folder followed by targetName, or by the file
// name part of the source when targetName is empty. Empty when the folder is
// not set.
QString KeyFileTarget(const QString& folder, const QString& source, const QString& targetName = {});

// The work of both key-file jobs: computes the target in folder, stores it
// in NX_System::JobTargetFile and XORs NX_System::JobSourceFile with
// NX_System::ObjectFile into it. targetName must be a bare file name.
bool RunKeyFileJob(const QString& folder, const char* folderName, std::string* reason,
                   const QString& targetName = {});

// Lock job: the result goes to NX_System::ProtectedFolder; WM_END_PROCESS is
// posted. Posts no progress.
class TEncriptUsingFile : public TProcessJob {
    Q_OBJECT
public:
    explicit TEncriptUsingFile(QObject* receiver, QObject* parent = nullptr);

    // The result's name in the folder; empty: the source's own name. Set
    // before the start (a batch gives a second file of the same name a free one).
    QString TargetName;

protected:
    void Execute() override;
};

} // namespace qvr
