#include "Runtime/Graphics/TextureClasses/TextureImageDecode.h"
#include <algorithm>
#include "Runtime/Graphics/Texture/CrunchUnpack.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

bool IsCrunchTextureFormat(TextureFormat f)
{
    return f == kTexFormatDXT1Crunched || f == kTexFormatDXT5Crunched || f == kTexFormatETC_RGB4Crunched || f == kTexFormatETC2_RGBA8Crunched;
}

TextureFormat DecodedFormatFor(TextureFormat compressed)
{
    // HDR blocks keep their range in half floats where the device can sample them.
    if (compressed == kTexFormatBC6H && GetGraphicsCaps().SupportsTextureFormatNative(kTexFormatRGBAHalf))
        return kTexFormatRGBAHalf;
    return kTexFormatRGBA32;
}

bool DecodeTextureImage(const TextureImageSource& source, ImageReference& destination, int32_t blitMode, bool nearestMip, int32_t slice)
{
    if (source.sliceCount <= 0 || slice < 0 || slice >= source.sliceCount || source.width <= 0 || source.height <= 0)
        return false;
    if (IsCrunchTextureFormat(source.format))
    {
        uint32_t size = uint32_t(std::min<uint64_t>(source.size, 0xFFFFFFFFu));
        TextureFormat format = source.format;
        void* unpacked = UnpackCrunchTexture(source.data, size, format, source.mipCount, source.width, source.height, source.sliceCount, kMemTempAlloc, 0);
        if (unpacked == nullptr)
        {
            ErrorString("Decrunching failed.");
            return false;
        }
        TextureImageSource decrunched = source;
        decrunched.data = static_cast<const uint8_t*>(unpacked);
        decrunched.size = size;
        decrunched.format = format;
        const bool decoded = !IsCrunchTextureFormat(format) && DecodeTextureImage(decrunched, destination, blitMode, nearestMip, slice);
        VX_FREE(kMemTempAlloc, unpacked);
        return decoded;
    }

    int32_t mip = std::clamp(source.mip, 0, std::max(0, source.mipCount - 1));
    if (nearestMip)
        mip = std::min(ComputeMipsForTargetSize(source.width, source.height, destination.GetWidth(), destination.GetHeight()), std::max(0, source.mipCount - 1));
    const int32_t w = std::max(1, source.width >> mip), h = std::max(1, source.height >> mip);
    const uint64_t sliceSize = source.size / uint64_t(source.sliceCount);
    const uint64_t offset = uint64_t(slice) * sliceSize + TextureChainSize(source.width, source.height, source.format, mip);
    if (offset + TextureChainSize(w, h, source.format, 1) > source.size)
        return false;
    const uint8_t* pixels = source.data + offset;

    ImageReference view;
    Image decoded;
    if (IsCompressedTextureFormat(source.format))
    {
        const int32_t pw = (w + 3) & ~3, ph = (h + 3) & ~3;
        const TextureFormat target = DecodedFormatFor(source.format);
        decoded.CreateStorage(pw, ph, GetRowBytesFromWidthAndFormat(pw, target), target);
        if (!DecompressTextureData(source.format, target, w, h, 0, pixels, pw, ph, decoded.GetImageData()))
            return false;
        view = decoded.ClipImage(0, 0, w, h);
    }
    else
        view = ImageReference(w, h, GetRowBytesFromWidthAndFormat(w, source.format), source.format, const_cast<uint8_t*>(pixels));
    destination.BlitImage(view, blitMode);
    if (blitMode == 0)
        destination = ImageReference(view.GetWidth(), view.GetHeight(), destination.GetRowBytes(), destination.GetFormat(), destination.GetImageData());
    return true;
}
