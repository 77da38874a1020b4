// The sealed container's reader: the header checks, the first record and
// the content chunks. The first input byte picks how the rest is used:
//   0  a header as it stands (the checks made before any key is derived);
//   1  a whole file whose header is made to check out (cheapest key cost,
//      key check value and checksum put right), so that the records are
//      reached; they rarely authenticate;
//   2  a description of records that are sealed properly (names, times,
//      lengths and tags from the input), so that the reader's checks on
//      authentic records are reached.
#include "tests/fuzz/fuzz_input.h"
#include "core/jobs/sealed_header.h"
#include "core/jobs/sealed_records.h"

#include <sodium.h>

#include <cstring>
#include <vector>

using namespace qvr;
using namespace qvr::sealed;

namespace {

const char16_t kPassword[] = u"pw";
const TSealLimits kCheapest{1, 8192};

void Unseal(const std::vector<std::uint8_t>& file)
{
    fuzz::TInputAsFile input(file.data(), file.size());
    try {
        TInputFile in;
        in.Open(input.Path());
        fuzz::TNullStream out;
        const TSealedInfo info = UnsealStream(in, out, kPassword);
        if (out.written != info.size)
            std::abort(); // accepted with another length than it states
    } catch (const TSealError&) {
    } catch (const TFileError&) {
    }
}

void HeaderOnly(const std::uint8_t* data, std::size_t size)
{
    std::uint8_t header[kSealHeaderSize] = {};
    std::memcpy(header, data, std::min(size, sizeof header));
    try {
        if (LooksSealed(header))
            ParseHeader(header, "input");
    } catch (const TSealError&) {
    }
    fuzz::TInputAsFile input(data, size);
    IsSealedContainer(input.Path());
}

void FixedUpFile(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> file(data, data + size);
    if (file.size() >= kSealHeaderSize) {
        PutLe(file.data() + kOffOps, kCheapest.opslimit, 8);
        PutLe(file.data() + kOffMem, kCheapest.memlimit, 8);
        TKeys keys;
        DeriveKeys(kPassword, file.data() + kOffSalt, kCheapest, keys);
        KeyCheckValue(file.data(), keys, file.data() + kOffCheck);
        HeaderChecksum(file.data(), file.data() + kOffChecksum);
    }
    Unseal(file);
}

// Reads the description: a byte for the chunk size (1 KiB steps up to 8
// KiB), the first record's fields, then records of a tag byte, a two-byte
// length and that many content bytes (cut short where the input ends).
struct TReader {
    const std::uint8_t* p;
    std::size_t left;
    std::uint64_t Take(int bytes)
    {
        std::uint64_t v = 0;
        for (int i = 0; i < bytes && left > 0; ++i, --left)
            v |= std::uint64_t(*p++) << (8 * i);
        return v;
    }
};

void SealedRecords(const std::uint8_t* data, std::size_t size)
{
    TReader r{data, size};
    const std::uint32_t chunkSize = std::uint32_t(1024 * (1 + r.Take(1) % 8));
    const std::int64_t mtime = std::int64_t(r.Take(8));
    const std::uint32_t nsec = std::uint32_t(r.Take(4));
    const std::uint64_t stated = r.Take(2); // the content length the first record states
    const std::size_t nameLength = std::size_t(r.Take(1));
    const std::size_t stateLength = nameLength + (r.Take(1) % 3) - 1; // sometimes other than the true one
    std::vector<std::uint8_t> meta(kMetaFixedBytes + nameLength, 'n');
    PutLe(meta.data(), std::uint64_t(mtime), 8);
    PutLe(meta.data() + 8, nsec, 4);
    PutLe(meta.data() + 12, stated, 8);
    PutLe(meta.data() + 20, stateLength, 2);

    std::uint8_t header[kSealHeaderSize];
    std::uint8_t counter = 0;
    const TRandomSource fixed = [&counter](std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            p[i] = counter++;
    };
    TKeys keys;
    BuildHeader(header, meta.size(), kCheapest, fixed, kPassword, keys);
    PutLe(header + kOffChunk, chunkSize, 4);
    KeyCheckValue(header, keys, header + kOffCheck);
    HeaderChecksum(header, header + kOffChecksum);

    std::vector<std::uint8_t> file(header, header + sizeof header);
    TStreamSealer stream(header + kOffStream, keys.Stream());
    auto push = [&](const std::uint8_t* plain, std::size_t n, const std::uint8_t* ad, std::size_t adLength,
                    std::uint8_t tag) {
        const std::size_t at = file.size();
        file.resize(at + n + kSealAuthBytes);
        stream.Push(plain, n, ad, adLength, tag, file.data() + at);
    };
    push(meta.data(), meta.size(), header, sizeof header, 0);
    std::vector<std::uint8_t> chunk;
    while (r.left > 0) {
        const std::uint8_t tags[] = {0, 1, 2, 3};
        const std::uint8_t tag = tags[r.Take(1) % 4];
        const std::size_t length = std::size_t(r.Take(2)) % (chunkSize + 2);
        chunk.assign(length, 0);
        for (std::size_t i = 0; i < length && r.left > 0; ++i)
            chunk[i] = std::uint8_t(r.Take(1));
        push(chunk.data(), chunk.size(), nullptr, 0, tag);
    }
    Unseal(file);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    switch (data[0] % 3) {
    case 0: HeaderOnly(data + 1, size - 1); break;
    case 1: FixedUpFile(data + 1, size - 1); break;
    default: SealedRecords(data + 1, size - 1); break;
    }
    return 0;
}
