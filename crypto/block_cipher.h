// Block-cipher layer: the block cipher base, its 64-bit and 128-bit variants
// with the five chaining modes, and TDCP_blockcipherImpl, which a concrete
// algorithm derives from to get the modes running over its own inlined block
// transform.
#pragma once

#include "crypto/cipher.h"

#include <cstring>

namespace qvr {

class TDCP_blockcipher : public TDCP_cipher {
public:
    void Encrypt(const void* indata, void* outdata, std::size_t size) override;
    void Decrypt(const void* indata, void* outdata, std::size_t size) override;
    std::string EncryptString(const std::string& str) override;
    std::string DecryptString(const std::string& str) override;

    virtual int GetBlockSize() const { return -1; }
    virtual void SetIV(const void* /*value*/) {}
    virtual void GetIV(void* /*value*/) const {}
    virtual void EncryptECB(const void* /*indata*/, void* /*outdata*/) const {}
    virtual void DecryptECB(const void* /*indata*/, void* /*outdata*/) const {}
    virtual void EncryptCBC(const void*, void*, std::size_t) {}
    virtual void DecryptCBC(const void*, void*, std::size_t) {}
    virtual void EncryptCFB8bit(const void*, void*, std::size_t) {}
    virtual void DecryptCFB8bit(const void*, void*, std::size_t) {}
    virtual void EncryptCFBblock(const void*, void*, std::size_t) {}
    virtual void DecryptCFBblock(const void*, void*, std::size_t) {}
    virtual void EncryptOFB(const void*, void*, std::size_t) {}
    virtual void DecryptOFB(const void*, void*, std::size_t) {}
    virtual void EncryptCTR(const void*, void*, std::size_t) {}
    virtual void DecryptCTR(const void*, void*, std::size_t) {}

    TDCP_ciphermode CipherMode() const { return fCipherMode; }
    void SetCipherMode(TDCP_ciphermode mode) { fCipherMode = mode; }
    int BlockSize() const { return GetBlockSize(); }

protected:
    TDCP_blockcipher() = default;
    // The algorithm's key schedule: key bytes and key size in bits. Only the
    // first size/8 bytes are used.
    virtual void PrepareKey(const std::uint8_t* key, unsigned size) = 0;
    void CheckInitialized() const
    {
        if (!fInitialized)
            throw EDCP_blockcipher(kTextCipherNotInitialized);
    }

