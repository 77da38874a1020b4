#include "crypto/ciphers/rc4.h"

#include <cstring>

namespace qvr {

void TDCP_rc4::Init(const void* key, unsigned size, const void* initVector)
{
    TDCP_cipher::Init(key, size, initVector);

    // A key shorter than a byte counts as one zero byte.
    static const std::uint8_t kZero = 0;
    const std::uint8_t* k = static_cast<const std::uint8_t*>(key);
    std::size_t len = size / 8;
    if (len == 0) {
        k = &kZero;
        len = 1;
    }

    std::uint32_t* s = KeyData;
    for (std::uint32_t i = 0; i < 256; ++i)
        s[i] = i;
    std::uint32_t j = 0;
    std::size_t p = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + s[i] + k[p]) & 0xFF;
        if (++p == len)
            p = 0;
        const std::uint32_t t = s[i];
        s[i] = s[j];
        s[j] = t;
    }
    std::memcpy(KeyOrg, KeyData, sizeof KeyOrg);
}

void TDCP_rc4::Burn()
{
    BurnBytes(KeyData, sizeof KeyData, 0xFF);
    BurnBytes(KeyOrg, sizeof KeyOrg, 0xFF);
    TDCP_cipher::Burn();
}

void TDCP_rc4::Reset()
{
    std::memcpy(KeyData, KeyOrg, sizeof KeyData);
}

void TDCP_rc4::Encrypt(const void* indata, void* outdata, std::size_t size)
{
    if (!fInitialized)
        throw EDCP_cipher(kTextCipherNotInitialized);
    const std::uint8_t* in = static_cast<const std::uint8_t*>(indata);
    std::uint8_t* out = static_cast<std::uint8_t*>(outdata);
    std::uint32_t* s = KeyData;
    // The indices start again at zero with every call.
    std::uint32_t i = 0, j = 0;
    // s[i] of the next byte is read as soon as this byte's swap is written
    // (it may be one of the two entries swapped), which lets the processor
    // start the next byte early. After the swap s[i] holds u, so the output
    // index t + s[i] needs no second read of s[i].
    std::uint32_t tNext = s[1];
    for (std::size_t n = 0; n < size; ++n) {
        i = (i + 1) & 0xFF;
        const std::uint32_t t = tNext;
        j = (j + t) & 0xFF;
        const std::uint32_t u = s[j];
        s[j] = t;
        s[i] = u;
        tNext = s[(i + 1) & 0xFF];
        out[n] = std::uint8_t(in[n] ^ s[(t + u) & 0xFF]);
    }
}

void TDCP_rc4::Decrypt(const void* indata, void* outdata, std::size_t size)
{
    Encrypt(indata, outdata, size);
}

// RFC 6229, 40-bit key 0102030405: the first five keystream bytes.
bool TDCP_rc4::ClassSelfTest()
{
    static const std::uint8_t key[5] = {0x01, 0x02, 0x03, 0x04, 0x05};
    static const std::uint8_t plain[5] = {0x00, 0x00, 0x00, 0x00, 0x00};
    static const std::uint8_t cipher[5] = {0xb2, 0x39, 0x63, 0x05, 0xf0};
    TDCP_rc4 rc4;
    rc4.Init(key, 40, nullptr);
    std::uint8_t data[5];
    rc4.Encrypt(plain, data, 5);
    const bool encOk = std::memcmp(data, cipher, 5) == 0;
    rc4.Reset();
    rc4.Decrypt(data, data, 5);
    return encOk && std::memcmp(data, plain, 5) == 0;
}

} // namespace qvr
