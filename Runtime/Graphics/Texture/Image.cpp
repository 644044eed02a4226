#include "Runtime/Graphics/Texture/Image.h"
#include <algorithm>
#include <cstring>
#include "Runtime/Graphics/Texture/ImageResize.h"
#include "Runtime/Graphics/Texture/PixelFormats.h"
#include "Runtime/Graphics/Texture/RowConverters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

bool IsValidImage(int width, int height, TextureFormat format)
{
    if (width <= 0 || height <= 0 || format <= 0)
        return false;
    return (format >= 1 && format <= 9) || (format >= 13 && format <= 23) || format == 62 || format == 63 || format == 1000 ||
           format == 1002;
}

ImageReference::ImageReference(int width, int height, int rowBytes, TextureFormat format, void* pixels)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    if (pixels && IsValidImage(width, height, format))
        m_Image = static_cast<uint8_t*>(pixels);
}

bool ImageReference::HasValidPixels() const { return m_Image && IsValidImage(m_Width, m_Height, m_Format); }

ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (!m_Image)
        return ImageReference(m_Width, m_Height, 0, m_Format, nullptr);
    const int left = x < 0 ? 0 : std::min(x, m_Width);
    const int top = y < 0 ? 0 : std::min(y, m_Height);
    const int clippedWidth = std::max(int(std::min<int64_t>(int64_t(left) + width, m_Width) - left), 0);
    const int clippedHeight = std::max(int(std::min<int64_t>(int64_t(top) + height, m_Height) - top), 0);
    uint8_t* pixels = m_Image + int64_t(left) * GetBytesFromTextureFormat(m_Format) + int64_t(top) * m_RowBytes;
    return ImageReference(clippedWidth, clippedHeight, m_RowBytes, m_Format, pixels);
}

namespace
{
template <typename Unit>
void SwapRows(uint8_t* a, uint8_t* b, int units)
{
    for (int i = 0; i < units; ++i)
    {
        Unit ua, ub;
        std::memcpy(&ua, a + i * sizeof(Unit), sizeof(Unit));
        std::memcpy(&ub, b + i * sizeof(Unit), sizeof(Unit));
        std::memcpy(a + i * sizeof(Unit), &ub, sizeof(Unit));
        std::memcpy(b + i * sizeof(Unit), &ua, sizeof(Unit));
    }
}

struct Bytes3
{
    uint8_t v[3];
};
} // namespace

void ImageReference::FlipImageY()
{
    if (!m_Image || m_Width == 0 || m_Height <= 1)
        return;
    const PixelFormatDesc& desc = GetPixelFormatDesc(m_Format);
    const int rowBytes = m_Width * desc.bytesPerPixel;
    uint8_t* first = m_Image;
    uint8_t* last = m_Image + int64_t(m_RowBytes) * (m_Height - 1);
    for (; first < last; first += m_RowBytes, last -= m_RowBytes)
    {
        if (desc.kind == kPixelKindHalf)
            SwapRows<uint16_t>(first, last, rowBytes / 2);
        else if (desc.kind == kPixelKindFloat)
            SwapRows<uint32_t>(first, last, rowBytes / 4);
        else if (desc.bytesPerPixel == 1)
            SwapRows<uint8_t>(first, last, m_Width);
        else if (desc.bytesPerPixel == 2)
            SwapRows<uint16_t>(first, last, m_Width);
        else if (desc.bytesPerPixel == 3)
            SwapRows<Bytes3>(first, last, m_Width);
        else
            SwapRows<uint32_t>(first, last, m_Width);
    }
}

Image::Image(int width, int height, TextureFormat format) { CreateStorage(width, height, 0, format); }

Image::~Image()
{
    if (m_Image)
        MemFree(m_Image, m_Label);
}

void Image::CreateStorage(int width, int height, int rowBytes, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = std::max(rowBytes, width * GetBytesFromTextureFormat(format));
    m_Image = nullptr;
    if (!IsValidImage(width, height, format))
        return;
    AllocatePixels();
}

