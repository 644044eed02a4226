#include "Runtime/Graphics/Texture/MipMaps.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/PixelFormats.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

namespace
{
int HighestBit(int v) { return v <= 0 ? -1 : 31 - __builtin_clz(uint32_t(v)); }
int CeilDiv(int v, int d) { return (v + d - 1) / d; }

int CompressedBlockEdge(TextureFormat format)
{
    static const int kAstc[5] = {5, 6, 8, 10, 12};
    if (format >= 49 && format <= 53)
        return kAstc[format - 49];
    if (format >= 55 && format <= 59)
        return kAstc[format - 55];
    return 4;
}

int CompressedBlockBytes(TextureFormat format)
{
    switch (format)
    {
        case 10:
        case 26:
        case 34:
        case 41:
        case 42:
        case 45:
        case 46:
            return 8;
        default:
            return 16;
    }
}

void AverageSlices(uint8_t* into, const uint8_t* other, size_t bytes, TextureFormat format)
{
    if (IsHalfTextureFormat(format))
    {
        for (size_t i = 0; i + 2 <= bytes; i += 2)
        {
            Half a, b;
            std::memcpy(&a, into + i, 2);
            std::memcpy(&b, other + i, 2);
            const Half h = FloatToHalf((HalfToFloat(a) + HalfToFloat(b)) * 0.5f);
            std::memcpy(into + i, &h, 2);
        }
    }
    else if (IsFloatTextureFormat(format))
    {
        for (size_t i = 0; i + 4 <= bytes; i += 4)
        {
            float a, b;
            std::memcpy(&a, into + i, 4);
            std::memcpy(&b, other + i, 4);
            const float f = (a + b) * 0.5f;
            std::memcpy(into + i, &f, 4);
        }
    }
    else
    {
        for (size_t i = 0; i < bytes; ++i)
            into[i] = uint8_t((into[i] + other[i]) >> 1);
    }
}
} // namespace

int CalculateMipMapCount3D(int width, int height, int depth)
{
    return 1 + std::max({HighestBit(width), HighestBit(height), HighestBit(depth)});
}

int CalculateImageMipsSize(int width, int height, TextureFormat format, int levelCount)
{
    if (width == 0 || height == 0)
        return 0;
    int total = 0;
    for (int i = 0; i < levelCount; ++i)
        total += TextureFormatImageSize(std::max(1, width >> i), std::max(1, height >> i), format);
    return total;
}

int CalculateImageSize(int width, int height, TextureFormat format, int levelCount)
{
    return CalculateImageMipsSize(width, height, format, levelCount);
}

int CalculateFullMipChainSize(int width, int height, TextureFormat format)
{
    return CalculateImageMipsSize(width, height, format, 1 + std::max(HighestBit(width), HighestBit(height)));
}

int CalculateMipLevelSize(int width, int height, TextureFormat format, int level)
{
    return TextureFormatImageSize(std::max(1, width >> level), std::max(1, height >> level), format);
}

void CopyCompressedImageBlocks(TextureFormat format, const void* source, int sourceWidth, int sourceHeight, void* destination,
                               int destinationWidth, int destinationHeight, bool zeroFill)
{
    const int e = CompressedBlockEdge(format);
    const int blockBytes = CompressedBlockBytes(format);
    const int sourceRows = CeilDiv(sourceHeight, e);
    const size_t sourceRowBytes = size_t(CeilDiv(sourceWidth, e)) * blockBytes;
    const size_t destinationRowBytes = size_t(CeilDiv(destinationWidth, e)) * blockBytes;
    const size_t copyBytes = std::min(sourceRowBytes, destinationRowBytes);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    uint8_t* d = static_cast<uint8_t*>(destination);
    const int destinationRows = CeilDiv(destinationHeight, e);
    // A source larger than the destination layout is cut to it rather than written past the end.
    const int rows = std::min(sourceRows, destinationRows);
    for (int r = 0; r < rows; ++r, s += sourceRowBytes, d += destinationRowBytes)
    {
        std::memcpy(d, s, copyBytes);
        if (zeroFill && destinationRowBytes > copyBytes)
            std::memset(d + copyBytes, 0, destinationRowBytes - copyBytes);
    }
    if (zeroFill)
        for (int r = rows; r < destinationRows; ++r, d += destinationRowBytes)
            std::memset(d, 0, destinationRowBytes);
}

void CreateMipMaps(void* chain, int width, int height, int depth, TextureFormat format)
{
    if (width == 0 || height == 0)
    {
        WarningString(Format("Invalid width (%d) or height (%d) used for creating mipmaps.", width, height).c_str());
        return;
    }
    const int b = GetBytesFromTextureFormat(format);
    const int levels = std::max({HighestBit(width), HighestBit(height), HighestBit(depth)});
    if (levels <= 0)
        return;
    uint8_t* previous = static_cast<uint8_t*>(chain);
    uint8_t* scratch = nullptr;
    int w = width, h = height, d = std::max(depth, 1);
    for (int level = 0; level < levels; ++level)
    {
        const int w2 = std::max(1, w / 2), h2 = std::max(1, h / 2), d2 = std::max(1, d / 2);
        uint8_t* next = previous + size_t(w) * h * d * b;
        const size_t sliceBytes = size_t(w) * h * b;
        const size_t newSliceBytes = size_t(w2) * h2 * b;
        if (d < 2)
        {
            ImageReference from(w, h, w * b, format, previous);
            ImageReference to(w2, h2, w2 * b, format, next);
            to.BlitImage(from, kImageBlitBilinearScale);
        }
        else
        {
            if (!scratch)
                scratch = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemTempAlloc, newSliceBytes + b, 16));
            ImageReference scratchImage(w2, h2, w2 * b, format, scratch);
            for (int k = 0; k < d2; ++k)
            {
                ImageReference slice0(w, h, w * b, format, previous + sliceBytes * (2 * k));
                ImageReference slice1(w, h, w * b, format, previous + sliceBytes * (2 * k + 1));
                ImageReference out(w2, h2, w2 * b, format, next + newSliceBytes * k);
                out.BlitImage(slice0, kImageBlitBilinearScale);
                scratchImage.BlitImage(slice1, kImageBlitBilinearScale);
                if (out.GetImageData() && scratchImage.GetImageData())
                    AverageSlices(out.GetImageData(), scratch, newSliceBytes, format);
            }
        }
        previous = next;
        w = w2, h = h2, d = d2;
    }
    if (scratch)
        VX_FREE(kMemTempAlloc, scratch);
}
