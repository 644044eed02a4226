#include "Runtime/Graphics/Texture/PVRTCDecoder.h"
#include <algorithm>
#include <cstring>

namespace
{
// Number of powers of two below n: log2 for a power of two.
uint32_t PowersBelow(uint32_t n)
{
    uint32_t count = 0;
    for (uint64_t p = 1; p < n; p <<= 1)
        ++count;
    return count;
}

uint32_t Interleave(uint32_t size, uint32_t otherSize, uint32_t coordinate, int shift, bool keepHighBits)
{
    const uint32_t n = PowersBelow(std::min(size, otherSize));
    uint32_t result = 0;
    for (uint32_t k = 0; k < n; ++k)
        result |= ((coordinate >> k) & 1u) << (2 * k + shift);
    if (keepHighBits && n < 32)
        result |= (coordinate >> n) << (2 * n);
    return result;
}
} // namespace

uint32_t PVRTCTwiddleEven(uint32_t size, uint32_t otherSize, uint32_t coordinate)
{
    return Interleave(size, otherSize, coordinate, 0, size >= otherSize);
}

uint32_t PVRTCTwiddleOdd(uint32_t size, uint32_t otherSize, uint32_t coordinate)
{
    return Interleave(size, otherSize, coordinate, 1, size < otherSize);
}

namespace
{
// Colour A has one blue bit fewer than B (its bit 0 is the word's mode bit).
PVRTCColor UnpackColour(uint32_t c, bool isA)
{
    PVRTCColor out;
    if (c & 0x8000)
    {
        out.r = int32_t((c >> 10) & 31);
        out.g = int32_t((c >> 5) & 31);
        out.b = int32_t(c & 31);
        if (isA)
            out.b |= out.b >> 4;
        out.a = 15;
        return out;
    }
    auto widen4 = [](uint32_t v) { return int32_t((v << 1) | (v >> 3)); };
    out.a = int32_t((c >> 12) & 7) << 1;
    out.r = widen4((c >> 8) & 15);
    out.g = widen4((c >> 4) & 15);
    out.b = int32_t(c & 15) << 1;
    out.b |= out.b >> (isA ? 3 : 4);
    return out;
}
} // namespace

void PVRTCUnpackColours(uint64_t word, PVRTCColor& a, PVRTCColor& b)
{
    const uint32_t colour = uint32_t(word >> 32);
    a = UnpackColour(colour & 0xFFFE, true);
    b = UnpackColour(colour >> 16, false);
}

namespace
{
template <int WordWidth>
PVRTCColor Interpolate(const PVRTCColor& k1, const PVRTCColor& k2, const PVRTCColor& k3, const PVRTCColor& k4, int x, int y)
{
    auto channel = [x, y](int32_t p, int32_t dq, int32_t r, int32_t ds) {
        const int32_t top = WordWidth * p + x * dq, bottom = WordWidth * r + x * ds;
        return 4 * top + y * (bottom - top);
    };
    PVRTCColor c{channel(k1.r, k2.r, k3.r, k4.r), channel(k1.g, k2.g, k3.g, k4.g), channel(k1.b, k2.b, k3.b, k4.b),
                 channel(k1.a, k2.a, k3.a, k4.a)};
    constexpr int colourShift = WordWidth == 4 ? 1 : 2, alphaShift = WordWidth == 4 ? 0 : 1;
    c.r >>= colourShift;
    c.g >>= colourShift;
    c.b >>= colourShift;
    c.a >>= alphaShift;
    c.r += c.r >> 5;
    c.g += c.g >> 5;
    c.b += c.b >> 5;
    c.a += c.a >> 4;
    return c;
}
} // namespace

PVRTCColor PVRTCInterpolate4bpp(const PVRTCColor& k1, const PVRTCColor& k2, const PVRTCColor& k3, const PVRTCColor& k4, int x, int y)
{
    return Interpolate<4>(k1, k2, k3, k4, x, y);
}

PVRTCColor PVRTCInterpolate2bpp(const PVRTCColor& k1, const PVRTCColor& k2, const PVRTCColor& k3, const PVRTCColor& k4, int x, int y)
{
    return Interpolate<8>(k1, k2, k3, k4, x, y);
}

namespace
{
inline bool IsPowerOfTwo(int v) { return v > 0 && (v & (v - 1)) == 0; }

inline uint64_t LoadWord(const uint8_t* p)
{
    uint32_t modulation, colour;
    std::memcpy(&modulation, p, 4);
    std::memcpy(&colour, p + 4, 4);
    return uint64_t(colour) << 32 | modulation;
}

PVRTCColor Minus(const PVRTCColor& a, const PVRTCColor& b) { return {a.r - b.r, a.g - b.g, a.b - b.b, a.a - b.a}; }

// Modulation values of one word into the window grid; kinds: 0 direct or 4bpp, 1 both
// directions, 2 horizontal only, 3 vertical only. 4bpp punch-through values are stored as
// the weight plus 10 so the pixel knows to clear its alpha.
template <bool TwoBpp>
void UnpackModulation(uint64_t word, int ox, int oy, uint8_t weights[8][16], uint8_t kinds[8][16])
{
    static const uint8_t kStandard[4] = {0, 3, 5, 8};
    static const uint8_t kPunchThrough[4] = {0, 4, 14, 8};
    uint32_t bits = uint32_t(word);
    const bool mode = (word >> 32) & 1;
    if (!TwoBpp)
    {
        const uint8_t* set = mode ? kPunchThrough : kStandard;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x, bits >>= 2)
            {
                weights[oy + y][ox + x] = set[bits & 3];
                kinds[oy + y][ox + x] = 0;
            }
        return;
    }
    if (!mode)
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x, bits >>= 1)
            {
                weights[oy + y][ox + x] = (bits & 1) ? 8 : 0;
                kinds[oy + y][ox + x] = 0;
            }
        return;
    }
    uint8_t kind = 1;
    if (bits & 1)
    {
        // The centre pixel's low bit picks the direction; its high bit stands for both bits.
        kind = (bits & (1u << 20)) ? 3 : 2;
        bits = (bits & (1u << 21)) ? (bits | (1u << 20)) : (bits & ~(1u << 20));
    }
    bits = (bits & 2) ? (bits | 1u) : (bits & ~1u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
        {
            kinds[oy + y][ox + x] = kind;
            if (((x ^ y) & 1) == 0)
            {
                weights[oy + y][ox + x] = kStandard[bits & 3];
                bits >>= 2;
            }
        }
}