    TDCP_ciphermode fCipherMode = cmCBC;
};

// The chaining modes over a block transform of N bytes. E encrypts and D
// decrypts one block (in, out may be the same). cv is the chaining value.
// Input and output may be the same buffer.
namespace dcp_modes {

template <std::size_t N>
inline void XorBlock(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::size_t n = N)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = a[i] ^ b[i];
}

template <std::size_t N>
inline void AdvanceCounter(std::uint8_t* cv)
{
    for (std::size_t i = N; i-- > 0;) {
        if (++cv[i] != 0)
            break;
    }
}

template <std::size_t N, class E>
inline void Tail(E& enc, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out, std::size_t r)
{
    if (r == 0)
        return;
    enc(cv, cv);
    XorBlock<N>(out, in, cv, r);
}

template <std::size_t N, class E>
void EncryptCBC(E enc, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out, std::size_t size)
{
    std::size_t q = size / N;
    // The chaining value lives in a local block during the loop: it cannot
    // alias the data, so it stays in registers.
    std::uint8_t v[N];
    std::memcpy(v, cv, N);
    for (std::size_t b = 0; b < q; ++b, in += N, out += N) {
        XorBlock<N>(v, v, in);
        enc(v, v);
        std::memcpy(out, v, N);
    }
    std::memcpy(cv, v, N);
    Tail<N>(enc, cv, in, out, size % N);
}

template <std::size_t N, class E, class D>
void DecryptCBC(E enc, D dec, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out, std::size_t size)
{
    std::size_t q = size / N;
    std::uint8_t c[N], p[N];
    for (std::size_t b = 0; b < q; ++b, in += N, out += N) {
        std::memcpy(c, in, N);
        dec(c, p);
        XorBlock<N>(out, p, cv);
        std::memcpy(cv, c, N);
    }
    Tail<N>(enc, cv, in, out, size % N);
}

// CBC decryption over a many-block transform: decBlocks(in, out, n) decrypts
// n independent blocks (ECB), which lets the algorithm interleave them. Each
// batch of input blocks is copied first, so out may equal in.
template <std::size_t N, class E, class DB>
void DecryptCBCBatched(E enc, DB decBlocks, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
                       std::size_t size)
{
    constexpr std::size_t kBatch = 512 / N;
    std::size_t q = size / N;
    alignas(64) std::uint8_t c[kBatch * N];
    alignas(64) std::uint8_t p[kBatch * N];
    while (q) {
        const std::size_t k = q < kBatch ? q : kBatch;
        std::memcpy(c, in, k * N);
        decBlocks(c, p, k);
        XorBlock<N>(out, p, cv);
        for (std::size_t j = N; j < k * N; ++j)
            out[j] = std::uint8_t(p[j] ^ c[j - N]);
        std::memcpy(cv, c + (k - 1) * N, N);
        in += k * N;
        out += k * N;
        q -= k;
    }
    Tail<N>(enc, cv, in, out, size % N);
}

template <std::size_t N, class E>
void CFB8bit(E enc, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out, std::size_t size, bool encrypting)
{
    std::uint8_t k[N];
    for (std::size_t i = 0; i < size; ++i) {
        enc(cv, k);
        std::uint8_t x = in[i];
        std::uint8_t y = x ^ k[0];
        out[i] = y;
        std::memmove(cv, cv + 1, N - 1);
        cv[N - 1] = encrypting ? y : x;
    }
}

template <std::size_t N, class E>
void CFBblock(E enc, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out, std::size_t size, bool encrypting)
{
    std::size_t q = size / N;
    std::uint8_t c[N];
    for (std::size_t b = 0; b < q; ++b, in += N, out += N) {
        enc(cv, cv);
        if (encrypting) {
            XorBlock<N>(cv, in, cv);
            std::memcpy(out, cv, N);
        } else {
            std::memcpy(c, in, N);
            XorBlock<N>(out, c, cv);
            std::memcpy(cv, c, N);
        }
    }
    Tail<N>(enc, cv, in, out, size % N);
}

template <std::size_t N, class E>
void OFB(E enc, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out, std::size_t size)
{
    std::size_t q = size / N;
    for (std::size_t b = 0; b < q; ++b, in += N, out += N) {
        enc(cv, cv);
        XorBlock<N>(out, in, cv);
    }
    Tail<N>(enc, cv, in, out, size % N);
}

template <std::size_t N, class E>
void CTR(E enc, std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out, std::size_t size)
{
    std::size_t q = size / N;
    std::size_t r = size % N;
    std::uint8_t k[N];
    for (std::size_t b = 0; b < q; ++b, in += N, out += N) {
        enc(cv, k);
        AdvanceCounter<N>(cv);
        XorBlock<N>(out, in, k);
    }
    if (r) {
        enc(cv, k);
        AdvanceCounter<N>(cv);
        XorBlock<N>(out, in, k, r);
    }
}

} // namespace dcp_modes

// The 64-bit and 128-bit block layers: one algorithm with the block length as
// parameter. Modes here run over the virtual EncryptECB/DecryptECB; concrete
// ciphers derive through TDCP_blockcipherImpl, which overrides them with the
// same mode code over the inlined block transform.
template <std::size_t N>
class TDCP_blockcipherN : public TDCP_blockcipher {
public:
    static constexpr std::size_t kBlockBytes = N;
    static constexpr int kBlockSize = int(N * 8);

    int GetBlockSize() const override { return kBlockSize; }

    void Init(const void* key, unsigned size, const void* initVector) override
    {
        TDCP_cipher::Init(key, size, initVector);
        PrepareKey(static_cast<const std::uint8_t*>(key), size);
        if (initVector) {
            std::memcpy(IV, initVector, N);
        } else {
            std::memset(IV, 0, N);
            EncryptECB(IV, IV);
        }
        std::memcpy(CV, IV, N);
    }

