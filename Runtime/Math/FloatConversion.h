#pragma once
// Conversion between 32-bit floats and 16-bit IEEE half floats.
#include <bit>
#include <cstdint>

typedef uint16_t Half;

// Indexed by a float's 8-bit exponent: bits 0-15 the half pattern shifted left by one (one
// extra bit for rounding), bits 16-23 the shift applied to the float's mantissa.
extern uint32_t FloatToHalfTable[256];
void InitFloatToHalfTable();

// Round to nearest, ties away from zero; 65520 and above become infinity; NaN stays NaN.
// Inline: vertex and pixel conversions call it once per component.
inline Half FloatToHalf(float f)
{
    const uint32_t d = std::bit_cast<uint32_t>(f);
    uint32_t e = FloatToHalfTable[(d >> 23) & 0xFF];
    e |= (d & 0x7FFFFF) >> ((e >> 16) & 31);
    uint32_t h;
    if ((d & 0x7FFFFFFF) > 0x7F800000)
        h = ((e >> 1) & 0x7FFF) | 0x100;
    else
        h = ((e & 0xFFFF) + 1) >> 1;
    return static_cast<Half>(((d >> 16) & 0x8000) | h);
}
float HalfToFloat(Half h);
