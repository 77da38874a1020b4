// The framework's rules: key-size checks and their texts, the five modes with
// their tail rule (against a reference written here from single-block
// calls), calls cut at block boundaries, in-place use, initialisation
// vectors, the counter, stream chunking and how texts are fed to a hash.
#include "crypto/block_cipher.h"
#include "crypto/registry.h"
#include "tests/crypto/test_bytes.h"

#include <gtest/gtest.h>

#include <random>

using namespace qvr;
using namespace qvr::test;

namespace {

// Looks the cipher up by its short name in the catalogue and builds a new instance of that class,
// which the tests then key themselves.
std::unique_ptr<TDCP_cipher> MakeCipher(const char* name) { return FindCipher(name)->cls.Create(); }

// Runs f and returns the what() text of the first Exception it throws; a normal return yields the
// marker text, so a failed EXPECT_EQ shows readable output, and exceptions of other types escape
// and fail the test.
template <class Exception>
std::string Raised(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(nothing raised)";
}

// For every catalogued cipher, each rejected key size must raise "Invalid key size" and leave the
// object unkeyed.
TEST(Framework, KeySizeChecks)
{
    std::mt19937 gen(1);
    const Bytes key = Random(gen, 256);
    for (const TCipherEntry& e : CipherCatalogue()) {
        SCOPED_TRACE(e.shortName);
        auto c = e.cls.Create();
        const unsigned max = unsigned(c->GetMaxKeySize());
        for (unsigned bad : {0u, 6u, 66u, max + 4, max + 8}) {
            // Keying with the largest size first means Initialized() can only turn false because
            // of the failed Init, not because the object was never keyed.
            c->Init(key.data(), max, nullptr); // a keyed object is burnt by the failed Init
            EXPECT_EQ(Raised<EDCP_cipher>([&] { c->Init(key.data(), bad, nullptr); }), "Invalid key size") << bad;
            EXPECT_FALSE(c->Initialized());
        }
        EXPECT_NO_THROW(c->Init(key.data(), max, nullptr));
        EXPECT_TRUE(c->Initialized());

        // 12 bits hold one whole key byte: the same key as 8 bits (Serpent
        // excepted: its padding bit sits at the key size itself).
        if (std::string_view(e.shortName) == "serpent")
            continue;
        Bytes a(8, 0x5A), b(8, 0x5A);
        c->Init(key.data(), 12, nullptr);
        c->Encrypt(a.data(), a.data(), a.size());
        c->Init(key.data(), 8, nullptr);
        c->Encrypt(b.data(), b.data(), b.size());
        EXPECT_EQ(a, b);
    }
}

// Non-block ciphers only report the error from Encrypt, as EDCP_cipher; block ciphers must raise
// EDCP_blockcipher from every mode entry point, from the IV accessors and from Reset.
TEST(Framework, UnkeyedUseRaises)
{
    for (const TCipherEntry& e : CipherCatalogue()) {
        SCOPED_TRACE(e.shortName);
        auto c = e.cls.Create();
        std::uint8_t data[16] = {};
        // A null result means the catalogue entry is not a block cipher, so only the generic
        // interface is checked.
        auto* block = dynamic_cast<TDCP_blockcipher*>(c.get());
        if (!block) {
            EXPECT_EQ(Raised<EDCP_cipher>([&] { c->Encrypt(data, data, 16); }), "Cipher not initialized");
            continue;
        }
        const std::vector<std::function<void()>> calls = {
            [&] { block->Encrypt(data, data, 16); },        [&] { block->Decrypt(data, data, 16); },
            [&] { block->EncryptCFB8bit(data, data, 1); },  [&] { block->DecryptCTR(data, data, 3); },
            [&] { block->EncryptOFB(data, data, 3); },      [&] { block->DecryptCFBblock(data, data, 3); },
            [&] { block->SetIV(data); },                    [&] { block->GetIV(data); },
            [&] { block->Reset(); },                        [&] { block->EncryptECB(data, data); },
        };
        for (const auto& call : calls)
            EXPECT_EQ(Raised<EDCP_blockcipher>(call), "Cipher not initialized");
    }
}

// The modes written out from single-block encryptions, straight from their
// definitions, for comparison with the framework's implementation.
struct ReferenceModes {
    // The object is shared with the framework pass in the modes test, and Run is called first, so
    // these ECB calls must leave its chaining value untouched for the comparison to hold.
    TDCP_blockcipher& c;
    // Block size in bytes; every Bytes passed to E, D or as a chaining value must hold at least n
    // bytes.
    std::size_t n;
    Bytes E(const Bytes& b) const
    {
        Bytes o(n);
        c.EncryptECB(b.data(), o.data());
        return o;
    }
    Bytes D(const Bytes& b) const
    {
        Bytes o(n);
        c.DecryptECB(b.data(), o.data());
        return o;
    }
    // Combines only the first len bytes, so a and b may be longer than len.
    static Bytes Xor(const Bytes& a, const Bytes& b, std::size_t len)
    {
        Bytes o(len);
        for (std::size_t i = 0; i < len; ++i)
            o[i] = a[i] ^ b[i];
        return o;
    }
    // cv is taken by value and serves as the running chaining value. After the whole blocks, any
    // tail of r bytes is XORed with E(cv) in every mode and in both directions.
    Bytes Run(TDCP_ciphermode mode, bool encrypt, Bytes cv, const Bytes& in) const
    {
        Bytes out;
        // For n = 8 and 20 input bytes: q = 2 whole blocks (bytes 0–7 and 8–15) and r = 4 tail
        // bytes (16–19).
        const std::size_t q = in.size() / n, r = in.size() % n;
        auto block = [&](std::size_t i) { return Bytes(in.begin() + std::ptrdiff_t(i * n), in.begin() + std::ptrdiff_t(i * n + n)); };
        auto tail = [&](Bytes k) {
            if (!r)
                return;
            Bytes t(in.end() - std::ptrdiff_t(r), in.end());
            Bytes x = Xor(t, k, r);
            out.insert(out.end(), x.begin(), x.end());
        };
        // Each byte is XORed with the first byte of E(cv). The register then drops its first byte
        // and appends the ciphertext byte: the output when encrypting, the input when decrypting.
        // No tail rule applies here.
        if (mode == cmCFB8bit) {
            for (std::uint8_t byte : in) {
                std::uint8_t o = byte ^ E(cv)[0];
                out.push_back(o);
                cv.erase(cv.begin());
                cv.push_back(encrypt ? o : byte);
            }
            return out;
        }
        for (std::size_t i = 0; i < q; ++i) {
            Bytes p = block(i), o;
            switch (mode) {
            // Encryption chains on E(p XOR cv), and decryption on the incoming ciphertext block p.
            case cmCBC:
                if (encrypt)
                    cv = o = E(Xor(p, cv, n));
                else
                    o = Xor(D(p), cv, n), cv = p;
                break;
            // cv is first replaced by its encryption to serve as the keystream, then by the
            // ciphertext block.
            case cmCFBblock:
                cv = E(cv);
                o = Xor(p, cv, n);
                cv = encrypt ? o : p;
                break;
            // The keystream depends only on cv, so encryption and decryption are the same
            // operation.
            case cmOFB:
                cv = E(cv);
                o = Xor(p, cv, n);
                break;
            // The counter is encrypted and then incremented as a big-endian number. The walk stops
            // at the first byte that does not wrap, so 00…00 FF FF becomes 00…01 00 00, and all FF
            // becomes all zero.
            case cmCTR: {
                Bytes k = E(cv);
                for (std::size_t j = n; j-- > 0;)
                    if (++cv[j] != 0)
                        break;
                o = Xor(p, k, n);
                break;
            }
            default:
                break;
            }
            out.insert(out.end(), o.begin(), o.end());
        }
        // E(cv) is computed even when r is 0; tail then discards it.
        tail(E(cv));
        return out;
    }
};

void RunMode(TDCP_blockcipher& c, TDCP_ciphermode mode, bool encrypt, const std::uint8_t* in, std::uint8_t* out,
             std::size_t size)
{
    c.SetCipherMode(mode);
    encrypt ? c.Encrypt(in, out, size) : c.Decrypt(in, out, size);
}

// Sizes run from 0 to 5n+3, covering the empty message, messages shorter than a block, exact
// multiples, and a tail after several blocks, for both 8- and 16-byte blocks.
TEST(Framework, ModesFollowTheirDefinitions)
{
    std::mt19937 gen(2);
    for (const char* name : {"tea", "aes"}) {
        auto cipher = MakeCipher(name);
        auto& c = dynamic_cast<TDCP_blockcipher&>(*cipher);
        const std::size_t n = std::size_t(c.GetBlockSize() / 8);
        const Bytes key = Random(gen, 16);
        for (TDCP_ciphermode mode : {cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR}) {
            for (bool encrypt : {true, false}) {
                for (std::size_t size = 0; size <= 5 * n + 3; ++size) {
                    SCOPED_TRACE(std::string(name) + " mode " + std::to_string(mode) + (encrypt ? " enc" : " dec") +
                                 " size " + std::to_string(size));
                    const Bytes iv = Random(gen, n), in = Random(gen, size);
                    // Re-keying with a fresh IV for each case gives the reference and the
                    // framework the same starting chain.
                    c.Init(key.data(), 128, iv.data());
                    const Bytes expect = ReferenceModes{c, n}.Run(mode, encrypt, iv, in);
                    Bytes out(size);
                    RunMode(c, mode, encrypt, in.data(), out.data(), size);
                    ASSERT_EQ(out, expect);
                    // In place gives the same bytes.
                    Bytes inplace = in;
                    // Reset is expected to return the chain to the IV, so the in-place pass starts
                    // where the first pass did.
                    c.Reset();
                    RunMode(c, mode, encrypt, inplace.data(), inplace.data(), size);
                    ASSERT_EQ(inplace, expect);
                    // And the other direction restores the data.
                    c.Reset();
                    Bytes back(size);
                    RunMode(c, mode, !encrypt, out.data(), back.data(), size);
                    ASSERT_EQ(back, in);
                }
            }
        }
    }
}

// With 8-byte blocks, splitting 20 bytes at 16 or at 8 and 16 must match one call, so the chain
// has to carry across calls.
TEST(Framework, CallsCutAtBlockBoundaries)
{
    std::mt19937 gen(3);
    auto cipher = MakeCipher("tea");
    auto& c = dynamic_cast<TDCP_blockcipher&>(*cipher);
    const Bytes key = Random(gen, 16), iv = Random(gen, 8), data = Random(gen, 20);
    // Each split re-keys with the same IV, so all variants start from an identical state.
    auto encrypt = [&](TDCP_ciphermode mode, std::vector<std::size_t> cuts) {
        c.Init(key.data(), 128, iv.data());
        c.SetCipherMode(mode);
        Bytes out(data.size());
        std::size_t pos = 0;
        for (std::size_t cut : cuts) {
            c.Encrypt(data.data() + pos, out.data() + pos, cut);
            pos += cut;
        }
        return out;
    };
    for (TDCP_ciphermode mode : {cmCBC, cmCFB8bit, cmCFBblock, cmOFB, cmCTR}) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(encrypt(mode, {16, 4}), encrypt(mode, {20}));
        EXPECT_EQ(encrypt(mode, {8, 8, 4}), encrypt(mode, {20}));
    }
    // A tail ends a message: cutting inside a block changes the result.
    EXPECT_NE(encrypt(cmCBC, {4, 16}), encrypt(cmCBC, {20}));
}

