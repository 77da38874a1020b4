#include "SealedContainer.h"

#include <QString>

#include <sodium.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include "DCPcpu.h"

#include <immintrin.h>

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

// ChaCha20 as RFC 8439 defines it (32-byte key, 32-bit block counter, 12-byte
// nonce), XORed over a buffer. With AVX-512, 16 blocks are computed at once,
// one block in each 32-bit lane; without it the library's own function (which
// has its own AVX2 code) does the work. Both give the same bytes.
constexpr std::uint32_t kChaChaConstants[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

void ChaChaInput(std::uint32_t st[16], const std::uint8_t* key, const std::uint8_t* nonce, std::uint32_t counter)
{
    for (int i = 0; i < 4; ++i)
        st[i] = kChaChaConstants[i];
    for (int i = 0; i < 8; ++i)
        st[4 + i] = std::uint32_t(GetLe(key + 4 * i, 4));
    st[12] = counter;
    for (int i = 0; i < 3; ++i)
        st[13 + i] = std::uint32_t(GetLe(nonce + 4 * i, 4));
}

// GCC's own vector intrinsics read an undefined vector they never use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define QVR_TARGET_CHACHA512 __attribute__((target("avx2,avx512f")))

// 16 blocks, 1024 bytes: out = in XOR the key stream from st's counter on.
QVR_TARGET_CHACHA512 void ChaChaBlocks16(const std::uint32_t st[16], const std::uint8_t* in, std::uint8_t* out)
{
    __m512i x[16], s[16];
    for (int i = 0; i < 16; ++i)
        s[i] = _mm512_set1_epi32(int(st[i]));
    s[12] = _mm512_add_epi32(s[12], _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    for (int i = 0; i < 16; ++i)
        x[i] = s[i];
#define QVR_QR512(a, b, c, d)                                                                                          \
    x[a] = _mm512_add_epi32(x[a], x[b]);                                                                               \
    x[d] = _mm512_rol_epi32(_mm512_xor_si512(x[d], x[a]), 16);                                                         \
    x[c] = _mm512_add_epi32(x[c], x[d]);                                                                               \
    x[b] = _mm512_rol_epi32(_mm512_xor_si512(x[b], x[c]), 12);                                                         \
    x[a] = _mm512_add_epi32(x[a], x[b]);                                                                               \
    x[d] = _mm512_rol_epi32(_mm512_xor_si512(x[d], x[a]), 8);                                                          \
    x[c] = _mm512_add_epi32(x[c], x[d]);                                                                               \
    x[b] = _mm512_rol_epi32(_mm512_xor_si512(x[b], x[c]), 7);
    for (int r = 0; r < 10; ++r) {
        QVR_QR512(0, 4, 8, 12)
        QVR_QR512(1, 5, 9, 13)
        QVR_QR512(2, 6, 10, 14)
        QVR_QR512(3, 7, 11, 15)
        QVR_QR512(0, 5, 10, 15)
        QVR_QR512(1, 6, 11, 12)
        QVR_QR512(2, 7, 8, 13)
        QVR_QR512(3, 4, 9, 14)
    }
#undef QVR_QR512
    for (int i = 0; i < 16; ++i)
        x[i] = _mm512_add_epi32(x[i], s[i]);
    // Lane j of x[i] is word i of block j. Within each 128-bit lane L, the
    // words 4g..4g+3 of block 4L+k end up in z[g][k]; then the four 128-bit
    // pieces of each block are brought together.
    __m512i z[4][4];
    for (int g = 0; g < 4; ++g) {
        const __m512i lo01 = _mm512_unpacklo_epi32(x[4 * g], x[4 * g + 1]);
        const __m512i hi01 = _mm512_unpackhi_epi32(x[4 * g], x[4 * g + 1]);
        const __m512i lo23 = _mm512_unpacklo_epi32(x[4 * g + 2], x[4 * g + 3]);
        const __m512i hi23 = _mm512_unpackhi_epi32(x[4 * g + 2], x[4 * g + 3]);
        z[g][0] = _mm512_unpacklo_epi64(lo01, lo23);
        z[g][1] = _mm512_unpackhi_epi64(lo01, lo23);
        z[g][2] = _mm512_unpacklo_epi64(hi01, hi23);
        z[g][3] = _mm512_unpackhi_epi64(hi01, hi23);
    }
    for (int k = 0; k < 4; ++k) {
        const __m512i p = _mm512_shuffle_i32x4(z[0][k], z[1][k], 0x44);
        const __m512i q = _mm512_shuffle_i32x4(z[2][k], z[3][k], 0x44);
        const __m512i r = _mm512_shuffle_i32x4(z[0][k], z[1][k], 0xee);
        const __m512i t = _mm512_shuffle_i32x4(z[2][k], z[3][k], 0xee);
        const __m512i blocks[4] = {_mm512_shuffle_i32x4(p, q, 0x88), _mm512_shuffle_i32x4(p, q, 0xdd),
                                   _mm512_shuffle_i32x4(r, t, 0x88), _mm512_shuffle_i32x4(r, t, 0xdd)};
        for (int L = 0; L < 4; ++L) {
            const std::size_t at = 64 * std::size_t(4 * L + k);
            _mm512_storeu_si512(out + at, _mm512_xor_si512(_mm512_loadu_si512(in + at), blocks[L]));
        }
    }
}

// The 16-block function over the whole buffer; the rest after the last whole
// group goes through a scratch buffer.
void ChaChaXor16(std::uint8_t* out, const std::uint8_t* in, std::size_t count, const std::uint8_t* nonce,
                 std::uint32_t counter, const std::uint8_t* key)
{
    constexpr std::size_t Blocks = 16;
    constexpr std::size_t group = 64 * Blocks;
    std::uint32_t st[16];
    ChaChaInput(st, key, nonce, counter);
    std::size_t at = 0;
    for (; count - at >= group; at += group, st[12] += Blocks)
        ChaChaBlocks16(st, in + at, out + at);
    if (at < count) {
        alignas(64) std::uint8_t scratch[group];
        std::memcpy(scratch, in + at, count - at);
        ChaChaBlocks16(st, scratch, scratch);
        std::memcpy(out + at, scratch, count - at);
        sodium_memzero(scratch, sizeof scratch);
    }
    sodium_memzero(st, sizeof st);
}

void ChaChaXor(std::uint8_t* out, const std::uint8_t* in, std::size_t count, const std::uint8_t* nonce,
               std::uint32_t counter, const std::uint8_t* key)
{
    if (dcp_cpu::Enabled(dcp_cpu::kAvx512))
        ChaChaXor16(out, in, count, nonce, counter, key);
    else
        crypto_stream_chacha20_ietf_xor_ic(out, in, count, nonce, counter, key);
}

// Poly1305 as RFC 8439 defines it, for the AVX-512 path. The running value h
// is kept in three limbs of 44, 44 and 42 bits; long runs of whole blocks go
// through 8 lanes at once, lane j taking blocks j, j + 8, ..., in five limbs
// of 26 bits: every lane is multiplied by r^8 per round of 8 blocks and, in
// the last round, lane j by r^(8 - j), so that the lanes add up to the
// value one block at a time would give.
class TPoly1305 {
public:
    explicit TPoly1305(const std::uint8_t* key)
    {
        const std::uint64_t t0 = GetLe(key, 8) & 0x0ffffffc0fffffffull;
        const std::uint64_t t1 = GetLe(key + 8, 8) & 0x0ffffffc0ffffffcull;
        fR[0] = t0 & kMask44;
        fR[1] = ((t0 >> 44) | (t1 << 20)) & kMask44;
        fR[2] = t1 >> 24;
        fPad[0] = GetLe(key + 16, 8);
        fPad[1] = GetLe(key + 24, 8);
    }
    ~TPoly1305() { sodium_memzero(this, sizeof *this); }
    TPoly1305(const TPoly1305&) = delete;
    TPoly1305& operator=(const TPoly1305&) = delete;

    void Update(const std::uint8_t* p, std::size_t count)
    {
        if (count == 0)
            return;
        if (fUsed > 0) {
            const std::size_t take = std::min(count, kBlock - fUsed);
            std::memcpy(fBuffer + fUsed, p, take);
            fUsed += take;
            p += take;
            count -= take;
            if (fUsed < kBlock)
                return;
            Blocks(fBuffer, 1, kHighBit);
            fUsed = 0;
        }
        if (count >= kVectorMin) {
            const std::size_t rounds = count / (8 * kBlock);
            Blocks8(p, rounds);
            p += rounds * 8 * kBlock;
            count -= rounds * 8 * kBlock;
        }
        const std::size_t whole = count / kBlock;
        Blocks(p, whole, kHighBit);
        p += whole * kBlock;
        count -= whole * kBlock;
        std::memcpy(fBuffer, p, count);
        fUsed = count;
    }

    void Final(std::uint8_t* mac)
    {
        if (fUsed > 0) {
            fBuffer[fUsed] = 1;
            std::memset(fBuffer + fUsed + 1, 0, kBlock - fUsed - 1);
            Blocks(fBuffer, 1, 0);
        }
        std::uint64_t h0 = fH[0], h1 = fH[1], h2 = fH[2], c;
        for (int i = 0; i < 2; ++i) {
            c = h1 >> 44, h1 &= kMask44, h2 += c;
            c = h2 >> 42, h2 &= kMask42, h0 += c * 5;
            c = h0 >> 44, h0 &= kMask44, h1 += c;
        }
        c = h1 >> 44, h1 &= kMask44, h2 += c;
        // h - p where h >= p: h + 5 - 2^130.
        std::uint64_t g0 = h0 + 5;
        c = g0 >> 44, g0 &= kMask44;
        std::uint64_t g1 = h1 + c;
        c = g1 >> 44, g1 &= kMask44;
        const std::uint64_t g2 = h2 + c - (std::uint64_t(1) << 42);
        const std::uint64_t useG = (g2 >> 63) - 1; // all ones when h >= p
        h0 = (h0 & ~useG) | (g0 & useG);
        h1 = (h1 & ~useG) | (g1 & useG);
        h2 = (h2 & ~useG) | (g2 & useG);
        // Plus the pad, modulo 2^128.
        h0 += fPad[0] & kMask44;
        c = h0 >> 44, h0 &= kMask44;
        h1 += (((fPad[0] >> 44) | (fPad[1] << 20)) & kMask44) + c;
        c = h1 >> 44, h1 &= kMask44;
        h2 = (h2 + (fPad[1] >> 24) + c) & kMask42;
        PutLe(mac, h0 | (h1 << 44), 8);
        PutLe(mac + 8, (h1 >> 20) | (h2 << 24), 8);
    }

private:
    static constexpr std::size_t kBlock = 16;
    static constexpr std::size_t kVectorMin = 32 * kBlock;
    static constexpr std::uint64_t kMask44 = (std::uint64_t(1) << 44) - 1;
    static constexpr std::uint64_t kMask42 = (std::uint64_t(1) << 42) - 1;
    static constexpr std::uint64_t kHighBit = std::uint64_t(1) << 40; // 2^128 in the top limb

    using u128 = unsigned __int128;

    // a = a * b mod p, both in 44-bit limbs, partly reduced.
    static void Multiply(std::uint64_t a[3], const std::uint64_t b[3])
    {
        const std::uint64_t s1 = b[1] * 20, s2 = b[2] * 20; // 2^132 = 4 * 5 mod p
        const u128 d0 = u128(a[0]) * b[0] + u128(a[1]) * s2 + u128(a[2]) * s1;
        u128 d1 = u128(a[0]) * b[1] + u128(a[1]) * b[0] + u128(a[2]) * s2;
        u128 d2 = u128(a[0]) * b[2] + u128(a[1]) * b[1] + u128(a[2]) * b[0];
        std::uint64_t c = std::uint64_t(d0 >> 44);
        a[0] = std::uint64_t(d0) & kMask44;
        d1 += c;
        c = std::uint64_t(d1 >> 44);
        a[1] = std::uint64_t(d1) & kMask44;
        d2 += c;
        c = std::uint64_t(d2 >> 42);
        a[2] = std::uint64_t(d2) & kMask42;
        a[0] += c * 5;
        c = a[0] >> 44;
        a[0] &= kMask44;
        a[1] += c;
    }

    void Blocks(const std::uint8_t* p, std::size_t count, std::uint64_t highBit)
    {
        for (; count > 0; --count, p += kBlock) {
            const std::uint64_t t0 = GetLe(p, 8), t1 = GetLe(p + 8, 8);
            fH[0] += t0 & kMask44;
            fH[1] += ((t0 >> 44) | (t1 << 20)) & kMask44;
            fH[2] += ((t1 >> 24) & kMask42) | highBit;
            Multiply(fH, fR);
        }
    }

    // A value in 44-bit limbs as five 26-bit limbs, carried so that each
    // limb has at most 26 bits (the top one a little more).
    static void To26(const std::uint64_t in[3], std::uint64_t out[5])
    {
        std::uint64_t h0 = in[0], h1 = in[1], h2 = in[2], c;
        c = h0 >> 44, h0 &= kMask44, h1 += c;
        c = h1 >> 44, h1 &= kMask44, h2 += c;
        const std::uint64_t lo = h0 | (h1 << 44);
        const std::uint64_t hi = (h1 >> 20) | (h2 << 24);
        const std::uint64_t top = h2 >> 40;
        out[0] = lo & kMask26;
        out[1] = (lo >> 26) & kMask26;
        out[2] = ((lo >> 52) | (hi << 12)) & kMask26;
        out[3] = (hi >> 14) & kMask26;
        out[4] = (hi >> 40) | (top << 24);
    }
    static constexpr std::uint64_t kMask26 = (std::uint64_t(1) << 26) - 1;

    void Blocks8(const std::uint8_t* p, std::size_t rounds);

    std::uint64_t fR[3];
    std::uint64_t fH[3] = {0, 0, 0};
    std::uint64_t fPad[2];
    std::uint8_t fBuffer[kBlock];
    std::size_t fUsed = 0;
};

__attribute__((target("avx2,avx512f"))) void TPoly1305::Blocks8(const std::uint8_t* p, std::size_t rounds)
{
    // Powers r^1 .. r^8 in 26-bit limbs; lane j of last[i] holds limb i of
    // r^(8 - j), every lane of step[i] limb i of r^8.
    std::uint64_t power[3] = {fR[0], fR[1], fR[2]};
    alignas(64) std::uint64_t lanes[5][8];
    for (int k = 1; k <= 8; ++k) {
        if (k > 1)
            Multiply(power, fR);
        std::uint64_t limbs[5];
        To26(power, limbs);
        for (int i = 0; i < 5; ++i)
            lanes[i][8 - k] = limbs[i];
    }
    __m512i step[5], step5[5], last[5], last5[5];
    for (int i = 0; i < 5; ++i) {
        last[i] = _mm512_load_si512(lanes[i]);
        last5[i] = _mm512_add_epi64(last[i], _mm512_slli_epi64(last[i], 2));
        step[i] = _mm512_set1_epi64(std::int64_t(lanes[i][0]));
        step5[i] = _mm512_add_epi64(step[i], _mm512_slli_epi64(step[i], 2));
    }
    sodium_memzero(lanes, sizeof lanes);
    sodium_memzero(power, sizeof power);
    // The running value enters lane 0.
    std::uint64_t h26[5];
    To26(fH, h26);
    __m512i h[5];
    for (int i = 0; i < 5; ++i)
        h[i] = _mm512_setr_epi64(std::int64_t(h26[i]), 0, 0, 0, 0, 0, 0, 0);
    const __m512i mask = _mm512_set1_epi64(std::int64_t(kMask26));
    const __m512i high = _mm512_set1_epi64(std::int64_t(1) << 24);
    const __m512i even = _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14);
    const __m512i odd = _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15);
    for (std::size_t n = 0; n < rounds; ++n, p += 128) {
        const __m512i a = _mm512_loadu_si512(p);
        const __m512i b = _mm512_loadu_si512(p + 64);
        const __m512i lo = _mm512_permutex2var_epi64(a, even, b); // first 8 bytes of each block
        const __m512i hi = _mm512_permutex2var_epi64(a, odd, b);
        h[0] = _mm512_add_epi64(h[0], _mm512_and_si512(lo, mask));
        h[1] = _mm512_add_epi64(h[1], _mm512_and_si512(_mm512_srli_epi64(lo, 26), mask));
        h[2] = _mm512_add_epi64(h[2],
                                _mm512_and_si512(_mm512_or_si512(_mm512_srli_epi64(lo, 52), _mm512_slli_epi64(hi, 12)),
                                                 mask));
        h[3] = _mm512_add_epi64(h[3], _mm512_and_si512(_mm512_srli_epi64(hi, 14), mask));
        h[4] = _mm512_add_epi64(h[4], _mm512_or_si512(_mm512_srli_epi64(hi, 40), high));
        const __m512i* r = n + 1 < rounds ? step : last;
        const __m512i* r5 = n + 1 < rounds ? step5 : last5;
        __m512i d0 = _mm512_mul_epu32(h[0], r[0]);
        d0 = _mm512_add_epi64(d0, _mm512_mul_epu32(h[1], r5[4]));
        d0 = _mm512_add_epi64(d0, _mm512_mul_epu32(h[2], r5[3]));
        d0 = _mm512_add_epi64(d0, _mm512_mul_epu32(h[3], r5[2]));
        d0 = _mm512_add_epi64(d0, _mm512_mul_epu32(h[4], r5[1]));
        __m512i d1 = _mm512_mul_epu32(h[0], r[1]);
        d1 = _mm512_add_epi64(d1, _mm512_mul_epu32(h[1], r[0]));
        d1 = _mm512_add_epi64(d1, _mm512_mul_epu32(h[2], r5[4]));
        d1 = _mm512_add_epi64(d1, _mm512_mul_epu32(h[3], r5[3]));
        d1 = _mm512_add_epi64(d1, _mm512_mul_epu32(h[4], r5[2]));
        __m512i d2 = _mm512_mul_epu32(h[0], r[2]);
        d2 = _mm512_add_epi64(d2, _mm512_mul_epu32(h[1], r[1]));
        d2 = _mm512_add_epi64(d2, _mm512_mul_epu32(h[2], r[0]));
        d2 = _mm512_add_epi64(d2, _mm512_mul_epu32(h[3], r5[4]));
        d2 = _mm512_add_epi64(d2, _mm512_mul_epu32(h[4], r5[3]));
        __m512i d3 = _mm512_mul_epu32(h[0], r[3]);
        d3 = _mm512_add_epi64(d3, _mm512_mul_epu32(h[1], r[2]));
        d3 = _mm512_add_epi64(d3, _mm512_mul_epu32(h[2], r[1]));
        d3 = _mm512_add_epi64(d3, _mm512_mul_epu32(h[3], r[0]));
        d3 = _mm512_add_epi64(d3, _mm512_mul_epu32(h[4], r5[4]));
        __m512i d4 = _mm512_mul_epu32(h[0], r[4]);
        d4 = _mm512_add_epi64(d4, _mm512_mul_epu32(h[1], r[3]));
        d4 = _mm512_add_epi64(d4, _mm512_mul_epu32(h[2], r[2]));
        d4 = _mm512_add_epi64(d4, _mm512_mul_epu32(h[3], r[1]));
        d4 = _mm512_add_epi64(d4, _mm512_mul_epu32(h[4], r[0]));
        __m512i c = _mm512_srli_epi64(d0, 26);
        h[0] = _mm512_and_si512(d0, mask);
        d1 = _mm512_add_epi64(d1, c);
        c = _mm512_srli_epi64(d1, 26);
        h[1] = _mm512_and_si512(d1, mask);
        d2 = _mm512_add_epi64(d2, c);
        c = _mm512_srli_epi64(d2, 26);
        h[2] = _mm512_and_si512(d2, mask);
        d3 = _mm512_add_epi64(d3, c);
        c = _mm512_srli_epi64(d3, 26);
        h[3] = _mm512_and_si512(d3, mask);
        d4 = _mm512_add_epi64(d4, c);
        c = _mm512_srli_epi64(d4, 26);
        h[4] = _mm512_and_si512(d4, mask);
        h[0] = _mm512_add_epi64(h[0], _mm512_add_epi64(c, _mm512_slli_epi64(c, 2)));
        c = _mm512_srli_epi64(h[0], 26);
        h[0] = _mm512_and_si512(h[0], mask);
        h[1] = _mm512_add_epi64(h[1], c);
    }
    // The lanes added up, carried, and back in 44-bit limbs.
    std::uint64_t l[5];
    for (int i = 0; i < 5; ++i)
        l[i] = std::uint64_t(_mm512_reduce_add_epi64(h[i]));
    std::uint64_t c;
    for (int i = 0; i < 4; ++i)
        c = l[i] >> 26, l[i] &= kMask26, l[i + 1] += c;
    c = l[4] >> 26, l[4] &= kMask26, l[0] += c * 5;
    c = l[0] >> 26, l[0] &= kMask26, l[1] += c;
    const std::uint64_t t0 = l[0] + (l[1] << 26);
    fH[0] = t0 & kMask44;
    const std::uint64_t t1 = (t0 >> 44) + (l[2] << 8) + (l[3] << 34);
    fH[1] = t1 & kMask44;
    fH[2] = (t1 >> 44) + (l[4] << 16);
    sodium_memzero(l, sizeof l);
    sodium_memzero(h26, sizeof h26);
}

