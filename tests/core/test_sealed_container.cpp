// The sealed container: round trips at the chunk sizes that matter, a wrong
// password told apart from damage, every region of the file changed, cut,
// reordered or extended, the key cost read from the file, and the fixed
// example file that pins the format.
#include "tests/common/sealed_writer.h"
#include "tests/common/test_files.h"
#include "core/jobs/sealed_container.h"

#include <sodium.h>
#include <sys/stat.h>

#include <cstring>
#include <optional>

using namespace qvr;

namespace qvr::test {
namespace {

constexpr std::size_t C = kSealChunkSize;
constexpr std::size_t A = kSealAuthBytes;
// The smallest cost the library allows: the tests are about the format, not
// about the key derivation's strength.
const TSealLimits kFast{1, 8192};

class Sealed : public TempDirTest {
protected:
    TSealOptions Fast() const
    {
        TSealOptions o;
        o.limits = kFast;
        return o;
    }
    // Seals data (written to "plain") into "sealed" with the password.
    void SealData(const Bytes& data, std::u16string_view password = u"pw")
    {
        WriteFile(dir / "plain", data);
        std::string reason;
        ASSERT_TRUE(Seal(Path("plain"), Path("sealed"), password, Fast(), &reason)) << reason;
    }
    TSealFailure UnsealFailure(const std::string& from, std::u16string_view password = u"pw")
    {
        TSealFailure failure = TSealFailure::None;
        std::string reason;
        Unseal(Path(from), Path("out"), password, &reason, &failure);
        return failure;
    }
};

std::size_t MetaLength(const std::string& name) { return 22 + name.size(); }

// The content of a container as the library's own secretstream reader gives
// it (the key from docs/FORMAT.md: Argon2id with the test's cost, subkey 1 of
// "QVRSEAL1"); empty when a record does not open or the tags are wrong.
std::optional<Bytes> LibraryOpens(const Bytes& file, const char* password, const TSealLimits& limits)
{
    const std::size_t header = kSealHeaderSize;
    std::uint8_t master[32], key[32];
    if (crypto_pwhash(master, 32, password, std::strlen(password), file.data() + 32, limits.opslimit,
                      std::size_t(limits.memlimit), crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return std::nullopt;
    crypto_kdf_derive_from_key(key, 32, 1, "QVRSEAL1", master);
    crypto_secretstream_xchacha20poly1305_state state;
    if (crypto_secretstream_xchacha20poly1305_init_pull(&state, file.data() + 48, key) != 0)
        return std::nullopt;
    const std::size_t meta = std::size_t(file[10] | file[11] << 8);
    Bytes plain(C), content;
    unsigned char tag = 0;
    if (crypto_secretstream_xchacha20poly1305_pull(&state, plain.data(), nullptr, &tag, file.data() + header, meta + A,
                                                   file.data(), header)
            != 0
        || tag != crypto_secretstream_xchacha20poly1305_TAG_MESSAGE)
        return std::nullopt;
    for (std::size_t at = header + meta + A; at < file.size(); at += C + A) {
        const std::size_t length = std::min(C + A, file.size() - at);
        unsigned long long got = 0;
        if (crypto_secretstream_xchacha20poly1305_pull(&state, plain.data(), &got, &tag, file.data() + at, length,
                                                       nullptr, 0)
            != 0)
            return std::nullopt;
        content.insert(content.end(), plain.begin(), plain.begin() + long(got));
        const bool last = at + length == file.size();
        if (tag != (last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL
                         : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE))
            return std::nullopt;
    }
    return content;
}

TEST_F(Sealed, RoundTripsAtChunkBoundaries)
{
    // 33 chunks and more: the content is opened in batches of 32 chunks.
    for (std::size_t n : {std::size_t(0), std::size_t(1), C - 1, C, C + 1, 3 * C + 5, 32 * C, 33 * C + 7}) {
        SCOPED_TRACE(n);
        const Bytes data = RandomBytes(n, std::uint32_t(n + 1));
        SealData(data);
        // Header, first record, then ceil(n / C) chunks (one for n = 0).
        const std::size_t chunks = n == 0 ? 1 : (n + C - 1) / C;
        EXPECT_EQ(std::filesystem::file_size(dir / "sealed"),
                  kSealHeaderSize + MetaLength("plain") + A + chunks * A + n);
        TSealedInfo info;
        std::string reason;
        TSealFailure failure = TSealFailure::Other;
        ASSERT_TRUE(Unseal(Path("sealed"), Path("out"), u"pw", &reason, &failure, {}, &info)) << reason;
        EXPECT_EQ(failure, TSealFailure::None);
        EXPECT_EQ(ReadFile(dir / "out"), data);
        EXPECT_EQ(info.name, "plain");
        EXPECT_EQ(info.size, n);
    }
}

// The records are written and read from the library's ChaCha20 and Poly1305
// primitives. What is sealed, the library's own stream reader opens, at the
// lengths around the primitives' blocks (64 bytes of key stream, 16 bytes of
// authenticator input) and the chunk; unsealing gives it back and refuses a
// changed byte.
TEST_F(Sealed, TheLibrarysStreamReaderOpensWhatIsSealed)
{
    const std::size_t sizes[] = {0, 1, 15, 16, 17, 63, 64, 65, 127, 128, 129, 1023, 1024, 1025, 4099, C - 1, C,
                                 2 * C + 300};
    const std::size_t first = kSealHeaderSize + MetaLength("plain") + A;
    for (std::size_t n : sizes) {
        SCOPED_TRACE(std::to_string(n) + " bytes");
        const Bytes data = RandomBytes(n, std::uint32_t(n + 100));
        SealData(data);
        EXPECT_EQ(LibraryOpens(ReadFile(dir / "sealed"), "pw", kFast), data);
        std::string reason;
        ASSERT_TRUE(Unseal(Path("sealed"), Path("out"), u"pw", &reason)) << reason;
        EXPECT_EQ(ReadFile(dir / "out"), data);
        std::filesystem::remove(dir / "out");
        Bytes bad = ReadFile(dir / "sealed");
        bad[first + 1 + n / 2] ^= 0x20; // in the content, or the tag of an empty one
        WriteFile(dir / "bad", bad);
        EXPECT_EQ(UnsealFailure("bad"), TSealFailure::Damaged);
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

TEST_F(Sealed, RestoresModificationTimeAndKeepsNothingBehind)
{
    WriteFile(dir / "plain", RandomBytes(1000, 3));
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("plain").c_str(), times, 0), 0);
    ASSERT_TRUE(Seal(Path("plain"), Path("sealed"), u"pw", Fast()));
    ASSERT_TRUE(Unseal(Path("sealed"), Path("out"), u"pw"));
    struct stat st {};
    ASSERT_EQ(::stat(Path("out").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"out", "plain", "sealed"}));
}

// The whole password counts, after normalisation to NFC: the same text typed
// composed or decomposed opens the file; passwords that share a prefix or a
// length do not.
TEST_F(Sealed, PasswordRules)
{
    struct Case {
        std::u16string sealWith, openWith;
        TSealFailure expected;
    };
    const Case cases[] = {
        {u"caf\u00e9", u"cafe\u0301", TSealFailure::None},
        {u"cafe\u0301", u"caf\u00e9", TSealFailure::None},
        {u"correct horse battery", u"correct horsXXXXXXXXX", TSealFailure::WrongPassword},
        {u"pw", u"pw ", TSealFailure::WrongPassword},
        {u"", u"", TSealFailure::None},
        {u"", u"x", TSealFailure::WrongPassword},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.sealWith).toStdString() + " / " +
                     QString::fromStdU16String(c.openWith).toStdString());
        SealData(RandomBytes(100, 4), c.sealWith);
        std::filesystem::remove(dir / "out");
        EXPECT_EQ(UnsealFailure("sealed", c.openWith), c.expected);
        EXPECT_EQ(std::filesystem::exists(dir / "out"), c.expected == TSealFailure::None);
    }
}

// Every region of a three-chunk file changed, the file cut at and inside
// chunk boundaries, chunks reordered, bytes appended: each is reported as
// damaged (the magic too: the header still checks out once it is put back),
// nothing is written and an existing target stays as it was.
TEST_F(Sealed, ChangesAreDetected)
{
    const Bytes data = RandomBytes(2 * C + 100, 5);
    SealData(data);
    const Bytes good = ReadFile(dir / "sealed");
    const std::size_t meta = kSealHeaderSize;
    const std::size_t first = meta + MetaLength("plain") + A; // first content chunk
    const std::size_t chunk = C + A;
    ASSERT_EQ(good.size(), first + 2 * chunk + 100 + A);

    using Edit = std::function<void(Bytes&)>;
    auto flip = [](std::size_t at) { return Edit([at](Bytes& b) { b[at] ^= 0x01; }); };
    auto cut = [](std::size_t size) { return Edit([size](Bytes& b) { b.resize(size); }); };
    struct Case {
        const char* what;
        Edit edit;
        TSealFailure expected;
    };
    const Case cases[] = {
        {"magic", flip(0), TSealFailure::Damaged},
        {"whole magic", [](Bytes& b) { std::fill(b.begin(), b.begin() + 8, 0); }, TSealFailure::Damaged},
        {"version", flip(8), TSealFailure::Damaged},
        {"key derivation", flip(9), TSealFailure::Damaged},
        {"first record length", flip(10), TSealFailure::Damaged},
        {"chunk size", flip(13), TSealFailure::Damaged},
        {"opslimit", flip(16), TSealFailure::Damaged},
        {"memlimit", flip(26), TSealFailure::Damaged},
        {"salt", flip(40), TSealFailure::Damaged},
        {"stream header", flip(60), TSealFailure::Damaged},
        {"key check value", flip(80), TSealFailure::Damaged},
        {"header checksum", flip(100), TSealFailure::Damaged},
        {"first record", flip(meta + 3), TSealFailure::Damaged},
        {"first record tag", flip(meta + MetaLength("plain") + A - 1), TSealFailure::Damaged},
        {"first chunk", flip(first + 1000), TSealFailure::Damaged},
        {"middle chunk", flip(first + chunk + 7), TSealFailure::Damaged},
        {"last chunk", flip(good.size() - A - 1), TSealFailure::Damaged},
        {"last chunk's tag", flip(good.size() - 1), TSealFailure::Damaged},
        {"cut inside the header", cut(50), TSealFailure::Damaged},
        {"cut after the first record", cut(first), TSealFailure::Damaged},
        {"cut at a chunk boundary", cut(first + 2 * chunk), TSealFailure::Damaged},
        {"cut at the first chunk boundary", cut(first + chunk), TSealFailure::Damaged},
        {"cut inside a chunk", cut(first + chunk + 100), TSealFailure::Damaged},
        {"cut inside the last chunk", cut(good.size() - 1), TSealFailure::Damaged},
        {"cut to less than a tag", cut(first + 2 * chunk + 5), TSealFailure::Damaged},
        {"chunks reordered",
         [&](Bytes& b) {
             std::swap_ranges(b.begin() + long(first), b.begin() + long(first + chunk), b.begin() + long(first + chunk));
         },
         TSealFailure::Damaged},
        {"last chunk dropped, middle one kept",
         [&](Bytes& b) { b.erase(b.begin() + long(first + chunk), b.begin() + long(first + 2 * chunk)); },
         TSealFailure::Damaged},
        {"one byte appended", [](Bytes& b) { b.push_back(0); }, TSealFailure::Damaged},
        {"last chunk repeated",
         [&](Bytes& b) {
             const Bytes last(b.end() - long(100 + A), b.end());
             b.insert(b.end(), last.begin(), last.end());
         },
         TSealFailure::Damaged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = good;
        c.edit(bad);
        WriteFile(dir / "bad", bad);
        WriteFile(dir / "out", {'o', 'l', 'd'});
        TSealFailure failure = TSealFailure::None;
        std::string reason;
        EXPECT_FALSE(Unseal(Path("bad"), Path("out"), u"pw", &reason, &failure));
        EXPECT_EQ(failure, c.expected) << reason;
        EXPECT_EQ(ReadFile(dir / "out"), (Bytes{'o', 'l', 'd'}));
        EXPECT_EQ(Entries(dir), (std::vector<std::string>{"bad", "out", "plain", "sealed"}));
    }
    // A wrong password is told as such even when the content is damaged too.
    Bytes bad = good;
    bad[first + 10] ^= 0x80;
    WriteFile(dir / "bad", bad);
    EXPECT_EQ(UnsealFailure("bad", u"other"), TSealFailure::WrongPassword);
}

// The same at the seam between two batches of chunks (32 chunks each).
TEST_F(Sealed, ChangesAcrossBatchesAreDetected)
{
    SealData(RandomBytes(40 * C, 13));
    const Bytes good = ReadFile(dir / "sealed");
    const std::size_t first = kSealHeaderSize + MetaLength("plain") + A;
    const std::size_t chunk = C + A;
    auto at = [&](std::size_t index) { return long(first + index * chunk); };
    using Edit = std::function<void(Bytes&)>;
    const std::pair<const char*, Edit> cases[] = {
        {"flip in chunk 35", [&](Bytes& b) { b[std::size_t(at(34)) + 9] ^= 4; }},
        {"chunks 32 and 33 swapped",
         [&](Bytes& b) { std::swap_ranges(b.begin() + at(31), b.begin() + at(32), b.begin() + at(32)); }},
        {"cut after 32 chunks", [&](Bytes& b) { b.resize(std::size_t(at(32))); }},
        {"chunk 33 dropped", [&](Bytes& b) { b.erase(b.begin() + at(32), b.begin() + at(33)); }},
    };
    for (const auto& [what, edit] : cases) {
        SCOPED_TRACE(what);
        Bytes bad = good;
        edit(bad);
        WriteFile(dir / "bad", bad);
        EXPECT_EQ(UnsealFailure("bad"), TSealFailure::Damaged);
        EXPECT_FALSE(std::filesystem::exists(dir / "out"));
    }
}

TEST_F(Sealed, KeyCostIsReadFromTheFile)
{
    WriteFile(dir / "plain", RandomBytes(10, 6));
    for (TSealCost cost : {TSealCost::Interactive}) {
        TSealOptions o;
        o.limits = SealCostLimits(cost);
        ASSERT_TRUE(Seal(Path("plain"), Path("sealed"), u"pw", o));
        const TSealedInfo info = ReadSealedHeader(Path("sealed"));
        EXPECT_EQ(info.limits.opslimit, o.limits.opslimit);
        EXPECT_EQ(info.limits.memlimit, o.limits.memlimit);
        EXPECT_EQ(SealCostOf(info.limits), cost);
        EXPECT_EQ(info.chunkSize, C);
        EXPECT_TRUE(Unseal(Path("sealed"), Path("out"), u"pw"));
    }
    SealData(RandomBytes(10, 7));
    const TSealedInfo fast = ReadSealedHeader(Path("sealed"));
    EXPECT_EQ(fast.limits.opslimit, kFast.opslimit);
    EXPECT_EQ(fast.limits.memlimit, kFast.memlimit);
    EXPECT_FALSE(SealCostOf(fast.limits).has_value());
    // The named costs are the library's.
    EXPECT_EQ(SealCostLimits(TSealCost::Interactive).memlimit, 64u << 20);
    EXPECT_EQ(SealCostLimits(TSealCost::Moderate).memlimit, 256u << 20);
    EXPECT_EQ(SealCostLimits(TSealCost::Sensitive).memlimit, 1024u << 20);
    EXPECT_EQ(SealCostByName("moderate"), TSealCost::Moderate);
    EXPECT_FALSE(SealCostByName("cheap").has_value());
}

TEST_F(Sealed, OtherFilesAreNotSealedContainers)
{
    WriteFile(dir / "short", {'Q', 'V', 'R'});
    WriteFile(dir / "plain", RandomBytes(500, 8));
    EXPECT_FALSE(IsSealedContainer(Path("short")));
    EXPECT_FALSE(IsSealedContainer(Path("plain")));
    EXPECT_FALSE(IsSealedContainer(Path("absent")));
    EXPECT_FALSE(IsSealedContainer(dir.string()));
    EXPECT_EQ(UnsealFailure("plain"), TSealFailure::NotSealed);
    EXPECT_EQ(UnsealFailure("short"), TSealFailure::NotSealed);
    SealData(RandomBytes(5, 9));
    EXPECT_TRUE(IsSealedContainer(Path("sealed")));
    // A sealed file whose first bytes were damaged is still one (unsealing
    // reports it as damaged); the same bytes with a broken checksum too are
    // not.
    Bytes noMagic = ReadFile(dir / "sealed");
    noMagic[0] = 'X';
    noMagic[3] = 0;
    WriteFile(dir / "no-magic", noMagic);
    EXPECT_TRUE(IsSealedContainer(Path("no-magic")));
    noMagic[90] ^= 1;
    WriteFile(dir / "no-magic", noMagic);
    EXPECT_FALSE(IsSealedContainer(Path("no-magic")));
    EXPECT_EQ(UnsealFailure("no-magic"), TSealFailure::NotSealed);
    // A header from a later version, checksum intact: refused as such.
    Bytes later = ReadFile(dir / "sealed");
    later[8] = 2;
    Bytes sum(16);
    ASSERT_EQ(crypto_generichash(sum.data(), 16, later.data(), 88, nullptr, 0), 0);
    std::memcpy(later.data() + 88, sum.data(), 16);
    WriteFile(dir / "later", later);
    EXPECT_EQ(UnsealFailure("later"), TSealFailure::Unsupported);
}

// Files written from the format's description by the library's own stream:
// what the format allows opens (any accepted chunk size), and each content
// has one encoding only; the first record's fields must add up.
TEST_F(Sealed, ReadsWhatTheFormatAllowsAndNothingElse)
{
    const Bytes content = RandomBytes(2048, 21);
    auto cut = [&](std::uint32_t chunkSize, const Bytes& data) {
        TSealedRecipe recipe;
        recipe.chunkSize = chunkSize;
        CutContent(recipe, data);
        return recipe;
    };
    struct Case {
        const char* what;
        TSealedRecipe recipe;
        TSealFailure expected;
    };
    std::vector<Case> cases = {
        {"1 KiB chunks, two full", cut(1024, content), TSealFailure::None},
        {"16 MiB chunk, one byte", cut(16u << 20, Bytes{'x'}), TSealFailure::None},
        {"empty content", cut(1024, {}), TSealFailure::None},
    };
    {
        Case c{"a full last chunk, then an empty final one", cut(1024, content), TSealFailure::Damaged};
        c.recipe.chunks.back().second = 0;
        c.recipe.chunks.push_back({{}, 3});
        cases.push_back(c);
    }
    {
        Case c{"a short chunk before the last", cut(1024, content), TSealFailure::Damaged};
        c.recipe.chunks[0].first.pop_back();
        c.recipe.size -= 1;
        cases.push_back(c);
    }
    {
        Case c{"nanoseconds of 10^9", cut(1024, content), TSealFailure::Damaged};
        c.recipe.mtimeNsec = 1000000000;
        cases.push_back(c);
    }
    for (long shift : {-1L, 1L}) {
        Case c{"a name length other than M - 22", cut(1024, content), TSealFailure::Damaged};
        c.recipe.nameLengthShift = shift;
        cases.push_back(c);
    }
    {
        Case c{"a chunk size below 1 KiB", cut(1023, content), TSealFailure::Unsupported};
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "crafted", WriteSealed(c.recipe));
        std::filesystem::remove(dir / "out");
        std::string reason;
        TSealFailure failure = TSealFailure::None;
        const bool ok = Unseal(Path("crafted"), Path("out"), u"pw", &reason, &failure);
        EXPECT_EQ(failure, c.expected) << reason;
        EXPECT_EQ(ok, c.expected == TSealFailure::None);
        EXPECT_EQ(std::filesystem::exists(dir / "out"), ok);
        if (ok) {
            Bytes whole;
            for (const auto& chunk : c.recipe.chunks)
                whole.insert(whole.end(), chunk.first.begin(), chunk.first.end());
            EXPECT_EQ(ReadFile(dir / "out"), whole);
        }
    }
}

// A stored time the file system cannot hold: the content is unsealed and the
// caller warned; a time it holds gives no warning.
TEST_F(Sealed, WarnsWhenTheStoredTimeCannotBeSet)
{
    for (std::int64_t seconds : {std::int64_t(1234567890), std::int64_t(1) << 50, -(std::int64_t(1) << 50)}) {
        SCOPED_TRACE(seconds);
        TSealedRecipe recipe;
        recipe.mtimeSec = seconds;
        CutContent(recipe, Bytes{'a', 'b'});
        WriteFile(dir / "crafted", WriteSealed(recipe));
        std::filesystem::remove(dir / "out");
        TSealedInfo info;
        std::string reason;
        ASSERT_TRUE(Unseal(Path("crafted"), Path("out"), u"pw", &reason, nullptr, {}, &info)) << reason;
        struct stat st {};
        ASSERT_EQ(::stat(Path("out").c_str(), &st), 0);
        const bool held = st.st_mtim.tv_sec == seconds;
        EXPECT_EQ(info.warning.empty(), held) << info.warning;
        if (seconds == 1234567890) {
            EXPECT_TRUE(held);
        }
        if (!held) {
            EXPECT_NE(info.warning.find("stored modification time"), std::string::npos) << info.warning;
        }
    }
}

// The example file of docs/FORMAT.md, made once with the random source below.
// Sealing the same input with the same bytes gives it again, byte for byte,
// and it opens with its password.
TEST_F(Sealed, FixedExampleFile)
{
    const std::filesystem::path example = std::filesystem::path(QVR_TEST_DATA_DIR) / "sealed" / "example.txt.qvrs";
    const std::string text = "Sealed example: QVR\n";
    WriteFile(dir / "example.txt", Bytes(text.begin(), text.end()));
    const struct timespec times[2] = {{0, UTIME_OMIT}, {1767225600, 500000000}}; // 2026-01-01 00:00:00.5 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, Path("example.txt").c_str(), times, 0), 0);
    TSealOptions o;
    o.limits = SealCostLimits(TSealCost::Interactive);
    std::uint8_t next = 0;
    o.random = [&next](std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            p[i] = next++;
    };
    ASSERT_TRUE(Seal(Path("example.txt"), Path("sealed"), u"correct horse battery staple", o));
    if (qEnvironmentVariableIsSet("QVR_WRITE_SEALED_EXAMPLE"))
        std::filesystem::copy_file(dir / "sealed", example, std::filesystem::copy_options::overwrite_existing);
    const Bytes stored = ReadFile(example);
    ASSERT_FALSE(stored.empty()) << example;
    EXPECT_EQ(ReadFile(dir / "sealed"), stored);

    TSealedInfo info;
    ASSERT_TRUE(Unseal(example.string(), Path("out"), u"correct horse battery staple", nullptr, nullptr, {}, &info));
    EXPECT_EQ(ReadFile(dir / "out"), Bytes(text.begin(), text.end()));
    EXPECT_EQ(info.name, "example.txt");
    EXPECT_EQ(info.mtimeSec, 1767225600);
    EXPECT_EQ(info.mtimeNsec, 500000000u);
    EXPECT_EQ(UnsealFailure(example.string(), u"correct horse battery stapler"), TSealFailure::WrongPassword);
}

} // namespace
} // namespace qvr::test
