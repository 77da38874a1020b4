#include "core/jobs/encrypt_using_file.h"

#include "core/jobs/xor_transform.h"
#include "core/file_helpers.h"
#include "core/job_state.h"

namespace qvr {

bool KeyFileLockFile(const std::string& source, const std::string& target, const std::string& keyFile,
                     const TProgressCallback& progress, std::string* reason)
{
    // The result is written straight from the source through a temporary
    // file beside the target, renamed into place when complete. There is no
    // plain work copy of the source anywhere (a copy in the backup folder
    // would outlive a failed or interrupted run), and a write that fails is a
    // failure instead of an empty or cut result.
    try {
        TInputFile in;
        in.Open(source);
        TInputFile key;
        try {
            key.Open(keyFile);
        } catch (const TFileError& e) {
            throw TFileError(std::string("key file: ") + e.what());
        }
        if (key.Size() == 0)
            throw TFileError("cannot use key file " + keyFile + ": the file is empty");
        // Each byte combined with itself would give only zero bytes.
        if (key.SameFile(in))
            throw TFileError("cannot use key file " + keyFile + ": it is the source file itself");
        // Neither the source nor the key may be replaced by the result.
        RefuseSameFile(key, target, "key file");
        TSafeOutput out;
        out.Create(target, &in);

        std::unique_ptr<TCyclicKey> cyclic = OpenKeyFile(key, XorRunFor(in));
        TPercentProgress percent(in.Size(), progress);
        XorStream(in, out, *cyclic, [&](std::uint64_t done) { percent.Reached(done); });
        out.Commit();
        return true;
    } catch (const std::exception& e) {
        if (reason)
            *reason = e.what();
        return false;
    }
}

QString KeyFileTarget(const QString& folder, const QString& source, const QString& targetName)
{
    if (folder.isEmpty())
        return {};
    return NX_File::IncludeTrailingSeparator(folder)
           + (targetName.isEmpty() ? NX_File::ExtractFileName(source) : targetName);
}

bool RunKeyFileJob(const QString& folder, const char* folderName, std::string* reason, const QString& targetName)
{
    if (targetName.contains(QLatin1Char('/')) || targetName == QLatin1String(".")
        || targetName == QLatin1String("..")) {
        if (reason)
            *reason = "the result name " + targetName.toStdString() + " is not a file name";
        return false;
    }
    const QString target = KeyFileTarget(folder, NX_System::JobSourceFile, targetName);
    // The main window reads the target back for its log.
    NX_System::JobTargetFile = target;
    if (target.isEmpty()) {
        if (reason)
            *reason = std::string("the ") + folderName + " is not set";
        return false;
    }
    if (NX_File::ExtractFileName(NX_System::JobSourceFile).isEmpty()) {
        if (reason)
            *reason = "no source file";
        return false;
    }
    return KeyFileLockFile(NativePath(NX_System::JobSourceFile), NativePath(target),
                           NativePath(NX_System::ObjectFile), {}, reason);
}

TEncriptUsingFile::TEncriptUsingFile(QObject* receiver, QObject* parent) : TProcessJob(receiver, EndPosted, parent) {}

void TEncriptUsingFile::Execute()
{
    std::string reason;
    const bool ok = qvr::RunKeyFileJob(NX_System::ProtectedFolder, "lock files folder", &reason, TargetName);
    EndProcess(ok, reason);
}

} // namespace qvr
