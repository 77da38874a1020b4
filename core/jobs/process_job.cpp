/*
 * Runs a job's Execute on its own thread and ensures one WM_END_PROCESS per run. run() catches
 * anything Execute throws and marks the job failed when it did not end itself. EndProcess stores
 * the result before delivering it, so the handler can read ProcessResult and FailureReason.
 */
#include "core/jobs/process_job.h"

#include "core/file_helpers.h"
#include "core/job_state.h"

namespace qvr {

TProcessJob::TProcessJob(QObject* receiver, TEndDelivery delivery, QObject* parent)
    : QThread(parent), fReceiver(receiver), fDelivery(delivery)
{
}

void TProcessJob::SetFreeOnTerminate(bool on)
{
    // A repeated call with the same value does nothing, so deleteLater is never connected twice.
    if (on == fFreeOnTerminate)
        return;
    fFreeOnTerminate = on;
    if (on)
        connect(this, &QThread::finished, this, &QObject::deleteLater);
    else
        disconnect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TProcessJob::run()
{
    fEnded = false;
    try {
        Execute();
    } catch (const std::exception& e) {
        if (!fEnded)
            EndProcess(false, e.what());
    } catch (...) {
        if (!fEnded)
            EndProcess(false, "unexpected error");
    }
    // Every path ends with exactly one end message.
    if (!fEnded)
        EndProcess(false, "the job ended without a result");
}

void TProcessJob::EndProcess(bool ok, const std::string& reason, qintptr detail)
{
    fEnded = true;
    ProcessResult = ok;
    fFailureReason = ok ? QString() : QString::fromStdString(reason);
    if (fDelivery == EndSent)
        SendProcessMessage(fReceiver, WM_END_PROCESS, ok ? 1 : 0, detail, fFailureReason);
    else
        PostProcessMessage(fReceiver, WM_END_PROCESS, ok ? 1 : 0, detail, fFailureReason);
}

std::string NativePath(const QString& path)
{
    return NX_File::NativeName(path).toStdString();
}

std::u16string Utf16(const QString& text)
{
    // Copies the UTF-16 code units unchanged; size() counts code units, so a surrogate pair stays
    // two units.
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
}

} // namespace qvr
