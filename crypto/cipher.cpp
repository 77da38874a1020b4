#include "crypto/block_cipher.h"

#include <cstring>
#include <vector>

namespace qvr {

void BurnBytes(void* p, std::size_t n, std::uint8_t fill)
{
    // A plain fill the compiler may not drop: the empty asm claims to read
    // the memory afterwards.
    if (n == 0)
        return;
    std::memset(p, fill, n);
#if defined(__GNUC__) || defined(__clang__)
    asm volatile("" : : "r"(p) : "memory");
#else
    volatile std::uint8_t* v = static_cast<volatile std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = fill;
#endif
}

// ---------------------------------------------------------------------------
// Hash
// ---------------------------------------------------------------------------
void TDCP_hash::UpdateStream(TDCP_stream& stream, std::uint64_t size)
{
    std::uint8_t buffer[kStreamChunk];
    auto feed = [&](std::size_t want) {
        std::size_t k = stream.Read(buffer, want);
        Update(buffer, k);
    };
    for (std::uint64_t i = size / kStreamChunk; i > 0; --i)
        feed(kStreamChunk);
    if (std::size_t rest = std::size_t(size % kStreamChunk))
        feed(rest);
    BurnBytes(buffer, sizeof buffer, 0);
}

void TDCP_hash::UpdateStr(std::u16string_view str)
{
    // One byte per code unit, taken from the start of the UTF-16LE storage.
    const std::size_t n = str.size();
    if (n == 0) {
        Update(nullptr, 0);
        return;
    }
    std::vector<std::uint8_t> le(n);
    for (std::size_t i = 0; i < n; ++i) {
        char16_t u = str[i / 2];
        le[i] = (i % 2 == 0) ? std::uint8_t(u & 0xFF) : std::uint8_t(u >> 8);
    }
    Update(le.data(), n);
    BurnBytes(le.data(), n, 0);
}

// ---------------------------------------------------------------------------
// Cipher
// ---------------------------------------------------------------------------
void TDCP_cipher::Init(const void* /*key*/, unsigned size, const void* /*initVector*/)
{
    if (fInitialized)
        Burn();
    if (size == 0 || size % 4 != 0 || size > unsigned(GetMaxKeySize()))
        throw EDCP_cipher(kTextInvalidKeySize);
    fInitialized = true;
}

void TDCP_cipher::Burn()
{
    fInitialized = false;
}

void TDCP_cipher::InitStr(std::u16string_view key, const TDCP_hashclass& hashType)
{
    if (fInitialized)
        Burn();
    std::vector<std::uint8_t> digest;
    try {
        const int hashBits = hashType.GetHashSize();
        digest.resize(std::size_t(hashBits / 8));
        {
            auto hash = hashType.Create();
            hash->Init();
            hash->UpdateStr(key);
            hash->Final(digest.data());
        }
        const int maxKey = GetMaxKeySize();
        const int size = maxKey < hashBits ? maxKey : hashBits;
        Init(digest.data(), unsigned(size), nullptr);
        BurnBytes(digest.data(), digest.size(), 0xFF);
    } catch (...) {
        BurnBytes(digest.data(), digest.size(), 0xFF);
        throw EDCP_cipher(kTextDigestMemory);
    }
}

namespace {
template <class Op>
std::uint64_t RunStream(TDCP_stream& in, TDCP_stream& out, std::uint64_t size, Op op)
{
    // One fixed buffer, each chunk one Encrypt/Decrypt call in place.
    std::vector<std::uint8_t> buffer(kStreamChunk);
    std::uint64_t result = 0;
    auto chunk = [&](std::size_t want) {
        std::size_t k = in.Read(buffer.data(), want);
        result += k;
        op(buffer.data(), k);
        out.Write(buffer.data(), k);
    };
    if (size == TDCP_cipher::kToTheEnd) {
        // Whole chunks until one comes back short: the same cut as for a
        // known size.
        for (;;) {
            const std::size_t k = in.Read(buffer.data(), kStreamChunk);
            if (k > 0) {
                result += k;
                op(buffer.data(), k);
                out.Write(buffer.data(), k);
            }
            if (k < kStreamChunk)
                break;
        }
        BurnBytes(buffer.data(), buffer.size(), 0);
        return result;
    }
    for (std::uint64_t i = size / kStreamChunk; i > 0; --i)
        chunk(kStreamChunk);
    if (std::size_t rest = std::size_t(size % kStreamChunk))
        chunk(rest);
    BurnBytes(buffer.data(), buffer.size(), 0);
    return result;
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64Encode(const std::string& data)
{
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    auto byte = [&](std::size_t k) { return std::uint32_t(std::uint8_t(data[k])); };
    for (; i + 3 <= data.size(); i += 3) {
        std::uint32_t v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        for (int s = 18; s >= 0; s -= 6)
            out += kBase64[(v >> s) & 63];
    }
    if (std::size_t r = data.size() - i) {
        std::uint32_t v = byte(i) << 16 | (r > 1 ? byte(i + 1) << 8 : 0);
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += r > 1 ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Characters outside the alphabet (line breaks, blanks) are skipped; "="
// ends the data.
std::string Base64Decode(const std::string& text)
{
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        if (ch == '=')
            break;
        const char* pos = std::char_traits<char>::find(kBase64, 64, ch);
        if (!pos)
            continue;
        acc = acc << 6 | std::uint32_t(pos - kBase64);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}
} // namespace

std::uint64_t TDCP_cipher::EncryptStream(TDCP_stream& in, TDCP_stream& out, std::uint64_t size)
{
    return RunStream(in, out, size, [this](std::uint8_t* p, std::size_t n) { Encrypt(p, p, n); });
}

std::uint64_t TDCP_cipher::DecryptStream(TDCP_stream& in, TDCP_stream& out, std::uint64_t size)
{
    return RunStream(in, out, size, [this](std::uint8_t* p, std::size_t n) { Decrypt(p, p, n); });
}

// The text's bytes (UTF-8) are encrypted and returned as Base64.
std::string TDCP_cipher::EncryptString(const std::string& str)
{
    std::string data = str;
    Encrypt(data.data(), data.data(), data.size());
    return Base64Encode(data);
}

std::string TDCP_cipher::DecryptString(const std::string& str)
{
    std::string data = Base64Decode(str);
    Decrypt(data.data(), data.data(), data.size());
    return data;
}

// ---------------------------------------------------------------------------
// Block cipher
// ---------------------------------------------------------------------------
void TDCP_blockcipher::Encrypt(const void* indata, void* outdata, std::size_t size)
{
    switch (fCipherMode) {
    case cmCBC: EncryptCBC(indata, outdata, size); break;
    case cmCFB8bit: EncryptCFB8bit(indata, outdata, size); break;
    case cmCFBblock: EncryptCFBblock(indata, outdata, size); break;
    case cmOFB: EncryptOFB(indata, outdata, size); break;
    case cmCTR: EncryptCTR(indata, outdata, size); break;
    }
}

void TDCP_blockcipher::Decrypt(const void* indata, void* outdata, std::size_t size)
{
    switch (fCipherMode) {
    case cmCBC: DecryptCBC(indata, outdata, size); break;
    case cmCFB8bit: DecryptCFB8bit(indata, outdata, size); break;
    case cmCFBblock: DecryptCFBblock(indata, outdata, size); break;
    case cmOFB: DecryptOFB(indata, outdata, size); break;
    case cmCTR: DecryptCTR(indata, outdata, size); break;
    }
}

// Block ciphers turn texts through the CFB8bit pair, whatever the mode, and
// without resetting the chaining value first.
std::string TDCP_blockcipher::EncryptString(const std::string& str)
{
    std::string data = str;
    EncryptCFB8bit(data.data(), data.data(), data.size());
    return Base64Encode(data);
}

std::string TDCP_blockcipher::DecryptString(const std::string& str)
{
    std::string data = Base64Decode(str);
    DecryptCFB8bit(data.data(), data.data(), data.size());
    return data;
}

} // namespace qvr
