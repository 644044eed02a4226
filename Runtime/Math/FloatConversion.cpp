#include "Runtime/Math/FloatConversion.h"
#include <bit>

namespace
{
constexpr uint32_t FloatToHalfEntry(int index)
{
    const int e = index - 127;
    uint32_t base, shift;
    if (e <= -26)
        base = 0, shift = 24;
    else if (e <= -15)
        base = 0x400u >> (-e - 15), shift = static_cast<uint32_t>(-e - 2);
    else if (e <= 15)
        base = static_cast<uint32_t>(e + 15) << 11, shift = 12;
    else if (e <= 127)
        base = 0xF800, shift = 24;
    else
        base = 0xF800, shift = 12; // infinity and NaN keep their mantissa
    return base | (shift << 16);
}

struct TableBuilder
{
    uint32_t entries[256];
    constexpr TableBuilder() : entries()
    {
        for (int i = 0; i < 256; ++i)
            entries[i] = FloatToHalfEntry(i);
    }
};
constexpr TableBuilder kBuiltTable;
} // namespace

// Constant-initialised so that conversions made by other static initialisers see a valid table;
// the start-up function rewrites the same values.
uint32_t FloatToHalfTable[256] = {
#define VX_ROW(i) kBuiltTable.entries[i], kBuiltTable.entries[i + 1], kBuiltTable.entries[i + 2], kBuiltTable.entries[i + 3]
#define VX_ROW16(i) VX_ROW(i), VX_ROW(i + 4), VX_ROW(i + 8), VX_ROW(i + 12)
    VX_ROW16(0),
    VX_ROW16(16),
    VX_ROW16(32),
    VX_ROW16(48),
    VX_ROW16(64),
    VX_ROW16(80),
    VX_ROW16(96),
    VX_ROW16(112),
    VX_ROW16(128),
    VX_ROW16(144),
    VX_ROW16(160),
    VX_ROW16(176),
    VX_ROW16(192),
    VX_ROW16(208),
    VX_ROW16(224),
    VX_ROW16(240),
#undef VX_ROW16
#undef VX_ROW
};

void InitFloatToHalfTable()
{
    for (int i = 0; i < 256; ++i)
        FloatToHalfTable[i] = FloatToHalfEntry(i);
}

float HalfToFloat(Half h)
{
    const uint32_t sign = static_cast<uint32_t>(h & 0x8000) << 16;
    const uint32_t m = h & 0x7FFF;
    uint32_t bits;
    if (m == 0)
        bits = 0;
    else if ((m >> 10) == 31)
        bits = (m << 13) + 0x70000000;
    else if ((m >> 10) != 0)
        bits = (m << 13) + 0x38000000;
    else
    {
        // Denormal: bias the mantissa into 2^-14 * (1 + m/1024), then take 2^-14 away exactly.
        const float biased = std::bit_cast<float>((m << 13) + 0x38800000);
        bits = std::bit_cast<uint32_t>(biased - 0x1p-14f);
    }
    return std::bit_cast<float>(bits | sign);
}
