#pragma once
// Conversion between 32-bit floats and 16-bit IEEE half floats.
#include <cstdint>

typedef uint16_t Half;

// Indexed by a float's 8-bit exponent: bits 0-15 the half pattern shifted left by one (one
// extra bit for rounding), bits 16-23 the shift applied to the float's mantissa.
extern uint32_t FloatToHalfTable[256];
void InitFloatToHalfTable();

// Round to nearest, ties away from zero; 65520 and above become infinity; NaN stays NaN.
Half FloatToHalf(float f);
float HalfToFloat(Half h);
