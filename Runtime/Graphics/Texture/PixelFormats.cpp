#include "Runtime/Graphics/Texture/PixelFormats.h"
#include <algorithm>
#include <cmath>

namespace
{
struct PixelFormatRow
{
    TextureFormat format;
    PixelFormatDesc desc;
};

const PixelFormatRow kPixelFormats[] = {
    {kTexFormatAlpha8, {kPixelKindOther, 1, 0xFF, 0, 0, 0}},
    {kTexFormatARGB4444, {kPixelKindOther, 2, 0xF000, 0x0F00, 0x00F0, 0x000F}},
    {kTexFormatRGB24, {kPixelKindOther, 3, 0, 0x0000FF, 0x00FF00, 0xFF0000}},
    {kTexFormatRGBA32, {kPixelKindOther, 4, 0xFF000000, 0x000000FF, 0x0000FF00, 0x00FF0000}},
    {kTexFormatARGB32, {kPixelKindOther, 4, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}},
    {kTexFormatARGBFloat, {kPixelKindFloat, 16, 0, 0, 0, 0}},
    {kTexFormatRGB565, {kPixelKindOther, 2, 0, 0xF800, 0x07E0, 0x001F}},
    {kTexFormatBGR24, {kPixelKindOther, 3, 0, 0xFF0000, 0x00FF00, 0x0000FF}},
    {kTexFormatR16, {kPixelKindOther, 2, 0, 0xFFFF, 0, 0}},
    {kTexFormatRGBA4444, {kPixelKindOther, 2, 0x000F, 0xF000, 0x0F00, 0x00F0}},
    {kTexFormatBGRA32, {kPixelKindOther, 4, 0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}},
    {kTexFormatRHalf, {kPixelKindHalf, 2, 0, 0, 0, 0}},
    {kTexFormatRGHalf, {kPixelKindHalf, 4, 0, 0, 0, 0}},
    {kTexFormatRGBAHalf, {kPixelKindHalf, 8, 0, 0, 0, 0}},
    {kTexFormatRFloat, {kPixelKindFloat, 4, 0, 0, 0, 0}},
    {kTexFormatRGFloat, {kPixelKindFloat, 8, 0, 0, 0, 0}},
    {kTexFormatRGBAFloat, {kPixelKindFloat, 16, 0, 0, 0, 0}},
    {kTexFormatYUY2, {kPixelKindOther, 2, 0, 0, 0, 0}},
    {kTexFormatRGB9e5Float, {kPixelKindOther, 4, 0, 0x1FF, 0x3FE00, 0x7FC0000}},
    {kTexFormatRGBFloat, {kPixelKindFloat, 12, 0, 0, 0, 0}},
    {kTexFormatRG16, {kPixelKindOther, 2, 0, 0x00FF, 0xFF00, 0}},
    {kTexFormatR8, {kPixelKindOther, 1, 0, 0xFF, 0, 0}},
    {kTexFormatABGR32, {kPixelKindOther, 4, 0x000000FF, 0xFF000000, 0x00FF0000, 0x0000FF00}},
    {kTexFormatARGB1555, {kPixelKindOther, 2, 0x8000, 0x7C00, 0x03E0, 0x001F}},
};

int FindRow(TextureFormat format)
{
    for (int i = 0; i < int(sizeof(kPixelFormats) / sizeof(kPixelFormats[0])); ++i)
        if (kPixelFormats[i].format == format)
            return i;
    return -1;
}
} // namespace

const PixelFormatDesc& GetPixelFormatDesc(TextureFormat format)
{
    // Direct index for the common range keeps this a lookup on the per-row paths.
    static const struct Index
    {
        int8_t rows[64];
        Index()
        {
            for (int i = 0; i < 64; ++i)
                rows[i] = int8_t(FindRow(TextureFormat(i)));
        }
    } index;
    int row;
    if (format >= 0 && format < 64)
        row = index.rows[format];
    else
        row = FindRow(format);
    return kPixelFormats[row < 0 ? 0 : row].desc;
}

bool HasPixelFormatDesc(TextureFormat format) { return FindRow(format) >= 0; }

bool IsFloatImageFormat(TextureFormat format)
{
    switch (format)
    {
        case 6:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 22:
        case 23:
            return true;
        default:
            return false;
    }
}

uint32_t PackRGB9E5(float r, float g, float b)
{
    const float kMax = 65408.0f;
    auto clampChannel = [kMax](float v) { return v > 0.0f ? std::min(v, kMax) : 0.0f; };
    r = clampChannel(r);
    g = clampChannel(g);
    b = clampChannel(b);
    const float m = std::max(r, std::max(g, b));
    int e = int((std::bit_cast<uint32_t>(m) >> 23) & 0xFF) - 127;
    if (e < -16)
        e = -16;
    float d = std::ldexp(1.0f, e - 8);
    if (int(double(m / d) + 0.5) == 512)
    {
        d *= 2.0f;
        e += 1;
    }
    const uint32_t ri = uint32_t(int(r / d + 0.5f));
    const uint32_t gi = uint32_t(int(g / d + 0.5f));
    const uint32_t bi = uint32_t(int(b / d + 0.5f));
    return ri | (gi << 9) | (bi << 18) | (uint32_t(e + 16) << 27);
}
