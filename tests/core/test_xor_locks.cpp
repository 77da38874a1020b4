// The password lock and the object-file lock as file routines: the byte
// formats against a small independent computation, the cyclic rules at
// their edges, round trips, progress, and the failures (nothing partial
// left, an existing target kept, the source and the key never touched).
#include "tests/common/test_files.h"
#include "core/jobs/encrypt_using_file.h"
#include "core/jobs/encrypt_using_password.h"
#include "core/jobs/xor_transform.h"
#include "crypto/cpu_features.h"

#include <cstring>
#include <openssl/evp.h>
#include <unistd.h>

using namespace qvr;

namespace qvr::test {
namespace {

// Past 4 GiB by three whole buffers plus 5 bytes, so the last buffer read is a partial one and any
// 32-bit size or counter would wrap before the end is reached.
constexpr std::uint64_t kBeyondFourGiB = (std::uint64_t(1) << 32) + 3 * kXorBuffer + 5;

// Runs the password lock on files inside the temporary folder, with no progress callback and the
// lock direction unless one is given.
class PasswordLock : public TempDirTest {
protected:
    bool Lock(const std::string& src, const std::string& dst, std::u16string_view pw, std::string* reason = nullptr,
              TLockDirection direction = TLockDirection::Lock)
    {
        // The empty braces pass no progress callback; reason stays optional so tests that check
        // only success can leave it out.
        return PasswordLockFile(src, dst, pw, direction, {}, reason);
    }
};

// The key bytes are the low bytes of the UTF-16 code units, given here as
// bytes so that the expectation does not reuse the code under test.
TEST_F(PasswordLock, LowBytesOfTheCodeUnitsCyclically)
{
    // Each case pairs a password with the key bytes written out by hand, so the expected output
    // never depends on PasswordKeyBytes.
    struct Case {
        const char* what;
        std::u16string password;
        Bytes key;
    };
    // Traced from UTF-16: U+20AC gives 0xAC, and U+1F600 becomes the surrogates D83D DE00, whose
    // low bytes are 0x3D and 0x00, followed by 0x7A for 'z'.
    const Case cases[] = {
        {"one character", u"x", {0x78}},
        {"four Latin characters", u"Ab1!", {0x41, 0x62, 0x31, 0x21}},
        {"Latin-1 above 0x7F", u"\u00e4\u00ff", {0xE4, 0xFF}},
        {"euro sign first", u"\u20aca", {0xAC, 0x61}},
        {"Cyrillic and Greek", u"\u0416\u0448\u03a9", {0x16, 0x48, 0xA9}},
        {"outside the BMP: two surrogates", u"\U0001F600z", {0x3D, 0x00, 0x7A}},
        {"code unit with a zero low byte", u"\u0100b", {0x00, 0x62}},
    };
    // Around the buffer size, whose length is not a multiple of 3 or 7: the
    // phase must carry over from one buffer to the next.
    const std::size_t sizes[] = {0, 1, 2, 10, 4099, kXorBuffer + 5};
    for (const Case& c : cases) {
        // The derived key is compared first, so a wrong key shows up here and not only as a
        // mismatching file below.
        const TSecretBytes keyBytes = PasswordKeyBytes(c.password);
        EXPECT_EQ(std::vector<std::uint8_t>(keyBytes.begin(), keyBytes.end()), c.key) << c.what;
        for (std::size_t size : sizes) {
            SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(size) + " bytes");
            // Seeding with size plus key length gives each case different data, so an accidental
            // match of two cases cannot hide a wrong key phase.
            const Bytes plain = RandomBytes(size, std::uint32_t(size + c.key.size()));
            WriteFile(dir / "plain", plain);
            std::string reason;
            // An empty reason would mean the lock failed without giving one; it is streamed out so
            // the failing step explains itself.
            ASSERT_TRUE(Lock(Path("plain"), Path("locked"), c.password, &reason)) << reason;
            const Bytes locked = ReadFile(dir / "locked");
            // CyclicXor is the reference: output byte i is plain[i] XOR key[i mod key length];
            // with key {0x41, 0x62, 0x31, 0x21}, byte 5 uses 0x62.
            ASSERT_EQ(locked, CyclicXor(plain, c.key));
            // Unlocking is the same transformation and gives the file back.
            ASSERT_TRUE(Lock(Path("locked"), Path("back"), c.password, &reason, TLockDirection::Unlock)) << reason;
            ASSERT_EQ(ReadFile(dir / "back"), plain);
            // Locking the locked file once more also restores it, because XOR with the same key
            // twice cancels; only the direction flag differs between the two calls.
            ASSERT_TRUE(Lock(Path("locked"), Path("again"), c.password, &reason)) << reason;
            ASSERT_EQ(ReadFile(dir / "again"), plain);
        }
    }
}

// A 5000-byte target shrinks to 3 bytes, so the target is replaced whole rather than written over
// in place.
TEST_F(PasswordLock, ExistingTargetIsReplaced)
{
    WriteFile(dir / "plain", {1, 2, 3});
    WriteFile(dir / "target", Bytes(5000, 7));
    // The key is the single byte 0x01, so 1, 2, 3 become 0, 3, 2.
    ASSERT_TRUE(Lock(Path("plain"), Path("target"), u"\u0001"));
    EXPECT_EQ(ReadFile(dir / "target"), (Bytes{0, 3, 2}));
    // Only the two files remain, so no temporary file is left beside the target.
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"plain", "target"}));
}