TEST(Framework, InitialisationVectors)
{
    std::mt19937 gen(4);
    auto cipher = MakeCipher("aes");
    auto& c = dynamic_cast<TDCP_blockcipher&>(*cipher);
    const Bytes key = Random(gen, 32);

    // Without a vector, IV = E(0) under the new key.
    c.Init(key.data(), 256, nullptr);
    Bytes zero(16, 0), e0(16), iv(16);
    // E(0) is taken through ECB after the keyless Init, so it uses the new key.
    c.EncryptECB(zero.data(), e0.data());
    c.GetIV(iv.data());
    EXPECT_EQ(iv, e0);

    // GetIV returns the chaining value: after one CBC block, that block.
    const Bytes given = Random(gen, 16), p = Random(gen, 16);
    c.Init(key.data(), 256, given.data());
    c.GetIV(iv.data());
    EXPECT_EQ(iv, given);
    Bytes ct(16);
    // Sixteen bytes make exactly one AES block, so the chaining value afterwards is that
    // ciphertext.
    c.EncryptCBC(p.data(), ct.data(), 16);
    c.GetIV(iv.data());
    EXPECT_EQ(iv, ct);

    // SetIV resets the chain; re-keying keeps the mode.
    c.SetIV(given.data());
    c.GetIV(iv.data());
    EXPECT_EQ(iv, given);
    c.SetCipherMode(cmOFB);
    // The IV is omitted here, and only the mode is checked afterwards.
    c.Init(key.data(), 128, nullptr);
    EXPECT_EQ(c.CipherMode(), cmOFB);

    // A message shorter than a block is data XOR E(IV).
    c.Init(key.data(), 256, given.data());
    Bytes five = {1, 2, 3, 4, 5}, out(5), eiv(16);
    // The mode is still OFB from above, so CBC is chosen explicitly before testing the tail rule.
    c.SetCipherMode(cmCBC);
    // Five bytes are less than one block, so the whole message goes through the tail rule alone.
    c.Encrypt(five.data(), out.data(), 5);
    c.EncryptECB(given.data(), eiv.data());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i], five[i] ^ eiv[i]);
}

