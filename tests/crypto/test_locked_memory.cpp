#include "crypto/locked_memory.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The "Locked:" figure of the mapping that holds p, in kB (-1: not found).
long LockedKbOfMappingAt(const void* p)
{
    std::ifstream smaps("/proc/self/smaps");
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
            continue;
        }
        if (inside && line.rfind("Locked:", 0) == 0)
            return std::stol(line.substr(7));
    }
    return -1;
}

} // namespace

// Blocks given back are wiped before anything else can have them, whether
// they are unmapped or kept for the next allocation of their size, and a
// block handed out again is still locked.
TEST(LockedMemory, ABlockGivenBackIsWipedAndAReusedOneStaysLocked)
{
    for (std::size_t size : {std::size_t(1), std::size_t(100), std::size_t(4096), std::size_t(70000)}) {
        SCOPED_TRACE(size);
        auto* first = static_cast<std::uint8_t*>(qvr::LockedAllocate(size));
        std::fill(first, first + size, std::uint8_t(0xA5));
        qvr::LockedFree(first, size);
        auto* again = static_cast<std::uint8_t*>(qvr::LockedAllocate(size));
        if (again == first) {
            EXPECT_TRUE(std::all_of(again, again + size, [](std::uint8_t b) { return b == 0; }));
        }
        // Locking is best effort: it holds wherever the lock limit allows.
        struct rlimit limit {};
        ::getrlimit(RLIMIT_MEMLOCK, &limit);
        if (::geteuid() == 0 || limit.rlim_cur >= (1u << 20)) {
            EXPECT_GT(LockedKbOfMappingAt(again), 0) << "the block is not locked";
        }
        qvr::LockedFree(again, size);
    }
}