// Locking reports after each complete pass of the key over the source, unlocking after each byte,
// and a value equal to the last one reported is not reported again.
TEST_F(PasswordLock, ProgressOfBothDirections)
{
    struct Case {
        const char* what;
        std::size_t size;
        std::u16string password;
        TLockDirection direction;
        std::vector<int> expected;
    };
    // Lock on 10 bytes with a 4-character key: passes end at bytes 4 and 8, giving 40 and 80; the
    // last 2 bytes are not a full pass, so 100 never comes, and a 3-byte source gives nothing.
    const Case cases[] = {
        {"lock, 10 bytes, 4 characters", 10, u"abcd", TLockDirection::Lock, {40, 80}},
        {"unlock, 10 bytes, 4 characters", 10, u"abcd", TLockDirection::Unlock,
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 100}},
        {"lock, source shorter than the password", 3, u"abcd", TLockDirection::Lock, {}},
        {"unlock, source shorter than the password", 3, u"abcd", TLockDirection::Unlock, {33, 67, 100}},
        {"lock, empty source", 0, u"abcd", TLockDirection::Lock, {}},
        {"unlock, empty source", 0, u"abcd", TLockDirection::Unlock, {}},
        // 0.5 rounds to 0, 2.5 to 2: halves go to the even neighbour.
        {"lock, 1 character, 200 bytes", 200, u"k", TLockDirection::Lock, [] {
             // Expected list for 200 bytes with a one-byte key: byte 1 gives 0.5, rounded to 0,
             // byte 3 gives 1.5, rounded to 2, and each percent from 0 to 100 appears exactly
             // once.
             std::vector<int> v;
             for (int p = 0; p <= 100; ++p)
                 v.push_back(p);
             return v;
         }()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same seed for every case is enough here, since only the number of bytes matters for
        // progress.
        WriteFile(dir / "plain", RandomBytes(c.size, 1));
        std::vector<int> seen;
        ASSERT_TRUE(PasswordLockFile(Path("plain"), Path("out"), c.password, c.direction,
                                     [&](int v) { seen.push_back(v); }));
        EXPECT_EQ(seen, c.expected);
    }
}

