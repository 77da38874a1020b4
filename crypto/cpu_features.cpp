/*
 * Probes the x86 processor once for the instruction sets the cipher code can use, through CPUID
 * and XGETBV, and keeps the result in a process-wide State built on first use. Enabled() gives the
 * detected bits masked by a selectable mask. That mask starts at zero when QVR_PORTABLE_CRYPTO is
 * set to anything but empty or "0", else kAll, and SelectFeatures replaces it. Non-x86 builds
 * detect nothing.
 */
#include "crypto/cpu_features.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QVR_X86 1
#endif

namespace qvr {

namespace dcp_cpu {

namespace {

#ifdef QVR_X86
// Extended control register 0: which register states the OS saves.
unsigned long long ReadXcr0()
{
    unsigned lo, hi;
    // Called only when CPUID reports OSXSAVE.
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (static_cast<unsigned long long>(hi) << 32) | lo;
}
#endif

unsigned Detect()
{
    unsigned f = 0;
#ifdef QVR_X86
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    const bool ssse3 = c & (1u << 9), sse41 = c & (1u << 19), pclmul = c & (1u << 1), aes = c & (1u << 25);
    const bool osxsave = c & (1u << 27), avx = c & (1u << 28);
    if (ssse3)
        f |= kSsse3;
    if (ssse3 && sse41) {
        f |= kSse41;
        if (aes)
            f |= kAesNi;
        if (pclmul)
            f |= kPclmul;
    }
    unsigned long long xcr0 = osxsave ? ReadXcr0() : 0;
    // Bits 1-2 are XMM and YMM state, bits 5-7 opmask and ZMM state.
    const bool ymmSaved = avx && (xcr0 & 0x6) == 0x6;
    const bool zmmSaved = ymmSaved && (xcr0 & 0xE0) == 0xE0;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) {
        if ((f & kSse41) && (b & (1u << 29)))
            f |= kShaNi;
        if (ymmSaved && (b & (1u << 5)) && (b & (1u << 3)) && (b & (1u << 8))) { // AVX2, BMI1, BMI2
            f |= kAvx2;
            if ((f & kAesNi) && (c & (1u << 9)))
                f |= kVaes;
            // Leaf 7 EBX bits 16, 30 and 31: AVX512F, BW and VL.
            if (zmmSaved && (b & (1u << 16)) && (b & (1u << 30)) && (b & (1u << 31)))
                f |= kAvx512;
        }
    }
#endif
    return f;
}

bool PortableFromEnvironment()
{
    const char* v = std::getenv("QVR_PORTABLE_CRYPTO");
    return v && *v && std::strcmp(v, "0") != 0;
}

struct State {
    unsigned detected = Detect();
    std::atomic<unsigned> mask{PortableFromEnvironment() ? 0u : kAll};
};

State& Get()
{
    static State state;
    return state;
}

} // namespace

unsigned Detected() { return Get().detected; }

unsigned Enabled()
{
    const State& s = Get();
    // Relaxed order suffices because no other data is published through the mask.
    return s.detected & s.mask.load(std::memory_order_relaxed);
}

void SelectFeatures(unsigned mask) { Get().mask.store(mask, std::memory_order_relaxed); }

unsigned SelectedFeatures() { return Get().mask.load(std::memory_order_relaxed); }

} // namespace dcp_cpu

} // namespace qvr