    void Burn() override
    {
        BurnBytes(IV, N, 0xFF);
        BurnBytes(CV, N, 0xFF);
        fInitialized = false;
    }

    void Reset() override
    {
        CheckInitialized();
        std::memcpy(CV, IV, N);
    }

    void SetIV(const void* value) override
    {
        CheckInitialized();
        std::memcpy(IV, value, N);
        Reset();
    }

    void GetIV(void* value) const override
    {
        CheckInitialized();
        std::memcpy(value, CV, N);
    }

#define QVR_DCP_CBC_OPS(ENC, DEC)                                                                           \
    void EncryptCBC(const void* in, void* out, std::size_t size) override                                  \
    {                                                                                                       \
        CheckInitialized();                                                                                 \
        dcp_modes::EncryptCBC<N>(ENC, CV, In(in), Out(out), size);                                         \
    }                                                                                                       \
    void DecryptCBC(const void* in, void* out, std::size_t size) override                                  \
    {                                                                                                       \
        CheckInitialized();                                                                                 \
        dcp_modes::DecryptCBC<N>(ENC, DEC, CV, In(in), Out(out), size);                                    \
    }

#define QVR_DCP_MODE_OPS(ENC, DEC)                                                                          \
    void EncryptCFB8bit(const void* in, void* out, std::size_t size) override                              \
    {                                                                                                       \
        CheckInitialized();                                                                                 \
        dcp_modes::CFB8bit<N>(ENC, CV, In(in), Out(out), size, true);                                      \
    }                                                                                                       \
    void DecryptCFB8bit(const void* in, void* out, std::size_t size) override                              \
    {                                                                                                       \
        CheckInitialized();                                                                                 \
        dcp_modes::CFB8bit<N>(ENC, CV, In(in), Out(out), size, false);                                     \
    }                                                                                                       \
    void EncryptCFBblock(const void* in, void* out, std::size_t size) override                             \
    {                                                                                                       \
        CheckInitialized();                                                                                 \
        dcp_modes::CFBblock<N>(ENC, CV, In(in), Out(out), size, true);                                     \
    }                                                                                                       \
    void DecryptCFBblock(const void* in, void* out, std::size_t size) override                             \
    {                                                                                                       \
        CheckInitialized();                                                                                 \
        dcp_modes::CFBblock<N>(ENC, CV, In(in), Out(out), size, false);                                    \
    }                                                                                                       \
    void EncryptOFB(const void* in, void* out, std::size_t size) override                                  \
    {                                                                                                       \
        CheckInitialized();                                                                                 \
        dcp_modes::OFB<N>(ENC, CV, In(in), Out(out), size);                                                \
    }                                                                                                       \
    void DecryptOFB(const void* in, void* out, std::size_t size) override { EncryptOFB(in, out, size); }   \
    void EncryptCTR(const void* in, void* out, std::size_t size) override                                  \
    {                                                                                                       \
        CheckInitialized();                                                                                 \
        dcp_modes::CTR<N>(ENC, CV, In(in), Out(out), size);                                                \
    }                                                                                                       \
    void DecryptCTR(const void* in, void* out, std::size_t size) override { EncryptCTR(in, out, size); }

    QVR_DCP_CBC_OPS(VirtualEnc(), VirtualDec())
    QVR_DCP_MODE_OPS(VirtualEnc(), VirtualDec())

protected:
    static const std::uint8_t* In(const void* p) { return static_cast<const std::uint8_t*>(p); }
    static std::uint8_t* Out(void* p) { return static_cast<std::uint8_t*>(p); }

    std::uint8_t IV[N] = {};
    std::uint8_t CV[N] = {};

private:
    auto VirtualEnc() const
    {
        return [this](const std::uint8_t* i, std::uint8_t* o) { EncryptECB(i, o); };
    }
    auto VirtualDec() const
    {
        return [this](const std::uint8_t* i, std::uint8_t* o) { DecryptECB(i, o); };
    }
};

using TDCP_blockcipher64 = TDCP_blockcipherN<8>;
using TDCP_blockcipher128 = TDCP_blockcipherN<16>;

