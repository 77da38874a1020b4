#include "core/jobs/sealed_container.h"

#include <QString>

#include <sodium.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>



#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace qvr {

namespace {

constexpr std::uint8_t kMagic[8] = {'Q', 'V', 'R', '-', 'S', 'E', 'A', 'L'};
constexpr std::uint8_t kKdfArgon2id13 = 2; // the library's own number for Argon2id v1.3
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kStreamHeaderBytes = 24;
constexpr std::size_t kCheckBytes = 16;
constexpr std::size_t kKeyBytes = 32;
constexpr char kKdfContext[9] = "QVRSEAL1";
constexpr std::uint64_t kStreamKeyId = 1;
constexpr std::uint64_t kCheckKeyId = 2;
constexpr std::size_t kMetaFixedBytes = 22;
constexpr std::size_t kMaxNameBytes = 4096;

// Header offsets.
constexpr std::size_t kOffVersion = 8;
constexpr std::size_t kOffKdf = 9;
constexpr std::size_t kOffMetaLength = 10;
constexpr std::size_t kOffChunk = 12;
constexpr std::size_t kOffOps = 16;
constexpr std::size_t kOffMem = 24;
constexpr std::size_t kOffSalt = 32;
constexpr std::size_t kOffStream = 48;
constexpr std::size_t kOffCheck = 72;
constexpr std::size_t kOffChecksum = 88;

static_assert(kSaltBytes == crypto_pwhash_SALTBYTES);
static_assert(kStreamHeaderBytes == crypto_secretstream_xchacha20poly1305_HEADERBYTES);
static_assert(kSealAuthBytes == crypto_secretstream_xchacha20poly1305_ABYTES);
static_assert(kKeyBytes == crypto_secretstream_xchacha20poly1305_KEYBYTES);
static_assert(sizeof kKdfContext - 1 == crypto_kdf_CONTEXTBYTES);
static_assert(kOffChecksum + kCheckBytes == kSealHeaderSize);

// The limits a reader accepts: the library's minimum up to the sensitive
// cost, so a crafted header cannot demand more than the costliest seal.
constexpr std::uint64_t kMaxOps = crypto_pwhash_OPSLIMIT_SENSITIVE;
constexpr std::uint64_t kMaxMem = crypto_pwhash_MEMLIMIT_SENSITIVE;
constexpr std::uint32_t kMinChunk = 1024;
constexpr std::uint32_t kMaxChunk = 16u << 20;

void PutLe(std::uint8_t* p, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = std::uint8_t(v >> (8 * i));
}

std::uint64_t GetLe(const std::uint8_t* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

void InitLibrary()
{
    if (sodium_init() < 0)
        throw TSealError(TSealFailure::Other, "the cryptographic library cannot start");
}

// Key material that is wiped when it goes out of scope.
template <std::size_t N>
struct TSecret {
    std::array<std::uint8_t, N> bytes{};
    ~TSecret() { sodium_memzero(bytes.data(), N); }
    std::uint8_t* data() { return bytes.data(); }
};

struct TKeys {
    TSecret<kKeyBytes> stream;
    TSecret<kKeyBytes> check;
};

// Argon2id over the UTF-8 of the NFC form of the whole password, then two
// independent subkeys: one for the content, one for the check value.
void DeriveKeys(std::u16string_view password, const std::uint8_t* salt, const TSealLimits& limits, TKeys& keys)
{
    QByteArray utf8 = QString::fromUtf16(password.data(), qsizetype(password.size()))
                          .normalized(QString::NormalizationForm_C)
                          .toUtf8();
    TSecret<kKeyBytes> master;
    const int rc = crypto_pwhash(master.data(), kKeyBytes, utf8.constData(), std::uint64_t(utf8.size()), salt,
                                 limits.opslimit, std::size_t(limits.memlimit), crypto_pwhash_ALG_ARGON2ID13);
    sodium_memzero(utf8.data(), std::size_t(utf8.size()));
    if (rc != 0)
        throw TSealError(TSealFailure::Other, "not enough memory to derive the key");
    crypto_kdf_derive_from_key(keys.stream.data(), kKeyBytes, kStreamKeyId, kKdfContext, master.data());
    crypto_kdf_derive_from_key(keys.check.data(), kKeyBytes, kCheckKeyId, kKdfContext, master.data());
}

void KeyCheckValue(const std::uint8_t* header, TKeys& keys, std::uint8_t* out)
{
    crypto_generichash(out, kCheckBytes, header, kOffCheck, keys.check.data(), kKeyBytes);
}

void HeaderChecksum(const std::uint8_t* header, std::uint8_t* out)
{
    crypto_generichash(out, kCheckBytes, header, kOffChecksum, nullptr, 0);
}

std::string Damaged(const std::string& path, const std::string& detail)
{
    return "the file " + path + " is damaged or was changed (" + detail + ")";
}

[[noreturn]] void ThrowDamaged(const std::string& path, const std::string& detail)
{
    throw TSealError(TSealFailure::Damaged, Damaged(path, detail));
}

// Reads exactly count bytes or reports the file as cut short.
void ReadExact(TInputFile& in, std::uint8_t* p, std::size_t count, const char* what)
{
    if (in.Read(p, count) != count)
        ThrowDamaged(in.Path(), std::string("it ends inside ") + what);
}

TSealedInfo ParseHeader(const std::uint8_t* header, const std::string& path)
{
    if (!HasSealedMagic(header, kSealHeaderSize))
        throw TSealError(TSealFailure::NotSealed, "the file " + path + " is not a sealed container");
    std::uint8_t sum[kCheckBytes];
    HeaderChecksum(header, sum);
    if (sodium_memcmp(sum, header + kOffChecksum, kCheckBytes) != 0)
        ThrowDamaged(path, "its header does not match its checksum");
    if (header[kOffVersion] != kSealVersion)
        throw TSealError(TSealFailure::Unsupported, "the file " + path + " is a sealed container of version " +
                                                        std::to_string(header[kOffVersion]) +
                                                        ", which this program cannot read");
    TSealedInfo info;
    info.limits.opslimit = GetLe(header + kOffOps, 8);
    info.limits.memlimit = GetLe(header + kOffMem, 8);
    info.chunkSize = std::uint32_t(GetLe(header + kOffChunk, 4));
    const std::size_t meta = std::size_t(GetLe(header + kOffMetaLength, 2));
    if (header[kOffKdf] != kKdfArgon2id13 || info.limits.opslimit < crypto_pwhash_OPSLIMIT_MIN
        || info.limits.opslimit > kMaxOps || info.limits.memlimit < crypto_pwhash_MEMLIMIT_MIN
        || info.limits.memlimit > kMaxMem || info.chunkSize < kMinChunk || info.chunkSize > kMaxChunk
        || meta < kMetaFixedBytes)
        throw TSealError(TSealFailure::Unsupported,
                         "the file " + path + " is sealed with settings this program does not accept");
    return info;
}

// Chunks handled together: enough to keep two threads busy, little enough to
// keep memory small (four buffers of 32 chunks, 8 MiB in all).
constexpr std::size_t kBatchChunks = 32;

// A thread that runs one task at a time: Start hands a task over, Finish
// waits for it and raises its exception, if any. The thread lives as long as
// the work, so a batch costs a hand-over, not a thread start.
class TWorker {
public:
    TWorker() : fThread([this] { Loop(); }) {}
    ~TWorker()
    {
        Wait();
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fQuit = true;
        }
        fWake.notify_all();
        fThread.join();
    }
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    // The previous task must have been collected with Finish or Wait.
    void Start(std::function<void()> task)
    {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fTask = std::move(task);
            fError = nullptr;
            fBusy = true;
        }
        fWake.notify_all();
    }
    void Finish()
    {
        Wait();
        if (fError)
            std::rethrow_exception(std::exchange(fError, nullptr));
    }
    // Waits for the task and drops its error (for clean-up).
    void Wait()
    {
        std::unique_lock<std::mutex> lock(fMutex);
        fDone.wait(lock, [this] { return !fBusy; });
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(fMutex);
        for (;;) {
            fWake.wait(lock, [this] { return fQuit || fBusy; });
            if (fQuit)
                return;
            std::function<void()> task = std::move(fTask);
            lock.unlock();
            std::exception_ptr error;
            try {
                task();
            } catch (...) {
                error = std::current_exception();
            }
            task = nullptr;
            lock.lock();
            fError = error;
            fBusy = false;
            fDone.notify_all();
        }
    }