// Encrypting one 8-byte block in CTR advances the counter exactly once; GetIV then exposes the new
// counter value.
TEST(Framework, CounterCarriesAcrossBytes)
{
    struct Case {
        Bytes before, after;
    };
    const std::vector<Case> cases = {
        {{0, 0, 0, 0, 0, 0, 0xFF, 0xFF}, {0, 0, 0, 0, 0, 1, 0, 0}},
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {Bytes(8, 0xFF), Bytes(8, 0)},
        {{0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x13, 0, 0, 0, 0, 0, 0, 0}},
    };
    auto cipher = MakeCipher("tea");
    auto& c = dynamic_cast<TDCP_blockcipher&>(*cipher);
    const Bytes key(16, 7);
    for (const Case& t : cases) {
        c.Init(key.data(), 128, t.before.data());
        Bytes data(8, 0);
        c.EncryptCTR(data.data(), data.data(), 8);
        Bytes cv(8);
        c.GetIV(cv.data());
        EXPECT_EQ(cv, t.after);
    }
}

// Records the size of every Encrypt call and every read.
struct SpyCipher : TDCP_cipher {
    int GetMaxKeySize() const override { return 128; }
    void Encrypt(const void*, void*, std::size_t n) override { calls.push_back(n); }
    std::vector<std::size_t> calls;
};

