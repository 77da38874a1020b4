// Memory for secrets (keys, key schedules, passwords): pages of their own,
// kept out of swap and core dumps where the system allows it, and wiped
// before they are given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

namespace qvr {

// Keeps the process's memory out of core dumps and away from other
// processes of the user: no core file (a zero core limit, soft and hard) and
// not dumpable (which also keeps ptrace and /proc/PID/mem to the
// administrator). Called first thing by the programs.
void KeepSecretsOutOfDumps();

// size bytes (at least one) on pages of their own; throws std::bad_alloc.
void* LockedAllocate(std::size_t size);
// Wipes and returns memory from LockedAllocate of that size.
void LockedFree(void* p, std::size_t size) noexcept;
// Wipes count bytes so that the compiler cannot leave it out.
void WipeBytes(void* p, std::size_t count) noexcept;

// An allocator for containers of secrets.
template <class T>
struct TLockedAllocator {
    using value_type = T;
    TLockedAllocator() = default;
    template <class U>
    TLockedAllocator(const TLockedAllocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(LockedAllocate(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { LockedFree(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const TLockedAllocator<U>&) const noexcept { return true; }
};

// Derive from this to have every object of a class allocated with new in
// locked memory (the ciphers' key schedules, the hashes' states).
struct TLockedObject {
    static void* operator new(std::size_t size) { return LockedAllocate(size); }
    static void* operator new(std::size_t size, std::align_val_t) { return LockedAllocate(size); }
    static void operator delete(void* p, std::size_t size) noexcept { LockedFree(p, size); }
    static void operator delete(void* p, std::size_t size, std::align_val_t) noexcept { LockedFree(p, size); }
};

// Bytes of a secret in locked memory, wiped when freed.
using TSecretBytes = std::vector<std::uint8_t, TLockedAllocator<std::uint8_t>>;

} // namespace qvr
