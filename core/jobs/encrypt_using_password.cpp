/*
 * Implements the password lock. The low bytes of the password form a repeating key, and the source
 * is XORed into an output that is committed only after every byte is done. Progress reaches the
 * receiver as posted percentages. Both jobs share RunPasswordJob and differ only in direction, and
 * the lock also emits ProcessIndicatorOn first.
 */
#include "core/jobs/encrypt_using_password.h"

#include "core/jobs/xor_transform.h"
#include "core/job_state.h"

namespace qvr {

TSecretBytes PasswordKeyBytes(std::u16string_view password)
{
    // A password of L code units gives exactly L key bytes; for example, "ab" gives 0x61 0x62, a
    // cycle of length 2.
    TSecretBytes key(password.size());
    for (std::size_t i = 0; i < password.size(); ++i)
        key[i] = std::uint8_t(password[i] & 0xFF);
    return key;
}

bool PasswordLockFile(const std::string& source, const std::string& target, std::u16string_view password,
                      TLockDirection direction, const TProgressCallback& progress, std::string* reason)
{
    try {
        // An empty password would leave every byte as it is (and has no
        // group length to count progress by): refuse before touching a file.
        if (password.empty())
            throw TFileError(std::string(direction == TLockDirection::Lock ? "cannot lock " : "cannot unlock ") + source +
                             ": the password is empty");
        TInputFile in;
        in.Open(source);
        TSafeOutput out;
        out.Create(target, &in);

        TSecretBytes keyBytes = PasswordKeyBytes(password);
        TMemoryKey key(keyBytes, XorRunFor(in));
        // The local copy of the key bytes is wiped right after the key object is built, before any
        // file data is XORed.
        BurnBytes(keyBytes.data(), keyBytes.size(), 0);

        // The lock reports after every complete group of L bytes, the unlock
        // after every byte.
        const std::uint64_t every = direction == TLockDirection::Lock ? password.size() : 1;
        // Example: with a 3-unit password on a 300-byte file, the lock takes the percentage at
        // bytes 3, 6, … 300 and the unlock at every byte. Each reports a value only when it
        // changed.
        TXorProgress percent(in.Size(), every, progress);
        XorStream(in, out, key, [&](std::uint64_t done) { percent.Reached(done); });
        out.Commit();
        return true;
    } catch (const std::exception& e) {
        if (reason)
            *reason = e.what();
        return false;
    }
}

bool RunPasswordJob(QObject* receiver, TLockDirection direction, std::string* reason)
{
    const std::u16string password = Utf16(NX_System::JobPassword);
    const std::string source = NativePath(NX_System::JobSourceFile);
    const std::string target = NativePath(NX_System::JobTargetFile);
    // Progress is posted, not sent, so the job thread never waits for the window to show it.
    return PasswordLockFile(
        source, target, password, direction,
        [receiver](int percent) { PostProcessMessage(receiver, WM_PROGRESS_POS, 0, percent); }, reason);
}

TEncriptUsingPassword::TEncriptUsingPassword(QObject* receiver, QObject* parent)
    : TProcessJob(receiver, EndSent, parent)
{
}

void TEncriptUsingPassword::Execute()
{
    emit ProcessIndicatorOn();
    std::string reason;
    const bool ok = qvr::RunPasswordJob(Receiver(), qvr::TLockDirection::Lock, &reason);
    EndProcess(ok, reason);
}

} // namespace qvr