    std::mutex fMutex;
    std::condition_variable fWake;
    std::condition_variable fDone;
    std::function<void()> fTask;
    std::exception_ptr fError;
    bool fBusy = false;
    bool fQuit = false;
    std::thread fThread; // last: starts once the rest is set up
};

// The content goes through in batches with two buffers each way, so that the
// next batch is read and the previous one written on threads of their own
// while the current one is sealed or opened. Whatever way the work ends, the
// threads are waited for and the plaintext buffers wiped.
struct TPipeline {
    std::array<std::vector<std::uint8_t>, 2> plain;
    std::array<std::vector<std::uint8_t>, 2> sealed;
    TWorker reader;
    TWorker writer;
    std::size_t readBytes = 0; // the batch being read

    TPipeline(std::size_t chunkSize)
    {
        for (int i = 0; i < 2; ++i) {
            plain[i].resize(kBatchChunks * chunkSize);
            sealed[i].resize(kBatchChunks * (chunkSize + kSealAuthBytes));
        }
    }
    ~TPipeline()
    {
        reader.Wait();
        writer.Wait();
        for (auto& b : plain)
            sodium_memzero(b.data(), b.size());
    }
    TPipeline(const TPipeline&) = delete;
    TPipeline& operator=(const TPipeline&) = delete;

