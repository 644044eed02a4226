#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include <algorithm>
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Filled at compile time, so it is complete before any static initialiser reads it.
const GraphicsFormatDesc kFormatDescs[kGraphicsFormatCount] = {
#define VX_GRAPHICS_FORMAT(value, bytes, bw, bh, bd, sr, sg, sb, sa, fallback, alphaForm, texFormat, rtFormat, colour, alpha, name, flags) \
    {bytes, bw, bh, bd, {sr, sg, sb, sa}, GraphicsFormat(fallback), GraphicsFormat(alphaForm), TextureFormat(texFormat), RenderTextureFormat(rtFormat), colour, alpha, name, flags},
#include "Runtime/Graphics/Texture/GraphicsFormats.def"
#undef VX_GRAPHICS_FORMAT
};

// Each row's position must be its value: a missing or repeated row shows up here.
constexpr int kRowValues[] = {
#define VX_GRAPHICS_FORMAT(value, ...) value,
#include "Runtime/Graphics/Texture/GraphicsFormats.def"
#undef VX_GRAPHICS_FORMAT
};
constexpr bool RowsInOrder()
{
    for (int i = 0; i < int(sizeof(kRowValues) / sizeof(kRowValues[0])); ++i)
        if (kRowValues[i] != i)
            return false;
    return sizeof(kRowValues) / sizeof(kRowValues[0]) == kGraphicsFormatCount;
}
static_assert(RowsInOrder(), "format rows must be listed once each, in value order");

// (linear, sRGB) per TextureFormat 0-65; 0 in the sRGB column means the linear one serves.
const GraphicsFormat kTextureToGraphics[66][2] = {
    {GraphicsFormat(0), GraphicsFormat(0)},
    {GraphicsFormat(54), GraphicsFormat(0)},
    {GraphicsFormat(67), GraphicsFormat(0)},
    {GraphicsFormat(7), GraphicsFormat(3)},
    {GraphicsFormat(8), GraphicsFormat(4)},
    {GraphicsFormat(88), GraphicsFormat(87)},
    {GraphicsFormat(89), GraphicsFormat(0)},
    {GraphicsFormat(69), GraphicsFormat(0)},
    {GraphicsFormat(58), GraphicsFormat(56)},
    {GraphicsFormat(21), GraphicsFormat(0)},
    {GraphicsFormat(97), GraphicsFormat(96)},
    {GraphicsFormat(99), GraphicsFormat(98)},
    {GraphicsFormat(101), GraphicsFormat(100)},
    {GraphicsFormat(66), GraphicsFormat(0)},
    {GraphicsFormat(59), GraphicsFormat(57)},
    {GraphicsFormat(45), GraphicsFormat(0)},
    {GraphicsFormat(46), GraphicsFormat(0)},
    {GraphicsFormat(48), GraphicsFormat(0)},
    {GraphicsFormat(49), GraphicsFormat(0)},
    {GraphicsFormat(50), GraphicsFormat(0)},
    {GraphicsFormat(52), GraphicsFormat(0)},
    {GraphicsFormat(141), GraphicsFormat(0)},
    {GraphicsFormat(73), GraphicsFormat(0)},
    {GraphicsFormat(51), GraphicsFormat(0)},
    {GraphicsFormat(106), GraphicsFormat(0)},
    {GraphicsFormat(109), GraphicsFormat(108)},
    {GraphicsFormat(102), GraphicsFormat(0)},
    {GraphicsFormat(104), GraphicsFormat(0)},
    {GraphicsFormat(97), GraphicsFormat(96)},
    {GraphicsFormat(101), GraphicsFormat(100)},
    {GraphicsFormat(111), GraphicsFormat(110)},
    {GraphicsFormat(115), GraphicsFormat(114)},
    {GraphicsFormat(113), GraphicsFormat(112)},
    {GraphicsFormat(117), GraphicsFormat(116)},
    {GraphicsFormat(118), GraphicsFormat(119)},
    {GraphicsFormat(0), GraphicsFormat(0)},
    {GraphicsFormat(0), GraphicsFormat(0)},
    {GraphicsFormat(0), GraphicsFormat(0)},
    {GraphicsFormat(0), GraphicsFormat(0)},
    {GraphicsFormat(0), GraphicsFormat(0)},
    {GraphicsFormat(0), GraphicsFormat(0)},
    {GraphicsFormat(125), GraphicsFormat(0)},
    {GraphicsFormat(126), GraphicsFormat(0)},
    {GraphicsFormat(127), GraphicsFormat(0)},
    {GraphicsFormat(128), GraphicsFormat(0)},
    {GraphicsFormat(120), GraphicsFormat(119)},
    {GraphicsFormat(122), GraphicsFormat(121)},
    {GraphicsFormat(124), GraphicsFormat(123)},
    {GraphicsFormat(130), GraphicsFormat(129)},
    {GraphicsFormat(132), GraphicsFormat(131)},
    {GraphicsFormat(134), GraphicsFormat(133)},
    {GraphicsFormat(136), GraphicsFormat(135)},
    {GraphicsFormat(138), GraphicsFormat(137)},
    {GraphicsFormat(140), GraphicsFormat(139)},
    {GraphicsFormat(130), GraphicsFormat(129)},
    {GraphicsFormat(132), GraphicsFormat(131)},
    {GraphicsFormat(134), GraphicsFormat(133)},
    {GraphicsFormat(136), GraphicsFormat(135)},
    {GraphicsFormat(138), GraphicsFormat(137)},
    {GraphicsFormat(140), GraphicsFormat(139)},
    {GraphicsFormat(118), GraphicsFormat(0)},
    {GraphicsFormat(124), GraphicsFormat(0)},
    {GraphicsFormat(6), GraphicsFormat(0)},
    {GraphicsFormat(5), GraphicsFormat(0)},
    {GraphicsFormat(118), GraphicsFormat(119)},
    {GraphicsFormat(124), GraphicsFormat(123)},
};

