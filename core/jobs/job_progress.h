// Progress of the file routines: a callback that receives percentages, the
// password lock's percentage (accumulated by repeated floating-point
// addition, as the lock has always shown it) computed without one addition
// per byte, and a plain percentage for the other routines.
#pragma once

#include "crypto/cipher.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace qvr {

// Receives a percentage from 0 to 100; called only when the value changed.
using TProgressCallback = std::function<void(int percent)>;

// The value of `sum` after k additions `sum := sum + step` starting from 0.0,
// bit for bit, for any k up to a limit, without performing k additions.
//
// Within one binade [2^e, 2^(e+1)) every sum is a multiple of the binade's
// unit u, so each addition adds step rounded to a multiple of u. That rounded
// increment is the same for every addition in the binade, except for a step
// that lies exactly halfway between two multiples: then the first addition in
// the binade makes the sum an even multiple of u and every later one adds the
// same even increment. So the sums form runs with a constant increment; only
// the few additions next to a binade boundary are done one by one.
class TRepeatedSum {
public:
    TRepeatedSum(double step, std::uint64_t maxCount);
    double At(std::uint64_t k) const;

private:
    struct Run {
        std::uint64_t first; // index of the first sum of the run
        double value;        // sum at index `first`
        double increment;    // added per index within the run
    };
    std::vector<Run> fRuns;
};

// nearest(x): the integer nearest to x, halves to the even neighbour.
int NearestPercent(double x);

// Progress of the password lock. After k bytes the percentage is
// nearest(All(k)), All being 100.0 / size added once per byte. It is taken
// after every `every` bytes only (the lock: after every complete group of
// password characters; the unlock: after every byte) and reported only when it
// differs from the value reported last.
class TXorProgress {
public:
    TXorProgress(std::uint64_t size, std::uint64_t every, TProgressCallback callback);
    // done bytes are processed: reports, in order, every changed value taken
    // at the boundaries up to done.
    void Reached(std::uint64_t done);

private:
    int ValueAt(std::uint64_t boundary) const;

    TRepeatedSum fSum;
    std::uint64_t fEvery;
    std::uint64_t fNext = 1; // index of the next boundary to look at
    int fLast = -1;
    TProgressCallback fCallback;
};

// 100 * done / total rounded down, reported when it changes.
class TPercentProgress {
public:
    TPercentProgress(std::uint64_t total, TProgressCallback callback);
    void Reached(std::uint64_t done);

private:
    std::uint64_t fTotal;
    int fLast = -1;
    TProgressCallback fCallback;
};

// A stream that passes reads through to another and reports the share read.
class TProgressReader : public TDCP_stream {
public:
    TProgressReader(TDCP_stream& inner, std::uint64_t total, TProgressCallback callback);
    std::size_t Read(void* buffer, std::size_t count) override;
    void Write(const void* buffer, std::size_t count) override;

private:
    TDCP_stream& fInner;
    std::uint64_t fDone = 0;
    TPercentProgress fProgress;
};

} // namespace qvr