#pragma GCC diagnostic pop

// Poly1305 over a record: the own code above on the AVX-512 path, else the
// library's.
class TRecordMac {
public:
    explicit TRecordMac(const std::uint8_t* key)
    {
        if (dcp_cpu::Enabled(dcp_cpu::kAvx512))
            fOwn.emplace(key);
        else
            crypto_onetimeauth_poly1305_init(&fLibrary, key);
    }
    ~TRecordMac() { sodium_memzero(&fLibrary, sizeof fLibrary); }
    TRecordMac(const TRecordMac&) = delete;
    TRecordMac& operator=(const TRecordMac&) = delete;

    void Update(const std::uint8_t* p, std::size_t count)
    {
        if (fOwn)
            fOwn->Update(p, count);
        else
            crypto_onetimeauth_poly1305_update(&fLibrary, p, count);
    }
    void Final(std::uint8_t* mac)
    {
        if (fOwn)
            fOwn->Final(mac);
        else
            crypto_onetimeauth_poly1305_final(&fLibrary, mac);
    }

private:
    std::optional<TPoly1305> fOwn;
    crypto_onetimeauth_poly1305_state fLibrary{};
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
    case TSealFailure::WrongPassword: return "The password is wrong.";
    case TSealFailure::Damaged: return "The file is damaged or was changed.";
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
