#include "core/jobs/sealed_container.h"

#include "core/jobs/sealed_header.h"
#include "core/jobs/sealed_pipeline.h"
#include "core/jobs/sealed_records.h"

#include <QString>

#include <sodium.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace qvr {

using namespace sealed;

namespace {

// Records why a seal or unseal failed; false. Running out of memory is said
// in words, with the file it happened on.
bool Failed(const std::exception& e, const std::string& what, std::string* reason, TSealFailure* failure)
{
    const bool memory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
    if (reason)
        *reason = memory ? "not enough memory to " + what : std::string(e.what());
    if (failure) {
        auto* seal = dynamic_cast<const TSealError*>(&e);
        *failure = seal ? seal->Kind() : TSealFailure::Other;
    }
    return false;
}

// The content in full chunks; the last (shorter, or empty for an empty
// file) is tagged final. Batches of chunks are read ahead and written behind
// on threads of their own. A stream's length shows only at its end: its
// batches are read whole until one comes back short or nothing follows it,
// and the chunk count is settled then.
void SealContent(TInputFile& in, TStreamSealer& stream, TDCP_stream& out, const TProgressCallback& progress)
{
    const bool sized = in.Sized();
    const std::uint64_t n = in.Size();
    std::uint64_t chunkCount = !sized ? ~std::uint64_t(0) : n == 0 ? 1 : (n + kSealChunkSize - 1) / kSealChunkSize;
    TPipeline pipe(kSealChunkSize);
    const std::uint64_t batchPlain = pipe.PlainBytes();
    std::uint64_t batchCount = sized ? (n + batchPlain - 1) / batchPlain + (n == 0 ? 1 : 0) : ~std::uint64_t(0);
    TPercentProgress percent(n, progress);
    const std::string& source = in.Path();
    auto readBatch = [&](std::uint64_t b) {
        if (b >= batchCount)
            return;
        if (!sized)
            pipe.ReadAhead(in, pipe.Plain(b), std::size_t(batchPlain), nullptr);
        else
            pipe.ReadAhead(in, pipe.Plain(b), std::size_t(std::min<std::uint64_t>(batchPlain, n - b * batchPlain)),
                           [&source] {
                               throw TFileError("cannot read " + source + ": the file changed while it was read");
                           });
    };
    readBatch(0);
    std::uint64_t chunk = 0, done = 0;
    for (std::uint64_t b = 0; b < batchCount; ++b) {
        const std::size_t bytes = pipe.ReadDone();
        if (!sized && (bytes < batchPlain || in.AtEnd())) {
            batchCount = b + 1;
            chunkCount = chunk + (bytes == 0 ? 1 : (bytes + kSealChunkSize - 1) / kSealChunkSize);
        }
        readBatch(b + 1);
        const std::uint8_t* plain = pipe.Plain(b);
        std::uint8_t* sealed = pipe.Sealed(b);
        std::size_t sealedBytes = 0;
        std::size_t at = 0;
        do { // once for the empty file's one empty chunk
            const std::size_t len = std::min(kSealChunkSize, bytes - at);
            const std::uint8_t tag = ++chunk == chunkCount ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                                           : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
            stream.Push(plain + at, len, nullptr, 0, tag, sealed + sealedBytes);
            sealedBytes += len + kSealAuthBytes;
            at += len;
        } while (at < bytes);
        done += bytes;
        pipe.WriteBehind(out, sealed, sealedBytes);
        percent.Reached(done);
    }
    pipe.FinishWriting();
}

// The stream states of a batch's chunks live in locked memory, wiped when
// the batch's work ends.
class TChunkTable {
public:
    explicit TChunkTable(std::size_t count)
        : fChunks(static_cast<TChunk*>(sodium_allocarray(count, sizeof(TChunk)))), fCount(count)
    {
        if (!fChunks)
            throw std::bad_alloc();
        for (std::size_t i = 0; i < count; ++i)
            new (fChunks + i) TChunk();
    }
    ~TChunkTable() { sodium_free(fChunks); }
    TChunkTable(const TChunkTable&) = delete;
    TChunkTable& operator=(const TChunkTable&) = delete;
    TChunk& operator[](std::size_t i) { return fChunks[i]; }
    TChunk* data() { return fChunks; }

private:
    TChunk* fChunks;
    std::size_t fCount;
};

// Where the reading of a container's content stands.
struct TOpenedContent {
    std::uint64_t consumed = 0; // bytes of the file read so far
    std::uint64_t produced = 0; // content bytes so far
    bool final = false;
};

// Checks the opened chunks of a batch in order; their plaintext byte count.
std::size_t CheckBatch(TChunkTable& chunks, std::size_t count, const TSealedInfo& info, const std::string& path,
                       TOpenedContent& at)
{
    std::size_t plainBytes = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const TChunk& c = chunks[j];
        at.consumed += c.length;
        if (!c.authentic)
            ThrowDamaged(path, "chunk " + std::to_string(at.produced / info.chunkSize + 1) + " does not authenticate");
        at.final = c.tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
        if (!at.final
            && (c.tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE || c.plainLength != info.chunkSize))
            ThrowDamaged(path, "a chunk that is not the last is not whole");
        // Content that fills its last chunk ends with that chunk: an empty
        // final chunk stands only for an empty file, so each content has one
        // encoding.
        if (at.final && c.plainLength == 0 && at.produced != 0)
            ThrowDamaged(path, "its last chunk is empty");
        at.produced += c.plainLength;
        plainBytes += c.plainLength;
        if (info.size != kSealUnknownLength && at.produced > info.size)
            ThrowDamaged(path, "it holds more content than its first record says");
        if (at.final && j + 1 < count)
            ThrowDamaged(path, "bytes follow its last chunk");
    }
    return plainBytes;
}

