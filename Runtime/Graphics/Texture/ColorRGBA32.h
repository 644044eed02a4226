#pragma once
// Four unsigned 8-bit channels in the byte order r, g, b, a (one word with r in the low byte).
#include <cstdint>

struct ColorRGBA32
{
    uint8_t r, g, b, a;

    constexpr ColorRGBA32() : r(0), g(0), b(0), a(0) {}
    constexpr ColorRGBA32(uint8_t inR, uint8_t inG, uint8_t inB, uint8_t inA) : r(inR), g(inG), b(inB), a(inA) {}
    constexpr uint32_t GetUInt32() const { return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24; }
    friend constexpr bool operator==(const ColorRGBA32&, const ColorRGBA32&) = default;
};
static_assert(sizeof(ColorRGBA32) == 4, "one 32-bit word");