    // Starts reading count bytes from in into p; a short read calls
    // shortRead, which throws.
    void ReadAhead(TInputFile& in, std::uint8_t* p, std::size_t count, std::function<void()> shortRead)
    {
        readBytes = count;
        reader.Start([&in, p, count, shortRead = std::move(shortRead)] {
            if (in.Read(p, count) != count)
                shortRead();
        });
    }
    // Waits for the batch being read (raising its error, if any); its byte
    // count.
    std::size_t ReadDone()
    {
        reader.Finish();
        return readBytes;
    }
    // Hands a finished batch to the writer once the previous one is written
    // (raising its error, if any); the buffer must stay untouched until then.
    void WriteBehind(TDCP_stream& out, const std::uint8_t* p, std::size_t count)
    {
        writer.Finish();
        writer.Start([&out, p, count] { out.Write(p, count); });
    }
    void FinishWriting() { writer.Finish(); }
};

// ChaCha20 (RFC 8439: 32-byte key, 32-bit block counter, 12-byte nonce) XORed
// over a buffer, and Poly1305 over a record: both are the library's.
void ChaChaXor(std::uint8_t* out, const std::uint8_t* in, std::size_t count, const std::uint8_t* nonce,
               std::uint32_t counter, const std::uint8_t* key)
{
    crypto_stream_chacha20_ietf_xor_ic(out, in, count, nonce, counter, key);
}

class TRecordMac {
public:
    explicit TRecordMac(const std::uint8_t* key) { crypto_onetimeauth_poly1305_init(&fState, key); }
    ~TRecordMac() { sodium_memzero(&fState, sizeof fState); }
    TRecordMac(const TRecordMac&) = delete;
    TRecordMac& operator=(const TRecordMac&) = delete;

    void Update(const std::uint8_t* p, std::size_t count) { crypto_onetimeauth_poly1305_update(&fState, p, count); }
    void Final(std::uint8_t* mac) { crypto_onetimeauth_poly1305_final(&fState, mac); }

private:
    crypto_onetimeauth_poly1305_state fState{};
};

// Where the content stream stands before a record: the ChaCha20 key derived
// from the stream key and the header's first 16 stream bytes, and the record
// nonce: a 4-byte little-endian counter that starts at 1, then 8 bytes that
// start as the header's last 8 stream bytes and take in each record's
// authentication tag. This is the state of libsodium's
// crypto_secretstream_xchacha20poly1305 (its records are the ones sealed and
// opened here), kept in the open: sealing can start from header bytes of any
// source, and the state for any record follows from the previous record's
// bytes alone, so the chunks of a batch can be opened independently.
struct TStreamState {
    std::uint8_t key[32];
    std::uint8_t nonce[12];
};