const int kRenderToGraphics[kRTFormatCount][2] = {
    {8, 4},
    {144, 0},
    {48, 0},
    {145, 0},
    {69, 0},
    {67, 0},
    {71, 0},
    {142, 0},
    {75, 0},
    {143, 0},
    {24, 0},
    {52, 0},
    {50, 0},
    {46, 0},
    {49, 0},
    {45, 0},
    {5, 0},
    {44, 0},
    {42, 0},
    {41, 0},
    {59, 57},
    {146, 0},
    {74, 0},
    {22, 0},
    {32, 0},
    {6, 0},
    {86, 85},
    {84, 83},
    {21, 0},
};

const SampleCountUsage kSampleCountUsage[4] = {{kUsageRender, 1}, {kUsageMSAA2x, 2}, {kUsageMSAA4x, 4}, {kUsageMSAA8x, 8}};

bool HasFlag(GraphicsFormat format, uint32_t flag) { return (GetGraphicsFormatDesc(format).flags & flag) != 0; }

uint32_t BytesPerComponent(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    const uint32_t components = d.colorComponents + d.alphaComponents;
    return components == 0 ? 0 : d.blockSize / components;
}
} // namespace

const GraphicsFormatDesc& GetGraphicsFormatDesc(GraphicsFormat format)
{
    return kFormatDescs[IsValidGraphicsFormat(format) ? format : kFormatNone];
}

