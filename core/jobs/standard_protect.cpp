/*
 * Writes the standard container and derives its key. A random salt is written first, and the key
 * is a single hash over the salt and the password. A block cipher then gets a random vector,
 * written next, and runs in CBC mode. The output is committed only once everything has succeeded.
 */
#include "core/jobs/standard_protect.h"

#include "crypto/block_cipher.h"
#include "core/file_helpers.h"
#include "core/result_writer.h"

namespace qvr {

TSecretBytes DeriveStandardKey(TDCP_hash& hash, const std::uint8_t* salt, std::u16string_view password)
{
    // GetHashSize is in bits, so a 160-bit digest gives a 20-byte key.
    TSecretBytes key(std::size_t(hash.GetHashSize() / 8));
    hash.Init();
    hash.Update(salt, kSaltSize);
    hash.UpdateStr(password);
    hash.Final(key.data());
    return key;
}

int StandardKeySize(const TDCP_cipher& cipher, const TDCP_hash& hash)
{
    // The result is in bits and never exceeds the digest, so Init reads only inside the derived
    // key. A cipher maximum of 448 bits with a 160-bit hash gives 160.
    return std::min(cipher.GetMaxKeySize(), hash.GetHashSize());
}

std::size_t StandardVectorSize(const TDCP_cipher& cipher)
{
    auto block = dynamic_cast<const TDCP_blockcipher*>(&cipher);
    // A 128-bit block gives a 16-byte vector.
    return block ? std::size_t(block->GetBlockSize() / 8) : 0;
}

bool StandardProtect(const std::string& source, const std::string& target, std::u16string_view password,
                     TDCP_cipher& cipher, TDCP_hash& hash, std::string* reason, const TProgressCallback& progress)
{
    // The key is declared outside try so the catch can wipe it. It is still empty when the failure
    // comes before derivation.
    TSecretBytes key;
    try {
        TInputFile in;
        in.Open(source);
        TSafeOutput out;
        out.Create(target, &in);

        std::uint8_t salt[kSaltSize];
        NX_File::FillRandomBlock(salt, sizeof salt);
        out.Write(salt, sizeof salt);
        key = DeriveStandardKey(hash, salt, password);

        const unsigned keyBits = unsigned(StandardKeySize(cipher, hash));
        if (auto* block = dynamic_cast<TDCP_blockcipher*>(&cipher)) {
            std::vector<std::uint8_t> iv(StandardVectorSize(cipher));
            NX_File::FillRandomBlock(iv.data(), iv.size());
            out.Write(iv.data(), iv.size());
            block->Init(key.data(), keyBits, iv.data());
            block->SetCipherMode(cmCBC);
        } else {
            cipher.Init(key.data(), keyBits, nullptr);
        }
        // With a known size, exactly that many bytes are encrypted, and fewer means the source
        // shrank. An input without a size is encrypted to its end and reports no progress.
        if (in.Sized()) {
            const std::uint64_t n = in.Size();
            TProgressReader reader(in, n, progress);
            if (cipher.EncryptStream(reader, out, n) != n)
                throw TFileError("cannot read " + source + ": the file changed while it was read");
        } else {
            cipher.EncryptStream(in, out, TDCP_cipher::kToTheEnd);
        }
        // The key material is wiped before Commit, so it is gone whether or not Commit throws.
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

bool RunStandardJob(TStandardRoutine routine, const QString& source, const QString& target, const QString& password,
                    const TCipherSelection& cipher, const THashSelection& hash, std::string* reason)
{
    try {
        if (!cipher || !hash)
            throw std::runtime_error("no cipher or hash selected");
        const TDCP_hashclass hashClass = hash();
        const TDCP_cipherclass cipherClass = cipher();
        // A selection can yield a class with no factory, which is reported the same way as no
        // selection.
        if (!hashClass.Create || !cipherClass.Create)
            throw std::runtime_error("no cipher or hash selected");
        std::unique_ptr<TDCP_hash> ownHash = hashClass.Create();
        std::unique_ptr<TDCP_cipher> ownCipher = cipherClass.Create();
        // Passes no progress callback, so the job posts no progress.
        return routine(NativePath(source), NativePath(target), Utf16(password), *ownCipher, *ownHash, reason, {});
    } catch (const std::exception& e) {
        if (reason)
            *reason = e.what();
        return false;
    }
}

TStandardProtectProcess::TStandardProtectProcess(QObject* receiver, qvr::TCipherSelection cipher,
                                                 qvr::THashSelection hash, QObject* parent)
    : TProcessJob(receiver, EndSent, parent), fCipher(std::move(cipher)), fHash(std::move(hash))
{
}

void TStandardProtectProcess::Execute()
{
    std::string reason;
    const bool ok = qvr::RunStandardJob(&qvr::StandardProtect, SourceFile, TargetFile, Password, fCipher, fHash, &reason);
    EndProcess(ok, reason);
}

} // namespace qvr
