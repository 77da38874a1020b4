#include "crypto/locked_memory.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qvr {

namespace {

std::size_t PageRounded(std::size_t size)
{
    static const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));
    return (std::max<std::size_t>(size, 1) + page - 1) / page * page;
}

// Small blocks given back are kept, wiped and still locked, for the next
// allocation of their length: every file of a batch takes a few (a key, a
// key schedule, a hash state), and mapping, locking and unmapping them each
// time cost more than a small file's work (unmapping interrupts every other
// core of the process to flush its address cache).
class TSpareBlocks {
public:
    static constexpr std::size_t kLargest = std::size_t(64) << 10;
    static constexpr std::size_t kKept = 32;

    void* Take(std::size_t length)
    {
        const std::lock_guard<std::mutex> guard(fLock);
        for (std::size_t i = 0; i < fCount; ++i) {
            if (fBlocks[i].length == length) {
                void* p = fBlocks[i].p;
                fBlocks[i] = fBlocks[--fCount];
                return p;
            }
        }
        return nullptr;
    }
    // False when the block is not kept (too large, or enough are kept).
    bool Keep(void* p, std::size_t length)
    {
        if (length > kLargest)
            return false;
        const std::lock_guard<std::mutex> guard(fLock);
        if (fCount == kKept)
            return false;
        fBlocks[fCount++] = {p, length};
        return true;
    }

private:
    struct TBlock {
        void* p;
        std::size_t length;
    };
    std::mutex fLock;
    TBlock fBlocks[kKept] {};
    std::size_t fCount = 0;
};

TSpareBlocks& SpareBlocks()
{
    // Never destroyed: objects with locked memory may outlive static
    // destruction.
    static TSpareBlocks* spare = new TSpareBlocks;
    return *spare;
}

} // namespace

void KeepSecretsOutOfDumps()
{
    const struct rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void* LockedAllocate(std::size_t size)
{
    // Whole pages of their own, so that locking and unlocking them touches
    // no other object (page alignment also meets any alignment a type asks).
    const std::size_t length = PageRounded(size);
    if (void* spare = SpareBlocks().Take(length))
        return spare;
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    // Both are best effort: a lock limit or an older kernel leaves the
    // memory usable, and the process takes no core dumps anyway.
    ::madvise(p, length, MADV_DONTDUMP);
    ::mlock(p, length);
    return p;
}

void LockedFree(void* p, std::size_t size) noexcept
{
    if (!p)
        return;
    const std::size_t length = PageRounded(size);
    WipeBytes(p, length);
    if (!SpareBlocks().Keep(p, length))
        ::munmap(p, length); // unlocks too
}

void WipeBytes(void* p, std::size_t count) noexcept
{
    if (p && count)
        ::explicit_bzero(p, count);
}

} // namespace qvr
