// Common buffering, padding and bit counting of the block-oriented hashes.
// A concrete hash derives from TDCP_hashImpl and supplies only its initial
// values, its compression function, its length field and its digest order.
#pragma once

#include "crypto/bytes.h"
#include "crypto/cipher.h"

#include <cstring>
#include <initializer_list>
#include <string_view>

namespace qvr {

// Derived supplies:
//   static constexpr int kId, kHashSize; static constexpr const char* kAlgorithm;
//   static bool ClassSelfTest();
//   void LoadInitialValues();                       chaining state := initial values
//   void BurnState();                               chaining state := zero
//   void Compress(const std::uint8_t* blocks, std::size_t count);
//   void WriteLength(std::uint8_t* block, std::uint64_t bitsLo, std::uint64_t bitsHi) const;
//                                                   writes the length field into the last block
//   void WriteDigest(std::uint8_t* digest) const;   kHashSize/8 bytes
//   a destructor that calls BurnState(): this base's destructor runs after the
//   derived part is gone and can only wipe the common fields.
// BlockBytes is the block length; LengthStart the first byte of the length
// field (56, 112 or 118); PadByte the first padding byte.
template <class Derived, std::size_t BlockBytes, std::size_t LengthStart, std::uint8_t PadByte>
class TDCP_hashImpl : public TDCP_hash {
public:
    static constexpr std::size_t kBlockBytes = BlockBytes;

    ~TDCP_hashImpl() override { BurnCommon(); }

    int GetId() const override { return Derived::kId; }
    std::string GetAlgorithm() const override { return Derived::kAlgorithm; }
    int GetHashSize() const override { return Derived::kHashSize; }
    bool SelfTest() const override { return Derived::ClassSelfTest(); }

    void Init() override
    {
        Burn();
        self().LoadInitialValues();
        fInitialized = true;
    }

    void Burn() override
    {
        BurnCommon();
        self().BurnState();
    }

    void Update(const void* buffer, std::size_t size) override
    {
        if (!fInitialized)
            throw EDCP_hash(kTextHashNotInitialized);
        if (size == 0)
            return; // buffer may then be null
        const std::uint64_t bits = std::uint64_t(size) << 3;
        LenLo += bits;
        LenHi += (std::uint64_t(size) >> 61) + (LenLo < bits ? 1 : 0);

        auto p = static_cast<const std::uint8_t*>(buffer);
        if (Index) {
            std::size_t take = BlockBytes - Index;
            if (size < take) {
                std::memcpy(HashBuffer + Index, p, size);
                Index += size;
                return;
            }
            std::memcpy(HashBuffer + Index, p, take);
            self().Compress(HashBuffer, 1);
            Index = 0;
            p += take;
            size -= take;
        }
        if (std::size_t blocks = size / BlockBytes) {
            self().Compress(p, blocks);
            p += blocks * BlockBytes;
            size -= blocks * BlockBytes;
        }
        if (size) {
            std::memcpy(HashBuffer, p, size);
            Index = size;
        }
    }

    void Final(void* digest) override
    {
        if (!fInitialized)
            throw EDCP_hash(kTextHashNotInitialized);
        HashBuffer[Index] = PadByte;
        std::memset(HashBuffer + Index + 1, 0, BlockBytes - Index - 1);
        if (Index >= LengthStart) {
            self().Compress(HashBuffer, 1);
            std::memset(HashBuffer, 0, BlockBytes);
        }
        self().WriteLength(HashBuffer, LenLo, LenHi);
        self().Compress(HashBuffer, 1);
        self().WriteDigest(static_cast<std::uint8_t*>(digest));
        Burn();
    }

protected:
    std::uint64_t LenLo = 0; // message bit count, low 64 bits
    std::uint64_t LenHi = 0; // and high 64 bits (SHA-384/512 only use them)
    std::size_t Index = 0;
    std::uint8_t HashBuffer[BlockBytes] = {};

private:
    Derived& self() { return static_cast<Derived&>(*this); }
    const Derived& self() const { return static_cast<const Derived&>(*this); }
    void BurnCommon()
    {
        LenLo = LenHi = 0;
        Index = 0;
        BurnBytes(HashBuffer, BlockBytes, 0);
        fInitialized = false;
    }
};

// Self-test helper: feeds the message as one byte per character and compares
// the digest with the lower-case hexadecimal text.
template <class Hash>
bool HashDigestIs(std::string_view message, std::string_view hex)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    Hash hash;
    std::uint8_t digest[Hash::kHashSize / 8];
    hash.Init();
    hash.Update(message.data(), message.size());
    hash.Final(digest);
    if (hex.size() != 2 * sizeof digest)
        return false;
    for (std::size_t i = 0; i < sizeof digest; ++i)
        if (hex[2 * i] != kDigits[digest[i] >> 4] || hex[2 * i + 1] != kDigits[digest[i] & 15])
            return false;
    return true;
}

struct THashTestVector {
    std::string_view text;
    std::string_view digest; // lower-case hexadecimal
};

template <class Hash>
bool HashDigestsAre(std::initializer_list<THashTestVector> tests)
{
    for (const THashTestVector& test : tests)
        if (!HashDigestIs<Hash>(test.text, test.digest))
            return false;
    return true;
}

} // namespace qvr
