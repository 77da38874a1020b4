// The worked examples of docs/FORMAT.md for the formats without a header:
// each locked file there opens to its source here, so the page and the code
// cannot drift apart.
#include "crypto/registry.h"
#include "tests/common/test_files.h"
#include "core/jobs/encrypt_using_file.h"
#include "core/jobs/encrypt_using_password.h"
#include "core/jobs/standard_unprotect.h"

using namespace qvr;

namespace qvr::test {
namespace {

class FormatExamples : public TempDirTest {};

// Turns the expected source text into bytes so it compares directly with ReadFile's result, one
// byte per char and no terminator.
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

TEST_F(FormatExamples, DocumentedFilesOpen)
{
    // The key file for the key-file case, written once before the loop and shared by every case.
    WriteFile(dir / "key", {0xff, 0x00, 0x0f});
    struct Case {
        const char* format;
        Bytes locked;
        // Each opener reads in, writes out, and returns false with a reason in why when it cannot
        // open the file.
        std::function<bool(const std::string&, const std::string&, std::string*)> open;
        std::string source;
    };
    const Case cases[] = {
        {"password lock",
         {0x29, 0x0b, 0x8c, 0x30, 0x34, 0xfe},
         [](const std::string& in, const std::string& out, std::string* why) {
             // The password includes a character outside ASCII, given as a UTF-16 literal.
             return PasswordLockFile(in, out, u"ab\u20ac", TLockDirection::Unlock, {}, why);
         },
         "Hi QVR"},
        {"key-file lock",
         {0xb7, 0x65, 0x63, 0x93, 0x6f},
         [this](const std::string& in, const std::string& out, std::string* why) {
             // Captures this to reach the fixture's Path, which places the name inside the test's
             // temporary folder.
             return KeyFileLockFile(in, out, Path("key"), {}, why);
         },
         "Hello"},
        {"standard container",
         {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
          0x17, 0x18, 0x19, 0x1a, 0x1b, 0x1c, 0x1d, 0x1e, 0x1f, 0x51, 0x0c, 0x8a, 0xb3, 0x36, 0xa4,
          0x8c, 0xdb, 0x6d, 0x73, 0x23, 0x34, 0x69, 0x9e, 0xb3, 0x06, 0x2c, 0x95, 0x82, 0x42},
         [](const std::string& in, const std::string& out, std::string* why) {
             // The cipher and hash are looked up by name in the registry and created afresh on
             // each call.
             auto cipher = FindCipher("aes")->cls.Create();
             auto hash = FindHash("sha256")->cls.Create();
             return StandardUnprotect(in, out, u"pw12", *cipher, *hash, why);
         },
         "QVR standard example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        WriteFile(dir / "locked", c.locked);
        std::string why;
        // The test stops at the first case that fails to open, printing why, so no later
        // comparison reads a stale out file.
        ASSERT_TRUE(c.open(Path("locked"), Path("out"), &why)) << why;
        EXPECT_EQ(ReadFile(dir / "out"), Text(c.source));
    }
}

} // namespace
} // namespace qvr::test
