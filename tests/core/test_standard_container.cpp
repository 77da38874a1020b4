// The standard container: layout, key derivation, round trips for every
// cipher and hash, an independent decryption with OpenSSL, and the failure
// paths (nothing partial left, the source never touched).
#include "crypto/block_cipher.h"
#include "crypto/registry.h"
#include "tests/common/test_files.h"
#include "core/jobs/standard_protect.h"
#include "core/jobs/standard_unprotect.h"

#include <openssl/evp.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace qvr;

namespace qvr::test {
namespace {

struct Algorithms {
    std::unique_ptr<TDCP_cipher> cipher;
    std::unique_ptr<TDCP_hash> hash;
};

Algorithms Make(const char* cipher, const char* hash)
{
    const TCipherEntry* c = FindCipher(cipher);
    const THashEntry* h = FindHash(hash);
    if (!c || !h)
        throw std::runtime_error(std::string("unknown algorithm ") + cipher + "/" + hash);
    return {c->cls.Create(), h->cls.Create()};
}

std::size_t VectorSize(const TDCP_cipher& c) { return StandardVectorSize(c); }

class StandardContainer : public TempDirTest {};

// Every cipher with every hash, at the sizes where the block and chunk logic
// turns: empty, one byte, around one block, around one 8192-byte chunk.
TEST_F(StandardContainer, RoundTripEveryCipherAndHash)
{
    for (const TCipherEntry& ce : CipherCatalogue()) {
        for (const THashEntry& he : HashCatalogue()) {
            auto cipher = ce.cls.Create();
            auto hash = he.cls.Create();
            const std::size_t b = VectorSize(*cipher);
            const std::size_t block = b ? b : 8;
            for (std::size_t size : {std::size_t(0), std::size_t(1), block - 1, block, block + 1, std::size_t(8191),
                                     std::size_t(8192), std::size_t(8193)}) {
                SCOPED_TRACE(std::string(ce.shortName) + "/" + he.shortName + " size " + std::to_string(size));
                const Bytes plain = RandomBytes(size, std::uint32_t(size * 131 + ce.cls.GetId()));
                WriteFile(dir / "plain", plain);
                std::string reason;
                ASSERT_TRUE(StandardProtect(Path("plain"), Path("box"), u"pässwörd", *cipher, *hash, &reason)) << reason;
                EXPECT_EQ(std::filesystem::file_size(dir / "box"), kSaltSize + b + size);
                ASSERT_TRUE(StandardUnprotect(Path("box"), Path("back"), u"pässwörd", *cipher, *hash, &reason)) << reason;
                ASSERT_EQ(ReadFile(dir / "back"), plain);
                EXPECT_FALSE(cipher->Initialized()); // burnt after use
            }
        }
    }
}

// A few megabytes through each cipher (and each hash once), written by one
// object and read by another, as a later run of the program would.
TEST_F(StandardContainer, LargeFilesReadByFreshObjects)
{
    const Bytes plain = RandomBytes(3 * 1024 * 1024 + 77, 7);
    WriteFile(dir / "plain", plain);
    auto check = [&](const char* cipher, const char* hash) {
        SCOPED_TRACE(std::string(cipher) + "/" + hash);
        std::string reason;
        {
            Algorithms a = Make(cipher, hash);
            ASSERT_TRUE(StandardProtect(Path("plain"), Path("box"), u"secret", *a.cipher, *a.hash, &reason)) << reason;
        }
        Algorithms b = Make(cipher, hash);
        ASSERT_TRUE(StandardUnprotect(Path("box"), Path("back"), u"secret", *b.cipher, *b.hash, &reason)) << reason;
        EXPECT_EQ(ReadFile(dir / "back"), plain);
    };
    for (const TCipherEntry& ce : CipherCatalogue())
        check(ce.shortName, "sha1");
    for (const THashEntry& he : HashCatalogue())
        check("blowfish", he.shortName);
}

// Decrypts a container with OpenSSL alone: key = SHA-256(salt + the first L
// bytes of the password's UTF-16LE), AES-256-CBC over the full blocks, and
// the tail XORed with the encryption of the last ciphertext block.
TEST_F(StandardContainer, IndependentDecryptionWithOpenSsl)
{
    const std::u16string password = u"Zürich\u20ac7"; // 8 code units: 8 bytes fed
    for (std::size_t size : {0, 5, 16, 37, 8192 + 21}) {
        SCOPED_TRACE(size);
        const Bytes plain = RandomBytes(size, 99 + std::uint32_t(size));
        WriteFile(dir / "plain", plain);
        Algorithms a = Make("aes", "sha256");
        ASSERT_TRUE(StandardProtect(Path("plain"), Path("box"), password, *a.cipher, *a.hash));
        const Bytes box = ReadFile(dir / "box");
        ASSERT_EQ(box.size(), 8 + 16 + size);

        Bytes fed(box.begin(), box.begin() + 8);
        for (std::size_t i = 0; i < password.size(); ++i) {
            char16_t u = password[i / 2];
            fed.push_back(i % 2 ? std::uint8_t(u >> 8) : std::uint8_t(u));
        }
        std::uint8_t key[32];
        unsigned keyLen = 0;
        EVP_Digest(fed.data(), fed.size(), key, &keyLen, EVP_sha256(), nullptr);

        Bytes cv(box.begin() + 8, box.begin() + 24);
        Bytes out;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        const std::size_t full = size / 16 * 16;
        if (full) {
            EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, key, cv.data());
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            out.resize(full);
            int n = 0;
            EVP_DecryptUpdate(ctx, out.data(), &n, box.data() + 24, int(full));
            cv.assign(box.begin() + 24 + std::ptrdiff_t(full) - 16, box.begin() + 24 + std::ptrdiff_t(full));
        }
        if (size % 16) {
            std::uint8_t e[32];
            int n = 0;
            EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key, nullptr);
            EVP_CIPHER_CTX_set_padding(ctx, 0);
            EVP_EncryptUpdate(ctx, e, &n, cv.data(), 16);
            for (std::size_t i = 0; i < size % 16; ++i)
                out.push_back(box[24 + full + i] ^ e[i]);
        }
        EVP_CIPHER_CTX_free(ctx);
        EXPECT_EQ(out, plain);
    }
}