// Every failure: false with a reason, no new file in the folder, an existing
// target kept, the source unchanged.
TEST_F(PasswordLock, FailuresLeaveNothingBehind)
{
    const Bytes plain = RandomBytes(5000, 11);
    WriteFile(dir / "plain", plain);
    const Bytes previous = {9, 9, 9};
    // The folder serves both as a source that is not a regular file and as the middle step of the
    // "sub/../plain" path.
    std::filesystem::create_directories(dir / "sub");
    // The link points at the source, so writing through it would destroy the source; the check
    // must compare the resolved files, not the path text.
    std::filesystem::create_symlink(dir / "plain", dir / "link");
    struct Case {
        const char* what;
        std::string source, target;
        std::u16string password;
        const char* reasonHas;
    };
    // Each reasonHas is a substring the failure reason must contain, usually the offending path or
    // a short phrase.
    const std::vector<Case> cases = {
        {"empty password", Path("plain"), Path("target"), u"", "password is empty"},
        {"missing source", Path("none"), Path("target"), u"pw", "none"},
        {"source is a folder", Path("sub"), Path("target"), u"pw", "not a regular file"},
        {"target folder missing", Path("plain"), Path("nofolder/target"), u"pw", "nofolder/target"},
        {"target is the source", Path("plain"), Path("plain"), u"pw", "source file itself"},
        {"target is the source through a link", Path("plain"), Path("link"), u"pw", "source file itself"},
        {"target is the source through ..", Path("plain"), Path("sub/../plain"), u"pw", "source file itself"},
    };
    for (const Case& c : cases) {
        // Both directions run through the same checks, so neither may skip validation.
        for (TLockDirection direction : {TLockDirection::Lock, TLockDirection::Unlock}) {
            SCOPED_TRACE(std::string(c.what) + (direction == TLockDirection::Lock ? " (lock)" : " (unlock)"));
            // The target is rewritten before each attempt, so a target left damaged by an earlier
            // case cannot spoil this one.
            WriteFile(dir / "target", previous);
            // The listing taken now is compared after the call to prove no temporary or partial
            // file was created.
            const auto before = Entries(dir);
            std::string reason;
            int progressCalls = 0;
            EXPECT_FALSE(PasswordLockFile(c.source, c.target, c.password, direction, [&](int) { ++progressCalls; },
                                          &reason));
            EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
            // Progress must not be reported before the checks that fail, so a caller never sees a
            // job start that then fails.
            EXPECT_EQ(progressCalls, 0);
            EXPECT_EQ(Entries(dir), before);
            EXPECT_EQ(ReadFile(dir / "plain"), plain);
            EXPECT_EQ(ReadFile(dir / "target"), previous);
        }
    }
}

TEST_F(PasswordLock, UnreadableSourceAsUser)
{
    // Root ignores permission bits, so the unreadable source would open and the test would prove
    // nothing.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    WriteFile(dir / "plain", Bytes(10, 1));
    std::filesystem::permissions(dir / "plain", std::filesystem::perms::none);
    std::string reason;
    EXPECT_FALSE(Lock(Path("plain"), Path("target"), u"pw", &reason));
    // "Permission denied" is the standard system message for EACCES, carried into the reason.
    EXPECT_NE(reason.find("Permission denied"), std::string::npos) << reason;
    // No target appears at all, not even an empty one.
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"plain"});
}

