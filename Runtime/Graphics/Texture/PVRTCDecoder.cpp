#include "Runtime/Graphics/Texture/PVRTCDecoder.h"
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// Number of powers of two below n: log2 for a power of two.
uint32_t PowersBelow(uint32_t n) { return n <= 1 ? 0 : uint32_t(32 - __builtin_clz(n - 1)); }

// The low 16 bits of v moved to the even bit positions.
uint32_t SpreadBits(uint32_t v)
{
    v &= 0xFFFF;
    v = (v | v << 8) & 0x00FF00FF;
    v = (v | v << 4) & 0x0F0F0F0F;
    v = (v | v << 2) & 0x33333333;
    return (v | v << 1) & 0x55555555;
}

uint32_t Interleave(uint32_t size, uint32_t otherSize, uint32_t coordinate, int shift, bool keepHighBits)
{
    const uint32_t n = std::min<uint32_t>(PowersBelow(std::min(size, otherSize)), 16);
    uint32_t result = SpreadBits(coordinate & ((1u << n) - 1)) << shift;
    if (keepHighBits)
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
inline PVRTCColor UnpackColour(uint32_t c, bool isA)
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
// The upscaled value of one channel, before it is brought to 8 bits.
template <int WordWidth>
inline int32_t Upscale(int32_t p, int32_t dq, int32_t r, int32_t ds, int x, int y)
{
    const int32_t top = WordWidth * p + x * dq, bottom = WordWidth * r + x * ds;
    return 4 * top + y * (bottom - top);
}

template <int WordWidth>
[[gnu::always_inline]] inline PVRTCColor To8Bits(PVRTCColor c)
{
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

template <int WordWidth>
PVRTCColor Interpolate(const PVRTCColor& k1, const PVRTCColor& k2, const PVRTCColor& k3, const PVRTCColor& k4, int x, int y)
{
    return To8Bits<WordWidth>({Upscale<WordWidth>(k1.r, k2.r, k3.r, k4.r, x, y), Upscale<WordWidth>(k1.g, k2.g, k3.g, k4.g, x, y),
                               Upscale<WordWidth>(k1.b, k2.b, k3.b, k4.b, x, y), Upscale<WordWidth>(k1.a, k2.a, k3.a, k4.a, x, y)});
}

// Along one row of a window the upscaled value is linear in x: Upscale(x) = base + x * step.
struct Ramp
{
    PVRTCColor base, step;
};

template <int WordWidth>
Ramp MakeRamp(const PVRTCColor& k1, const PVRTCColor& k2, const PVRTCColor& k3, const PVRTCColor& k4, int y)
{
    const PVRTCColor base{Upscale<WordWidth>(k1.r, k2.r, k3.r, k4.r, 0, y), Upscale<WordWidth>(k1.g, k2.g, k3.g, k4.g, 0, y),
                          Upscale<WordWidth>(k1.b, k2.b, k3.b, k4.b, 0, y), Upscale<WordWidth>(k1.a, k2.a, k3.a, k4.a, 0, y)};
    const PVRTCColor one{Upscale<WordWidth>(k1.r, k2.r, k3.r, k4.r, 1, y), Upscale<WordWidth>(k1.g, k2.g, k3.g, k4.g, 1, y),
                         Upscale<WordWidth>(k1.b, k2.b, k3.b, k4.b, 1, y), Upscale<WordWidth>(k1.a, k2.a, k3.a, k4.a, 1, y)};
    return {base, {one.r - base.r, one.g - base.g, one.b - base.b, one.a - base.a}};
}

template <int WordWidth>
[[gnu::always_inline]] inline PVRTCColor AlongRamp(const Ramp& ramp, int x)
{
    return To8Bits<WordWidth>({ramp.base.r + x * ramp.step.r, ramp.base.g + x * ramp.step.g, ramp.base.b + x * ramp.step.b,
                               ramp.base.a + x * ramp.step.a});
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

// ---- 2bpp: a window of four 8 by 4 words, its modulation grid rebuilt as it moves ----

// Modulation values of one 2bpp word into the window grid; kinds: 0 direct, 1 both
// directions, 2 horizontal only, 3 vertical only.
void UnpackModulation(uint64_t word, uint8_t weights[4][8], uint8_t kinds[4][8])
{
    static const uint8_t kStandard[4] = {0, 3, 5, 8};
    uint32_t bits = uint32_t(word);
    const bool mode = (word >> 32) & 1;
    if (!mode)
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x, bits >>= 1)
            {
                weights[y][x] = (bits & 1) ? 8 : 0;
                kinds[y][x] = 0;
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
            kinds[y][x] = kind;
            if (((x ^ y) & 1) == 0)
            {
                weights[y][x] = kStandard[bits & 3];
                bits >>= 2;
            }
        }
}

struct Word
{
    PVRTCColor a, b;
    uint8_t weights[4][8], kinds[4][8];
};

[[gnu::always_inline]] inline void LoadWordAt(const uint8_t* source, uint32_t index, Word& word)
{
    const uint64_t bits = LoadWord(source + size_t(index) * 8);
    PVRTCUnpackColours(bits, word.a, word.b);
    UnpackModulation(bits, word.weights, word.kinds);
}

struct Window
{
    static constexpr int kWordWidth = 8;
    Word words[2][2];        // [row][column]: P, Q / R, S
    PVRTCColor da[2], db[2]; // Q - P and S - R
    uint8_t weights[8][16], kinds[8][16];

    // The modulation grid of the window and the colour differences along each row.
    void Prepare()
    {
        for (int r = 0; r < 2; ++r)
        {
            for (int c = 0; c < 2; ++c)
                for (int y = 0; y < 4; ++y)
                {
                    std::memcpy(&weights[r * 4 + y][c * kWordWidth], words[r][c].weights[y], kWordWidth);
                    std::memcpy(&kinds[r * 4 + y][c * kWordWidth], words[r][c].kinds[y], kWordWidth);
                }
            da[r] = Minus(words[r][1].a, words[r][0].a);
            db[r] = Minus(words[r][1].b, words[r][0].b);
        }
    }

    int Weight(int gx, int gy) const
    {
        const int kind = kinds[gy][gx];
        if (kind == 0 || ((gx ^ gy) & 1) == 0)
            return weights[gy][gx];
        if (kind == 1)
            return (weights[gy - 1][gx] + weights[gy + 1][gx] + weights[gy][gx - 1] + weights[gy][gx + 1] + 2) / 4;
        if (kind == 2)
            return (weights[gy][gx - 1] + weights[gy][gx + 1] + 1) / 2;
        return (weights[gy - 1][gx] + weights[gy + 1][gx] + 1) / 2;
    }
};

void Decode2bpp(const uint8_t* source, int width, int height, uint8_t* destination, int pitch)
{
    constexpr int kWordWidth = Window::kWordWidth;
    // Storage is padded to at least 2 by 2 words; smaller images address that padded grid.
    const int maskedWidth = std::max(width, 2 * kWordWidth), maskedHeight = std::max(height, 8);
    const uint32_t across = uint32_t(maskedWidth / kWordWidth), down = uint32_t(maskedHeight / 4);
    Window window;
    for (int y = 0; y < height; ++y)
    {
        uint8_t* row = destination + size_t(y) * size_t(pitch) * 4;
        const uint32_t by = uint32_t(((y - 2) & (maskedHeight - 1)) / 4);
        const uint32_t rowBits[2] = {PVRTCTwiddleRow(down, across, by), PVRTCTwiddleRow(down, across, (by + 1) & (down - 1))};
        const int v = (y - 2) & 3;
        uint32_t cached = ~0u;
        Ramp rampA, rampB;
        for (int x = 0; x < width; ++x)
        {
            const int shifted = x - kWordWidth / 2;
            const uint32_t bx = uint32_t((shifted & (maskedWidth - 1)) / kWordWidth);
            const int h = shifted & (kWordWidth - 1);
            if (bx != cached)
            {
                const uint32_t next = PVRTCTwiddleColumn(down, across, (bx + 1) & (across - 1));
                // Moving one word right, the old right column becomes the left one.
                const bool slide = cached != ~0u && bx == ((cached + 1) & (across - 1));
                for (int r = 0; r < 2; ++r)
                {
                    if (slide)
                        window.words[r][0] = window.words[r][1];
                    else
                        LoadWordAt(source, rowBits[r] | PVRTCTwiddleColumn(down, across, bx), window.words[r][0]);
                    LoadWordAt(source, rowBits[r] | next, window.words[r][1]);
                }
                window.Prepare();
                rampA = MakeRamp<kWordWidth>(window.words[0][0].a, window.da[0], window.words[1][0].a, window.da[1], v);
                rampB = MakeRamp<kWordWidth>(window.words[0][0].b, window.db[0], window.words[1][0].b, window.db[1], v);
                cached = bx;
            }
            const PVRTCColor ca = AlongRamp<kWordWidth>(rampA, h), cb = AlongRamp<kWordWidth>(rampB, h);
            const int w = window.Weight(h + kWordWidth / 2, v + 2);
            uint8_t* out = row + size_t(x) * 4;
            // (8 - w) A + w B is never negative, so the shift is the division.
            out[0] = uint8_t((8 * ca.r + w * (cb.r - ca.r)) >> 3);
            out[1] = uint8_t((8 * ca.g + w * (cb.g - ca.g)) >> 3);
            out[2] = uint8_t((8 * ca.b + w * (cb.b - ca.b)) >> 3);
            out[3] = uint8_t((8 * ca.a + w * (cb.a - ca.a)) >> 3);
        }
    }
}

// ---- 4bpp: one word row unpacked once, each pixel worked in four 16-bit lanes of a word ----

// Channels r, g, b, a in the 16-bit lanes of a 64-bit value, lowest first. Alpha is held
// doubled so the first step to 8 bits is one shift for every lane. No lane ever passes
// 16 * 31, so sums of non-negative multiples never carry into the next lane.
inline uint64_t Lanes(const PVRTCColor& c)
{
    return uint64_t(uint32_t(c.r)) | uint64_t(uint32_t(c.g)) << 16 | uint64_t(uint32_t(c.b)) << 32 | uint64_t(uint32_t(2 * c.a)) << 48;
}

struct Word4
{
    uint64_t a, b;
    uint32_t modulation;
    uint32_t mode;
};

void UnpackWordRow(const uint8_t* source, uint32_t down, uint32_t across, uint32_t by, Word4* row)
{
    const uint32_t rowBits = PVRTCTwiddleRow(down, across, by);
    for (uint32_t bx = 0; bx < across; ++bx)
    {
        const uint64_t bits = LoadWord(source + size_t(rowBits | PVRTCTwiddleColumn(down, across, bx)) * 8);
        PVRTCColor a, b;
        PVRTCUnpackColours(bits, a, b);
        row[bx] = {Lanes(a), Lanes(b), uint32_t(bits), uint32_t(bits >> 32) & 1};
    }
}

// The upscaled lanes brought to 8 bits, as To8Bits<4> does per channel.
inline uint64_t LanesTo8Bits(uint64_t t)
{
    t = (t >> 1) & 0x7FFF7FFF7FFF7FFFull;
    return t + (((t >> 5) & 0x000007FF07FF07FFull) | ((t >> 4) & 0x0FFF000000000000ull));
}

// One pixel from its window's upscaled A and B lanes and its modulation value.
inline uint32_t Pixel4(uint64_t upA, uint64_t upB, uint32_t value, uint32_t mode)
{
    // Weights of B by value, standard then punch-through; punch-through value 2 clears alpha.
    static const uint8_t kWeights[8] = {0, 3, 5, 8, 0, 4, 4, 8};
    static const uint32_t kKeep[8] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, 0x00FFFFFFu, ~0u};
    const uint32_t index = mode << 2 | value;
    const uint64_t w = kWeights[index];
    const uint64_t mixed = (((8 - w) * LanesTo8Bits(upA) + w * LanesTo8Bits(upB)) >> 3) & 0x00FF00FF00FF00FFull;
    const uint32_t packed = uint32_t(mixed | mixed >> 8) & 0xFFFFu;
    return (packed | (uint32_t(mixed >> 32 | mixed >> 40) & 0xFFFFu) << 16) & kKeep[index];
}

void Decode4bpp(const uint8_t* source, int width, int height, uint8_t* destination, int pitch)
{
    // Storage is padded to at least 2 by 2 words; smaller images address that padded grid.
    const int maskedWidth = std::max(width, 8), maskedHeight = std::max(height, 8);
    const uint32_t across = uint32_t(maskedWidth / 4), down = uint32_t(maskedHeight / 4);
    std::vector<Word4> rows(size_t(across) * 2);
    Word4* top = rows.data();
    Word4* bottom = top + across;
    uint32_t cached = ~0u;
    for (int y = 0; y < height; ++y)
    {
        // The window's rows of words: by above the pixel centres, by + 1 below.
        const uint32_t by = uint32_t(((y - 2) & (maskedHeight - 1)) / 4);
        if (by != cached)
        {
            const uint32_t next = (by + 1) & (down - 1);
            if (cached != ~0u && by == ((cached + 1) & (down - 1)))
                std::swap(top, bottom);
            else
                UnpackWordRow(source, down, across, by, top);
            UnpackWordRow(source, down, across, next, bottom);
            cached = by;
        }
        const uint64_t v = uint64_t((y - 2) & 3), rest = 4 - v;
        // Each pixel takes its modulation from the word that covers it.
        const Word4* own = (y & 3) < 2 ? bottom : top;
        const int modulationShift = 8 * (y & 3);
        // Word column k seen down the window, upscaled vertically (times 4).
        auto columnA = [&](uint32_t k) { return rest * top[k].a + v * bottom[k].a; };
        auto columnB = [&](uint32_t k) { return rest * top[k].b + v * bottom[k].b; };
        uint64_t leftA = columnA(across - 1), leftB = columnB(across - 1);
        uint64_t middleA = columnA(0), middleB = columnB(0);
        uint8_t* out = destination + size_t(y) * size_t(pitch) * 4;
        for (uint32_t k = 0; k * 4 < uint32_t(width); ++k)
        {
            const uint32_t right = (k + 1) & (across - 1);
            const uint64_t rightA = columnA(right), rightB = columnB(right);
            // Pixels 4k and 4k + 1 sit in the window left of column k, 4k + 2 and 4k + 3 in its own.
            const uint32_t bits = own[k].modulation >> modulationShift, mode = own[k].mode;
            const uint32_t pixels[4] = {
                Pixel4(2 * leftA + 2 * middleA, 2 * leftB + 2 * middleB, bits & 3, mode),
                Pixel4(leftA + 3 * middleA, leftB + 3 * middleB, (bits >> 2) & 3, mode),
                Pixel4(4 * middleA, 4 * middleB, (bits >> 4) & 3, mode),
                Pixel4(3 * middleA + rightA, 3 * middleB + rightB, (bits >> 6) & 3, mode),
            };
            std::memcpy(out + size_t(k) * 16, pixels, size_t(std::min(width - int(k) * 4, 4)) * 4);
            leftA = middleA, leftB = middleB;
            middleA = rightA, middleB = rightB;
        }
    }
}
} // namespace

bool DecompressPVRTC(const void* source, int width, int height, bool twoBitsPerPixel, void* destination, int pitch)
{
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    if (width == 0 || height == 0)
        return true;
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height))
        return false;
    if (twoBitsPerPixel)
        Decode2bpp(src, width, height, dst, pitch);
    else
        Decode4bpp(src, width, height, dst, pitch);
    return true;
}
