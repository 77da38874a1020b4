// Byte-order and rotation helpers shared by the algorithms.
#pragma once

#include <cstdint>

// Step functions of unrolled compression loops must be inlined for their
// working words to stay in registers; the unrolled bodies are too large for
// the compiler's default heuristics.
#if defined(__GNUC__)
#define DCP_FORCE_INLINE inline __attribute__((always_inline))
#else
#define DCP_FORCE_INLINE inline
#endif

namespace qvr {

namespace dcp_bytes {
inline std::uint32_t LoadLE32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
inline std::uint32_t LoadBE32(const std::uint8_t* p)
{
    return std::uint32_t(p[3]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[0]) << 24;
}
inline void StoreLE32(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v);
    p[1] = std::uint8_t(v >> 8);
    p[2] = std::uint8_t(v >> 16);
    p[3] = std::uint8_t(v >> 24);
}
inline void StoreBE32(std::uint8_t* p, std::uint32_t v)
{
    p[3] = std::uint8_t(v);
    p[2] = std::uint8_t(v >> 8);
    p[1] = std::uint8_t(v >> 16);
    p[0] = std::uint8_t(v >> 24);
}
inline std::uint64_t LoadLE64(const std::uint8_t* p) { return LoadLE32(p) | std::uint64_t(LoadLE32(p + 4)) << 32; }
inline std::uint64_t LoadBE64(const std::uint8_t* p) { return std::uint64_t(LoadBE32(p)) << 32 | LoadBE32(p + 4); }
inline void StoreLE64(std::uint8_t* p, std::uint64_t v)
{
    StoreLE32(p, std::uint32_t(v));
    StoreLE32(p + 4, std::uint32_t(v >> 32));
}
inline void StoreBE64(std::uint8_t* p, std::uint64_t v)
{
    StoreBE32(p, std::uint32_t(v >> 32));
    StoreBE32(p + 4, std::uint32_t(v));
}
inline std::uint32_t Rol32(std::uint32_t x, unsigned n) { return (x << (n & 31)) | (x >> ((32 - n) & 31)); }
inline std::uint32_t Ror32(std::uint32_t x, unsigned n) { return (x >> (n & 31)) | (x << ((32 - n) & 31)); }
inline std::uint64_t Ror64(std::uint64_t x, unsigned n) { return (x >> (n & 63)) | (x << ((64 - n) & 63)); }

// The value unchanged, but opaque to the optimiser: an expression written as
// a balanced tree, say (a ^ b) ^ (c ^ d), stays one when its parts go through
// Opaque, where the compiler would otherwise turn it back into a chain of
// dependent operations. Costs no instruction.
template <class T>
inline T Opaque(T x)
{
#if defined(__GNUC__) || defined(__clang__)
    asm("" : "+r"(x));
#endif
    return x;
}
} // namespace dcp_bytes

} // namespace qvr
