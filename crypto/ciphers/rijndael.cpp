// AES, FIPS 197, with 32-bit T-tables. Key bytes are padded with zeros to 16,
// 24 or 32 bytes (10, 12 or 14 rounds), so a 160-bit key is an AES-192 key
// whose last four bytes are zero. Block and key bytes are in FIPS 197 order;
// a state column is one big-endian word.
#include "crypto/ciphers/rijndael.h"

#include "crypto/bytes.h"
#include "crypto/cpu_features.h"

#include <array>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Set only where the x86 intrinsics exist; PrepareKey still asks the processor before any key runs
// the instruction paths.
#define QVR_AES_NI 1
#endif

namespace qvr {

namespace {

using dcp_bytes::LoadBE32;
using dcp_bytes::Ror32;
using dcp_bytes::StoreBE32;

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr std::uint8_t XTime(std::uint8_t a) { return std::uint8_t((a << 1) ^ ((a & 0x80) ? 0x1B : 0)); }

// Shift-and-add product: for each set bit of b, a times that power of x is XORed in. Example from
// FIPS 197: Mul(0x57, 0x13) adds 0x57, 0xAE and 0x07 (0x57 times x^4) to give 0xFE.
constexpr std::uint8_t Mul(std::uint8_t a, std::uint8_t b)
{
    std::uint8_t r = 0;
    // b shifts right each step, so the loop ends after at most eight steps, and at once for b = 0.
    for (; b; b >>= 1, a = XTime(a))
        if (b & 1)
            r ^= a;
    return r;
}

// Called only with n from 1 to 4, where both shifts stay below 8.
constexpr std::uint8_t Rotl8(std::uint8_t v, int n) { return std::uint8_t((v << n) | (v >> (8 - n))); }

// Built once at compile time by BuildTables; the encryption rounds read te and sbox, the
// decryption rounds td and inv.
struct AesTables {
    std::array<std::uint8_t, 256> sbox{}, inv{};
    // te[0][x] is the MixColumns column of S(x): (2s, s, s, 3s) big-endian;
    // te[i] is te[0] rotated right by 8*i bits. td likewise with InvS(x) and
    // the InvMixColumns column (14, 9, 13, 11).
    std::array<std::array<std::uint32_t, 256>, 4> te{}, td{};
};

constexpr AesTables BuildTables()
{
    AesTables t;
    // Walk the multiplicative group with the generator 3 to get logarithms,
    // then the inverse of x = 3^l is 3^(255 - l).
    std::array<std::uint8_t, 256> exp{}, log{};
    std::uint8_t p = 1;
    // Since 3 generates all 255 nonzero elements, these 255 steps fill log for every nonzero byte
    // exactly once; log[0] stays 0 and is never read, because zero is handled apart.
    for (int i = 0; i < 255; ++i) {
        exp[i] = p;
        log[p] = std::uint8_t(i);
        p = Mul(p, 3);
    }
    for (int x = 0; x < 256; ++x) {
        // Zero has no inverse and maps to zero. For x = 1, log is 0 and the modulo turns index 255
        // into 0, so b = exp[0] = 1.
        const std::uint8_t b = x == 0 ? 0 : exp[(255 - log[x]) % 255];
        // Affine map: b ^ rotl(b,1) ^ rotl(b,2) ^ rotl(b,3) ^ rotl(b,4) ^ 0x63.
        const std::uint8_t s = std::uint8_t(b ^ Rotl8(b, 1) ^ Rotl8(b, 2) ^ Rotl8(b, 3) ^ Rotl8(b, 4) ^ 0x63);
        t.sbox[x] = s;
        // inv is filled as the inverse permutation, which needs each s to occur exactly once.
        t.inv[s] = std::uint8_t(x);
    }
    for (int x = 0; x < 256; ++x) {
        const std::uint8_t s = t.sbox[x], v = t.inv[x];
        // Example for x = 0: s = 0x63, 2s = 0xC6 and 3s = 0xC6 ^ 0x63 = 0xA5, so te[0][0] =
        // 0xC66363A5.
        const std::uint32_t e = std::uint32_t(Mul(s, 2)) << 24 | std::uint32_t(s) << 16 | std::uint32_t(s) << 8 | Mul(s, 3);
        const std::uint32_t d = std::uint32_t(Mul(v, 14)) << 24 | std::uint32_t(Mul(v, 9)) << 16
                                | std::uint32_t(Mul(v, 13)) << 8 | Mul(v, 11);
        for (int i = 0; i < 4; ++i) {
            // The left half of the rotation is skipped for i = 0, where a shift by 32 would be
            // undefined. For x = 0, te[1][0] = 0xA5C66363.
            t.te[i][x] = (e >> (8 * i)) | (i ? e << (32 - 8 * i) : 0);
            t.td[i][x] = (d >> (8 * i)) | (i ? d << (32 - 8 * i) : 0);
        }
    }
    return t;
}

// constexpr forces the whole construction into compilation, so no table is built at run time and
// the static_assert sees the result.
constexpr AesTables kT = BuildTables();

static_assert(kT.sbox[0x00] == 0x63 && kT.sbox[0x53] == 0xED && kT.inv[0x63] == 0x00, "AES S-box");

constexpr auto& Te0 = kT.te[0];
constexpr auto& Te1 = kT.te[1];
constexpr auto& Te2 = kT.te[2];
constexpr auto& Te3 = kT.te[3];
constexpr auto& Td0 = kT.td[0];
constexpr auto& Td1 = kT.td[1];
constexpr auto& Td2 = kT.td[2];
constexpr auto& Td3 = kT.td[3];
constexpr auto& Sbox = kT.sbox;
constexpr auto& InvSbox = kT.inv;

// SubBytes on one key-schedule word, byte by byte.
inline std::uint32_t SubWord(std::uint32_t w)
{
    return std::uint32_t(Sbox[w >> 24]) << 24 | std::uint32_t(Sbox[(w >> 16) & 0xFF]) << 16
           | std::uint32_t(Sbox[(w >> 8) & 0xFF]) << 8 | Sbox[w & 0xFF];
}

// InvMixColumns of one column: Td*(S(x)) = InvMixColumns contribution of x.
inline std::uint32_t InvMixColumn(std::uint32_t w)
{
    // Pre-applying Sbox cancels the InvS inside each Td table, and since Td1..Td3 are Td0 rotated,
    // the XOR of the four lookups is the whole mixed column.
    return Td0[Sbox[w >> 24]] ^ Td1[Sbox[(w >> 16) & 0xFF]] ^ Td2[Sbox[(w >> 8) & 0xFF]] ^ Td3[Sbox[w & 0xFF]];
}

} // namespace

void TDCP_rijndael::PrepareKey(const std::uint8_t* key, unsigned size)
{
    // size is in bits and any part byte is dropped. Example: a 160-bit key gives m = 20, which
    // rounds up to nk = 6 and 12 rounds; up to 16 bytes give nk = 4, above 24 give nk = 8.
    const unsigned m = size / 8;
    const unsigned nk = m <= 16 ? 4 : m <= 24 ? 6 : 8; // key length in words
    numrounds = int(nk) + 6;
    // Round-key words needed: 44, 52 or 60 for 10, 12 or 14 rounds.
    const unsigned total = 4 * unsigned(numrounds + 1);

    // The zero buffer supplies the padding bytes between m and 4 * nk.
    std::uint8_t k[32] = {};
    std::memcpy(k, key, m);
    // Sized for the largest schedule, 60 words, whatever nk is.
    std::uint32_t w[4 * (kMaxRounds + 1)];
    for (unsigned i = 0; i < nk; ++i)
        w[i] = LoadBE32(k + 4 * i);
    // rcon doubles in GF(2^8) at each use: 01, 02, 04 up to 80, then 1B and 36.
    std::uint8_t rcon = 1;
    for (unsigned i = nk; i < total; ++i) {
        std::uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            // Rotating right by 24 is RotWord (the top byte moves to the bottom); rcon goes in the
            // top byte because a column word is big-endian.
            temp = SubWord(Ror32(temp, 24)) ^ std::uint32_t(rcon) << 24;
            rcon = XTime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            temp = SubWord(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
    // Only rows 0 to numrounds are written; higher rows are never read while this key is set.
    std::memcpy(rk, w, total * 4);

    const int nr = numrounds;
    // The equivalent inverse cipher uses the last encryption round key first and the first one
    // last, both without InvMixColumns, since the whitening keys meet no MixColumns.
    for (int c = 0; c < 4; ++c) {
        drk[0][c] = rk[nr][c];
        drk[nr][c] = rk[0][c];
    }
    // Inner keys are taken in reverse order through InvMixColumns, so a decryption round can add
    // its key after the Td lookups, the same shape as an encryption round.
    for (int r = 1; r < nr; ++r)
        for (int c = 0; c < 4; ++c)
            drk[r][c] = InvMixColumn(rk[nr - r][c]);

    // Storing each column big-endian lays the bytes out in FIPS 197 state order, the order the AES
    // instructions take from a 16-byte load.
    for (int r = 0; r <= nr; ++r)
        for (int c = 0; c < 4; ++c) {
            StoreBE32(ekb[r] + 4 * c, rk[r][c]);
            StoreBE32(dkb[r] + 4 * c, drk[r][c]);
        }
#ifdef QVR_AES_NI
    // With no AES-NI the tables run; kVaes512 is chosen when Enabled accepts the combined VAES and
    // AVX-512 mask, otherwise the AES instructions alone.
    fAesPath = !dcp_cpu::Enabled(dcp_cpu::kAesNi)                                ? kPortable
               : dcp_cpu::Enabled(dcp_cpu::Feature(dcp_cpu::kVaes | dcp_cpu::kAvx512)) ? kVaes512
                                                                                      : kAesNi;
#else
    fAesPath = kPortable;
#endif

    // k and w held key material on the stack and are wiped before they go out of scope.
    BurnBytes(k, sizeof k, 0);
    BurnBytes(w, sizeof w, 0);
}

void TDCP_rijndael::Burn()
{
    // Rounds reports 0 after Burn, and with kPortable both CBC helpers return 0 blocks until a new
    // key is set.
    numrounds = 0;
    fAesPath = kPortable;
    BurnBytes(rk, sizeof rk, 0);
    BurnBytes(drk, sizeof drk, 0);
    BurnBytes(ekb, sizeof ekb, 0);
    BurnBytes(dkb, sizeof dkb, 0);
    TDCP_blockcipher128::Burn();
}

void TDCP_rijndael::EncryptBlockPortable(const std::uint8_t* in, std::uint8_t* out) const
{
    // The first AddRoundKey is folded into loading the four columns.
    std::uint32_t s0 = LoadBE32(in) ^ rk[0][0];
    std::uint32_t s1 = LoadBE32(in + 4) ^ rk[0][1];
    std::uint32_t s2 = LoadBE32(in + 8) ^ rk[0][2];
    std::uint32_t s3 = LoadBE32(in + 12) ^ rk[0][3];
    const int nr = numrounds;
    // numrounds - 1 full rounds. In t0, row 0 comes from s0, row 1 from s1, row 2 from s2 and row
    // 3 from s3: this offset of one column per row is ShiftRows, and each Te lookup adds SubBytes
    // and MixColumns for that byte.
    for (int r = 1; r < nr; ++r) {
        const std::uint32_t* k = rk[r];
        const std::uint32_t t0 = Te0[s0 >> 24] ^ Te1[(s1 >> 16) & 0xFF] ^ Te2[(s2 >> 8) & 0xFF] ^ Te3[s3 & 0xFF] ^ k[0];
        const std::uint32_t t1 = Te0[s1 >> 24] ^ Te1[(s2 >> 16) & 0xFF] ^ Te2[(s3 >> 8) & 0xFF] ^ Te3[s0 & 0xFF] ^ k[1];
        const std::uint32_t t2 = Te0[s2 >> 24] ^ Te1[(s3 >> 16) & 0xFF] ^ Te2[(s0 >> 8) & 0xFF] ^ Te3[s1 & 0xFF] ^ k[2];
        const std::uint32_t t3 = Te0[s3 >> 24] ^ Te1[(s0 >> 16) & 0xFF] ^ Te2[(s1 >> 8) & 0xFF] ^ Te3[s2 & 0xFF] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    // Last round: SubBytes and ShiftRows without MixColumns.
    auto last = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return std::uint32_t(Sbox[a >> 24]) << 24 | std::uint32_t(Sbox[(b >> 16) & 0xFF]) << 16
               | std::uint32_t(Sbox[(c >> 8) & 0xFF]) << 8 | Sbox[d & 0xFF];
    };
    const std::uint32_t* k = rk[nr];
    // The arguments rotate by one column per output word, the same ShiftRows pattern as t0 to t3.
    StoreBE32(out, last(s0, s1, s2, s3) ^ k[0]);
    StoreBE32(out + 4, last(s1, s2, s3, s0) ^ k[1]);
    StoreBE32(out + 8, last(s2, s3, s0, s1) ^ k[2]);
    StoreBE32(out + 12, last(s3, s0, s1, s2) ^ k[3]);
}

void TDCP_rijndael::DecryptBlockPortable(const std::uint8_t* in, std::uint8_t* out) const
{
    // drk[0] is rk[numrounds], so decryption starts with the last encryption key.
    std::uint32_t s0 = LoadBE32(in) ^ drk[0][0];
    std::uint32_t s1 = LoadBE32(in + 4) ^ drk[0][1];
    std::uint32_t s2 = LoadBE32(in + 8) ^ drk[0][2];
    std::uint32_t s3 = LoadBE32(in + 12) ^ drk[0][3];
    const int nr = numrounds;
    for (int r = 1; r < nr; ++r) {
        const std::uint32_t* k = drk[r];
        // InvShiftRows moves rows the other way: column 0 takes row 1 from s3, row 2 from s2 and
        // row 3 from s1.
        const std::uint32_t t0 = Td0[s0 >> 24] ^ Td1[(s3 >> 16) & 0xFF] ^ Td2[(s2 >> 8) & 0xFF] ^ Td3[s1 & 0xFF] ^ k[0];
        const std::uint32_t t1 = Td0[s1 >> 24] ^ Td1[(s0 >> 16) & 0xFF] ^ Td2[(s3 >> 8) & 0xFF] ^ Td3[s2 & 0xFF] ^ k[1];
        const std::uint32_t t2 = Td0[s2 >> 24] ^ Td1[(s1 >> 16) & 0xFF] ^ Td2[(s0 >> 8) & 0xFF] ^ Td3[s3 & 0xFF] ^ k[2];
        const std::uint32_t t3 = Td0[s3 >> 24] ^ Td1[(s2 >> 16) & 0xFF] ^ Td2[(s1 >> 8) & 0xFF] ^ Td3[s0 & 0xFF] ^ k[3];
        s0 = t0;
        s1 = t1;
        s2 = t2;
        s3 = t3;
    }
    // Last round: InvShiftRows and InvSubBytes without InvMixColumns.
    auto last = [](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        return std::uint32_t(InvSbox[a >> 24]) << 24 | std::uint32_t(InvSbox[(b >> 16) & 0xFF]) << 16
               | std::uint32_t(InvSbox[(c >> 8) & 0xFF]) << 8 | InvSbox[d & 0xFF];
    };
    const std::uint32_t* k = drk[nr];
    // Same byte choice as the Td rounds above, with the inverse S-box and no mixing.
    StoreBE32(out, last(s0, s3, s2, s1) ^ k[0]);
    StoreBE32(out + 4, last(s1, s0, s3, s2) ^ k[1]);
    StoreBE32(out + 8, last(s2, s1, s0, s3) ^ k[2]);
    StoreBE32(out + 12, last(s3, s2, s1, s0) ^ k[3]);
}

// ---------------------------------------------------------------------------
// AES instructions. The round keys are the ones above as bytes: aesenc runs
// one full round, aesdec one round of the equivalent inverse cipher (whose
// keys drk already have InvMixColumns applied), which is what dkb holds.
// ---------------------------------------------------------------------------
#ifdef QVR_AES_NI
namespace {

// Lets these functions use the AES and SSE4.1 instructions whatever the rest of the file is built
// for; they are reached only when fAesPath is not kPortable.
#define QVR_TARGET_AES __attribute__((target("aes,sse4.1")))

// Aligned loads: each row of ekb and dkb is 16 bytes and both arrays are declared alignas(16).
template <int NR>
QVR_TARGET_AES inline void LoadKeys(__m128i* k, const std::uint8_t (*bytes)[16])
{
    for (int r = 0; r <= NR; ++r)
        k[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[r]));
}

// Unaligned forms, since the caller's buffers carry no alignment rule.
QVR_TARGET_AES inline __m128i Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
QVR_TARGET_AES inline void Store(std::uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// Each block's input depends on the ciphertext before it, so blocks go through one at a time; the
// NR + 1 round keys stay in registers for the whole call.
template <int NR>
QVR_TARGET_AES void NiEncryptCBC(const std::uint8_t (*ekb)[16], std::uint8_t* cv, const std::uint8_t* in,
                                 std::uint8_t* out, std::size_t n)
{
    __m128i k[NR + 1];
    LoadKeys<NR>(k, ekb);
    __m128i v = Load(cv);
    for (; n; --n, in += 16, out += 16) {
        // The whitening of the next plaintext is off the chain of rounds.
        v = _mm_xor_si128(v, _mm_xor_si128(Load(in), k[0]));
#pragma GCC unroll 14
        for (int r = 1; r < NR; ++r)
            v = _mm_aesenc_si128(v, k[r]);
        v = _mm_aesenclast_si128(v, k[NR]);
        Store(out, v);
    }
    // The last ciphertext goes back to cv so that the next call continues the same chain; with n =
    // 0 cv is rewritten unchanged.
    Store(cv, v);
}

// Eight blocks at a time: all eight ciphertexts are read before any output
// is written, so in may equal out.
template <int NR>
QVR_TARGET_AES void NiDecryptCBC(const std::uint8_t (*dkb)[16], std::uint8_t* cv, const std::uint8_t* in,
                                 std::uint8_t* out, std::size_t n)
{
    // Decrypting a block needs only its own ciphertext, so eight blocks go through the rounds side
    // by side; only the final XOR links them.
    constexpr int W = 8;
    __m128i k[NR + 1];
    LoadKeys<NR>(k, dkb);
    __m128i iv = Load(cv);
    for (; n >= W; n -= W, in += 16 * W, out += 16 * W) {
        __m128i c[W], x[W];
#pragma GCC unroll 8
        for (int i = 0; i < W; ++i) {
            c[i] = Load(in + 16 * i);
            x[i] = _mm_xor_si128(c[i], k[0]);
        }
#pragma GCC unroll 14
        for (int r = 1; r < NR; ++r) {
#pragma GCC unroll 8
            for (int i = 0; i < W; ++i)
                x[i] = _mm_aesdec_si128(x[i], k[r]);
        }
#pragma GCC unroll 8
        for (int i = 0; i < W; ++i)
            x[i] = _mm_aesdeclast_si128(x[i], k[NR]);
        // The first block of a group chains to iv (cv or the last ciphertext of the previous
        // group), the others to ciphertexts kept in c, never to what was just written to out.
        Store(out, _mm_xor_si128(x[0], iv));
#pragma GCC unroll 8
        for (int i = 1; i < W; ++i)
            Store(out + 16 * i, _mm_xor_si128(x[i], c[i - 1]));
        iv = c[W - 1];
    }
    // The last n mod 8 blocks, one at a time.
    for (; n; --n, in += 16, out += 16) {
        const __m128i c = Load(in);
        __m128i x = _mm_xor_si128(c, k[0]);
#pragma GCC unroll 14
        for (int r = 1; r < NR; ++r)
            x = _mm_aesdec_si128(x, k[r]);
        x = _mm_aesdeclast_si128(x, k[NR]);
        Store(out, _mm_xor_si128(x, iv));
        iv = c;
    }
    // iv ends as the last ciphertext read, which is the next call's chaining value.
    Store(cv, iv);
}

// Vector AES on 512-bit registers: four blocks per register, four registers
// (sixteen blocks) per step. The chaining input of each block is the block
// before it, taken from the registers already loaded: lanes 6-7 of the
// previous register followed by lanes 0-5 of the current one.
#define QVR_TARGET_VAES __attribute__((target("aes,sse4.1,avx2,avx512f,avx512bw,avx512vl,vaes")))
// GCC 12's AVX-512 headers start some intrinsics from a self-initialised
// "undefined" register, which -Wuninitialized reports.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

template <int NR>
QVR_TARGET_VAES void VaesDecryptCBC(const std::uint8_t (*dkb)[16], std::uint8_t* cv, const std::uint8_t* in,
                                    std::uint8_t* out, std::size_t n)
{
    // Four 512-bit registers per step, each holding four blocks.
    constexpr int W = 4;
    __m512i k[NR + 1];
    for (int r = 0; r <= NR; ++r)
        k[r] = _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(dkb[r])));
    // Only the top lane (the last block before the next step) is ever used.
    __m512i last = _mm512_broadcast_i32x4(Load(cv));
    for (; n >= 4 * W; n -= 4 * W, in += 64 * W, out += 64 * W) {
        __m512i c[W], x[W];
#pragma GCC unroll 4
        for (int i = 0; i < W; ++i) {
            c[i] = _mm512_loadu_si512(in + 64 * i);
            x[i] = _mm512_xor_si512(c[i], k[0]);
        }
#pragma GCC unroll 14
        for (int r = 1; r < NR; ++r) {
#pragma GCC unroll 4
            for (int i = 0; i < W; ++i)
                x[i] = _mm512_aesdec_epi128(x[i], k[r]);
        }
#pragma GCC unroll 4
        for (int i = 0; i < W; ++i) {
            x[i] = _mm512_aesdeclast_epi128(x[i], k[NR]);
            // Example for i = 0: the result's first block is the top block of last, and its other
            // three are blocks 0 to 2 of c[0].
            const __m512i prev = _mm512_alignr_epi64(c[i], i ? c[i - 1] : last, 6);
            _mm512_storeu_si512(out + 64 * i, _mm512_xor_si512(x[i], prev));
        }
        last = c[W - 1];
    }
    // The top 128-bit lane of last is the last ciphertext processed, or cv itself when fewer than
    // 16 blocks came in.
    Store(cv, _mm512_extracti32x4_epi32(last, 3));
    // The remaining fewer than 16 blocks go to the eight-block code, which reads the chaining
    // value just stored in cv, so that store must come first.
    if (n)
        NiDecryptCBC<NR>(dkb, cv, in, out, n);
}

#pragma GCC diagnostic pop
#undef QVR_TARGET_VAES

// One block with the round count known only at run time; each round key is loaded from ekb as it
// is used.
QVR_TARGET_AES void NiEncryptBlock(const std::uint8_t (*ekb)[16], int nr, const std::uint8_t* in, std::uint8_t* out)
{
    __m128i v = _mm_xor_si128(Load(in), Load(ekb[0]));
    for (int r = 1; r < nr; ++r)
        v = _mm_aesenc_si128(v, Load(ekb[r]));
    Store(out, _mm_aesenclast_si128(v, Load(ekb[nr])));
}

QVR_TARGET_AES void NiDecryptBlock(const std::uint8_t (*dkb)[16], int nr, const std::uint8_t* in, std::uint8_t* out)
{
    __m128i v = _mm_xor_si128(Load(in), Load(dkb[0]));
    for (int r = 1; r < nr; ++r)
        v = _mm_aesdec_si128(v, Load(dkb[r]));
    Store(out, _mm_aesdeclast_si128(v, Load(dkb[nr])));
}

#undef QVR_TARGET_AES

} // namespace
#endif

// kAesNi and kVaes512 both take the instruction path for a single block.
void TDCP_rijndael::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const
{
#ifdef QVR_AES_NI
    if (fAesPath != kPortable)
        return NiEncryptBlock(ekb, numrounds, in, out);
#endif
    EncryptBlockPortable(in, out);
}

void TDCP_rijndael::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const
{
#ifdef QVR_AES_NI
    if (fAesPath != kPortable)
        return NiDecryptBlock(dkb, numrounds, in, out);
#endif
    DecryptBlockPortable(in, out);
}

// Returns the number of blocks done: all of them on the instruction path, 0 otherwise, in which
// case the caller has to run the blocks some other way. There is no vector-AES encryption, since
// CBC encryption is a chain.
std::size_t TDCP_rijndael::EncryptCBCBlocks(std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t blocks) const
{
#ifdef QVR_AES_NI
    if (fAesPath != kPortable) {
        switch (numrounds) {
        case 10: NiEncryptCBC<10>(ekb, cv, in, out, blocks); return blocks;
        case 12: NiEncryptCBC<12>(ekb, cv, in, out, blocks); return blocks;
        case 14: NiEncryptCBC<14>(ekb, cv, in, out, blocks); return blocks;
        }
    }
#endif
    return 0;
}

std::size_t TDCP_rijndael::DecryptCBCBlocks(std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                                            std::size_t blocks) const
{
#ifdef QVR_AES_NI
    // Checked before kAesNi; either path processes every block passed in.
    if (fAesPath == kVaes512) {
        switch (numrounds) {
        case 10: VaesDecryptCBC<10>(dkb, cv, in, out, blocks); return blocks;
        case 12: VaesDecryptCBC<12>(dkb, cv, in, out, blocks); return blocks;
        case 14: VaesDecryptCBC<14>(dkb, cv, in, out, blocks); return blocks;
        }
    }
    if (fAesPath == kAesNi) {
        switch (numrounds) {
        case 10: NiDecryptCBC<10>(dkb, cv, in, out, blocks); return blocks;
        case 12: NiDecryptCBC<12>(dkb, cv, in, out, blocks); return blocks;
        case 14: NiDecryptCBC<14>(dkb, cv, in, out, blocks); return blocks;
        }
    }
#endif
    return 0;
}

// FIPS 197 Appendix C: the same plaintext under the 128, 192 and 256-bit
// example keys 00 01 02 ... .
bool TDCP_rijndael::ClassSelfTest()
{
    static const std::uint8_t plain[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                           0x88, 0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff};
    static const std::uint8_t expected[3][16] = {
        {0x69, 0xc4, 0xe0, 0xd8, 0x6a, 0x7b, 0x04, 0x30, 0xd8, 0xcd, 0xb7, 0x80, 0x70, 0xb4, 0xc5, 0x5a},
        {0xdd, 0xa9, 0x7c, 0xa4, 0x86, 0x4c, 0xdf, 0xe0, 0x6e, 0xaf, 0x70, 0xa0, 0xec, 0x0d, 0x71, 0x91},
        {0x8e, 0xa2, 0xb7, 0xca, 0x51, 0x67, 0x45, 0xbf, 0xea, 0xfc, 0x49, 0x90, 0x4b, 0x49, 0x60, 0x89},
    };
    std::uint8_t key[32];
    for (int i = 0; i < 32; ++i)
        key[i] = std::uint8_t(i);
    TDCP_rijndael aes;
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        // 128 + 64 * i gives 128, 192 and 256 bits; PrepareKey copies only size / 8 bytes, so the
        // three keys are the first 16, 24 and 32 bytes of key.
        aes.Init(key, unsigned(128 + 64 * i), nullptr);
        std::uint8_t block[16];
        // The same object is keyed three times, so each pass also checks that a new key replaces
        // the round keys of the one before.
        aes.EncryptECB(plain, block);
        ok = ok && std::memcmp(block, expected[i], 16) == 0;
        // Decrypts in place, with in and out the same buffer.
        aes.DecryptECB(block, block);
        ok = ok && std::memcmp(block, plain, 16) == 0;
    }
    // True only if all six comparisons matched.
    return ok;
}

} // namespace qvr
