#include "Runtime/Graphics/TextureClasses/TextureFill.h"
#include <algorithm>
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"

void FillTexturePixelBytes(Texture2D& texture, TexturePixelFunction<void>* function)
{
    texture.UnshareTextureData();
    TextureImageData* data = const_cast<TextureImageData*>(texture.GetImageData());
    uint8_t* pixel = nullptr;
    TextureFormat format = texture.GetTextureFormat();
    if (data != nullptr && data->HasBytes())
    {
        pixel = data->GetImage(0);
        format = data->format;
    }
    else if (format == TextureFormat(-1))
        format = kTexFormatARGB32;
    const int32_t step = GetBytesFromTextureFormat(format);
    const int32_t width = texture.GetDataWidth(), height = texture.GetDataHeight();
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            function(texture, pixel, x, y, width, height);
            if (pixel != nullptr)
                pixel += step;
        }
}

namespace
{
int32_t CeilLog2(int32_t value)
{
    int32_t bits = 0;
    while ((int64_t(1) << bits) < value)
        ++bits;
    return bits;
}

int32_t LevelSize(int32_t size, int32_t mip) { return std::max(1, size >> mip); }

const uint8_t* LevelBytes(const TextureImageData& data, int32_t image, int32_t mip)
{
    return data.GetImage(image) + TextureChainSize(data.width, data.height, data.format, mip);
}
} // namespace

int32_t MatchingDestinationLevel(int32_t destinationWidth, int32_t destinationHeight, int32_t sourceWidth, int32_t sourceHeight,
                                 int32_t destinationMipCount)
{
    const int32_t level = std::max(CeilLog2(destinationWidth) - CeilLog2(sourceWidth), CeilLog2(destinationHeight) - CeilLog2(sourceHeight));
    return std::clamp(level, 0, std::max(0, destinationMipCount - 1));
}

void CopyCompressedImageToLevel(TextureImageData& destination, const TextureImageData& source, int32_t image, int32_t mip)
{
    const int32_t sw = LevelSize(source.width, mip), sh = LevelSize(source.height, mip);
    const int32_t level = MatchingDestinationLevel(destination.width, destination.height, sw, sh, destination.mipCount);
    uint8_t* target = destination.GetImage(image) + TextureChainSize(destination.width, destination.height, destination.format, level);
    CopyCompressedImageBlocks(source.format, LevelBytes(source, image, mip), sw, sh, target, LevelSize(destination.width, level),
                              LevelSize(destination.height, level), true);
}

void CopyTextureImageLevel(TextureImageData& destination, const TextureImageData& source, int32_t image, int32_t mip, bool copyBlocks, bool convert)
{
    if (destination.width == 0 || destination.height == 0 || !source.HasBytes() || !destination.HasBytes())
        return;
    if (image < 0 || image >= source.imageCount || image >= destination.imageCount || mip < 0 || mip >= source.mipCount)
        return;
    if (copyBlocks && IsCompressedTextureFormat(source.format))
    {
        CopyCompressedImageToLevel(destination, source, image, mip);
        return;
    }
    const int32_t sw = LevelSize(source.width, mip), sh = LevelSize(source.height, mip);
    const int32_t level = MatchingDestinationLevel(destination.width, destination.height, sw, sh, destination.mipCount);
    ImageReference target;
    if (!destination.GetImageReference(target, image, level))
        return;
    const int mode = convert ? kImageBlitBilinearScale : kImageBlitCopy;
    if (IsCompressedTextureFormat(source.format))
    {
        const int32_t pw = (sw + 3) & ~3, ph = (sh + 3) & ~3;
        Image decoded(pw, ph, kTexFormatRGBA32);
        if (!DecompressTextureData(source.format, kTexFormatRGBA32, sw, sh, 0, LevelBytes(source, image, mip), pw, ph, decoded.GetImageData()))
            return;
        target.BlitImage(decoded.ClipImage(0, 0, sw, sh), mode);
        return;
    }
    target.BlitImage(ImageReference(sw, sh, GetRowBytesFromWidthAndFormat(sw, source.format), source.format,
                                    const_cast<uint8_t*>(LevelBytes(source, image, mip))),
                     mode);
}