void StreamStateFor(TStreamState& s, const std::uint8_t* header, TKeys& keys)
{
    crypto_core_hchacha20(s.key, header + kOffStream, keys.stream.data(), nullptr);
    std::memset(s.nonce, 0, sizeof s.nonce);
    s.nonce[0] = 1;
    std::memcpy(s.nonce + 4, header + kOffStream + crypto_core_hchacha20_INPUTBYTES, 8);
}

// The state after a record whose authentication tag begins at mac: the tag's
// first 8 bytes are XORed into the nonce and the counter goes up by one. The
// record need not be opened for this; each record is still authenticated
// under its own state, so one that was not the record the state came from
// fails to open. A record tagged for a new key, or the counter returning to 0
// (after 2^32 records, 256 TiB), would change the key; a record with such a
// tag is refused by its reader and no file of that size is accepted.
void AdvanceState(TStreamState& s, const std::uint8_t* mac)
{
    constexpr std::size_t counterBytes = 4;
    for (std::size_t i = 0; i < sizeof s.nonce - counterBytes; ++i)
        s.nonce[counterBytes + i] ^= mac[i];
    sodium_increment(s.nonce, counterBytes);
    if (sodium_is_zero(s.nonce, counterBytes))
        throw TSealError(TSealFailure::Unsupported, "the file has more chunks than this program can open");
}

// A record is its tag byte, the message and a 16-byte authentication tag,
// under state s with the associated data ad: ChaCha20 block 0 gives the
// Poly1305 key, block 1 encrypts the tag byte, the message starts at block 2.
// The authenticator covers ad, zeros up to a multiple of 16, block 1 with the
// encrypted tag byte in front, the encrypted message, as many zeros as the
// message length modulo 16 (so the stream construction has it), and the two
// lengths.
void RecordMac(const TStreamState& s, std::uint8_t tagByte, const std::uint8_t* message, std::size_t messageLength,
               const std::uint8_t* ad, std::size_t adLength, std::uint8_t* mac, std::uint8_t* plainTag)
{
    static const std::uint8_t zeros[16] = {};
    alignas(64) std::uint8_t blocks[128] = {};
    crypto_stream_chacha20_ietf_xor_ic(blocks, blocks, sizeof blocks, s.nonce, 0, s.key);
    *plainTag = std::uint8_t(tagByte ^ blocks[64]);
    {
        TRecordMac poly(blocks);
        poly.Update(ad, adLength);
        poly.Update(zeros, (16 - adLength % 16) % 16);
        blocks[64] = tagByte;
        poly.Update(blocks + 64, 64);
        poly.Update(message, messageLength);
        poly.Update(zeros, messageLength % 16);
        std::uint8_t lengths[16];
        PutLe(lengths, adLength, 8);
        PutLe(lengths + 8, 64 + messageLength, 8);
        poly.Update(lengths, sizeof lengths);
        poly.Final(mac);
    }
    sodium_memzero(blocks, sizeof blocks);
}

// Opens the record at in (length bytes in all); the message is decrypted only
// once the record is authentic.
bool OpenRecord(const TStreamState& s, const std::uint8_t* in, std::size_t length, const std::uint8_t* ad,
                std::size_t adLength, std::uint8_t* plain, unsigned char* tag)
{
    if (length < kSealAuthBytes)
        return false;
    const std::size_t messageLength = length - kSealAuthBytes;
    const std::uint8_t* message = in + 1;
    std::uint8_t mac[crypto_onetimeauth_poly1305_BYTES];
    std::uint8_t tagByte = 0;
    RecordMac(s, in[0], message, messageLength, ad, adLength, mac, &tagByte);
    if (crypto_verify_16(mac, message + messageLength) != 0)
        return false;
    ChaChaXor(plain, message, messageLength, s.nonce, 2, s.key);
    *tag = tagByte;
    return true;
}

