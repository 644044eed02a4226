// Texture2D pixel access: the texture-level checks (readability, image index, mip level) and
// copy on write around the image layer's pixel readers and writers.
#include <algorithm>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/ImagePixelAccess.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
bool IsCrunched(TextureFormat format, uint32_t flags)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched || format == kTexFormatETC_RGB4Crunched ||
           format == kTexFormatETC2_RGBA8Crunched || (flags & kTextureCreateCrunched) != 0;
}

int32_t MipSide(int32_t side, int32_t mip) { return std::max(1, side >> mip); }

void LogImageIndex(const char* operation, int32_t imageCount, int32_t instanceID)
{
    ErrorStringObject(Format("%s called on an undefined image (valid values are 0 - %d", operation, imageCount - 1).c_str(), instanceID);
}
} // namespace

bool Texture2D::CheckReadable()
{
    if (m_ImageData != nullptr && m_ImageData->width != 0 && m_ImageData->height != 0 && !m_ImageData->bytes.empty())
        return true;
    core::string message;
    // A record with nothing stored keeps its sizes but has no pixels to read or write.
    if (m_ImageData != nullptr && m_ImageData->width != 0 && m_ImageData->height != 0)
        message = Format("Texture '%s' has no data", GetName());
    else if (m_ImageData != nullptr)
        message = Format("Texture '%s' is degenerate (dimensions %dx%d)", GetName(), m_ImageData->width, m_ImageData->height);
    else if (m_IsReadable)
        message = Format("Texture '%s' has no data", GetName());
    else
        message = Format("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the "
                         "Texture Import Settings.",
                         GetName());
    LogMessageOnce(message.c_str(), kLogModeScriptError, GetInstanceID());
    return false;
}

void Texture2D::SetPixel(int32_t image, int32_t x, int32_t y, const ColorRGBAf& color)
{
    if (!CheckReadable())
        return;
    if (image < 0 || image >= m_ImageData->imageCount)
    {
        LogImageIndex("SetPixel", m_ImageData->imageCount, GetInstanceID());
        return;
    }
    ImageReference reference;
    if (GetWritableImageReference(reference, image, 0))
        SetImagePixel(reference, x, y, m_TextureSettings.m_WrapU, m_TextureSettings.m_WrapV, color);
    else if (IsCompressedTextureFormat(m_ImageData->format))
        ErrorStringObject("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats", GetInstanceID());
    else
        ErrorStringObject("Unable to retrieve image reference", GetInstanceID());
}

void Texture2D::SetPixels(int32_t x, int32_t y, int32_t width, int32_t height, const ColorRGBAf* colors, int64_t colorCount, int32_t mip, int32_t image)
{
    if (width == 0 || height == 0 || !CheckReadable())
        return;
    if (mip < 0 || mip >= m_MipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return;
    }
    if (image < 0 || image >= m_ImageData->imageCount)
    {
        LogImageIndex("SetPixels", m_ImageData->imageCount, GetInstanceID());
        return;
    }
    UnshareTextureData();
    TextureImageData& data = *m_ImageData;
    uint8_t* level = data.GetImage(image) + TextureChainSize(data.width, data.height, data.format, mip);
    SetImagePixels(level, MipSide(data.width, mip), MipSide(data.height, mip), data.format, x, y, width, height, colorCount, colors);
    ++m_ChangeCount;
}

ColorRGBAf Texture2D::GetPixelBilinear(int32_t image, float u, float v)
{
    if (!CheckReadable())
        return ColorRGBAf(1, 1, 1, 1);
    if (image < 0 || image >= m_ImageData->imageCount)
    {
        LogImageIndex("GetPixelBilinear", m_ImageData->imageCount, GetInstanceID());
        return ColorRGBAf(1, 1, 1, 1);
    }
    const TextureImageData& data = *m_ImageData;
    return GetImagePixelBilinear(data.GetImage(image), data.width, data.height, data.format, m_TextureSettings.m_WrapU, m_TextureSettings.m_WrapV, u, v);
}

