/*
 * Checks that a finished result decrypts or unseals back to its source byte for byte, and only
 * then wipes the source. Each check opens both files through RunCheck, sets up the kind's key from
 * the result's header, the password or the key file, and runs the kind's decryption into a
 * TCompareStream. That stream reads the source in step and throws at the first difference, so
 * nothing decrypted is kept. WipeSourceIfResultGivesItBack picks the check for a disposal, syncs
 * the result to disk and wipes the source.
 */
#include "core/result_check.h"

#include "core/file_helpers.h"
#include "core/result_writer.h"
#include "core/job_state.h"
#include "core/jobs/encrypt_using_file.h"
#include "core/jobs/encrypt_using_password.h"
#include "core/jobs/process_job.h"
#include "core/jobs/sealed_container.h"
#include "core/jobs/standard_protect.h"
#include "core/jobs/xor_transform.h"
#include "crypto/block_cipher.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <memory>

namespace qvr {

namespace ProcessControl {

namespace {

// Thrown by TCompareStream at the first byte that differs.
struct TMismatch {};

// A stream that takes what is written to it and compares it with the source,
// read in step; nothing is kept.
class TCompareStream : public TDCP_stream {
public:
    explicit TCompareStream(qvr::TInputFile& source)
        : fSource(source), fBuffer(qvr::XorRunFor(source.Size()))
    {
    }
    std::size_t Read(void*, std::size_t) override { throw qvr::TFileError("the comparison cannot be read"); }
    // Compares in chunks of at most the buffer's size; a source that ends before the written data
    // counts as a mismatch, while a source longer than the data is left to each kind's size check.
    void Write(const void* buffer, std::size_t count) override
    {
        auto* p = static_cast<const std::uint8_t*>(buffer);
        while (count > 0) {
            const std::size_t n = std::min(count, fBuffer.size());
            if (fSource.Read(fBuffer.data(), n) != n || std::memcmp(fBuffer.data(), p, n) != 0)
                throw TMismatch{};
            p += n;
            count -= n;
        }
    }

private:
    qvr::TInputFile& fSource;
    std::vector<std::uint8_t> fBuffer;
};

QString MismatchText()
{
    return QStringLiteral("the result does not give the source back");
}

QString SizeText(std::uint64_t have, std::uint64_t expected)
{
    return QStringLiteral("the result has %1 bytes where %2 were expected").arg(have).arg(expected);
}

// Opens source and result and runs the comparison; the check fills in the key.
template <typename Check>
bool RunCheck(const QString& source, const QString& result, QString* reason, Check check)
{
    try {
        qvr::TInputFile src;
        src.Open(NativePath(source));
        qvr::TInputFile in;
        in.Open(NativePath(result));
        TCompareStream compare(src);
        QString why;
        // A check that returns false hands over its own reason; a mismatch or a std::exception
        // while opening or decrypting becomes the reason instead, and reason may be null.
        if (!check(src, in, compare, why)) {
            if (reason)
                *reason = why;
            return false;
        }
        return true;
    } catch (const TMismatch&) {
        if (reason)
            *reason = MismatchText();
    } catch (const std::exception& e) {
        if (reason)
            *reason = QString::fromLocal8Bit(e.what());
    }
    return false;
}

} // namespace

bool CheckStandardResult(const QString& source, const QString& result, const QString& password,
                         const TDCP_cipherclass& cipherClass, const TDCP_hashclass& hashClass, QString* reason)
{
    return RunCheck(source, result, reason, [&](qvr::TInputFile& src, qvr::TInputFile& in, TCompareStream& compare,
                                                QString& why) {
        std::unique_ptr<TDCP_hash> hash = hashClass.Create();
        std::unique_ptr<TDCP_cipher> cipher = cipherClass.Create();
        const std::size_t vector = qvr::StandardVectorSize(*cipher);
        // The result is salt, then the vector, then ciphertext as long as the source; a 1000-byte
        // source with a 16-byte vector must be kSaltSize + 1016 bytes.
        const std::uint64_t expected = qvr::kSaltSize + vector + src.Size();
        if (in.Size() != expected) {
            why = SizeText(in.Size(), expected);
            return false;
        }
        std::uint8_t salt[qvr::kSaltSize];
        in.Read(salt, sizeof salt);
        qvr::TSecretBytes key = qvr::DeriveStandardKey(*hash, salt, Utf16(password));
        const unsigned bits = unsigned(qvr::StandardKeySize(*cipher, *hash));
        // Only a block cipher reads a vector from the result and runs in CBC mode; any other
        // cipher is initialised without one.
        if (auto* block = dynamic_cast<TDCP_blockcipher*>(cipher.get())) {
            std::vector<std::uint8_t> iv(vector);
            in.Read(iv.data(), iv.size());
            block->Init(key.data(), bits, iv.data());
            block->SetCipherMode(cmCBC);
        } else {
            cipher->Init(key.data(), bits, nullptr);
        }
        BurnBytes(key.data(), key.size(), 0);
        // Burns the cipher's state when the lambda leaves, also when DecryptStream throws
        // TMismatch at a difference.
        struct Burner {
            TDCP_cipher& c;
            ~Burner() { c.Burn(); }
        } burner{*cipher};
        cipher->DecryptStream(in, compare, src.Size());
        return true;
    });
}

bool CheckPasswordResult(const QString& source, const QString& result, const QString& password, QString* reason)
{
    return RunCheck(source, result, reason, [&](qvr::TInputFile& src, qvr::TInputFile& in, TCompareStream& compare,
                                                QString& why) {
        if (in.Size() != src.Size()) {
            why = SizeText(in.Size(), src.Size());
            return false;
        }
        qvr::TSecretBytes bytes = qvr::PasswordKeyBytes(Utf16(password));
        // An empty key would leave nothing to XOR with, so the check refuses it instead of
        // comparing.
        if (bytes.empty()) {
            why = QStringLiteral("the password is empty");
            return false;
        }
        qvr::TMemoryKey key(bytes, qvr::XorRunFor(in.Size()));
        BurnBytes(bytes.data(), bytes.size(), 0);
        // XOR is its own inverse, so running the result through the same key must reproduce the
        // source.
        qvr::XorStream(in, in.Size(), in.Path(), compare, key);
        return true;
    });
}

bool CheckKeyFileResult(const QString& source, const QString& result, const QString& keyFile, QString* reason)
{
    return RunCheck(source, result, reason, [&](qvr::TInputFile& src, qvr::TInputFile& in, TCompareStream& compare,
                                                QString& why) {
        if (in.Size() != src.Size()) {
            why = SizeText(in.Size(), src.Size());
            return false;
        }
        qvr::TInputFile keyInput;
        keyInput.Open(NativePath(keyFile));
        if (keyInput.Size() == 0) {
            why = QStringLiteral("the key file is empty");
            return false;
        }
        std::unique_ptr<qvr::TCyclicKey> key = qvr::OpenKeyFile(keyInput, qvr::XorRunFor(in.Size()));
        qvr::XorStream(in, in.Size(), in.Path(), compare, *key);
        return true;
    });
}

bool CheckSealedResult(const QString& source, const QString& result, const QString& password, QString* reason)
{
    return RunCheck(source, result, reason, [&](qvr::TInputFile& src, qvr::TInputFile& in, TCompareStream& compare,
                                                QString& why) {
        // A container is larger than its source, so the size is checked only after unsealing,
        // against the size the container reports; the data itself was compared while it unsealed.
        const qvr::TSealedInfo info = qvr::UnsealStream(in, compare, Utf16(password));
        if (info.size != src.Size()) {
            why = SizeText(info.size, src.Size());
            return false;
        }
        return true;
    });
}

QString WipeSourceIfResultGivesItBack(const TDisposal& d, bool* failed)
{
    *failed = false;
    try {
        QString reason;
        bool same = false;
        // The sealed flag is tested first, so a sealed lock uses the sealed check whatever its
        // kind; the standard check needs both cipher and hash.
        if (d.sealed) {
            same = CheckSealedResult(d.source, d.result, d.password, &reason);
        } else if (d.kind == pkPasswordLock) {
            same = CheckPasswordResult(d.source, d.result, d.password, &reason);
        } else if (d.kind == pkObjectFileLock) {
            same = CheckKeyFileResult(d.source, d.result, d.keyFile, &reason);
        } else if (d.cipher && d.hash) {
            same = CheckStandardResult(d.source, d.result, d.password, *d.cipher, *d.hash, &reason);
        } else {
            reason = QStringLiteral("the cipher or hash of the job is not known");
        }
        // A result that does not give the source back returns its reason with failed still false
        // and the source untouched.
        if (!same)
            return reason;
        // The result must be on the disk before its source is gone.
        qvr::SyncToDisk(NX_File::NativeName(d.result).toStdString());
        NX_File::WipeFile(d.source);
        return {};
    } catch (const std::exception& e) {
        *failed = true;
        return QString::fromLocal8Bit(e.what());
    }
}

} // namespace ProcessControl

} // namespace qvr
