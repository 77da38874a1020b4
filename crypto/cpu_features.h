// Processor features the fast paths of the algorithms may use, detected once
// at run time, and the switch that selects the portable code instead.
//
// Every algorithm with a fast path keeps its portable code, gives the same
// bytes on both, and asks Enabled() before taking the fast one. Setting the
// environment variable QVR_PORTABLE_CRYPTO=1 (read at first use) or calling
// SelectPortable(true) turns every fast path off, so the portable code can be
// run and tested on any machine. Block ciphers decide when they are keyed;
// hashes decide for each Update.
#pragma once

namespace qvr {

namespace dcp_cpu {

enum Feature : unsigned {
    kSsse3 = 1u << 0,
    kSse41 = 1u << 1,
    kAesNi = 1u << 2,    // AES round instructions (with SSE4.1)
    kPclmul = 1u << 3,
    kShaNi = 1u << 4,    // SHA-1 / SHA-256 instructions (with SSE4.1)
    kAvx2 = 1u << 5,     // AVX2, BMI1 and BMI2, with the OS saving the YMM state
    kAvx512 = 1u << 6,   // AVX-512 F, BW and VL with the OS saving the ZMM state
    kVaes = 1u << 7,     // vector AES on 256/512-bit registers (with AVX2)
};

// What this processor and operating system support, whatever the selection.
unsigned Detected();
// The features the fast paths may use now: Detected(), or none when the
// portable code is selected.
unsigned Enabled();
inline bool Enabled(Feature f) { return (Enabled() & f) == unsigned(f); }

// Limits the fast paths to the features in mask (Enabled() = Detected() &
// mask): 0 selects the portable code everywhere, kAll every fast path the
// processor supports. The initial mask is 0 when QVR_PORTABLE_CRYPTO is set
// (to anything but "0"), else kAll.
inline constexpr unsigned kAll = ~0u;
void SelectFeatures(unsigned mask);
unsigned SelectedFeatures();
inline void SelectPortable(bool portable) { SelectFeatures(portable ? 0u : kAll); }
inline bool PortableSelected() { return SelectedFeatures() == 0; }

// Selects features for the lifetime of a scope, then restores the previous
// choice. Tests run each path over the same inputs with it.
class ScopedSelection {
public:
    explicit ScopedSelection(unsigned mask) : fPrevious(SelectedFeatures()) { SelectFeatures(mask); }
    ~ScopedSelection() { SelectFeatures(fPrevious); }
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;

private:
    unsigned fPrevious;
};

} // namespace dcp_cpu

} // namespace qvr