// Base of every concrete block cipher. Derived supplies:
//   static constexpr int kId, kMaxKeySize; static constexpr const char* kAlgorithm;
//   static bool ClassSelfTest();
//   void EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const;  (in may equal out)
//   void DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const;
//   void PrepareKey(const std::uint8_t* key, unsigned sizeBits) override;
//   void Burn() override;  (wipes its schedule, then Base::Burn())
// and may supply, for speed (each found by its signature; in may equal out):
//   std::size_t EncryptCBCBlocks(std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
//                                std::size_t blocks) const;
//   std::size_t DecryptCBCBlocks(std::uint8_t* cv, const std::uint8_t* in, std::uint8_t* out,
//                                std::size_t blocks) const;
//       CBC over whole blocks with the chaining value cv (updated). They return
//       how many blocks they did: all of them, or 0 to leave the call to the
//       generic code (a fast path not selected for this key).
//   void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;
//       many independent blocks at once (ECB), used by CBC decryption so that
//       blocks can be interleaved; in and out never overlap here.
template <class Derived, class Base>
class TDCP_blockcipherImpl : public Base {
public:
    using Base::kBlockBytes;
    static constexpr std::size_t N = Base::kBlockBytes;

    int GetId() const override { return Derived::kId; }
    std::string GetAlgorithm() const override { return Derived::kAlgorithm; }
    int GetMaxKeySize() const override { return Derived::kMaxKeySize; }
    bool SelfTest() const override { return Derived::ClassSelfTest(); }

    void EncryptECB(const void* in, void* out) const override
    {
        this->CheckInitialized();
        self().EncryptBlock(Base::In(in), Base::Out(out));
    }
    void DecryptECB(const void* in, void* out) const override
    {
        this->CheckInitialized();
        self().DecryptBlock(Base::In(in), Base::Out(out));
    }

    using Base::CheckInitialized;
    using Base::CV;
    using Base::In;
    using Base::Out;
    QVR_DCP_MODE_OPS(BlockEnc(), BlockDec())

    void EncryptCBC(const void* in, void* out, std::size_t size) override
    {
        CheckInitialized();
        const std::uint8_t* i = In(in);
        std::uint8_t* o = Out(out);
        if constexpr (requires(const Derived& d, std::uint8_t* b) { d.EncryptCBCBlocks(b, b, b, std::size_t{}); }) {
            const std::size_t done = self().EncryptCBCBlocks(CV, i, o, size / N) * N;
            i += done;
            o += done;
            size -= done;
        }
        dcp_modes::EncryptCBC<N>(BlockEnc(), CV, i, o, size);
    }

    void DecryptCBC(const void* in, void* out, std::size_t size) override
    {
        CheckInitialized();
        const std::uint8_t* i = In(in);
        std::uint8_t* o = Out(out);
        if constexpr (requires(const Derived& d, std::uint8_t* b) { d.DecryptCBCBlocks(b, b, b, std::size_t{}); }) {
            const std::size_t done = self().DecryptCBCBlocks(CV, i, o, size / N) * N;
            i += done;
            o += done;
            size -= done;
        }
        if constexpr (requires(const Derived& d, std::uint8_t* b) { d.DecryptBlocks(b, b, std::size_t{}); }) {
            auto blocks = [d = &self()](const std::uint8_t* bi, std::uint8_t* bo, std::size_t n) {
                d->DecryptBlocks(bi, bo, n);
            };
            dcp_modes::DecryptCBCBatched<N>(BlockEnc(), blocks, CV, i, o, size);
        } else {
            dcp_modes::DecryptCBC<N>(BlockEnc(), BlockDec(), CV, i, o, size);
        }
    }

private:
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    auto BlockEnc() const
    {
        return [d = &self()](const std::uint8_t* i, std::uint8_t* o) { d->EncryptBlock(i, o); };
    }
    auto BlockDec() const
    {
        return [d = &self()](const std::uint8_t* i, std::uint8_t* o) { d->DecryptBlock(i, o); };
    }
};

#undef QVR_DCP_MODE_OPS
#undef QVR_DCP_CBC_OPS

} // namespace qvr
