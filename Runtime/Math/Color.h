#pragma once
// Colour value types: ColorRGBAf, the working float colour, and ColorRGBA32, the packed byte
// colour of vertex data and textures; plus colour temperature, markup parsing and colour space.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Slot.h"

struct ColorRGBAf
{
    float r, g, b, a;

    constexpr ColorRGBAf() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBAf(float inR, float inG, float inB, float inA = 1.0f) : r(inR), g(inG), b(inB), a(inA) {}

    float& operator[](int i) { return (&r)[i]; }
    const float& operator[](int i) const { return (&r)[i]; }
    float* GetPtr() { return &r; }
    const float* GetPtr() const { return &r; }

    friend constexpr bool operator==(const ColorRGBAf&, const ColorRGBAf&) = default;
};
static_assert(sizeof(ColorRGBAf) == 16, "four packed floats");

inline ColorRGBAf operator+(const ColorRGBAf& x, const ColorRGBAf& y) { return ColorRGBAf(x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a); }
inline ColorRGBAf operator-(const ColorRGBAf& x, const ColorRGBAf& y) { return ColorRGBAf(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a); }
inline ColorRGBAf operator*(const ColorRGBAf& x, float s) { return ColorRGBAf(x.r * s, x.g * s, x.b * s, x.a * s); }

struct ColorRGBA32
{
    uint8_t r, g, b, a;

    constexpr ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    // One little-endian word: r is the lowest byte.
    constexpr uint32_t GetUInt32() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }
    static constexpr ColorRGBA32 FromUInt32(uint32_t v) { return ColorRGBA32(uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)); }

    friend constexpr bool operator==(const ColorRGBA32&, const ColorRGBA32&) = default;
};
static_assert(sizeof(ColorRGBA32) == 4, "one 32-bit word");

namespace ColorRGBA
{
// Each channel clamped to 0..1, scaled to 255 and rounded half up.
ColorRGBA32 FromColorRGBAf(const ColorRGBAf& c);
ColorRGBAf ToColorRGBAf(const ColorRGBA32& c);
} // namespace ColorRGBA

// The black-body colour of a temperature in kelvin (1000..40000 K), alpha 1.
ColorRGBAf ColorTemperatureToRGB(float kelvin);

// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or one of the named colours; on failure the output
// is opaque white and the answer false.
bool ParseHtmlColor(const core::string& text, ColorRGBA32& output);

// One colour channel between gamma (sRGB) and linear space, in 32-bit float; values above 1
// follow a plain 2.2 power so that HDR colours survive the round trip.
float GammaToLinearSpace(float value);
float LinearToGammaSpace(float value);

// 1 linear, anything else gamma; -1 when there are no player settings.
int GetActiveColorSpace();
// The player settings install their query.
typedef int ActiveColorSpaceQuery();
extern Slot<ActiveColorSpaceQuery> gActiveColorSpaceQuery;
