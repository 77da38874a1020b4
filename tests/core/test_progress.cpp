// Progress of the password lock: the percentage after k bytes is the k-fold
// repeated floating-point addition of 100.0 / size, rounded half to even,
// and must match a plain byte-by-byte loop exactly while being computed per
// buffer.
#include "core/jobs/job_progress.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace qvr;

namespace qvr::test {
namespace {

// Compares every sum up to count with a plain loop.
void ExpectSameAsLoop(double step, std::uint64_t count)
{
    TRepeatedSum sums(step, count);
    double sum = 0.0;
    ASSERT_EQ(sums.At(0), 0.0);
    for (std::uint64_t k = 1; k <= count; ++k) {
        sum += step;
        if (sums.At(k) != sum) {
            ADD_FAILURE() << "step " << step << " differs at k = " << k << ": " << sums.At(k) << " instead of " << sum;
            return;
        }
    }
}

TEST(RepeatedSum, MatchesAPlainLoop)
{
    struct Case {
        const char* what;
        double step;
        std::uint64_t count;
    };
    const Case cases[] = {
        {"100 / 10", 100.0 / 10, 10},
        {"100 / 3", 100.0 / 3, 3},
        {"100 / 7", 100.0 / 7, 7},
        {"100 / 1000", 100.0 / 1000, 1000},
        {"100 / 999983", 100.0 / 999983, 999983},
        {"100 / 2^20", 100.0 / (1 << 20), 1 << 20},
        {"100 / (2^21 + 7)", 100.0 / ((1 << 21) + 7), (1 << 21) + 7},
        {"0.1, past the end of a percentage", 0.1, 5000},
        // Exactly halfway between two multiples of the unit in the binade
        // [2, 4): the first addition there rounds to even, the rest follow.
        {"1 + 2^-52", 1.0 + std::ldexp(1.0, -52), 100},
        {"3 + 2^-51", 3.0 + std::ldexp(1.0, -51), 100},
        // Halfway cases over a long run: the binade [8, 16) takes millions
        // of additions of a step whose last bit is half the unit there.
        {"2^-20 (1 + 2^-30)", std::ldexp(1.0 + std::ldexp(1.0, -30), -20), 17u << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectSameAsLoop(c.step, c.count);
    }
}

TEST(RepeatedSum, RandomStepsAndRandomAccess)
{
    std::mt19937_64 gen(42);
    for (int round = 0; round < 40; ++round) {
        const std::uint64_t size = 1 + gen() % 300000;
        const double step = 100.0 / double(size);
        SCOPED_TRACE(size);
        TRepeatedSum sums(step, size);
        std::vector<double> plain(size + 1, 0.0);
        for (std::uint64_t k = 1; k <= size; ++k)
            plain[k] = plain[k - 1] + step;
        for (int probe = 0; probe < 2000; ++probe) {
            const std::uint64_t k = gen() % (size + 1);
            ASSERT_EQ(sums.At(k), plain[k]) << "k = " << k;
        }
        ASSERT_EQ(sums.At(size), plain[size]);
    }
}

// Beyond what a loop can check: the sum for a file of several GiB still ends
// near 100 and is reached in a few hundred runs.
TEST(RepeatedSum, HugeCounts)
{
    const std::uint64_t size = (std::uint64_t(5) << 32) + 12345;
    TRepeatedSum sums(100.0 / double(size), size);
    EXPECT_NEAR(sums.At(size), 100.0, 1e-3);
    EXPECT_NEAR(sums.At(size / 2), 50.0, 1e-3);
    EXPECT_EQ(NearestPercent(sums.At(size)), 100);
}

TEST(NearestPercent, HalvesGoToTheEvenNeighbour)
{
    const struct {
        double x;
        int expected;
    } cases[] = {{0.0, 0}, {0.49, 0}, {0.5, 0}, {0.51, 1}, {1.5, 2}, {2.5, 2}, {12.5, 12}, {13.5, 14},
                 {99.5, 100}, {100.0, 100}, {100.4, 100}};
    for (const auto& c : cases)
        EXPECT_EQ(NearestPercent(c.x), c.expected) << c.x;
}

// The byte-by-byte reference: All grows by One per byte; the lock takes it
// after every complete group of L bytes, the unlock after every byte; only
// values that differ from the last one reported are reported.
std::vector<int> ReferenceProgress(std::uint64_t size, std::uint64_t L, bool lock)
{
    std::vector<int> out;
    const double one = size ? 100.0 / double(size) : 0.0;
    double all = 0.0;
    auto report = [&](double x) {
        const int v = int(std::nearbyint(x));
        if (out.empty() || out.back() != v)
            out.push_back(v);
    };
    for (std::uint64_t i = 1; i <= size; ++i) {
        all += one;
        if (!lock || i % L == 0)
            report(all);
    }
    return out;
}

std::vector<int> Reported(std::uint64_t size, std::uint64_t every, const std::vector<std::uint64_t>& chunks)
{
    std::vector<int> out;
    TXorProgress progress(size, every, [&](int v) { out.push_back(v); });
    std::uint64_t done = 0;
    std::size_t c = 0;
    while (done < size) {
        done = std::min(size, done + chunks[c++ % chunks.size()]);
        progress.Reached(done);
    }
    return out;
}

TEST(XorProgress, ValuesOfTheExamples)
{
    // 10 bytes, 4-character password.
    EXPECT_EQ(Reported(10, 4, {1}), (std::vector<int>{40, 80}));
    EXPECT_EQ(Reported(10, 4, {10}), (std::vector<int>{40, 80}));
    EXPECT_EQ(Reported(10, 1, {1}), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(Reported(10, 1, {1 << 20}), (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    // A source shorter than the password: the lock reports nothing.
    EXPECT_TRUE(Reported(3, 4, {1}).empty());
    // An empty source reports nothing in either direction.
    EXPECT_TRUE(Reported(0, 4, {1}).empty());
    EXPECT_TRUE(Reported(0, 1, {1}).empty());
}

// The values and their order do not depend on how the work is cut into
// buffers, and equal the byte-by-byte reference.
TEST(XorProgress, SameAsByteByByteForAnyBuffering)
{
    const std::uint64_t sizes[] = {1, 2, 7, 10, 99, 200, 201, 1000, 4097, 65536 + 3, (1 << 20) + 11};
    const std::uint64_t lengths[] = {1, 2, 3, 4, 7, 64, 1000};
    const std::vector<std::vector<std::uint64_t>> cuttings = {{1}, {3, 5}, {4096}, {1 << 20}};
    for (std::uint64_t size : sizes) {
        for (std::uint64_t L : lengths) {
            const auto lock = ReferenceProgress(size, L, true);
            const auto unlock = ReferenceProgress(size, L, false);
            for (const auto& cut : cuttings) {
                if (cut[0] == 1 && size > 70000)
                    continue; // byte-by-byte calls on the largest size add nothing
                SCOPED_TRACE("size " + std::to_string(size) + " L " + std::to_string(L) + " cut " +
                             std::to_string(cut[0]));
                ASSERT_EQ(Reported(size, L, cut), lock);
                ASSERT_EQ(Reported(size, 1, cut), unlock);
            }
        }
    }
}

TEST(PercentProgress, FloorOfTheShareReportedOnChange)
{
    std::vector<int> seen;
    TPercentProgress p(300, [&](int v) { seen.push_back(v); });
    for (std::uint64_t done : {0, 1, 2, 3, 3, 150, 299, 300})
        p.Reached(done);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 50, 99, 100}));
    // Nothing to report for an empty total.
    TPercentProgress empty(0, [&](int) { ADD_FAILURE(); });
    empty.Reached(0);
}

} // namespace
} // namespace qvr::test
