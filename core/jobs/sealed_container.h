// The sealed container: a password-protected file that tells a wrong password
// from a damaged one and detects any change, cut or extension. The key comes
// from Argon2id over the UTF-8 of the NFC-normalised password; the content
// goes through XChaCha20-Poly1305 secretstream in 64 KiB chunks, the last one
// tagged final. docs/FORMAT.md describes the bytes.
#pragma once

#include "crypto/cipher.h"
#include "core/jobs/job_progress.h"
#include "core/jobs/process_job.h"
#include "core/result_writer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qvr {

inline constexpr std::size_t kSealHeaderSize = 104;
inline constexpr std::size_t kSealChunkSize = 65536;
inline constexpr std::size_t kSealAuthBytes = 17; // added to every record
inline constexpr std::uint8_t kSealVersion = 1;
// The content length of a container sealed from a stream, whose length was
// not known before its end: the final chunk alone ends the content.
inline constexpr std::uint64_t kSealUnknownLength = ~std::uint64_t(0);

// The key costs as the key-derivation library defines them.
enum class TSealCost { Interactive, Moderate, Sensitive };

struct TSealLimits {
    std::uint64_t opslimit = 0;
    std::uint64_t memlimit = 0; // bytes
};

TSealLimits SealCostLimits(TSealCost cost);
const char* SealCostName(TSealCost cost);
std::optional<TSealCost> SealCostByName(std::string_view name);
// The named cost with exactly these limits, if any.
std::optional<TSealCost> SealCostOf(const TSealLimits& limits);

// What went wrong when a container could not be sealed or unsealed.
enum class TSealFailure { None, WrongPassword, Damaged, NotSealed, Unsupported, Other };

class TSealError : public std::runtime_error {
public:
    TSealError(TSealFailure kind, const std::string& text) : std::runtime_error(text), fKind(kind) {}
    TSealFailure Kind() const { return fKind; }

private:
    TSealFailure fKind;
};

// Fills a buffer with random bytes. The default is the library's system
// generator; tests inject a fixed source to make a file byte for byte.
using TRandomSource = std::function<void(std::uint8_t*, std::size_t)>;

struct TSealOptions {
    TSealLimits limits = SealCostLimits(TSealCost::Moderate);
    TRandomSource random;
};

// What a container says about itself and its content.
struct TSealedInfo {
    TSealLimits limits;
    std::uint32_t chunkSize = 0;
    std::string name;          // original file name, UTF-8 (unsealed only)
    std::int64_t mtimeSec = 0; // original modification time (unsealed only)
    std::uint32_t mtimeNsec = 0;
    std::uint64_t size = 0; // content length (unsealed only); kSealUnknownLength when not recorded
    // Set when the result was written but could not be given the stored
    // modification time (Unseal only).
    std::string warning;
};

// True when the bytes begin with the sealed container's magic.
bool HasSealedMagic(const std::uint8_t* bytes, std::size_t count);
// True when the file at path is a sealed container: it begins with the
// magic, or its header checks out once the magic is put back (a sealed file
// whose first bytes were damaged, which unsealing reports as damaged). False
// when it is not, or cannot be read.
bool IsSealedContainer(const std::string& path);
// The header fields readable without the password (cost and chunk size);
// throws TSealError (damaged, not sealed, unsupported) or TFileError.
TSealedInfo ReadSealedHeader(const std::string& path);

// Seal source into target. On failure: false, the reason in *reason and its
// kind in *failure; no partial target is left and an existing one is kept.
// A source read from a descriptor (a pipe) is recorded with an empty name and
// the time of sealing, and, when its length is not known, kSealUnknownLength.
bool Seal(const std::string& source, const std::string& target, std::u16string_view password,
          const TSealOptions& options, std::string* reason = nullptr, TSealFailure* failure = nullptr,
          const TProgressCallback& progress = {});

// Unseal source into target and give the target the original modification
// time (when the file system cannot hold it: still true, the reason in
// info->warning; a target that is a descriptor is written as a stream and
// keeps its time). A wrong password, a damaged or changed file: false with
// the kind, nothing written.
bool Unseal(const std::string& source, const std::string& target, std::u16string_view password,
            std::string* reason = nullptr, TSealFailure* failure = nullptr, const TProgressCallback& progress = {},
            TSealedInfo* info = nullptr);

// Unseals an open container into out (anything that takes writes); the
// content reaches out only chunk by chunk after each chunk was authenticated,
// so a caller must discard out unless this returns. Throws TSealError or
// TFileError.
TSealedInfo UnsealStream(TInputFile& in, TDCP_stream& out, std::u16string_view password,
                         const TProgressCallback& progress = {});

// The text the window shows for a failure kind; empty for the kinds that
// have no text of their own.
// English, marked for translation in the context "ProcessControl".
const char* SealFailureText(TSealFailure kind);

// Sealing and unsealing jobs of the window: one file each, like the standard
// jobs; the end message carries the failure kind in its second parameter
// (TSealFailure as a number).
class TSealProcess : public TProcessJob {
    Q_OBJECT
public:
    TSealProcess(QObject* receiver, bool seal, QObject* parent = nullptr);

    QString SourceFile;
    QString TargetFile;
    QString Password;
    qvr::TSealLimits Limits = qvr::SealCostLimits(qvr::TSealCost::Moderate);

protected:
    void Execute() override;

private:
    bool fSeal;
};

} // namespace qvr
