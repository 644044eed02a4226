#pragma once
// The fixed profiler categories with their colours, and the conversion of
// high-resolution clock ticks to seconds and nanoseconds.
#include <cstdint>

inline constexpr uint16_t kProfilerCategoryCount = 29;

struct ProfilerCategoryColor
{
    uint8_t r, g, b, a;
    uint8_t reversed[4]; // the same bytes as A, B, G, R
};

// Null / black for a number past the table.
const char* GetCategoryName(uint16_t category);
ProfilerCategoryColor GetCategoryColor(uint16_t category);

// Set once at start from the platform's timebase; ticks are nanoseconds (1/1) until then.
void SetProfilerTimebase(uint64_t numerator, uint64_t denominator);
double TicksToSeconds(uint64_t ticks);
uint64_t TicksToNanoseconds(uint64_t ticks);
