#include "crypto/locked_memory.h"

#include <algorithm>
#include <cstring>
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
    ::munmap(p, length); // unlocks too
}

void WipeBytes(void* p, std::size_t count) noexcept
{
    if (p && count)
        ::explicit_bzero(p, count);
}

} // namespace qvr