void Image::AllocatePixels()
{
    const size_t pixelBytes = size_t(m_RowBytes) * size_t(m_Height);
    m_Image = static_cast<uint8_t*>(MemAllocAligned(pixelBytes + GetMaxBytesPerPixel(), 16, m_Label, kAllocateOptionsNone, __FILE__, __LINE__));
    std::memset(m_Image + pixelBytes, 0, GetMaxBytesPerPixel());
}

void Image::ReformatImage(int width, int height, TextureFormat format, bool exactSize)
{
    const int64_t oldSize = int64_t(m_Height) * m_RowBytes + GetBytesFromTextureFormat(m_Format);
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = width * bytesPerPixel;
    const int64_t newSize = int64_t(height) * m_RowBytes + bytesPerPixel;
    if ((newSize <= oldSize && !exactSize) || newSize == oldSize)
        return;
    if (m_Image)
        MemFree(m_Image, m_Label);
    m_Image = nullptr;
    if (format != 0 && IsValidImage(width, height, format))
        AllocatePixels();
}

void Image::CopyImage(const Image& source, bool exactSize)
{
    if (this == &source)
        return;
    ReformatImage(source.GetWidth(), source.GetHeight(), source.GetFormat(), exactSize);
    if (m_Image && source.GetImageData())
        BlitImagePixels(source, *this, kImageBlitCopy);
}

void PadImageEdges(ImageReference& image, int validWidth, int validHeight)
{
    uint8_t* pixels = image.GetImageData();
    const int W = image.GetWidth(), H = image.GetHeight();
    if (!pixels || validWidth <= 0 || validHeight <= 0 || validWidth > W || validHeight > H)
        return;
    const int b = GetPixelFormatDesc(image.GetFormat()).bytesPerPixel;
    auto padRow = [&](uint8_t* row) {
        const uint8_t* edge = row + (validWidth - 1) * b;
        for (int x = validWidth; x < W; ++x)
            std::memcpy(row + x * b, edge, b);
    };
    if (validWidth < W)
        for (int y = 0; y < validHeight; ++y)
            padRow(image.GetRowPtr(y));
    const uint8_t* lastValid = image.GetRowPtr(validHeight - 1);
    for (int y = validHeight; y < H; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        std::memcpy(row, lastValid, size_t(validWidth) * b);
        if (validWidth < W)
            padRow(row);
    }
}

// ---- blits ----

void ImageReference::BlitImage(const ImageReference& source, int mode)
{
    if (!m_Image || !source.m_Image)
        return;
    if (mode >= kImageBlitCopy && mode <= kImageBlitBilinearScale)
    {
        BlitImagePixels(source, *this, mode);
        return;
    }
    if (mode != kImageBlitHighQualityScale)
        return;

    const TextureFormat f = ChooseHighQualityWorkingFormat(source.m_Format, m_Format);
    if (f == kTexFormatNone)
        return;
    if (source.m_Width == m_Width && source.m_Height == m_Height)
    {
        BlitImagePixels(source, *this, kImageBlitCopy);
        return;
    }
    const bool fromSource = f == source.m_Format;
    const bool intoDestination = f == m_Format;
    if (fromSource && intoDestination)
        ResizeImage(source, *this, false);
    else if (fromSource)
    {
        Image temporary(m_Width, m_Height, f);
        ResizeImage(source, temporary, false);
        BlitImagePixels(temporary, *this, kImageBlitCopy);
    }
    else if (intoDestination)
    {
        Image temporary(source.m_Width, source.m_Height, f);
        BlitImagePixels(source, temporary, kImageBlitCopy);
        ResizeImage(temporary, *this, false);
    }
    else
    {
        Image a(source.m_Width, source.m_Height, f);
        Image b(m_Width, m_Height, f);
        BlitImagePixels(source, a, kImageBlitCopy);
        ResizeImage(a, b, false);
        BlitImagePixels(b, *this, kImageBlitCopy);
    }
}