namespace
{
// The checks both rectangle reads share; the level's first byte, or null when refused.
const uint8_t* RectangleLevel(Texture2D& texture, int32_t mip, int32_t image)
{
    if (!texture.CheckReadable())
        return nullptr;
    if (mip < 0 || mip >= texture.GetMipmapCount())
    {
        ErrorStringObject("Invalid mip level", texture.GetInstanceID());
        return nullptr;
    }
    const TextureImageData& data = *texture.GetImageData();
    if (image < 0 || image >= data.imageCount)
    {
        LogImageIndex("GetPixels", data.imageCount, texture.GetInstanceID());
        return nullptr;
    }
    return data.GetImage(image) + TextureChainSize(data.width, data.height, data.format, mip);
}

template <class Color, class Reader>
bool ReadRectangle(Texture2D& texture, int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, int32_t image, Color* out, Reader read)
{
    if (width == 0 || height == 0)
        return true;
    const uint8_t* level = RectangleLevel(texture, mip, image);
    const TextureImageData* data = texture.GetImageData();
    return level != nullptr && read(level, std::max(1, data->width >> mip), std::max(1, data->height >> mip), data->format, x, y, width, height, out);
}
} // namespace

bool Texture2D::GetPixels(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, int32_t image, ColorRGBAf* out)
{
    return ReadRectangle(*this, x, y, width, height, mip, image, out, GetImagePixels);
}

bool Texture2D::GetPixelsAs32(int32_t x, int32_t y, int32_t width, int32_t height, int32_t mip, int32_t image, ColorRGBA32* out)
{
    return ReadRectangle(*this, x, y, width, height, mip, image, out, GetImagePixels32);
}

bool Texture2D::GetPixels32(int32_t mip, ColorRGBA32* out, int64_t capacity)
{
    if (m_ImageData == nullptr)
        return false;
    TextureImageData& data = *m_ImageData;
    if (data.width == 0 || data.height == 0)
    {
        ErrorStringObject(Format("GetPixels32 called on a degenerate image (dimensions %dx%d)", data.width, data.height).c_str(), GetInstanceID());
        return false;
    }
    // A level outside the chain would read past the pixel block.
    if (mip < 0 || mip >= data.mipCount)
    {
        ErrorStringObject("Invalid mip level", GetInstanceID());
        return false;
    }
    auto tooSmall = [&](int32_t w, int32_t h) {
        if (capacity >= int64_t(w) * h)
            return false;
        ErrorStringObject(Format("GetPixels32 failed: insufficent pixel buffer size (%d), must be at least %d x %d", int32_t(capacity), w, h).c_str(),
                          GetInstanceID());
        return true;
    };
    ImageReference level;
    if (data.GetImageReference(level, 0, mip))
    {
        if (tooSmall(level.GetWidth(), level.GetHeight()))
            return false;
        ImageReference target(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32, out);
        target.BlitImage(level, kImageBlitCopy);
        return true;
    }
    // A record with nothing stored has no blocks to decode either.
    if (!IsCompressedTextureFormat(data.format) || data.bytes.empty())
        return false;

    TextureImageData* source = &data;
    source->AddRef();
    if (IsCrunched(data.format, m_CreationFlags))
    {
        TextureImageData* unpacked = UnpackCrunchedImageData(data);
        source->Release();
        if (unpacked == nullptr)
            return false;
        source = unpacked;
    }
    const int32_t minimum = GetTextureFormatMinimumSize(source->format);
    const int32_t w = std::max(MipSide(data.width, mip), minimum), h = std::max(MipSide(data.height, mip), minimum);
    bool done = false;
    if (!tooSmall(w, h))
    {
        const uint8_t* pixels = source->GetImage(0) + TextureChainSize(data.width, data.height, source->format, mip);
        if (w % minimum == 0 && h % minimum == 0)
            done = DecompressTextureData(source->format, kTexFormatRGBA32, w, h, 0, pixels, w, h, out);
        else
        {
            const int32_t pw = (w + minimum - 1) / minimum * minimum, ph = (h + minimum - 1) / minimum * minimum;
            Image decoded(pw, ph, kTexFormatRGBA32);
            done = DecompressTextureData(source->format, kTexFormatRGBA32, w, h, 0, pixels, pw, ph, decoded.GetImageData());
            ImageReference target(w, h, w * 4, kTexFormatRGBA32, out);
            if (done)
                target.BlitImage(decoded.ClipImage(0, 0, w, h), kImageBlitCopy);
        }
    }
    source->Release();
    return done;
}

