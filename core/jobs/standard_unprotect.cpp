/*
 * Reverses the standard container. It reads the salt and derives the key as StandardProtect does,
 * then reads the vector when the cipher is a block cipher. The rest is decrypted into an output
 * that is committed only on success. Length checks tell a container that is too short apart from a
 * file that changed while it was read.
 */
#include "core/jobs/standard_unprotect.h"

#include "crypto/block_cipher.h"
#include "core/jobs/standard_protect.h"
#include "core/result_writer.h"

namespace qvr {

bool StandardUnprotect(const std::string& source, const std::string& target, std::u16string_view password,
                       TDCP_cipher& cipher, TDCP_hash& hash, std::string* reason, const TProgressCallback& progress)
{
    TSecretBytes key;
    try {
        TInputFile in;
        in.Open(source);
        const std::size_t ivSize = StandardVectorSize(cipher);
        const std::string tooShort = "cannot unprotect " + source + ": the file is too short to be a container for this cipher";
        // The length is checked before the target is created. With a 16-byte vector, a sized file
        // under 24 bytes is refused, and exactly 24 bytes gives an empty result.
        if (in.Sized() && in.Size() < kSaltSize + ivSize)
            throw TFileError(tooShort);
        TSafeOutput out;
        out.Create(target, &in);

        std::uint8_t salt[kSaltSize];
        // A sized file has already passed the length check, so a short read here means it shrank.
        // An input without a size was simply too short.
        if (in.Read(salt, sizeof salt) != sizeof salt)
            throw TFileError(in.Sized() ? "cannot read " + source + ": the file changed while it was read" : tooShort);
        key = DeriveStandardKey(hash, salt, password);

        const unsigned keyBits = unsigned(StandardKeySize(cipher, hash));
        if (auto* block = dynamic_cast<TDCP_blockcipher*>(&cipher)) {
            std::vector<std::uint8_t> iv(ivSize);
            if (in.Read(iv.data(), iv.size()) != iv.size())
                throw TFileError(in.Sized() ? "cannot read " + source + ": the file changed while it was read" : tooShort);
            block->Init(key.data(), keyBits, iv.data());
            block->SetCipherMode(cmCBC);
        } else {
            cipher.Init(key.data(), keyBits, nullptr);
        }
        if (in.Sized()) {
            // This cannot go below zero after the length check: the ciphertext is everything that
            // follows the salt and the vector.
            const std::uint64_t n = in.Size() - kSaltSize - ivSize;
            TProgressReader reader(in, n, progress);
            if (cipher.DecryptStream(reader, out, n) != n)
                throw TFileError("cannot read " + source + ": the file changed while it was read");
        } else {
            cipher.DecryptStream(in, out, TDCP_cipher::kToTheEnd);
        }
        // The key is wiped before Commit, as in StandardProtect, and wiped again in the catch if
        // anything throws.
        cipher.Burn();
        BurnBytes(key.data(), key.size(), 0);
        out.Commit();
        return true;
    } catch (const std::exception& e) {
        cipher.Burn();
        BurnBytes(key.data(), key.size(), 0);
        if (reason)
            *reason = e.what();
        return false;
    }
}

TStandardUnprotectProcess::TStandardUnprotectProcess(QObject* receiver, qvr::TCipherSelection cipher,
                                                     qvr::THashSelection hash, QObject* parent)
    : TProcessJob(receiver, EndSent, parent), fCipher(std::move(cipher)), fHash(std::move(hash))
{
}

void TStandardUnprotectProcess::Execute()
{
    std::string reason;
    const bool ok =
        qvr::RunStandardJob(&qvr::StandardUnprotect, SourceFile, TargetFile, Password, fCipher, fHash, &reason);
    EndProcess(ok, reason);
}

} // namespace qvr
