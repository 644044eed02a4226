#include "Runtime/Graphics/Texture/TextureFormat.h"
#include <algorithm>

namespace
{
const int kBytesPerPixel[kTexFormatTableCount] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2,  // 0-9
    0, 0, 0, 2, 4, 2, 4, 8, 4, 8,   // 10-19
    16, 2, 4, 12, 0, 0, 0, 0, 0, 0, // 20-29
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 30-39
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 40-49
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // 50-59
    0, 0, 2, 1, 0, 0, 0, 0,         // 60-67
};
const int kCpuBytesPerPixel[3] = {4, 1, 2}; // 1000-1002

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }
int CeilDiv(int v, int d) { return (v + d - 1) / d; }
} // namespace

int GetBytesFromTextureFormat(TextureFormat format)
{
    if (format >= kTexFormatABGR32 && format <= kTexFormatARGB1555)
        return kCpuBytesPerPixel[format - kTexFormatABGR32];
    if (format < 0 || format >= kTexFormatTableCount)
        return 0;
    return kBytesPerPixel[format];
}

int GetRowBytesFromWidthAndFormat(int width, TextureFormat format)
{
    return width * GetBytesFromTextureFormat(format);
}

int TextureFormatImageSize(int width, int height, TextureFormat format)
{
    if (width <= 0 || height <= 0)
        return 0;
    const int blocks4 = CeilDiv(width, 4) * CeilDiv(height, 4);
    switch (format)
    {
        case kTexFormatDXT1:
        case kTexFormatBC4:
        case kTexFormatETC_RGB4:
        case kTexFormatEAC_R:
        case kTexFormatEAC_R_SIGNED:
        case kTexFormatETC2_RGB:
        case kTexFormatETC2_RGBA1:
            return blocks4 * 8;
        case kTexFormatDXT3:
        case kTexFormatDXT5:
        case kTexFormatBC6H:
        case kTexFormatBC7:
        case kTexFormatBC5:
        case kTexFormatEAC_RG:
        case kTexFormatEAC_RG_SIGNED:
        case kTexFormatETC2_RGBA8:
        case kTexFormatASTC_RGB_4x4:
        case kTexFormatASTC_RGBA_4x4:
            return blocks4 * 16;
        case kTexFormatPVRTC_RGB2:
        case kTexFormatPVRTC_RGBA2:
            return ((std::max(height, 8) + 3) / 4) * ((std::max(width, 16) + 7) & ~7);
        case kTexFormatPVRTC_RGB4:
        case kTexFormatPVRTC_RGBA4:
            return ((std::max(width, 8) + 3) / 4) * ((std::max(height, 8) + 3) / 4) * 8;
        case kTexFormatYUY2:
            return width * height * 2;
        default:
            break;
    }
    static const int kAstcEdge[5] = {5, 6, 8, 10, 12};
    if (InRange(format, kTexFormatASTC_RGB_5x5, kTexFormatASTC_RGB_12x12))
    {
        const int e = kAstcEdge[format - kTexFormatASTC_RGB_5x5];
        return CeilDiv(width, e) * CeilDiv(height, e) * 16;
    }
    if (InRange(format, kTexFormatASTC_RGBA_5x5, kTexFormatASTC_RGBA_12x12))
    {
        const int e = kAstcEdge[format - kTexFormatASTC_RGBA_5x5];
        return CeilDiv(width, e) * CeilDiv(height, e) * 16;
    }
    return height * width * GetBytesFromTextureFormat(format);
}

bool IsValidTextureFormat(TextureFormat format)
{
    return InRange(format, 1, 34) || InRange(format, 41, 59) || InRange(format, 62, 65);
}

bool IsCompressedTextureFormat(TextureFormat format)
{
    return InRange(format, 10, 12) || InRange(format, 24, 34) || InRange(format, 41, 59) || format == 64 || format == 65;
}

static bool IsFourByFourBlockFormat(TextureFormat format)
{
    return InRange(format, 10, 12) || InRange(format, 24, 29) || format == 34 || InRange(format, 41, 47) || format == 64 || format == 65;
}

int GetTextureFormatBlockSize(TextureFormat format)
{
    return IsFourByFourBlockFormat(format) ? 4 : 1;
}

int GetTextureFormatMinimumSize(TextureFormat format)
{
    if (format == kTexFormatPVRTC_RGB2 || format == kTexFormatPVRTC_RGBA2)
        return 16;
    if (format == kTexFormatPVRTC_RGB4 || format == kTexFormatPVRTC_RGBA4)
        return 8;
    return IsFourByFourBlockFormat(format) ? 4 : 1;
}

bool HasAlphaTextureFormat(TextureFormat format)
{
    switch (format)
    {
        case 1:
        case 2:
        case 4:
        case 5:
        case 6:
        case 11:
        case 12:
        case 13:
        case 14:
        case 17:
        case 20:
        case 25:
        case 29:
        case 31:
        case 33:
        case 46:
        case 47:
        case 65:
            return true;
        default:
            return InRange(format, 54, 59);
    }
}

bool IsHalfTextureFormat(TextureFormat format) { return InRange(format, 15, 17); }
bool IsFloatTextureFormat(TextureFormat format) { return format == 6 || InRange(format, 18, 20) || format == 23; }
bool IsHalfOrFloatTextureFormat(TextureFormat format) { return format == 6 || InRange(format, 15, 20) || InRange(format, 22, 24); }

TextureFormat GetUncrunchedTextureFormat(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatDXT1Crunched: return kTexFormatDXT1;
        case kTexFormatDXT5Crunched: return kTexFormatDXT5;
        case kTexFormatETC_RGB4Crunched: return kTexFormatETC_RGB4;
        case kTexFormatETC2_RGBA8Crunched: return kTexFormatETC2_RGBA8;
        default: return format;
    }
}
