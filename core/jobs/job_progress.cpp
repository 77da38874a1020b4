#include "core/jobs/job_progress.h"

#include <algorithm>
#include <cmath>

namespace qvr {

TRepeatedSum::TRepeatedSum(double step, std::uint64_t maxCount)
{
    fRuns.push_back({0, 0.0, 0.0});
    std::uint64_t k = 0;
    double sum = 0.0;
    while (k < maxCount) {
        const double next = sum + step;
        ++k;
        if (next == sum) {
            // The step no longer moves the sum; it never will again.
            fRuns.push_back({k, next, 0.0});
            break;
        }
        std::uint64_t more = 0;
        double increment = 0.0;
        if (sum != 0.0 && std::ilogb(next) == std::ilogb(sum)) {
            // `next` came from an addition inside its binade, so the
            // increment from here on is constant until the binade ends.
            // Stay three increments clear of the binade's top so that no
            // addition of the run can round up into the next binade; the
            // subtraction is exact (both lie in one binade) and the margin
            // covers the rounding of the division.
            increment = (next + step) - next;
            if (increment == 0.0) {
                fRuns.push_back({k, next, 0.0});
                break;
            }
            const double top = std::ldexp(1.0, std::ilogb(next) + 1);
            const double room = std::floor((top - next) / increment) - 3.0;
            if (room > 0.0)
                more = std::min<std::uint64_t>(std::uint64_t(room), maxCount - k);
        }
        fRuns.push_back({k, next, increment});
        // Exact: more * increment and the sum are multiples of the binade's
        // unit below its top.
        sum = next + double(more) * increment;
        k += more;
    }
}

double TRepeatedSum::At(std::uint64_t k) const
{
    auto it = std::upper_bound(fRuns.begin(), fRuns.end(), k,
                               [](std::uint64_t index, const Run& run) { return index < run.first; });
    const Run& run = *(it - 1);
    return run.value + double(k - run.first) * run.increment;
}

int NearestPercent(double x)
{
    // nearbyint rounds halves to even in the default rounding mode.
    return int(std::clamp(std::nearbyint(x), 0.0, 100.0));
}

TXorProgress::TXorProgress(std::uint64_t size, std::uint64_t every, TProgressCallback callback)
    : fSum(size ? 100.0 / double(size) : 0.0, size), fEvery(every ? every : 1), fCallback(std::move(callback))
{
}

int TXorProgress::ValueAt(std::uint64_t boundary) const
{
    return NearestPercent(fSum.At(boundary * fEvery));
}

void TXorProgress::Reached(std::uint64_t done)
{
    const std::uint64_t last = done / fEvery;
    while (fNext <= last) {
        const int value = ValueAt(fNext);
        if (value != fLast) {
            fLast = value;
            if (fCallback)
                fCallback(value);
        }
        // The values never decrease: find the first later boundary with a
        // greater value instead of visiting every boundary.
        std::uint64_t lo = fNext + 1, hi = last + 1;
        while (lo < hi) {
            const std::uint64_t mid = lo + (hi - lo) / 2;
            if (ValueAt(mid) <= value)
                lo = mid + 1;
            else
                hi = mid;
        }
        fNext = lo;
    }
}

TPercentProgress::TPercentProgress(std::uint64_t total, TProgressCallback callback)
    : fTotal(total), fCallback(std::move(callback))
{
}

void TPercentProgress::Reached(std::uint64_t done)
{
    if (!fTotal || !fCallback)
        return;
    const int value = int(static_cast<unsigned __int128>(std::min(done, fTotal)) * 100 / fTotal);
    if (value != fLast) {
        fLast = value;
        fCallback(value);
    }
}

TProgressReader::TProgressReader(TDCP_stream& inner, std::uint64_t total, TProgressCallback callback)
    : fInner(inner), fProgress(total, std::move(callback))
{
}

std::size_t TProgressReader::Read(void* buffer, std::size_t count)
{
    const std::size_t n = fInner.Read(buffer, count);
    fDone += n;
    fProgress.Reached(fDone);
    return n;
}

void TProgressReader::Write(const void* buffer, std::size_t count)
{
    fInner.Write(buffer, count);
}

} // namespace qvr