TextureFormat ChooseHighQualityWorkingFormat(TextureFormat source, TextureFormat destination)
{
    static const TextureFormat kWorkingFormats[] = {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatBGR24, kTexFormatRGBA32,
                                                    kTexFormatBGRA32, kTexFormatARGB32, kTexFormatR16, kTexFormatRGBFloat,
                                                    kTexFormatARGBFloat, kTexFormatRGBAFloat};
    const bool destinationAllowed = !HasAlphaTextureFormat(source) || HasAlphaTextureFormat(destination);
    for (TextureFormat f : kWorkingFormats)
        if (f == source || (destinationAllowed && f == destination))
            return f;
    if (source == kTexFormatARGB4444 || destination == kTexFormatARGB4444)
        return kTexFormatARGB32;
    if (source == kTexFormatRGBA4444 || destination == kTexFormatRGBA4444)
        return kTexFormatRGBA32;
    if (source == kTexFormatRGB565 || destination == kTexFormatRGB565)
        return kTexFormatRGB24;
    return kTexFormatNone;
}

void ImageReference::BlitImageAt(int x, int y, const ImageReference& source)
{
    if (!m_Image || !source.m_Image)
        return;
    if (x != 0 || y != 0)
        BlitImageClipped(source, *this, x, y);
    else
        BlitImagePixels(source, *this, kImageBlitCopy);
}

void BlitImagePixels(const ImageReference& source, ImageReference& destination, int mode)
{
    if (!destination.GetImageData() || destination.GetWidth() <= 0 || destination.GetHeight() <= 0)
        return;
    if (!source.GetImageData() || source.GetWidth() <= 0 || source.GetHeight() <= 0)
        return;
    const bool sizesDiffer = source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight();
    const bool scale = sizesDiffer && (mode == kImageBlitPointScale || mode == kImageBlitBilinearScale);
    const bool same = source.GetFormat() == destination.GetFormat();
    if (!scale && same)
    {
        const int rows = std::min(source.GetHeight(), destination.GetHeight());
        const size_t bytes = size_t(std::min(source.GetWidth(), destination.GetWidth())) * GetPixelFormatDesc(source.GetFormat()).bytesPerPixel;
        for (int y = 0; y < rows; ++y)
            std::memmove(destination.GetRowPtr(y), source.GetRowPtr(y), bytes);
        return;
    }
    if (IsFloatImageFormat(source.GetFormat()) || IsFloatImageFormat(destination.GetFormat()))
        BlitImageFloat(source, destination, mode);
    else if (scale)
        BlitImageScaled(source, destination, mode);
    else
        RemapImage(source, destination);
}

static void LogRemapNotSupported(TextureFormat source, TextureFormat destination)
{
    const core::string message = Format("Remapping between formats %d -> %d is not supported", int(source), int(destination));
    LogEntry entry;
    entry.message = message.c_str();
    entry.mode = kLogModeError;
    LogMessage(entry);
}

void RemapImage(const ImageReference& source, ImageReference& destination)
{
    RowConversion conversion = BuildRowConversion(source.GetFormat(), destination.GetFormat());
    if (!conversion.IsUsable())
    {
        LogRemapNotSupported(source.GetFormat(), destination.GetFormat());
        return;
    }
    RowJob job;
    job.destinationBytes = uint8_t(GetBytesFromTextureFormat(destination.GetFormat()));
    job.sourceBytes = uint8_t(GetBytesFromTextureFormat(source.GetFormat()));
    job.count = uint64_t(std::min(source.GetWidth(), destination.GetWidth()));
    const int rows = std::min(source.GetHeight(), destination.GetHeight());
    for (int y = 0; y < rows; ++y)
    {
        job.destination = destination.GetRowPtr(y);
        job.source = source.GetRowPtr(y);
        RunRowConversion(conversion, job);
    }
}