template <bool TwoBpp>
struct Window
{
    static constexpr int kWordWidth = TwoBpp ? 8 : 4;
    PVRTCColor a[2][2], b[2][2];  // [row][column]: P, Q / R, S
    PVRTCColor da[2], db[2];      // Q - P and S - R
    uint8_t weights[8][16], kinds[8][16];

    void Load(const uint8_t* source, const uint32_t index[2][2])
    {
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
            {
                const uint64_t word = LoadWord(source + size_t(index[r][c]) * 8);
                PVRTCUnpackColours(word, a[r][c], b[r][c]);
                UnpackModulation<TwoBpp>(word, c * kWordWidth, r * 4, weights, kinds);
            }
        for (int r = 0; r < 2; ++r)
        {
            da[r] = Minus(a[r][1], a[r][0]);
            db[r] = Minus(b[r][1], b[r][0]);
        }
    }

    int Weight(int gx, int gy) const
    {
        const int kind = kinds[gy][gx];
        if (!TwoBpp || kind == 0 || ((gx ^ gy) & 1) == 0)
            return weights[gy][gx];
        if (kind == 1)
            return (weights[gy - 1][gx] + weights[gy + 1][gx] + weights[gy][gx - 1] + weights[gy][gx + 1] + 2) / 4;
        if (kind == 2)
            return (weights[gy][gx - 1] + weights[gy][gx + 1] + 1) / 2;
        return (weights[gy - 1][gx] + weights[gy + 1][gx] + 1) / 2;
    }
};

template <bool TwoBpp>
bool Decode(const uint8_t* source, int width, int height, uint8_t* destination, int pitch)
{
    if (width == 0 || height == 0)
        return true;
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        return false;
    constexpr int kWordWidth = Window<TwoBpp>::kWordWidth;
    // Storage is padded to at least 2 by 2 words; smaller images address that padded grid.
    const int maskedWidth = std::max(width, 2 * kWordWidth), maskedHeight = std::max(height, 8);
    const uint32_t across = uint32_t(maskedWidth / kWordWidth), down = uint32_t(maskedHeight / 4);
    Window<TwoBpp> window;
    uint32_t cached[2] = {~0u, ~0u};
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = destination + size_t(y) * size_t(pitch) * 4;
        const uint32_t by = uint32_t(((y - 2) & (maskedHeight - 1)) / 4);
        const int v = (y - 2) & 3;
        for (int x = 0; x < width; ++x)
        {
            const int shifted = x - kWordWidth / 2;
            const uint32_t bx = uint32_t((shifted & (maskedWidth - 1)) / kWordWidth);
            const int h = shifted & (kWordWidth - 1);
            if (bx != cached[0] || by != cached[1])
            {
                const uint32_t columns[2] = {bx, (bx + 1) & (across - 1)};
                const uint32_t rowsOf[2] = {by, (by + 1) & (down - 1)};
                uint32_t index[2][2];
                for (int r = 0; r < 2; ++r)
                    for (int c = 0; c < 2; ++c)
                        index[r][c] = PVRTCTwiddleRow(down, across, rowsOf[r]) | PVRTCTwiddleColumn(down, across, columns[c]);
                window.Load(source, index);
                cached[0] = bx;
                cached[1] = by;
            }
            auto interpolate = TwoBpp ? &PVRTCInterpolate2bpp : &PVRTCInterpolate4bpp;
            const PVRTCColor ca = interpolate(window.a[0][0], window.da[0], window.a[1][0], window.da[1], h, v);
            const PVRTCColor cb = interpolate(window.b[0][0], window.db[0], window.b[1][0], window.db[1], h, v);
            int w = window.Weight(h + kWordWidth / 2, v + 2);
            bool punchThrough = false;
            if (w >= 10)
            {
                w -= 10;
                punchThrough = true;
            }
            uint8_t* p = row + size_t(x) * 4;
            p[0] = uint8_t((8 * ca.r + w * (cb.r - ca.r)) / 8);
            p[1] = uint8_t((8 * ca.g + w * (cb.g - ca.g)) / 8);
            p[2] = uint8_t((8 * ca.b + w * (cb.b - ca.b)) / 8);
            p[3] = punchThrough ? 0 : uint8_t((8 * ca.a + w * (cb.a - ca.a)) / 8);
        }
    }
    return true;
}
} // namespace

bool DecompressPVRTC(const void* source, int width, int height, bool twoBitsPerPixel, void* destination, int pitch)
{
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    return twoBitsPerPixel ? Decode<true>(src, width, height, dst, pitch) : Decode<false>(src, width, height, dst, pitch);
}