// RC4 restarts i and j at every 8192-byte chunk while the permutation carries
// on: a reader must use the same cut.
TEST_F(StandardContainer, Rc4ChunksRestartTheKeystreamIndices)
{
    const Bytes plain = RandomBytes(8192 * 2 + 100, 3);
    WriteFile(dir / "plain", plain);
    Algorithms a = Make("rc4", "md5");
    ASSERT_TRUE(StandardProtect(Path("plain"), Path("box"), u"key", *a.cipher, *a.hash));
    const Bytes box = ReadFile(dir / "box");
    ASSERT_EQ(box.size(), 8 + plain.size());

    Bytes fed(box.begin(), box.begin() + 8);
    fed.insert(fed.end(), {'k', 0, 'e'}); // "key": three code units feed k 00 e
    std::uint8_t key[16];
    unsigned keyLen = 0;
    EVP_Digest(fed.data(), fed.size(), key, &keyLen, EVP_md5(), nullptr);
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = std::uint8_t(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 16]) & 255;
        std::swap(s[i], s[j]);
    }
    Bytes expect;
    for (std::size_t start = 0; start < plain.size(); start += 8192) {
        int i = 0, j = 0;
        for (std::size_t k = start; k < std::min(plain.size(), start + 8192); ++k) {
            i = (i + 1) & 255;
            std::uint8_t t = s[i];
            j = (j + t) & 255;
            s[i] = s[j];
            s[j] = t;
            expect.push_back(plain[k] ^ s[(t + s[i]) & 255]);
        }
    }
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), box.begin() + 8));
}

// A source shorter than one block comes out as data XOR E(IV).
TEST_F(StandardContainer, ShortSourceUsesTheTailRule)
{
    const Bytes plain = {1, 2, 3, 4, 5};
    WriteFile(dir / "plain", plain);
    Algorithms a = Make("blowfish", "sha1");
    ASSERT_TRUE(StandardProtect(Path("plain"), Path("box"), u"pw", *a.cipher, *a.hash));
    const Bytes box = ReadFile(dir / "box");
    ASSERT_EQ(box.size(), 21u);
    auto key = DeriveStandardKey(*a.hash, box.data(), u"pw");
    auto* block = dynamic_cast<TDCP_blockcipher*>(a.cipher.get());
    block->Init(key.data(), 160, nullptr);
    std::uint8_t e[8];
    block->EncryptECB(box.data() + 8, e);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(box[16 + i], plain[i] ^ e[i]);
}

TEST_F(StandardContainer, PasswordsAndSalts)
{
    const Bytes plain = RandomBytes(1000, 5);
    WriteFile(dir / "plain", plain);
    Algorithms a = Make("serpent", "tiger");
    auto protect = [&](const char* name, std::u16string_view pw) {
        EXPECT_TRUE(StandardProtect(Path("plain"), Path(name), pw, *a.cipher, *a.hash));
        return ReadFile(dir / name);
    };
    auto unprotect = [&](const char* name, std::u16string_view pw) {
        EXPECT_TRUE(StandardUnprotect(Path(name), Path("back"), pw, *a.cipher, *a.hash));
        return ReadFile(dir / "back");
    };
    // A fresh salt and vector every time; both open.
    const Bytes first = protect("one", u"same");
    const Bytes second = protect("two", u"same");
    EXPECT_NE(first, second);
    EXPECT_EQ(unprotect("one", u"same"), plain);
    EXPECT_EQ(unprotect("two", u"same"), plain);
    // Only as many bytes as code units are hashed: "abcd" feeds a, 0, b, 0.
    protect("four", u"abcd");
    EXPECT_EQ(unprotect("four", u"abzz"), plain);
    EXPECT_NE(unprotect("four", u"abcde"), plain);
    // The empty password works; a wrong one gives other bytes of the same length.
    protect("empty", u"");
    EXPECT_EQ(unprotect("empty", u""), plain);
    const Bytes wrong = unprotect("one", u"other");
    EXPECT_EQ(wrong.size(), plain.size());
    EXPECT_NE(wrong, plain);
}