TEST_F(PasswordLock, DiskFullIsAFailure)
{
    // A 256 KiB tmpfs is mounted so that writing runs out of space; mounting needs privileges,
    // hence the skip when it fails.
    SmallTmpfs small(dir / "small", "256k");
    if (!small.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    // 3 MiB is far more than the 256 KiB mount can hold, so the write must fail partway.
    const Bytes plain = RandomBytes(3 * 1024 * 1024, 1);
    WriteFile(dir / "plain", plain);
    WriteFile(dir / "small" / "target", {1, 2, 3});
    std::string reason;
    EXPECT_FALSE(Lock(Path("plain"), Path("small/target"), u"pw", &reason));
    EXPECT_NE(reason.find("No space"), std::string::npos) << reason;
    // After the failed write, the mount holds only the old target with its old bytes; the partial
    // output is gone.
    EXPECT_EQ(Entries(dir / "small"), std::vector<std::string>{"target"});
    EXPECT_EQ(ReadFile(dir / "small" / "target"), (Bytes{1, 2, 3}));
    EXPECT_EQ(ReadFile(dir / "plain"), plain);
}

// ---------------------------------------------------------------------------
class KeyFileLock : public TempDirTest {};

TEST_F(KeyFileLock, SourceXorKeyBytesCyclically)
{
    struct Case {
        const char* what;
        std::size_t keySize, sourceSize;
    };
    // A key longer than the source uses only its first bytes, and an empty source gives an empty
    // output, both still following CyclicXor.
    const Case cases[] = {
        {"key of 4 bytes, source of 10", 4, 10},
        {"key of 1 byte", 1, 1000},
        {"key longer than the source: its first bytes only", 5000, 37},
        {"key as long as the source", 64, 64},
        {"empty source", 16, 0},
        {"key length not dividing the buffer, several buffers", 1000, 3 * kXorBuffer + 17},
        {"short key over several buffers", 7, 2 * kXorBuffer + 5},
        {"key longer than a buffer", kXorBuffer + 3, 2 * kXorBuffer + 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Seeding with the sizes makes keys and sources differ from case to case.
        const Bytes key = RandomBytes(c.keySize, std::uint32_t(c.keySize));
        const Bytes plain = RandomBytes(c.sourceSize, std::uint32_t(c.sourceSize + 1));
        WriteFile(dir / "key", key);
        WriteFile(dir / "plain", plain);
        std::string reason;
        ASSERT_TRUE(KeyFileLockFile(Path("plain"), Path("locked"), Path("key"), {}, &reason)) << reason;
        ASSERT_EQ(ReadFile(dir / "locked"), CyclicXor(plain, key));
        ASSERT_TRUE(KeyFileLockFile(Path("locked"), Path("back"), Path("key"), {}, &reason)) << reason;
        ASSERT_EQ(ReadFile(dir / "back"), plain);
        // The key file is read only; it must stay byte for byte as written.
        EXPECT_EQ(ReadFile(dir / "key"), key);
    }
}

// Key files too large to hold are read while they are used, going back to
// their start after their last byte, also several times within one buffer.
// Keys are prepared for the runs the source needs, and refuse longer ones.
TEST_F(KeyFileLock, KeyReadFromTheFileWhileUsed)
{
    struct Case {
        std::size_t keySize, sourceSize;
    };
    // Cases: a 5-byte key wraps about 20 times inside one buffer, one a byte shorter than a
    // buffer, one a byte longer.
    const Case cases[] = {{5, 103}, {kXorBuffer - 1, 2 * kXorBuffer + 7}, {kXorBuffer + 1, 3 * kXorBuffer}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.keySize) + " / " + std::to_string(c.sourceSize));
        const Bytes key = RandomBytes(c.keySize, 3);
        const Bytes plain = RandomBytes(c.sourceSize, 4);
        WriteFile(dir / "key", key);
        WriteFile(dir / "plain", plain);
        // The key is prepared for the longest run XorRunFor gives for this source size, which is
        // the limit it later enforces.
        TFileKey fileKey(Path("key"), XorRunFor(c.sourceSize));
        // The same steps the file routines take are driven by hand here: open the input, create
        // the output with the input passed in, stream, then commit before the result is read back.
        TInputFile in;
        in.Open(Path("plain"));
        TSafeOutput out;
        out.Create(Path("locked"), &in);
        XorStream(in, out, fileKey);
        out.Commit();
        ASSERT_EQ(ReadFile(dir / "locked"), CyclicXor(plain, key));
        // A run one byte longer than prepared is refused with std::logic_error, for the file key
        // and the memory key alike.
        EXPECT_THROW(fileKey.Next(XorRunFor(c.sourceSize) + 1), std::logic_error);
        TMemoryKey memoryKey(TSecretBytes(key.begin(), key.end()), XorRunFor(c.sourceSize));
        EXPECT_THROW(memoryKey.Next(XorRunFor(c.sourceSize) + 1), std::logic_error);
    }
}

// The source is two and a half buffers, so progress comes after each buffer: 1 of 2.5 is 40, 2 of
// 2.5 is 80, and the last half gives 100.
TEST_F(KeyFileLock, ProgressIsTheShareProcessed)
{
    WriteFile(dir / "key", {1, 2, 3});
    WriteFile(dir / "plain", Bytes(2 * kXorBuffer + kXorBuffer / 2, 5));
    std::vector<int> seen;
    ASSERT_TRUE(KeyFileLockFile(Path("plain"), Path("out"), Path("key"), [&](int v) { seen.push_back(v); }));
    EXPECT_EQ(seen, (std::vector<int>{40, 80, 100}));
}

