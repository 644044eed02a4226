#pragma once
// The kit's DSP clock: a 64-bit count of output samples, handed to the kit as two 32-bit
// halves, and the one conversion from seconds to it.
#include <cmath>
#include <cstdint>

inline uint32_t Vexal_HiWord(uint64_t clock) { return uint32_t(clock >> 32); }
inline uint32_t Vexal_LoWord(uint64_t clock) { return uint32_t(clock & 0xffffffffu); }
inline uint64_t MakeDSPClock(uint32_t hi, uint32_t lo) { return (uint64_t(hi) << 32) | lo; }

// seconds x rate as a sample count. A plain cast is undefined for NaN and for values outside
// the unsigned 64-bit range, so those saturate: NaN and anything below zero give 0, anything
// at or beyond 2^64 gives the largest count.
inline uint64_t SecondsToDSPSamples(double seconds, double rate)
{
    double samples = seconds * rate;
    if (!(samples > 0.0)) // NaN too
        return 0;
    if (samples >= 18446744073709551616.0)
        return UINT64_MAX;
    return uint64_t(samples);
}