// The content, a batch of chunks at a time: the chunks of a batch are
// authenticated and decrypted on up to two threads at once, then checked and
// written in order; the next batch is read and the previous one written
// meanwhile.
void OpenContent(TInputFile& in, TStreamState& state, const TSealedInfo& info, TOpenedContent& at, TDCP_stream& out,
                 const TProgressCallback& progress)
{
    const std::string& path = in.Path();
    // A stream is read until it ends; its total shows only then.
    const bool sized = in.Sized();
    bool ended = false;
    const std::uint64_t total = in.Size();
    const std::uint64_t start = at.consumed;
    TPercentProgress percent(sized ? total - start : 0, progress);
    const std::size_t record = info.chunkSize + kSealAuthBytes;
    TPipeline pipe(info.chunkSize);
    TChunkTable chunks(pipe.Chunks());
    TChunkOpener opener;
    std::uint64_t readTo = at.consumed;
    auto readBatch = [&](std::size_t batch) {
        if (!sized) {
            if (ended)
                return false;
            pipe.ReadAhead(in, pipe.Sealed(batch), pipe.SealedBytes(), nullptr);
            return true;
        }
        if (readTo == total)
            return false;
        const std::size_t bytes = std::size_t(std::min<std::uint64_t>(pipe.SealedBytes(), total - readTo));
        readTo += bytes;
        pipe.ReadAhead(in, pipe.Sealed(batch), bytes, [&path] { ThrowDamaged(path, "it ends inside a chunk"); });
        return true;
    };
    bool more = readBatch(0);
    for (std::size_t batch = 0; !at.final; ++batch) {
        if (!more)
            ThrowDamaged(path, "it is cut short: the last chunk is missing");
        const std::size_t batchBytes = pipe.ReadDone();
        if (!sized) {
            ended = batchBytes < pipe.SealedBytes();
            if (batchBytes == 0)
                ThrowDamaged(path, "it is cut short: the last chunk is missing");
        }
        const std::uint8_t* sealedBatch = pipe.Sealed(batch);
        more = readBatch(batch + 1);
        std::uint8_t* plainBatch = pipe.Plain(batch);
        std::size_t count = 0;
        for (std::size_t from = 0; from < batchBytes; from += record, ++count) {
            TChunk& c = chunks[count];
            c.sealed = sealedBatch + from;
            c.length = std::min(record, batchBytes - from);
            c.plain = plainBatch + count * info.chunkSize;
            if (c.length < kSealAuthBytes)
                ThrowDamaged(path, "it ends inside a chunk");
            c.state = state;
            AdvanceState(state, c.sealed + c.length - crypto_onetimeauth_poly1305_BYTES);
        }
        opener.Open(chunks.data(), count);
        // Every chunk but the last is whole, so the batch's plaintext is one
        // run. The previous batch's write must be done (and its error, if
        // any, raised here) before this buffer's twin is filled again.
        pipe.WriteBehind(out, plainBatch, CheckBatch(chunks, count, info, path, at));
        percent.Reached(at.consumed - start);
    }
    pipe.FinishWriting();
    // A stream read ahead past the last chunk must have ended there.
    if (!sized && more && pipe.ReadDone() > 0)
        ThrowDamaged(path, "bytes follow its last chunk");
    if (sized && at.consumed != total)
        ThrowDamaged(path, "bytes follow its last chunk");
    if (info.size != kSealUnknownLength && at.produced != info.size)
        ThrowDamaged(path, "its content is shorter than its first record says");
}

