#include "Runtime/Profiler/ProfilerCategories.h"

namespace
{
struct CategoryEntry
{
    const char* name;
    uint8_t r, g, b, a;
};

const CategoryEntry s_Categories[kProfilerCategoryCount] = {
    {"Render", 123, 158, 5, 255},
    {"Scripts", 52, 136, 167, 255},
    {"Managed Jobs", 52, 136, 167, 255},
    {"Vavuz Jobs", 52, 136, 167, 255},
    {"GUI", 122, 123, 30, 255},
    {"Physics", 204, 112, 0, 255},
    {"Animation", 90, 178, 188, 255},
    {"AI", 122, 123, 30, 255},
    {"Audio", 122, 123, 30, 255},
    {"Video", 122, 123, 30, 255},
    {"Particles", 122, 123, 30, 255},
    {"Gi", 136, 40, 7, 255},
    {"Network", 122, 123, 30, 255},
    {"Loading", 122, 123, 30, 255},
    {"Other", 122, 123, 30, 255},
    {"GC", 114, 104, 12, 255},
    {"VSync", 197, 162, 6, 255},
    {"Overhead", 122, 123, 30, 255},
    {"PlayerLoop", 122, 123, 30, 255},
    {"Director", 122, 123, 30, 255},
    {"VR", 122, 123, 30, 255},
    {"NativeMem", 178, 25, 76, 255},
    {"Internal", 100, 100, 100, 191},
    {"FileIO", 122, 123, 30, 255},
    {"UI Layout", 97, 73, 133, 255},
    {"UI Render", 97, 73, 133, 255},
    {"VFX", 122, 123, 30, 255},
    {"Build Interface", 78, 201, 176, 255},
    {"Input", 78, 201, 240, 255},
};

uint64_t s_Numerator = 1;
uint64_t s_Denominator = 1;
double s_SecondsPerTick = 1e-9;
}

const char* GetCategoryName(uint16_t category) { return category < kProfilerCategoryCount ? s_Categories[category].name : nullptr; }

ProfilerCategoryColor GetCategoryColor(uint16_t category)
{
    if (category >= kProfilerCategoryCount)
        return ProfilerCategoryColor{0, 0, 0, 0, {0, 0, 0, 0}};
    const CategoryEntry& e = s_Categories[category];
    return ProfilerCategoryColor{e.r, e.g, e.b, e.a, {e.a, e.b, e.g, e.r}};
}

void SetProfilerTimebase(uint64_t numerator, uint64_t denominator)
{
    s_Numerator = numerator;
    s_Denominator = denominator;
    s_SecondsPerTick = denominator != 0 ? double(numerator) / double(denominator) * 1e-9 : 0.0;
}

double TicksToSeconds(uint64_t ticks) { return double(ticks) * s_SecondsPerTick; }

uint64_t TicksToNanoseconds(uint64_t ticks)
{
    if (s_Denominator == 0)
        return 0;
    // Wide product: a day of ticks times a large numerator overflows 64 bits.
    return uint64_t((unsigned __int128)ticks * s_Numerator / s_Denominator);
}
