// SHA-1, SHA-256, SHA-384, SHA-512, MD4 and MD5: class-level answers, the
// buffering across update calls and the state after Final. The digests
// themselves are checked by the vectors in tests/data/hash.
#include "crypto/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

using namespace qvr;

namespace {

struct ShaMdCase {
    const char* name;
    int id;
    const char* algorithm;
    int hashSize;
};

const ShaMdCase kHashes[] = {
    {"sha1", 2, "SHA1", 160},   {"sha256", 28, "SHA256", 256}, {"sha384", 29, "SHA384", 384},
    {"sha512", 30, "SHA512", 512}, {"md4", 17, "MD4", 128},     {"md5", 16, "MD5", 128},
};

std::unique_ptr<TDCP_hash> Create(const ShaMdCase& c)
{
    const THashEntry* entry = FindHash(c.name);
    return entry ? entry->cls.Create() : nullptr;
}

// Digest of data fed in pieces of at most `piece` bytes.
std::vector<std::uint8_t> DigestInPieces(TDCP_hash& hash, const std::vector<std::uint8_t>& data, std::size_t piece)
{
    std::vector<std::uint8_t> digest(std::size_t(hash.GetHashSize() / 8));
    hash.Init();
    for (std::size_t at = 0; at < data.size(); at += piece)
        hash.Update(data.data() + at, std::min(piece, data.size() - at));
    hash.Final(digest.data());
    return digest;
}

void ExpectNotInitialized(const std::function<void()>& call)
{
    try {
        call();
        ADD_FAILURE() << "no exception";
    } catch (const EDCP_hash& e) {
        EXPECT_STREQ(e.what(), "Hash not initialized");
    }
}

TEST(ShaMd, ClassAnswers)
{
    for (const ShaMdCase& c : kHashes) {
        SCOPED_TRACE(c.name);
        const THashEntry* entry = FindHash(c.name);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->cls.GetId(), c.id);
        EXPECT_EQ(entry->cls.GetAlgorithm(), c.algorithm);
        EXPECT_EQ(entry->cls.GetHashSize(), c.hashSize);
        auto hash = entry->cls.Create();
        EXPECT_EQ(hash->GetId(), c.id);
        EXPECT_EQ(hash->GetAlgorithm(), c.algorithm);
        EXPECT_EQ(hash->GetHashSize(), c.hashSize);
        EXPECT_FALSE(hash->Initialized());
    }
}

// 1000 bytes in one call, byte by byte, and in pieces that straddle the block
// boundaries of both block sizes, all give the same digest.
TEST(ShaMd, PiecesGiveSameDigest)
{
    std::vector<std::uint8_t> data(1000);
    std::iota(data.begin(), data.end(), std::uint8_t(7));
    for (const ShaMdCase& c : kHashes) {
        SCOPED_TRACE(c.name);
        auto hash = Create(c);
        ASSERT_NE(hash, nullptr);
        const auto whole = DigestInPieces(*hash, data, data.size());
        for (std::size_t piece : {1, 3, 55, 63, 64, 65, 111, 127, 128, 129, 999}) {
            SCOPED_TRACE(piece);
            EXPECT_EQ(DigestInPieces(*hash, data, piece), whole);
        }
    }
}

// Final ends the digest: Update and Final raise until the next Init, and Init
// in the middle of a message discards what was fed.
TEST(ShaMd, StateAfterFinalAndInit)
{
    const std::uint8_t data[3] = {'a', 'b', 'c'};
    for (const ShaMdCase& c : kHashes) {
        SCOPED_TRACE(c.name);
        auto hash = Create(c);
        ASSERT_NE(hash, nullptr);
        std::vector<std::uint8_t> first(std::size_t(c.hashSize / 8)), second(first.size());

        ExpectNotInitialized([&] { hash->Update(data, 3); });
        hash->Init();
        hash->Update(data, 3);
        hash->Final(first.data());
        EXPECT_FALSE(hash->Initialized());
        ExpectNotInitialized([&] { hash->Update(data, 3); });
        ExpectNotInitialized([&] { hash->Final(second.data()); });

        hash->Init();
        hash->Update("xyz", 3);
        hash->Init();
        hash->Update(data, 3);
        hash->Final(second.data());
        EXPECT_EQ(second, first);
    }
}

} // namespace