// Gives target the stored modification time; a warning when the file system
// refuses it or keeps another time (one out of its range).
std::string RestoreTime(const std::string& target, const TSealedInfo& info)
{
    const struct timespec times[2] = {{0, UTIME_NOW}, {time_t(info.mtimeSec), long(info.mtimeNsec)}};
    struct stat st {};
    const int rc = ::utimensat(AT_FDCWD, target.c_str(), times, 0);
    const int error = errno;
    if (rc == 0 && ::stat(target.c_str(), &st) == 0 && st.st_mtim.tv_sec == times[1].tv_sec
        && st.st_mtim.tv_nsec == times[1].tv_nsec)
        return {};
    const std::string why = rc != 0 ? std::strerror(error) : "the file system cannot hold it";
    return "cannot give " + target + " its stored modification time (" + std::to_string(info.mtimeSec) +
           " seconds after 1970): " + why;
}

} // namespace

TSealLimits SealCostLimits(TSealCost cost)
{
    switch (cost) {
    case TSealCost::Interactive: return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
    case TSealCost::Sensitive: return {crypto_pwhash_OPSLIMIT_SENSITIVE, crypto_pwhash_MEMLIMIT_SENSITIVE};
    case TSealCost::Moderate: break;
    }
    return {crypto_pwhash_OPSLIMIT_MODERATE, crypto_pwhash_MEMLIMIT_MODERATE};
}

const char* SealCostName(TSealCost cost)
{
    switch (cost) {
    case TSealCost::Interactive: return "interactive";
    case TSealCost::Sensitive: return "sensitive";
    case TSealCost::Moderate: break;
    }
    return "moderate";
}

std::optional<TSealCost> SealCostByName(std::string_view name)
{
    for (TSealCost c : {TSealCost::Interactive, TSealCost::Moderate, TSealCost::Sensitive})
        if (name == SealCostName(c))
            return c;
    return std::nullopt;
}

std::optional<TSealCost> SealCostOf(const TSealLimits& limits)
{
    for (TSealCost c : {TSealCost::Interactive, TSealCost::Moderate, TSealCost::Sensitive}) {
        const TSealLimits l = SealCostLimits(c);
        if (l.opslimit == limits.opslimit && l.memlimit == limits.memlimit)
            return c;
    }
    return std::nullopt;
}

const char* SealFailureText(TSealFailure kind)
{
    switch (kind) {
    case TSealFailure::WrongPassword: return QT_TRANSLATE_NOOP("ProcessControl", "The password is wrong.");
    case TSealFailure::Damaged: return QT_TRANSLATE_NOOP("ProcessControl", "The file is damaged or was changed.");
    default: return "";
    }
}

bool HasSealedMagic(const std::uint8_t* bytes, std::size_t count)
{
    return count >= sizeof kMagic && std::memcmp(bytes, kMagic, sizeof kMagic) == 0;
}

bool IsSealedContainer(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat st {};
    std::uint8_t head[kSealHeaderSize];
    bool sealed = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const ssize_t got = ::pread(fd, head, sizeof head, 0);
        sealed = got > 0 && (HasSealedMagic(head, std::size_t(got)) || (got == ssize_t(sizeof head) && LooksSealed(head)));
    }
    ::close(fd);
    return sealed;
}

TSealedInfo ReadSealedHeader(const std::string& path)
{
    InitLibrary();
    TInputFile in;
    in.Open(path);
    std::uint8_t header[kSealHeaderSize];
    return ReadHeader(in, header);
}