// Serves as both source and sink. Read records the size asked for, then delivers the smallest of
// that size, the bytes left and maxRead. Write only counts bytes.
struct ShortReads : TDCP_stream {
    std::uint64_t left;
    std::size_t maxRead;
    std::vector<std::size_t> reads;
    std::uint64_t written = 0;
    std::size_t Read(void*, std::size_t n) override
    {
        reads.push_back(n);
        n = std::size_t(std::min<std::uint64_t>({n, left, maxRead}));
        left -= n;
        return n;
    }
    void Write(const void*, std::size_t n) override { written += n; }
};

// The result is the number of bytes written. Each read is followed by one Encrypt of what it
// delivered, so reads and calls match in count.
TEST(Framework, StreamChunking)
{
    struct Case {
        std::uint64_t size, available;
        std::size_t maxRead;
        std::vector<std::size_t> calls;
        std::uint64_t result;
    };
    // In the short-read case the third request is 20000 − 2·8192 = 3616, which fits under maxRead,
    // giving 5000 + 5000 + 3616 = 13616. With only 10000 available, the third read returns 0 and a
    // zero-length Encrypt still follows.
    const std::vector<Case> cases = {
        {0, 100, 8192, {}, 0},
        {8192, 9000, 8192, {8192}, 8192},
        {8193, 9000, 8192, {8192, 1}, 8193},
        {20000, 20000, 8192, {8192, 8192, 3616}, 20000},
        // Short reads pass shorter chunks on; the count follows from the size.
        {20000, 20000, 5000, {5000, 5000, 3616}, 13616},
        {20000, 10000, 8192, {8192, 1808, 0}, 10000},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.size);
        SpyCipher c;
        ShortReads s;
        s.left = t.available;
        s.maxRead = t.maxRead;
        EXPECT_EQ(c.EncryptStream(s, s, t.size), t.result);
        EXPECT_EQ(c.calls, t.calls);
        EXPECT_EQ(s.written, t.result);
        EXPECT_EQ(s.reads.size(), t.calls.size());
    }
}

