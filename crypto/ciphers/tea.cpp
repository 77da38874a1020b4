// The Feistel structure, constant and cycle count of TEA, with the additions
// and exclusive ors of the round the other way round from the published TEA:
//   x += ((y << 4) + (k0 ^ y) + (sum ^ (y >> 5)) + k1)
// so the published TEA vectors do not apply. Files protected with it depend
// on exactly this round.
#include "crypto/ciphers/tea.h"

#include "crypto/bytes.h"

#include <cstring>

namespace qvr {

namespace {
constexpr std::uint32_t kDelta = 0x9E3779B9;
constexpr int kCycles = 32;
} // namespace

void TDCP_tea::PrepareKey(const std::uint8_t* key, unsigned size)
{
    std::uint8_t k[16] = {};
    std::memcpy(k, key, size / 8);
    for (int i = 0; i < 4; ++i)
        KeyData[i] = dcp_bytes::LoadBE32(k + 4 * i);
    BurnBytes(k, sizeof k, 0);
}

void TDCP_tea::Burn()
{
    BurnBytes(KeyData, sizeof KeyData, 0);
    TDCP_blockcipher64::Burn();
}

void TDCP_tea::EncryptBlock(const std::uint8_t* in, std::uint8_t* out) const
{
    std::uint32_t x = dcp_bytes::LoadBE32(in), y = dcp_bytes::LoadBE32(in + 4);
    const auto [k0, k1, k2, k3] = KeyData;
    std::uint32_t sum = 0;
    for (int i = 0; i < kCycles; ++i) {
        sum += kDelta;
        x += (y << 4) + (k0 ^ y) + (sum ^ (y >> 5)) + k1;
        y += (x << 4) + (k2 ^ x) + (sum ^ (x >> 5)) + k3;
    }
    dcp_bytes::StoreBE32(out, x);
    dcp_bytes::StoreBE32(out + 4, y);
}

void TDCP_tea::DecryptBlock(const std::uint8_t* in, std::uint8_t* out) const
{
    std::uint32_t x = dcp_bytes::LoadBE32(in), y = dcp_bytes::LoadBE32(in + 4);
    const auto [k0, k1, k2, k3] = KeyData;
    std::uint32_t sum = kDelta * kCycles;
    for (int i = 0; i < kCycles; ++i) {
        y -= (x << 4) + (k2 ^ x) + (sum ^ (x >> 5)) + k3;
        x -= (y << 4) + (k0 ^ y) + (sum ^ (y >> 5)) + k1;
        sum -= kDelta;
    }
    dcp_bytes::StoreBE32(out, x);
    dcp_bytes::StoreBE32(out + 4, y);
}

// There is no published vector for this variant: a block must change under
// encryption and come back under decryption.
bool TDCP_tea::ClassSelfTest()
{
    static const std::uint8_t key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                         0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
    static const std::uint8_t plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    TDCP_tea tea;
    tea.Init(key, 128, nullptr);
    std::uint8_t block[8];
    tea.EncryptECB(plain, block);
    const bool changed = std::memcmp(block, plain, 8) != 0;
    tea.DecryptECB(block, block);
    return changed && std::memcmp(block, plain, 8) == 0;
}

} // namespace qvr