uint32_t GetBlockSize(GraphicsFormat format) { return GetGraphicsFormatDesc(format).blockSize; }
uint32_t GetColorComponentCount(GraphicsFormat format) { return GetGraphicsFormatDesc(format).colorComponents; }
uint32_t GetAlphaComponentCount(GraphicsFormat format) { return GetGraphicsFormatDesc(format).alphaComponents; }
bool IsCompressedFormat(GraphicsFormat format) { return HasFlag(format, kGF_B); }
bool IsSRGBFormat(GraphicsFormat format) { return HasFlag(format, kGF_S); }
bool IsDepthFormat(GraphicsFormat format) { return HasFlag(format, kGF_D); }
bool IsStencilFormat(GraphicsFormat format) { return HasFlag(format, kGF_T); }
bool IsIEEE754Format(GraphicsFormat format) { return HasFlag(format, kGF_F); }
bool IsIntegerFormat(GraphicsFormat format) { return HasFlag(format, kGF_I); }
bool IsFloatFormat(GraphicsFormat format) { return HasFlag(format, kGF_F) && BytesPerComponent(format) == 4; }
bool IsHalfFormat(GraphicsFormat format) { return HasFlag(format, kGF_F) && BytesPerComponent(format) == 2; }

bool IsPacked16BitColorFormat(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    return d.colorComponents >= 3 && d.blockSize == 2 && format < kFormatYUV2;
}

int64_t GetRowSize(int width, GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    if (d.blockWidth == 0)
        return 0;
    return int32_t(width * int32_t(d.blockSize) / int32_t(d.blockWidth));
}

uint32_t GetMinimumExtent(GraphicsFormat format)
{
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    if (!(d.flags & kGF_M))
        return 1;
    return std::max({d.blockWidth, d.blockHeight, d.blockDepth});
}

int64_t ComputeTextureSize(int width, int height, GraphicsFormat format)
{
    if (width < 1 || height < 1)
        return 0;
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    const int minimum = int(GetMinimumExtent(format));
    width = std::max(width, minimum);
    height = std::max(height, minimum);
    if (format >= 110 && format <= 128)
    {
        const int64_t bitsPerPixel = (d.blockSize * 8 / d.blockWidth) / d.blockHeight;
        return (bitsPerPixel * std::max<int64_t>(width, d.blockWidth) * std::max<int64_t>(height, d.blockHeight) + 7) / 8;
    }
    if (!(d.flags & kGF_B))
        return int64_t(width) * height * d.blockSize;
    return int64_t((width + d.blockWidth - 1) / d.blockWidth) * ((height + d.blockHeight - 1) / d.blockHeight) * d.blockSize;
}

int64_t ComputeTextureSizeForDepth(int width, int height, int depth, GraphicsFormat format)
{
    return ComputeTextureSize(width, height, format) * depth;
}

TextureFormat GetTextureFormat(GraphicsFormat format) { return GetGraphicsFormatDesc(format).textureFormat; }

RenderTextureFormat GetRenderTextureFormatFromGraphicsFormat(GraphicsFormat format)
{
    return GetGraphicsFormatDesc(format).renderTextureFormat;
}

core::string GetFormatString(GraphicsFormat format)
{
    if (!IsValidGraphicsFormat(format) || format == kFormatNone)
        return core::string("None");
    if (format == 53)
        return core::string("Luminance8 UNorm");
    if (format == 141 || format == 146)
        return core::string("YUV");
    const GraphicsFormatDesc& d = GetGraphicsFormatDesc(format);
    core::string name;
    if (d.flags & kGF_P)
        name += d.name;
    else if (d.alphaComponents == 1 && d.colorComponents == 0)
        name += "Alpha";
    else
    {
        static const char* const kLetters[4] = {"R", "G", "B", "A"};
        for (uint32_t source : d.swizzle)
            if (source < 4)
                name += kLetters[source];
    }
    if (d.flags & kGF_B)
    {
        name += " Compressed ";
        name += d.name;
    }
    else if (!(d.flags & kGF_P))
    {
        const uint32_t components = d.colorComponents + d.alphaComponents;
        name += std::to_string(components == 0 ? 0 : d.blockSize * 8 / components).c_str();
    }
    if (!(d.flags & (kGF_D | kGF_T)))
    {
        const uint32_t f = d.flags;
        if (f & kGF_S)
            name += " sRGB";
        else if ((f & kGF_F) && (f & kGF_U))
            name += " UFloat";
        else if ((f & kGF_F) && (f & kGF_G))
            name += " SFloat";
        else if ((f & kGF_N) && (f & kGF_U))
            name += " UNorm";
        else if ((f & kGF_N) && (f & kGF_G))
            name += " SNorm";
        else if ((f & kGF_I) && (f & kGF_U))
            name += " UInt";
        else if ((f & kGF_I) && (f & kGF_G))
            name += " SInt";
    }
    return name;
}