TEST_F(KeyFileLock, FailuresLeaveNothingBehind)
{
    const Bytes plain = RandomBytes(5000, 11);
    const Bytes key = RandomBytes(100, 12);
    WriteFile(dir / "plain", plain);
    WriteFile(dir / "key", key);
    // An empty key file would leave nothing to XOR with; it must fail with "empty" in the reason.
    WriteFile(dir / "emptykey", {});
    std::filesystem::create_directories(dir / "sub");
    std::filesystem::create_symlink(dir / "plain", dir / "link");
    const Bytes previous = {9, 9, 9};
    struct Case {
        const char* what;
        std::string source, target, key;
        const char* reasonHas;
    };
    // The last case reaches the key file through "..", so the target check compares resolved files
    // against the key as well as the source.
    const std::vector<Case> cases = {
        {"missing key file", Path("plain"), Path("target"), Path("nokey"), "nokey"},
        {"empty key file", Path("plain"), Path("target"), Path("emptykey"), "empty"},
        {"key file is a folder", Path("plain"), Path("target"), Path("sub"), "not a regular file"},
        {"missing source", Path("none"), Path("target"), Path("key"), "none"},
        {"target folder missing", Path("plain"), Path("nofolder/target"), Path("key"), "nofolder/target"},
        {"target is the source through a link", Path("plain"), Path("link"), Path("key"), "source file itself"},
        {"target is the source through ..", Path("plain"), Path("sub/../plain"), Path("key"), "source file itself"},
        {"target is the key file", Path("plain"), Path("sub/../key"), Path("key"), "itself"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "target", previous);
        const auto before = Entries(dir);
        std::string reason;
        // The key lock takes no direction, so one call per case covers it.
        EXPECT_FALSE(KeyFileLockFile(c.source, c.target, c.key, {}, &reason));
        EXPECT_NE(reason.find(c.reasonHas), std::string::npos) << reason;
        EXPECT_EQ(Entries(dir), before);
        EXPECT_EQ(ReadFile(dir / "plain"), plain);
        EXPECT_EQ(ReadFile(dir / "key"), key);
        EXPECT_EQ(ReadFile(dir / "target"), previous);
    }
}

TEST_F(KeyFileLock, DiskFullIsAFailure)
{
    SmallTmpfs small(dir / "small", "256k");
    if (!small.Mounted())
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    WriteFile(dir / "plain", RandomBytes(3 * 1024 * 1024, 1));
    WriteFile(dir / "key", {1, 2, 3, 4});
    std::string reason;
    // There was no target before, so after the failure the small mount must be completely empty.
    EXPECT_FALSE(KeyFileLockFile(Path("plain"), Path("small/plain"), Path("key"), {}, &reason));
    EXPECT_NE(reason.find("No space"), std::string::npos) << reason;
    EXPECT_TRUE(Entries(dir / "small").empty());
}

// The XOR itself on every path the processor offers (wide registers for
// long runs, narrower ones and single bytes for what is left), at lengths
// around each path's step and from unaligned addresses.
TEST(XorStreams, XorBytesOnEveryPath)
{
    // Both buffers are 5100 bytes, enough for 4999 bytes at offset 5 and for the key read at twice
    // that offset.
    const Bytes data = RandomBytes(5100, 21);
    const Bytes key = RandomBytes(5100, 22);
    // Feature mask 0 restricts the choice to the plain path; kAll offers every path the processor
    // supports; the selection is undone when it goes out of scope.
    for (unsigned features : {0u, dcp_cpu::kAll}) {
        dcp_cpu::ScopedSelection selection(features);
        // Lengths sit on and beside 8, 64, 128 and 1024, and 1024+128+64+8+1 leaves a remainder
        // for each step size in turn.
        for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(63),
                              std::size_t(64), std::size_t(65), std::size_t(1023), std::size_t(1024),
                              std::size_t(1024 + 127), std::size_t(1024 + 128 + 64 + 8 + 1), std::size_t(4999)})
            for (std::size_t offset : {std::size_t(0), std::size_t(1), std::size_t(5)}) {
                SCOPED_TRACE("features " + std::to_string(features) + ", " + std::to_string(n) + " bytes at +"
                             + std::to_string(offset));
                // In place at an odd address; the bytes around stay as they were.
                Bytes got = data;
                // The key is read at twice the data offset, so data and key are misaligned by
                // different amounts.
                XorBytes(got.data() + offset, key.data() + 2 * offset, n);
                Bytes expected = data;
                // The reference XORs byte by byte over the same range, and comparing whole buffers
                // also checks the bytes before and after it.
                for (std::size_t i = 0; i < n; ++i)
                    expected[offset + i] ^= key[2 * offset + i];
                ASSERT_EQ(got, expected);
            }
    }
}