void Texture2D::SetPixels32(int32_t mip, const ColorRGBA32* pixels, int64_t count)
{
    const TextureFormat format = m_Format;
    if (format != kTexFormatAlpha8 && format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32 && format != kTexFormatBGR24 &&
        format != kTexFormatBGRA32 && format != kTexFormatR8)
    {
        ErrorStringObject(
            Format("SetPixels32 can only be called on a RGBA32, BGRA32, ARGB32, RGB24, BGR24 or Alpha8 texture but is being called on TextureFormat(%d)", format)
                .c_str(),
            GetInstanceID());
        return;
    }
    ImageReference level;
    // A level outside the chain would write past the pixel block.
    if (mip < 0 || mip >= m_MipCount || !GetWritableImageReference(level, 0, mip))
    {
        ErrorStringObject(Format("Invalid texture format (%d) for Texture2D::SetPixels32", format).c_str(), GetInstanceID());
        return;
    }
    if (count != int64_t(level.GetWidth()) * level.GetHeight())
    {
        ErrorStringObject("SetPixels32 called with invalid number of pixels in the array", GetInstanceID());
        return;
    }
    const ImageReference source(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(pixels));
    level.BlitImage(source, kImageBlitCopy);
}

bool Texture2D::ReadPixels(int32_t image, int32_t sourceX, int32_t sourceY, int32_t width, int32_t height, int32_t destX, int32_t destY, bool flip,
                           bool rebuildMips)
{
    const int32_t instanceID = GetInstanceID();
    if (destX < 0 || destX >= GetDataWidth() || destY < 0 || destY >= GetDataHeight())
    {
        ErrorStringObject("Trying to read pixels out of bounds", instanceID);
        return false;
    }
    if (width < 0 || height < 0)
    {
        ErrorStringObject(width < 0 ? "Negative read pixels rectangle width" : "Negative read pixels rectangle height", instanceID);
        return false;
    }
    GfxDevice& device = GetGfxDevice();
    if (!device.IsInsideFrame() && device.IsRenderingToBackBuffer())
        ErrorStringObject("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.", instanceID);
    if (image < 0 || image >= m_ImageCount)
    {
        ErrorStringObject(Format("ReadPixels called on undefined image %d (valid values are 0 - %d", image, m_ImageCount - 1).c_str(), instanceID);
        return false;
    }
    const TextureFormat format = m_ImageData != nullptr ? m_ImageData->format : (m_Format == TextureFormat(-1) ? kTexFormatARGB32 : m_Format);
    const int32_t renderer = device.GetRenderer();
    const bool rgb565 = format == kTexFormatRGB565 && (renderer == 8 || renderer == 11 || renderer == 16);
    if (!rgb565 && format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32 && format != kTexFormatARGBFloat &&
        format != kTexFormatR16 && format != kTexFormatRGBAHalf && format != kTexFormatRGBAFloat && format != kTexFormatRG16)
    {
        ErrorStringObject("Unsupported texture format for ReadPixels - needs to be RGBA32, ARGB32, RGB24, RGBAFloat or RGBAHalf", instanceID);
        return false;
    }
    ImageReference target;
    if (!GetWritableImageReference(target, image, 0))
    {
        ErrorStringObject("Unable to retrieve image reference", instanceID);
        return false;
    }
    if (sourceX < 0)
    {
        width += sourceX;
        sourceX = 0;
    }
    if (sourceY < 0)
    {
        height += sourceY;
        sourceY = 0;
    }
    width = std::min(width, GetDataWidth() - destX);
    height = std::min(height, GetDataHeight() - destY);
    GfxImage readback(target);
    const bool result = device.ReadbackImage(readback, sourceX, sourceY, width, height, destX, destY);
    if (flip)
        target.ClipImage(destX, destY, width, height).FlipImageY();
    if (rebuildMips && ((m_CreationFlags & kTextureCreateMipmaps) != 0 || HasMipMap()))
        RebuildMipMap();
    return result;
}