// Records every byte fed.
struct SpyHash : TDCP_hash {
    void Init() override { fInitialized = true; }
    void Update(const void* p, std::size_t n) override
    {
        if (!fInitialized)
            throw EDCP_hash(kTextHashNotInitialized);
        auto b = static_cast<const std::uint8_t*>(p);
        fed.insert(fed.end(), b, b + n);
    }
    Bytes fed;
};

// A text of k code units feeds the first k bytes of its little-endian UTF-16 form; for example,
// "abc" feeds 'a', 0, 'b', and U+20AC U+0416 feeds AC 20.
TEST(Framework, TextsFeedOneBytePerCodeUnit)
{
    struct Case {
        std::u16string text;
        Bytes fed;
    };
    const std::vector<Case> cases = {
        {u"", {}},
        {u"abc", {'a', 0, 'b'}},
        {u"abcd", {'a', 0, 'b', 0}},
        {u"Passwor", {'P', 0, 'a', 0, 's', 0, 's'}},
        {u"\u20ac\u0416", {0xAC, 0x20}},
        {u"\U0001F600x", {0x3D, 0xD8, 0x00}}, // a surrogate pair counts as two code units
    };
    for (const Case& t : cases) {
        SpyHash h;
        h.Init();
        h.UpdateStr(t.text);
        EXPECT_EQ(h.fed, t.fed);
    }
    // This hash never gets Init, so UpdateStr must fail in its first Update.
    SpyHash cold;
    EXPECT_EQ(Raised<EDCP_hash>([&] { cold.UpdateStr(u"x"); }), "Hash not initialized");
}

// Final must end the initialised state, so a second Final raises the same error as an Update
// before Init.
TEST(Framework, HashLifecycle)
{
    for (const THashEntry& e : HashCatalogue()) {
        SCOPED_TRACE(e.shortName);
        auto h = e.cls.Create();
        // Sized from the hash's own digest width, since Final writes GetHashSize()/8 bytes.
        Bytes d(std::size_t(h->GetHashSize() / 8));
        EXPECT_EQ(Raised<EDCP_hash>([&] { h->Update("a", 1); }), "Hash not initialized");
        h->Init();
        h->Final(d.data());
        EXPECT_FALSE(h->Initialized());
        EXPECT_EQ(Raised<EDCP_hash>([&] { h->Final(d.data()); }), "Hash not initialized");
    }
}

TEST(Framework, InitStrKeysWithTheDigest)
{
    // SHA-1's 160-bit digest keys CAST-128 (128 bits at most) with its first 16 bytes.
    auto sha1 = FindHash("sha1")->cls;
    auto h = sha1.Create();
    Bytes digest(20);
    h->Init();
    h->UpdateStr(u"secret");
    h->Final(digest.data());

    auto a = MakeCipher("cast128"), b = MakeCipher("cast128");
    // InitStr should hash the text in the same way as the UpdateStr call above; that is what lets
    // b, keyed directly with the first 128 bits of the digest, match.
    a->InitStr(u"secret", sha1);
    b->Init(digest.data(), 128, nullptr);
    Bytes x(8, 1), y(8, 1);
    a->Encrypt(x.data(), x.data(), 8);
    b->Encrypt(y.data(), y.data(), 8);
    EXPECT_EQ(x, y);
}

// EncryptString must produce only base64-alphabet characters, and decryption after Reset must give
// back the text, including its non-ASCII bytes, for a block cipher with its default mode, a stream
// cipher and a 64-bit block cipher.
TEST(Framework, StringsRoundTrip)
{
    for (const char* name : {"aes", "rc4", "tea"}) {
        auto c = MakeCipher(name);
        const Bytes key(16, 3);
        c->Init(key.data(), 128, nullptr);
        const std::string text = "Grüße, 1 2 3";
        const std::string sealed = c->EncryptString(text);
        EXPECT_EQ(sealed.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        // Reset returns the chain or keystream to its start, so decryption begins where encryption
        // did.
        c->Reset();
        EXPECT_EQ(c->DecryptString(sealed), text) << name;
    }
}

} // namespace