void BlitImageFloat(const ImageReference& source, ImageReference& destination, int mode)
{
    const bool scale = (source.GetWidth() != destination.GetWidth() || source.GetHeight() != destination.GetHeight()) &&
                       (mode == kImageBlitPointScale || mode == kImageBlitBilinearScale);
    const bool sourceFloat = IsFloatImageFormat(source.GetFormat());
    const bool destinationFloat = IsFloatImageFormat(destination.GetFormat());
    if (!scale)
    {
        RemapImage(source, destination);
        return;
    }
    if (sourceFloat && destinationFloat)
        BlitImageBilinearFloat(source, destination);
    else if (sourceFloat)
    {
        Image temporary(destination.GetWidth(), destination.GetHeight(), source.GetFormat());
        BlitImageBilinearFloat(source, temporary);
        RemapImage(temporary, destination);
    }
    else
    {
        Image temporary(source.GetWidth(), source.GetHeight(), destination.GetFormat());
        RemapImage(source, temporary);
        BlitImageBilinearFloat(temporary, destination);
    }
}

void BlitImageClipped(const ImageReference& source, ImageReference& destination, int x, int y)
{
    const int left = std::max(0, x);
    const int top = std::max(0, y);
    const int right = int(std::min<int64_t>(destination.GetWidth(), int64_t(x) + source.GetWidth()));
    const int bottom = int(std::min<int64_t>(destination.GetHeight(), int64_t(y) + source.GetHeight()));
    const int width = std::max(right - left, 0);
    const int height = std::max(bottom - top, 0);
    if (width == 0 || height == 0)
        return;
    const int sourceBpp = GetPixelFormatDesc(source.GetFormat()).bytesPerPixel;
    const int destinationBpp = GetPixelFormatDesc(destination.GetFormat()).bytesPerPixel;
    ImageReference from(width, height, source.GetRowBytes(), source.GetFormat(),
                        source.GetImageData() + int64_t(source.GetRowBytes()) * (top - y) + int64_t(left - x) * sourceBpp);
    ImageReference to(width, height, destination.GetRowBytes(), destination.GetFormat(),
                      destination.GetImageData() + int64_t(top) * destination.GetRowBytes() + int64_t(left) * destinationBpp);
    BlitImagePixels(from, to, kImageBlitCopy);
}

// ---- clear ----

namespace
{
uint32_t ChannelField(uint8_t value, uint32_t mask)
{
    if (mask == 0)
        return 0;
    const int h = 31 - __builtin_clz(mask);
    const uint32_t shifted = h >= 7 ? uint32_t(value) << (h - 7) : uint32_t(value) >> (7 - h);
    return shifted & mask;
}
} // namespace

void ImageReference::ClearImage(ColorRGBA32 color, int mode)
{
    if (!m_Image)
        return;
    if (IsFloatImageFormat(m_Format))
    {
        LogEntry entry;
        entry.message = "Clearing float images not supported in player";
        entry.mode = kLogModeError;
        LogMessage(entry);
        return;
    }
    const PixelFormatDesc& desc = GetPixelFormatDesc(m_Format);
    uint32_t clearMask = 0;
    if (mode & kClearColor)
        clearMask |= desc.redMask | desc.greenMask | desc.blueMask;
    if (mode & kClearAlpha)
        clearMask |= desc.alphaMask;
    const uint32_t value = (ChannelField(color.r, desc.redMask) | ChannelField(color.g, desc.greenMask) |
                            ChannelField(color.b, desc.blueMask) | ChannelField(color.a, desc.alphaMask)) &
                           clearMask;
    const int bpp = desc.bytesPerPixel;
    for (int y = 0; y < m_Height; ++y)
    {
        uint8_t* p = GetRowPtr(y);
        for (int x = 0; x < m_Width; ++x, p += bpp)
        {
            uint32_t pixel = 0;
            std::memcpy(&pixel, p, bpp); // little-endian host: byte 0 is the low byte
            pixel = value | (pixel & ~clearMask);
            std::memcpy(p, &pixel, bpp);
        }
    }
}