void PrintFormatDecompressionWarning(GraphicsFormat format)
{
    PrintfConsole("WARNING: %s format is not supported, decompressing texture\n", GetFormatString(format).c_str());
}

GraphicsFormat GetCompatibleFormat(GraphicsFormat format, FormatUsage usage, FormatUsageQuery* isSupported, void* userData)
{
    if (!IsValidGraphicsFormat(format))
        return kFormatNone;
    GraphicsFormat current = format;
    // Bounded by the table size so a malformed chain cannot loop.
    for (int steps = 0; steps < kGraphicsFormatCount && current != kFormatNone; ++steps)
    {
        if (isSupported(current, usage, userData))
            return current;
        const GraphicsFormat next = GetGraphicsFormatDesc(current).fallbackFormat;
        if (next == format || next == current)
            return kFormatNone;
        current = next;
    }
    return kFormatNone;
}

GraphicsFormat GetGraphicsFormat(TextureFormat format, bool sRGB)
{
    if (format < 0 || format >= 66)
        return kFormatNone;
    const GraphicsFormat srgb = kTextureToGraphics[format][1];
    return sRGB && srgb != kFormatNone ? srgb : kTextureToGraphics[format][0];
}

GraphicsFormat GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat format, bool sRGB)
{
    if (format < 0 || format >= kRTFormatCount)
        return kFormatNone;
    const int srgb = kRenderToGraphics[format][1];
    return GraphicsFormat(sRGB && srgb != 0 ? srgb : kRenderToGraphics[format][0]);
}

bool IsDepthRenderTextureFormat(RenderTextureFormat format) { return format == kRTFormatDepth || format == kRTFormatShadowMap; }

bool IsHalfOrFloatRenderTextureFormat(RenderTextureFormat format)
{
    return format == 2 || (format >= 11 && format <= 15) || format == 22;
}

int GetSampleCountIndex(int samples)
{
    for (int i = 0; i < 4; ++i)
        if (kSampleCountUsage[i].samples == samples)
            return i;
    return 0;
}

const SampleCountUsage& GetSampleCountUsageEntry(int index)
{
    return kSampleCountUsage[index >= 0 && index < 4 ? index : 0];
}

void ConvertImages(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat, void* destination,
                   size_t destinationRowBytes, int width, int height, int count)
{
    if (IsCompressedFormat(sourceFormat))
    {
        const TextureFormat to = GetTextureFormat(destinationFormat);
        const int bytesPerPixel = GetBytesFromTextureFormat(to);
        if (bytesPerPixel > 0)
            DecompressNativeTextureFormat(GetTextureFormat(sourceFormat), to, width, height, source, int(destinationRowBytes) / bytesPerPixel,
                                          height, destination);
        return;
    }
    const uint8_t* src = static_cast<const uint8_t*>(source);
    uint8_t* dst = static_cast<uint8_t*>(destination);
    const int sourceRowBytes = int(GetRowSize(width, sourceFormat));
    for (int i = 0; i < count; ++i)
    {
        ImageReference from(width, height, sourceRowBytes, GetTextureFormat(sourceFormat), const_cast<uint8_t*>(src));
        ImageReference to(width, height, int(destinationRowBytes), GetTextureFormat(destinationFormat), dst);
        to.BlitImage(from, kImageBlitCopy);
        src += ComputeTextureSize(width, height, sourceFormat);
        dst += ComputeTextureSize(width, height, destinationFormat);
    }
}

void ConvertImagesPacked(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat, void* destination,
                         int width, int height, int count)
{
    ConvertImages(sourceFormat, source, destinationFormat, destination, size_t(GetRowSize(width, destinationFormat)), width, height,
                  count);
}