// Sizes are 64-bit: a stream of more than 4 GiB is transformed whole, the
// key's phase carried on across the 4 GiB mark, and the progress of the
// unlock runs from 0 to 100.
TEST(XorStreams, SizesBeyondFourGiB)
{
    // A source of `left` zero bytes that is never stored, so more than 4 GiB can be streamed
    // without memory or disk.
    struct Zeros : TDCP_stream {
        std::uint64_t left;
        std::size_t Read(void* p, std::size_t n) override
        {
            // Each read returns at most what is left, so the stream ends exactly at the requested
            // size.
            n = std::size_t(std::min<std::uint64_t>(n, left));
            std::memset(p, 0, n);
            left -= n;
            return n;
        }
        void Write(const void*, std::size_t) override {}
    };
    // Zeros XOR key = the key repeated; checked in full near the start,
    // across 4 GiB and at the end, by its first byte elsewhere.
    struct Check : TDCP_stream {
        Bytes key;
        std::uint64_t position = 0, wrong = 0;
        std::size_t Read(void*, std::size_t) override { return 0; }
        void Write(const void* p, std::size_t n) override
        {
            auto b = static_cast<const std::uint8_t*>(p);
            // Full checks cover the first 8 MiB, any write that crosses a multiple of 4 GiB, and
            // writes reaching into the last 8 MiB; elsewhere only the first byte is compared to
            // keep the run short.
            const bool full = position < (8u << 20) || (position >> 32) != ((position + n) >> 32) ||
                              position + n + (8u << 20) > kBeyondFourGiB;
            for (std::size_t i = 0; i < (full ? n : 1); ++i)
                wrong += b[i] != key[(position + i) % key.size()];
            position += n;
        }
    };
    Zeros in;
    in.left = kBeyondFourGiB;
    Check out;
    out.key = {0x11, 0x22, 0x33};
    // This memory key is built without a run limit.
    TMemoryKey key(TSecretBytes(out.key.begin(), out.key.end()));
    std::vector<int> seen;
    TXorProgress progress(kBeyondFourGiB, 1, [&](int v) { seen.push_back(v); });
    // The byte count done is passed on to the progress object, which turns it into percentages.
    XorStream(in, kBeyondFourGiB, "zeros", out, key, [&](std::uint64_t done) { progress.Reached(done); });
    // The count must reach the full size past 4 GiB, not the size cut to 32 bits.
    EXPECT_EQ(out.position, kBeyondFourGiB);
    EXPECT_EQ(out.wrong, 0u);
    // 101 values with the first 0 and the last 100.
    ASSERT_EQ(seen.size(), 101u);
    EXPECT_EQ(seen.front(), 0);
    EXPECT_EQ(seen.back(), 100);
}

// The program's object file is a key: files locked with it open only with
// the very same bytes, so it must never change. The build places copies
// beside the programs.
TEST(ObjectFile, BytesNeverChange)
{
    // QVR_OBJECT_FILE is the object file's path, supplied at build time.
    const Bytes picture = ReadFile(QVR_OBJECT_FILE);
    ASSERT_FALSE(picture.empty());
    std::uint8_t digest[32];
    unsigned n = 0;
    // SHA-256 of the whole file; n receives the digest length, 32 bytes.
    EVP_Digest(picture.data(), picture.size(), digest, &n, EVP_sha256(), nullptr);
    // The fixed digest of the object file's bytes; any change to the file changes it.
    const Bytes expected = {0xf8, 0xd4, 0x65, 0xce, 0xeb, 0xf4, 0xc0, 0x83, 0xac, 0xcd, 0x2b, 0x94, 0x1b, 0x28, 0x11, 0x2a,
                            0xcd, 0xa1, 0xd3, 0x2d, 0x34, 0x55, 0xeb, 0xf8, 0x23, 0xbc, 0x15, 0xb3, 0x11, 0x9a, 0x8c, 0xb6};
    EXPECT_EQ(Bytes(digest, digest + n), expected);
    // A JPEG picture: start and end markers.
    EXPECT_EQ(picture[0], 0xFF);
    EXPECT_EQ(picture[1], 0xD8);
    EXPECT_EQ(picture[picture.size() - 2], 0xFF);
    EXPECT_EQ(picture[picture.size() - 1], 0xD9);
    // The copy placed beside the command-line program must match the object file byte for byte.
    const std::filesystem::path cliCopy = std::filesystem::path(QVR_CLI_PATH).parent_path() / "Picture" / "Pic_001.jpg";
    EXPECT_EQ(ReadFile(cliCopy), picture);
}

} // namespace
} // namespace qvr::test
