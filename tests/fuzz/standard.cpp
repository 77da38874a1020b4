// The standard container's reader: a cipher and a hash picked by the first
// two bytes, a password of up to 15 characters, and the rest as the
// container, unprotected into a result that is removed again.
#include "tests/fuzz/fuzz_input.h"
#include "crypto/registry.h"
#include "core/jobs/standard_unprotect.h"

#include <unistd.h>

#include <string>

using namespace qvr;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    const auto ciphers = CipherCatalogue();
    const auto hashes = HashCatalogue();
    auto cipher = ciphers[data[0] % ciphers.size()].cls.Create();
    auto hash = hashes[data[1] % hashes.size()].cls.Create();
    const std::size_t passwordLength = std::min<std::size_t>(data[2] % 16, size - 3);
    std::u16string password;
    for (std::size_t i = 0; i < passwordLength; ++i)
        password += char16_t(data[3 + i] | (data[3 + i] & 0x80 ? 0x2000 : 0));
    const std::size_t at = 3 + passwordLength;
    qvr::fuzz::TInputAsFile input(data + at, size - at);
    const std::string target = (qvr::fuzz::ResultFolder() / "result").string();
    std::string reason;
    qvr::StandardUnprotect(input.Path(), target, password, *cipher, *hash, &reason);
    ::unlink(target.c_str());
    return 0;
}