bool Seal(const std::string& source, const std::string& target, std::u16string_view password,
          const TSealOptions& options, std::string* reason, TSealFailure* failure, const TProgressCallback& progress)
{
    if (failure)
        *failure = TSealFailure::None;
    try {
        InitLibrary();
        if (!LimitsAccepted(options.limits))
            throw TSealError(TSealFailure::Other, "the key cost is out of range");
        const TRandomSource random = options.random ? options.random
                                                    : TRandomSource([](std::uint8_t* p, std::size_t n) {
                                                          randombytes_buf(p, n);
                                                      });
        TInputFile in;
        in.Open(source);
        struct stat st {};
        if (in.IsDescriptor())
            ::clock_gettime(CLOCK_REALTIME, &st.st_mtim); // a stream has no time of its own: the time of sealing
        else if (::stat(source.c_str(), &st) != 0 || st.st_dev != in.Device() || st.st_ino != in.Inode())
            throw TFileError("cannot read " + source + ": the file changed while it was opened");
        TSafeOutput out;
        out.Create(target, &in);

        // The first record: modification time, content length, file name
        // (none for a stream, whose length may be unknown too).
        const std::size_t slash = source.find_last_of('/');
        const std::string name = in.IsDescriptor()          ? std::string()
                                 : slash == std::string::npos ? source
                                                              : source.substr(slash + 1);
        const std::vector<std::uint8_t> meta = EncodeMeta(std::int64_t(st.st_mtim.tv_sec),
                                                          std::uint32_t(st.st_mtim.tv_nsec),
                                                          in.Sized() ? in.Size() : kSealUnknownLength, name);
        std::uint8_t header[kSealHeaderSize];
        TKeys keys;
        BuildHeader(header, meta.size(), options.limits, random, password, keys);
        out.Write(header, sizeof header);

        TStreamSealer stream(header + kOffStream, keys.Stream());
        std::vector<std::uint8_t> record(meta.size() + kSealAuthBytes);
        stream.Push(meta.data(), meta.size(), header, sizeof header, crypto_secretstream_xchacha20poly1305_TAG_MESSAGE,
                    record.data());
        out.Write(record.data(), record.size());
        SealContent(in, stream, out, progress);
        out.Commit();
        return true;
    } catch (const std::exception& e) {
        return Failed(e, "seal " + source, reason, failure);
    }
}

TSealedInfo UnsealStream(TInputFile& in, TDCP_stream& out, std::u16string_view password,
                         const TProgressCallback& progress)
{
    InitLibrary();
    const std::string& path = in.Path();
    std::uint8_t header[kSealHeaderSize];
    TSealedInfo info = ReadHeader(in, header);
    const std::size_t metaLength = std::size_t(GetLe(header + kOffMetaLength, 2));

    TKeys keys;
    DeriveKeys(password, header + kOffSalt, info.limits, keys);
    std::uint8_t check[kCheckBytes];
    KeyCheckValue(header, keys, check);
    if (sodium_memcmp(check, header + kOffCheck, kCheckBytes) != 0)
        throw TSealError(TSealFailure::WrongPassword, "the password is wrong for " + path);

    TWipedBuffer stateBytes(sizeof(TStreamState));
    TStreamState& state = *new (stateBytes.data()) TStreamState;
    StreamStateFor(state, header + kOffStream, keys.Stream());

    std::vector<std::uint8_t> first(metaLength + kSealAuthBytes);
    TWipedBuffer plain(metaLength);
    unsigned char tag = 0;
    if (in.Read(first.data(), first.size()) != first.size())
        ThrowDamaged(path, "it ends inside its first record");
    if (!OpenRecord(state, first.data(), first.size(), header, sizeof header, plain.data(), &tag)
        || tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE)
        ThrowDamaged(path, "its first record does not authenticate");
    AdvanceState(state, first.data() + first.size() - crypto_onetimeauth_poly1305_BYTES);
    DecodeMeta(plain.data(), metaLength, path, info);

    TOpenedContent at;
    at.consumed = kSealHeaderSize + metaLength + kSealAuthBytes;
    OpenContent(in, state, info, at, out, progress);
    return info;
}

bool Unseal(const std::string& source, const std::string& target, std::u16string_view password, std::string* reason,
            TSealFailure* failure, const TProgressCallback& progress, TSealedInfo* info)
{
    if (failure)
        *failure = TSealFailure::None;
    try {
        TInputFile in;
        in.Open(source);
        TSafeOutput out;
        out.Create(target, &in);
        TSealedInfo got = UnsealStream(in, out, password, progress);
        out.Commit();
        // A file system that refuses the stored time still has the complete
        // content, so this is not a failure; the caller is told. A stream
        // target keeps its own time.
        if (!out.IsStream())
            got.warning = RestoreTime(target, got);
        if (info)
            *info = got;
        return true;
    } catch (const std::exception& e) {
        return Failed(e, "unseal " + source, reason, failure);
    }
}

TSealProcess::TSealProcess(QObject* receiver, bool seal, QObject* parent)
    : TProcessJob(receiver, EndSent, parent), fSeal(seal)
{
}

void TSealProcess::Execute()
{
    std::string reason;
    qvr::TSealFailure failure = qvr::TSealFailure::None;
    bool ok = false;
    if (fSeal) {
        qvr::TSealOptions options;
        options.limits = Limits;
        ok = qvr::Seal(NativePath(SourceFile), NativePath(TargetFile), Utf16(Password), options, &reason, &failure);
    } else {
        ok = qvr::Unseal(NativePath(SourceFile), NativePath(TargetFile), Utf16(Password), &reason, &failure);
    }
    EndProcess(ok, reason, int(failure));
}

} // namespace qvr
