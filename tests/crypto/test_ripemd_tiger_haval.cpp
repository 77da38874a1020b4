// RIPEMD-128, RIPEMD-160, Tiger and HAVAL beyond the plain vectors: class
// answers, buffering across Update calls and reuse of an object.
#include "crypto/hashes/haval.h"
#include "crypto/hashes/ripemd128.h"
#include "crypto/hashes/ripemd160.h"
#include "crypto/hashes/tiger.h"

#include <gtest/gtest.h>

#include <vector>

using namespace qvr;

namespace {

struct RipemdTigerHavalCase {
    TDCP_hashclass cls;
    int id;
    const char* algorithm;
    int bits;
};

const RipemdTigerHavalCase kCases[] = {
    {HashClassOf<TDCP_ripemd128>(), 27, "RipeMD-128", 128},
    {HashClassOf<TDCP_ripemd160>(), 10, "RipeMD-160", 160},
    {HashClassOf<TDCP_tiger>(), 18, "Tiger", 192},
    {HashClassOf<TDCP_haval>(), 14, "Haval (256bit, 5 passes)", 256},
};

std::vector<std::uint8_t> Digest(TDCP_hash& hash, const std::vector<std::uint8_t>& data,
                                 const std::vector<std::size_t>& cuts)
{
    hash.Init();
    std::size_t pos = 0;
    for (std::size_t cut : cuts) {
        hash.Update(data.data() + pos, cut);
        pos += cut;
    }
    hash.Update(data.data() + pos, data.size() - pos);
    std::vector<std::uint8_t> digest(std::size_t(hash.GetHashSize() / 8));
    hash.Final(digest.data());
    return digest;
}

TEST(RipemdTigerHaval, ClassAnswers)
{
    for (const RipemdTigerHavalCase& c : kCases) {
        SCOPED_TRACE(c.algorithm);
        EXPECT_EQ(c.cls.GetId(), c.id);
        EXPECT_EQ(c.cls.GetAlgorithm(), c.algorithm);
        EXPECT_EQ(c.cls.GetHashSize(), c.bits);
        auto hash = c.cls.Create();
        EXPECT_EQ(hash->GetId(), c.id);
        EXPECT_EQ(hash->GetAlgorithm(), c.algorithm);
        EXPECT_EQ(hash->GetHashSize(), c.bits);
        EXPECT_FALSE(hash->Initialized());
    }
}

// 1000 bytes in one call (several blocks per compression call), in single
// bytes, and in cuts that straddle block ends all give the same digest.
TEST(RipemdTigerHaval, UpdateCutsDoNotMatter)
{
    std::vector<std::uint8_t> data(1000);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = std::uint8_t(i * 7 + 3);
    const std::vector<std::size_t> single(999, 1);
    const std::vector<std::size_t> uneven = {3, 61, 0, 64, 127, 1, 200, 129};
    for (const RipemdTigerHavalCase& c : kCases) {
        SCOPED_TRACE(c.algorithm);
        auto hash = c.cls.Create();
        const auto whole = Digest(*hash, data, {});
        EXPECT_EQ(Digest(*hash, data, single), whole);
        EXPECT_EQ(Digest(*hash, data, uneven), whole);
    }
}

// Final burns the object: further Updates are refused until Init, and a
// reused object (also one re-initialised in mid-message) gives the same
// digest as a fresh one.
TEST(RipemdTigerHaval, ReuseAfterFinalAndInit)
{
    const std::vector<std::uint8_t> data(300, 0x5A);
    for (const RipemdTigerHavalCase& c : kCases) {
        SCOPED_TRACE(c.algorithm);
        auto hash = c.cls.Create();
        const auto first = Digest(*hash, data, {});
        EXPECT_FALSE(hash->Initialized());
        EXPECT_THROW(hash->Update(data.data(), 1), EDCP_hash);
        std::vector<std::uint8_t> digest(first.size());
        EXPECT_THROW(hash->Final(digest.data()), EDCP_hash);

        hash->Init();
        hash->Update(data.data(), 200); // discarded by the next Init
        EXPECT_EQ(Digest(*hash, data, {}), first);
        EXPECT_EQ(Digest(*c.cls.Create(), data, {}), first);
    }
}

} // namespace