// Failures never leave a partial target, keep an existing one, and never
// touch the source.
TEST_F(StandardContainer, FailuresLeaveNothingBehind)
{
    Algorithms a = Make("aes", "haval");
    const Bytes plain = RandomBytes(5000, 11);
    WriteFile(dir / "plain", plain);
    const Bytes previous = {9, 9, 9};
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::create_symlink(dir / "plain", dir / "link");

    struct Case {
        const char* what;
        bool protect;
        std::string source, target;
    };
    WriteFile(dir / "short", Bytes(23, 1)); // 8 + 16 bytes needed
    const std::vector<Case> cases = {
        {"missing source", true, Path("none"), Path("target")},
        {"source is a folder", true, Path("sub"), Path("target")},
        {"target folder missing", true, Path("plain"), Path("nofolder/target")},
        {"target is the source", true, Path("plain"), Path("plain")},
        {"target is the source through a link", true, Path("plain"), Path("link")},
        {"target is the source through ..", true, Path("plain"), Path("sub/../plain")},
        {"unprotect into the source", false, Path("plain"), Path("sub/../plain")},
        {"container too short", false, Path("short"), Path("target")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.target == Path("target"))
            WriteFile(dir / "target", previous);
        const auto before = Entries(dir);
        std::string reason;
        const bool ok = c.protect ? StandardProtect(c.source, c.target, u"pw", *a.cipher, *a.hash, &reason)
                                  : StandardUnprotect(c.source, c.target, u"pw", *a.cipher, *a.hash, &reason);
        EXPECT_FALSE(ok);
        EXPECT_FALSE(reason.empty());
        EXPECT_EQ(Entries(dir), before);
        EXPECT_EQ(ReadFile(dir / "plain"), plain);
        if (c.target == Path("target")) {
            EXPECT_EQ(ReadFile(dir / "target"), previous);
        }
    }
}

TEST_F(StandardContainer, UnreadableSourceAsUser)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    Algorithms a = Make("aes", "haval");
    WriteFile(dir / "plain", Bytes(10, 1));
    std::filesystem::permissions(dir / "plain", std::filesystem::perms::none);
    EXPECT_FALSE(StandardProtect(Path("plain"), Path("target"), u"pw", *a.cipher, *a.hash));
    EXPECT_FALSE(std::filesystem::exists(dir / "target"));
}

// A full disk: a small tmpfs where root may mount one. The write error is a
// failure, the temporary file disappears and an existing target survives.
TEST_F(StandardContainer, DiskFullIsAFailure)
{
    std::filesystem::create_directories(dir / "small");
    if (::mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    struct Unmount {
        std::string p;
        ~Unmount() { ::umount(p.c_str()); }
    } unmount{(dir / "small").string()};

    Algorithms a = Make("aes", "sha1");
    WriteFile(dir / "plain", RandomBytes(2 * 1024 * 1024, 1));
    WriteFile(dir / "small" / "target", {1, 2, 3});
    std::string reason;
    EXPECT_FALSE(StandardProtect(Path("plain"), Path("small/target"), u"pw", *a.cipher, *a.hash, &reason));
    EXPECT_NE(reason.find("No space"), std::string::npos) << reason;
    EXPECT_EQ(Entries(dir / "small"), std::vector<std::string>{"target"});
    EXPECT_EQ(ReadFile(dir / "small" / "target"), (Bytes{1, 2, 3}));
}

// Stream sizes are 64-bit: a stream of more than 4 GiB is processed whole.
TEST(StandardStreams, SizesBeyondFourGiB)
{
    struct Zeros : TDCP_stream {
        std::uint64_t left;
        std::size_t Read(void*, std::size_t n) override
        {
            n = std::size_t(std::min<std::uint64_t>(n, left));
            left -= n;
            return n;
        }
        void Write(const void*, std::size_t n) override { written += n; }
        std::uint64_t written = 0;
    };
    struct Counting : TDCP_cipher {
        int GetMaxKeySize() const override { return 128; }
        void Encrypt(const void*, void*, std::size_t n) override { ++calls, bytes += n; }
        std::uint64_t calls = 0, bytes = 0;
    };
    const std::uint64_t size = (std::uint64_t(1) << 32) + 8193;
    Zeros in;
    in.left = size;
    Counting cipher;
    EXPECT_EQ(cipher.EncryptStream(in, in, size), size);
    EXPECT_EQ(in.written, size);
    EXPECT_EQ(cipher.bytes, size);
    EXPECT_EQ(cipher.calls, size / 8192 + 1);
}

} // namespace
} // namespace qvr::test