// Seals count bytes at plain with the tag into out (count + 17 bytes) and
// moves s on to the next record.
void SealRecord(TStreamState& s, const std::uint8_t* plain, std::size_t count, const std::uint8_t* ad,
                std::size_t adLength, std::uint8_t tag, std::uint8_t* out)
{
    alignas(64) std::uint8_t block[64] = {};
    crypto_stream_chacha20_ietf_xor_ic(block, block, sizeof block, s.nonce, 1, s.key);
    out[0] = std::uint8_t(tag ^ block[0]);
    sodium_memzero(block, sizeof block);
    ChaChaXor(out + 1, plain, count, s.nonce, 2, s.key);
    std::uint8_t check = 0;
    RecordMac(s, out[0], out + 1, count, ad, adLength, out + 1 + count, &check);
    AdvanceState(s, out + 1 + count);
}

// One content chunk of a batch: where its sealed bytes are, the stream state
// it opens with, where its plaintext goes, and what opening it gave.
struct TChunk {
    const std::uint8_t* sealed = nullptr;
    std::size_t length = 0;
    TStreamState state;
    std::uint8_t* plain = nullptr;
    std::size_t plainLength = 0;
    unsigned char tag = 0;
    bool authentic = false;
};

void OpenChunk(TChunk& c)
{
    c.authentic = OpenRecord(c.state, c.sealed, c.length, nullptr, 0, c.plain, &c.tag);
    c.plainLength = c.authentic ? c.length - kSealAuthBytes : 0;
}

// Opens the chunks of a batch on the calling thread and a helper thread. The
// chunks are taken one at a time, so that a helper that starts late (the
// machine is busy) leaves its share to the caller, which then waits only for
// the chunks the helper took. A take names the batch's number: a helper that
// wakes after its batch is done takes nothing from the next one.
class TChunkOpener {
public:
    TChunkOpener() : fThread([this] { Loop(); }) {}
    ~TChunkOpener()
    {
        {
            std::lock_guard<std::mutex> lock(fMutex);
            fQuit = true;
        }
        fWake.notify_all();
        fThread.join();
    }
    TChunkOpener(const TChunkOpener&) = delete;
    TChunkOpener& operator=(const TChunkOpener&) = delete;

    void Open(TChunk* chunks, std::size_t count)
    {
        std::uint32_t batch;
        {
            std::lock_guard<std::mutex> lock(fMutex);
            batch = ++fBatch;
            fChunks = chunks;
            fCount = count;
            fDone.store(0);
            fNext.store(std::uint64_t(batch) << 32);
        }
        if (count > 1)
            fWake.notify_one();
        Work(chunks, count, batch);
        for (std::uint32_t done = fDone.load(); done < count; done = fDone.load())
            fDone.wait(done);
    }

private:
    // Takes the next chunk of the batch, if any.
    bool Take(std::uint32_t batch, std::size_t count, std::size_t& index)
    {
        std::uint64_t next = fNext.load();
        for (;;) {
            if (std::uint32_t(next >> 32) != batch || std::uint32_t(next) >= count)
                return false;
            if (fNext.compare_exchange_weak(next, next + 1)) {
                index = std::uint32_t(next);
                return true;
            }
        }
    }
    void Work(TChunk* chunks, std::size_t count, std::uint32_t batch)
    {
        std::size_t j;
        while (Take(batch, count, j)) {
            OpenChunk(chunks[j]);
            if (fDone.fetch_add(1) + 1 == count)
                fDone.notify_all();
        }
    }
    void Loop()
    {
        std::uint32_t seen = 0;
        std::unique_lock<std::mutex> lock(fMutex);
        for (;;) {
            fWake.wait(lock, [&] { return fQuit || fBatch != seen; });
            if (fQuit)
                return;
            seen = fBatch;
            TChunk* chunks = fChunks;
            const std::size_t count = fCount;
            lock.unlock();
            Work(chunks, count, seen);
            lock.lock();
        }
    }

