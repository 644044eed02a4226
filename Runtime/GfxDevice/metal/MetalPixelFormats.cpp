#include "Runtime/GfxDevice/metal/MetalPixelFormats.h"
#include <algorithm>
#include <iterator>

namespace
{
struct TextureRow
{
    int32_t format;
    uint32_t linear, srgb;
    int32_t upload; // -1: the input format
};

const TextureRow kTextureRows[] = {
    {1, 1, 1, -1},
    {2, 42, 42, 13},
    {3, 70, 71, 4},
    {5, 70, 71, 4},
    {8, 70, 71, 4},
    {4, 70, 71, -1},
    {6, 125, 125, -1},
    {20, 125, 125, -1},
    {7, 40, 40, -1},
    {9, 20, 20, -1},
    {13, 42, 42, -1},
    {14, 80, 81, -1},
    {15, 25, 25, -1},
    {16, 65, 65, -1},
    {17, 115, 115, -1},
    {18, 55, 55, -1},
    {19, 105, 105, -1},
    {21, 240, 240, -1},
    {22, 93, 93, -1},
    {30, 160, 161, -1},
    {31, 164, 165, -1},
    {32, 162, 163, -1},
    {33, 166, 167, -1},
    {34, 180, 181, -1},
    {45, 180, 181, -1},
    {41, 170, 170, -1},
    {42, 172, 172, -1},
    {43, 174, 174, -1},
    {44, 176, 176, -1},
    {46, 182, 183, -1},
    {47, 178, 179, -1},
    {48, 204, 186, -1},
    {54, 204, 186, -1},
    {49, 206, 188, -1},
    {55, 206, 188, -1},
    {50, 208, 190, -1},
    {56, 208, 190, -1},
    {51, 212, 194, -1},
    {57, 212, 194, -1},
    {52, 216, 198, -1},
    {58, 216, 198, -1},
    {53, 218, 200, -1},
    {59, 218, 200, -1},
    {62, 30, 31, -1},
    {63, 10, 11, -1},
};

// Indexed by render texture format, linear then sRGB.
const uint32_t kRenderLinear[29] = {80, 0, 115, 0, 40, 42, 41, 70, 90, 92, 110, 125, 105, 65, 55, 25, 10, 123, 103, 53, 80, 0, 92, 60, 113, 30, 552, 554, 20};
const uint32_t kRenderSRGB[29] = {81, 0, 115, 0, 40, 42, 41, 71, 90, 92, 110, 125, 105, 65, 55, 25, 11, 123, 103, 53, 81, 0, 92, 60, 113, 31, 553, 555, 20};

template <size_t N>
bool In(const uint32_t (&list)[N], uint32_t value)
{
    return std::find(std::begin(list), std::end(list), value) != std::end(list);
}

const uint32_t kRenderable[] = {10, 11, 20, 25, 30, 31, 40, 41, 42, 53, 55, 60, 65, 70, 71, 80, 81, 90, 92, 93, 103, 105, 110, 115, 123, 125, 552, 553, 554, 555};
const uint32_t kBlendable[] = {10, 11, 20, 25, 30, 31, 40, 41, 42, 55, 60, 65, 70, 71, 80, 81, 90, 92, 93, 105, 110, 115, 552, 553, 554, 555};
} // namespace

uint32_t TextureFormatToMetal(int32_t textureFormat, bool sRGB, int32_t* uploadFormat)
{
    if (uploadFormat != nullptr)
        *uploadFormat = textureFormat;
    for (const TextureRow& row : kTextureRows)
        if (row.format == textureFormat)
        {
            if (uploadFormat != nullptr && row.upload >= 0)
                *uploadFormat = row.upload;
            return sRGB ? row.srgb : row.linear;
        }
    return 0;
}

uint32_t RenderTextureFormatToMetal(int32_t renderTextureFormat, bool sRGB)
{
    // A format from a damaged asset must not index past the tables.
    if (renderTextureFormat < 0 || renderTextureFormat >= 29)
        return 0;
    return sRGB ? kRenderSRGB[renderTextureFormat] : kRenderLinear[renderTextureFormat];
}

uint32_t DepthCodeToMetal(int32_t depthCode) { return depthCode != 0 ? 252 : 0; }
uint32_t StencilCodeToMetal(int32_t depthCode) { return depthCode == 2 ? 253 : 0; }
int32_t MetalToDepthCode(uint32_t pixelFormat) { return pixelFormat == 260 ? 2 : 1; }

int32_t MetalToRenderTextureFormat(uint32_t f)
{
    switch (f)
    {
        case 70:
        case 71: return 7;
        case 115: return 2;
        case 40: return 4;
        case 42: return 5;
        case 41: return 6;
        case 90: return 8;
        case 92: return 22;
        case 110: return 10;
        case 125: return 11;
        case 105: return 12;
        case 65: return 13;
        case 55: return 14;
        case 25: return 15;
        case 10:
        case 11: return 16;
        case 123: return 17;
        case 103: return 18;
        case 53: return 19;
        case 60: return 23;
        case 113: return 24;
        case 30:
        case 31: return 25;
        case 552:
        case 553: return 26;
        case 554:
        case 555: return 27;
        case 20: return 28;
        default: return 0; // 80 and 81 among them
    }
}

int32_t MetalToTextureFormat(uint32_t f)
{
    switch (f)
    {
        case 10: return 63;
        case 20: return 9;
        case 30:
        case 60: return 62;
        case 65: return 16;
        case 70:
        case 71: return 4;
        case 115: return 17;
        case 125: return 20;
        default: return 14;
    }
}

uint32_t MetalBytesPerPixel(uint32_t f)
{
    static const uint32_t k16[] = {123, 125};
    static const uint32_t k8[] = {103, 105, 110, 113, 115, 260, 552, 553};
    static const uint32_t k4[] = {53, 55, 60, 65, 70, 71, 80, 81, 90, 92, 93, 252, 554, 555};
    static const uint32_t k2[] = {20, 25, 30, 31, 40, 41, 42};
    static const uint32_t k1[] = {10, 11, 253};
    if (In(k16, f))
        return 16;
    if (In(k8, f))
        return 8;
    if (In(k4, f))
        return 4;
    if (In(k2, f))
        return 2;
    return In(k1, f) ? 1 : 0;
}

uint32_t MetalMinimumCopySize(uint32_t f)
{
    if (f == 160 || f == 161 || f == 164 || f == 165)
        return 16;
    if (f == 162 || f == 163 || f == 166 || f == 167)
        return 8;
    if (f == 170 || f == 172 || f == 174 || f == 176 || (f >= 178 && f <= 183))
        return 4;
    // ASTC, sRGB (186..200) and LDR (204..218) alike: the block width.
    static const uint32_t kAstcWidth[15] = {4, 5, 5, 6, 6, 0, 8, 8, 8, 10, 10, 10, 10, 12, 12};
    if ((f >= 186 && f <= 200) || (f >= 204 && f <= 218))
    {
        const uint32_t width = kAstcWidth[f - (f >= 204 ? 204 : 186)];
        return width != 0 ? width : 1;
    }
    return 1;
}

bool IsMetalFormatRenderable(uint32_t pixelFormat) { return In(kRenderable, pixelFormat); }
bool IsMetalFormatBlendable(uint32_t pixelFormat) { return In(kBlendable, pixelFormat); }