    std::mutex fMutex;
    std::condition_variable fWake;
    std::uint32_t fBatch = 0;
    TChunk* fChunks = nullptr;
    std::size_t fCount = 0;
    std::atomic<std::uint64_t> fNext{0}; // the batch's number, then the next chunk's index
    std::atomic<std::uint32_t> fDone{0};  // chunks of the batch opened
    bool fQuit = false;
    std::thread fThread; // last: starts once the rest is set up
};

// Reads the header from the start of in into header and checks it.
TSealedInfo ReadHeader(TInputFile& in, std::uint8_t* header)
{
    const std::size_t got = in.Read(header, kSealHeaderSize);
    if (got < kSealHeaderSize) {
        if (HasSealedMagic(header, got))
            ThrowDamaged(in.Path(), "it ends inside its header");
        throw TSealError(TSealFailure::NotSealed, "the file " + in.Path() + " is not a sealed container");
    }
    return ParseHeader(header, in.Path());
}

// Records why a seal or unseal failed; false.
bool Failed(const std::exception& e, std::string* reason, TSealFailure* failure)
{
    if (reason)
        *reason = e.what();
    if (failure) {
        auto* seal = dynamic_cast<const TSealError*>(&e);
        *failure = seal ? seal->Kind() : TSealFailure::Other;
    }
    return false;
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
    std::uint8_t head[sizeof kMagic];
    bool sealed = false;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        sealed = ::pread(fd, head, sizeof head, 0) == ssize_t(sizeof head) && HasSealedMagic(head, sizeof head);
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
        const TSealLimits& limits = options.limits;
        if (limits.opslimit < crypto_pwhash_OPSLIMIT_MIN || limits.opslimit > kMaxOps
            || limits.memlimit < crypto_pwhash_MEMLIMIT_MIN || limits.memlimit > kMaxMem)
            throw TSealError(TSealFailure::Other, "the key cost is out of range");
        const TRandomSource random = options.random ? options.random
                                                    : TRandomSource([](std::uint8_t* p, std::size_t n) {
                                                          randombytes_buf(p, n);
                                                      });
        TInputFile in;
        in.Open(source);
        struct stat st {};
        if (::stat(source.c_str(), &st) != 0 || st.st_dev != in.Device() || st.st_ino != in.Inode())
            throw TFileError("cannot read " + source + ": the file changed while it was opened");
        TSafeOutput out;
        out.Create(target, &in);

        // The first record: modification time, content length, file name.
        const std::size_t slash = source.find_last_of('/');
        std::string name = slash == std::string::npos ? source : source.substr(slash + 1);
        if (name.size() > kMaxNameBytes)
            name.resize(kMaxNameBytes);
        std::vector<std::uint8_t> meta(kMetaFixedBytes + name.size());
        PutLe(meta.data(), std::uint64_t(std::int64_t(st.st_mtim.tv_sec)), 8);
        PutLe(meta.data() + 8, std::uint64_t(st.st_mtim.tv_nsec), 4);
        PutLe(meta.data() + 12, in.Size(), 8);
        PutLe(meta.data() + 20, name.size(), 2);
        std::memcpy(meta.data() + kMetaFixedBytes, name.data(), name.size());

        std::uint8_t header[kSealHeaderSize] = {};
        std::memcpy(header, kMagic, sizeof kMagic);
        header[kOffVersion] = kSealVersion;
        header[kOffKdf] = kKdfArgon2id13;
        PutLe(header + kOffMetaLength, meta.size(), 2);
        PutLe(header + kOffChunk, kSealChunkSize, 4);
        PutLe(header + kOffOps, limits.opslimit, 8);
        PutLe(header + kOffMem, limits.memlimit, 8);
        random(header + kOffSalt, kSaltBytes);
        random(header + kOffStream, kStreamHeaderBytes);

        TKeys keys;
        DeriveKeys(password, header + kOffSalt, limits, keys);
        KeyCheckValue(header, keys, header + kOffCheck);
        HeaderChecksum(header, header + kOffChecksum);
        out.Write(header, sizeof header);

        TStreamState state;
        StreamStateFor(state, header, keys);
        struct TWipe {
            TStreamState& s;
            ~TWipe() { sodium_memzero(&s, sizeof s); }
        } wipeState{state};
        std::vector<std::uint8_t> record(meta.size() + kSealAuthBytes);
        SealRecord(state, meta.data(), meta.size(), header, sizeof header,
                   crypto_secretstream_xchacha20poly1305_TAG_MESSAGE, record.data());
        out.Write(record.data(), meta.size() + kSealAuthBytes);

        // The content in full chunks; the last (shorter, or empty for an
        // empty file) is tagged final. Batches of chunks are read ahead and
        // written behind on threads of their own.
        const std::uint64_t n = in.Size();
        const std::uint64_t chunkCount = n == 0 ? 1 : (n + kSealChunkSize - 1) / kSealChunkSize;
        const std::uint64_t batchCount = (chunkCount + kBatchChunks - 1) / kBatchChunks;
        const std::size_t batchPlain = kBatchChunks * kSealChunkSize;
        TPercentProgress percent(n, progress);
        TPipeline pipe(kSealChunkSize);
        auto readBatch = [&](std::uint64_t b) {
            if (b < batchCount)
                pipe.ReadAhead(in, pipe.plain[b % 2].data(),
                               std::size_t(std::min<std::uint64_t>(batchPlain, n - b * batchPlain)), [&source] {
                                   throw TFileError("cannot read " + source + ": the file changed while it was read");
                               });
        };
        readBatch(0);
        std::uint64_t chunk = 0, done = 0;
        for (std::uint64_t b = 0; b < batchCount; ++b) {
            const std::size_t bytes = pipe.ReadDone();
            readBatch(b + 1);
            const std::uint8_t* plain = pipe.plain[b % 2].data();
            std::uint8_t* sealed = pipe.sealed[b % 2].data();
            std::size_t sealedBytes = 0;
            std::size_t at = 0;
            do { // once for the empty file's one empty chunk
                const std::size_t len = std::min(kSealChunkSize, bytes - at);
                const std::uint8_t tag = ++chunk == chunkCount ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                                                               : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE;
                SealRecord(state, plain + at, len, nullptr, 0, tag, sealed + sealedBytes);
                sealedBytes += len + kSealAuthBytes;
                at += len;
            } while (at < bytes);
            done += bytes;
            pipe.WriteBehind(out, sealed, sealedBytes);
            percent.Reached(done);
        }
        pipe.FinishWriting();
        out.Commit();
        return true;
    } catch (const std::exception& e) {
        return Failed(e, reason, failure);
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

    TStreamState state;
    StreamStateFor(state, header, keys);
    struct TWipe {
        TStreamState& s;
        ~TWipe() { sodium_memzero(&s, sizeof s); }
    } wipeState{state};

    std::vector<std::uint8_t> first(metaLength + kSealAuthBytes);
    std::vector<std::uint8_t> plain(metaLength);
    unsigned char tag = 0;
    ReadExact(in, first.data(), first.size(), "its first record");
    if (!OpenRecord(state, first.data(), first.size(), header, sizeof header, plain.data(), &tag)
        || tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE)
        ThrowDamaged(path, "its first record does not authenticate");
    AdvanceState(state, first.data() + first.size() - crypto_onetimeauth_poly1305_BYTES);
    info.mtimeSec = std::int64_t(GetLe(plain.data(), 8));
    info.mtimeNsec = std::uint32_t(GetLe(plain.data() + 8, 4));
    info.size = GetLe(plain.data() + 12, 8);
    const std::size_t nameLength = std::size_t(GetLe(plain.data() + 20, 2));
    if (kMetaFixedBytes + nameLength != metaLength || info.mtimeNsec >= 1000000000u)
        ThrowDamaged(path, "its first record is malformed");
    info.name.assign(reinterpret_cast<const char*>(plain.data() + kMetaFixedBytes), nameLength);

    const std::uint64_t total = in.Size();
    std::uint64_t consumed = kSealHeaderSize + metaLength + kSealAuthBytes;
    std::uint64_t produced = 0;
    TPercentProgress percent(total - consumed, progress);
    // The content, a batch of chunks at a time: the chunks of a batch are
    // authenticated and decrypted on up to two threads at once, then checked and
    // written in order; the next batch is read and the previous one written
    // meanwhile.
    const std::size_t record = info.chunkSize + kSealAuthBytes;
    TPipeline pipe(info.chunkSize);
    std::array<TChunk, kBatchChunks> chunks;
    struct TWipeStates {
        std::array<TChunk, kBatchChunks>& chunks;
        ~TWipeStates()
        {
            for (TChunk& c : chunks)
                sodium_memzero(&c.state, sizeof c.state);
        }
    } wipeStates{chunks};
    TChunkOpener opener;
    std::uint64_t readTo = consumed;
    auto readBatch = [&](std::size_t slot) {
        if (readTo == total)
            return false;
        const std::size_t bytes = std::size_t(std::min<std::uint64_t>(pipe.sealed[slot].size(), total - readTo));
        readTo += bytes;
        pipe.ReadAhead(in, pipe.sealed[slot].data(), bytes, [&path] { ThrowDamaged(path, "it ends inside a chunk"); });
        return true;
    };
    bool more = readBatch(0);
    bool final = false;
    for (std::size_t batchNo = 0; !final; ++batchNo) {
        if (!more)
            ThrowDamaged(path, "it is cut short: the last chunk is missing");
        const std::size_t batchBytes = pipe.ReadDone();
        const std::uint8_t* sealedBatch = pipe.sealed[batchNo % 2].data();
        more = readBatch((batchNo + 1) % 2);
        std::uint8_t* plainBatch = pipe.plain[batchNo % 2].data();
        std::size_t count = 0;
        for (std::size_t at = 0; at < batchBytes; at += record, ++count) {
            TChunk& c = chunks[count];
            c.sealed = sealedBatch + at;
            c.length = std::min(record, batchBytes - at);
            c.plain = plainBatch + count * info.chunkSize;
            if (c.length < kSealAuthBytes)
                ThrowDamaged(path, "it ends inside a chunk");
            c.state = state;
            AdvanceState(state, c.sealed + c.length - crypto_onetimeauth_poly1305_BYTES);
        }
        opener.Open(chunks.data(), count);
        std::size_t plainBytes = 0;
        for (std::size_t j = 0; j < count; ++j) {
            const TChunk& c = chunks[j];
            consumed += c.length;
            if (!c.authentic)
                ThrowDamaged(path, "chunk " + std::to_string(produced / info.chunkSize + 1) + " does not authenticate");
            produced += c.plainLength;
            plainBytes += std::size_t(c.plainLength);
            if (produced > info.size)
                ThrowDamaged(path, "it holds more content than its first record says");
            final = c.tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
            if (!final
                && (c.tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE || c.plainLength != info.chunkSize))
                ThrowDamaged(path, "a chunk that is not the last is not whole");
            if (final && j + 1 < count)
                ThrowDamaged(path, "bytes follow its last chunk");
        }
        // Every chunk but the last is whole, so the batch's plaintext is one
        // run. The previous batch's write must be done (and its error, if
        // any, raised here) before this buffer's twin is filled again.
        pipe.WriteBehind(out, plainBatch, plainBytes);
        percent.Reached(consumed - kSealHeaderSize - metaLength - kSealAuthBytes);
    }
    pipe.FinishWriting();
    if (consumed != total)
        ThrowDamaged(path, "bytes follow its last chunk");
    if (produced != info.size)
        ThrowDamaged(path, "its content is shorter than its first record says");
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
        const TSealedInfo got = UnsealStream(in, out, password, progress);
        out.Commit();
        // The original modification time; a file system that refuses it
        // still has the complete content, so this is not a failure.
        const struct timespec times[2] = {{0, UTIME_NOW}, {time_t(got.mtimeSec), long(got.mtimeNsec)}};
        ::utimensat(AT_FDCWD, target.c_str(), times, 0);
        if (info)
            *info = got;
        return true;
    } catch (const std::exception& e) {
        return Failed(e, reason, failure);
    }
}

} // namespace qvr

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
