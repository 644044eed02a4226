#include "Runtime/Graphics/Texture/ImagePixelAccess.h"
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/Graphics/Texture/PixelFormats.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
const char kUnsupportedRead[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, R8, Alpha8, RGBAFloat, RGBAHalf or one of supported "
    "compressed formats.";
const char kUnsupportedWrite[] = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, R8, Alpha8 or one of float formats";
const char kNotPartiallyDecodable[] =
    "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";

const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

void LogImageError(const char* message)
{
    LogEntry entry;
    entry.message = message;
    entry.mode = kLogModeError;
    LogMessage(entry);
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }
bool IsPVRTC(int f) { return InRange(f, 30, 33); }

template <class T>
T Load(const uint8_t* p)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}
template <class T>
void Store(uint8_t* p, T v)
{
    std::memcpy(p, &v, sizeof(T));
}

float Byte(const uint8_t* p, int i) { return ByteToNormalized(p[i]); }
float Field(uint32_t v, int shift, int bits) { return float((v >> shift) & ((1u << bits) - 1)) / float((1u << bits) - 1); }
float HalfAt(const uint8_t* p, int i) { return HalfToFloat(Load<Half>(p + 2 * i)); }
float FloatAt(const uint8_t* p, int i) { return Load<float>(p + 4 * i); }

// Reading one pixel, chosen once per request.
typedef ColorRGBAf PixelReader(const uint8_t* p);

PixelReader* SelectReader(int format)
{
    switch (format)
    {
        case 1: return [](const uint8_t* p) { return ColorRGBAf(1, 1, 1, Byte(p, 0)); };
        case 2: return [](const uint8_t* p) {
            const uint32_t v = Load<uint16_t>(p);
            return ColorRGBAf(Field(v, 8, 4), Field(v, 4, 4), Field(v, 0, 4), Field(v, 12, 4));
        };
        case 3: return [](const uint8_t* p) { return ColorRGBAf(Byte(p, 0), Byte(p, 1), Byte(p, 2), 1); };
        case 8: return [](const uint8_t* p) { return ColorRGBAf(Byte(p, 2), Byte(p, 1), Byte(p, 0), 1); };
        case 4: return [](const uint8_t* p) { return ColorRGBAf(Byte(p, 0), Byte(p, 1), Byte(p, 2), Byte(p, 3)); };
        case 5: return [](const uint8_t* p) { return ColorRGBAf(Byte(p, 1), Byte(p, 2), Byte(p, 3), Byte(p, 0)); };
        case 14: return [](const uint8_t* p) { return ColorRGBAf(Byte(p, 2), Byte(p, 1), Byte(p, 0), Byte(p, 3)); };
        case 1000: return [](const uint8_t* p) { return ColorRGBAf(Byte(p, 3), Byte(p, 2), Byte(p, 1), Byte(p, 0)); };
        case 6: return [](const uint8_t* p) { return ColorRGBAf(FloatAt(p, 1), FloatAt(p, 2), FloatAt(p, 3), FloatAt(p, 0)); };
        case 7: return [](const uint8_t* p) {
            const uint32_t v = Load<uint16_t>(p);
            return ColorRGBAf(Field(v, 11, 5), Field(v, 5, 6), Field(v, 0, 5), 1);
        };
        case 9: return [](const uint8_t* p) { return ColorRGBAf(float(Load<uint16_t>(p)) / 65535.0f, 1, 1, 1); };
        case 13: return [](const uint8_t* p) {
            const uint32_t v = Load<uint16_t>(p);
            return ColorRGBAf(Field(v, 12, 4), Field(v, 8, 4), Field(v, 4, 4), Field(v, 0, 4));
        };
        case 15: return [](const uint8_t* p) { return ColorRGBAf(HalfAt(p, 0), 1, 1, 1); };
        case 16: return [](const uint8_t* p) { return ColorRGBAf(HalfAt(p, 0), HalfAt(p, 1), 1, 1); };
        case 17: return [](const uint8_t* p) { return ColorRGBAf(HalfAt(p, 0), HalfAt(p, 1), HalfAt(p, 2), HalfAt(p, 3)); };
        case 18: return [](const uint8_t* p) { return ColorRGBAf(FloatAt(p, 0), 1, 1, 1); };
        case 19: return [](const uint8_t* p) { return ColorRGBAf(FloatAt(p, 0), FloatAt(p, 1), 1, 1); };
        case 20: return [](const uint8_t* p) { return ColorRGBAf(FloatAt(p, 0), FloatAt(p, 1), FloatAt(p, 2), FloatAt(p, 3)); };
        case 22: return [](const uint8_t* p) { return UnpackRGB9E5(Load<uint32_t>(p)); };
        case 23: return [](const uint8_t* p) { return ColorRGBAf(FloatAt(p, 0), FloatAt(p, 1), FloatAt(p, 2), 1); };
        case 62: return [](const uint8_t* p) { return ColorRGBAf(Byte(p, 0), Byte(p, 1), 1, 1); };
        case 63: return [](const uint8_t* p) { return ColorRGBAf(Byte(p, 0), 1, 1, 1); };
        case 1001: return [](const uint8_t* p) { return ColorRGBAf(Byte(p, 0), Byte(p, 0), Byte(p, 0), 1); };
        case 1002: return [](const uint8_t* p) {
            const uint32_t v = Load<uint16_t>(p);
            return ColorRGBAf(Field(v, 10, 5), Field(v, 5, 5), Field(v, 0, 5), float((v >> 15) & 1));
        };
        default: return nullptr;
    }
}

// [0, 1] to n bits: clamp, scale, add 0.5, truncate.
uint32_t ToBits(float f, int bits)
{
    const float c = f > 0.0f ? std::min(f, 1.0f) : 0.0f;
    return uint32_t(c * float((1u << bits) - 1) + 0.5f);
}
uint8_t To8(float f) { return uint8_t(ToBits(f, 8)); }

typedef void PixelWriter(uint8_t* p, const ColorRGBAf& c);

template <int R, int G, int B, int A>
void WriteBytes(uint8_t* p, const ColorRGBAf& c)
{
    if (R >= 0) p[R] = To8(c.r);
    if (G >= 0) p[G] = To8(c.g);
    if (B >= 0) p[B] = To8(c.b);
    if (A >= 0) p[A] = To8(c.a);
}

PixelWriter* SelectWriter(int format)
{
    switch (format)
    {
        case 1: return [](uint8_t* p, const ColorRGBAf& c) { p[0] = To8(c.a); };
        case 2: return [](uint8_t* p, const ColorRGBAf& c) {
            Store(p, uint16_t(ToBits(c.a, 4) << 12 | ToBits(c.r, 4) << 8 | ToBits(c.g, 4) << 4 | ToBits(c.b, 4)));
        };
        case 13: return [](uint8_t* p, const ColorRGBAf& c) {
            Store(p, uint16_t(ToBits(c.r, 4) << 12 | ToBits(c.g, 4) << 8 | ToBits(c.b, 4) << 4 | ToBits(c.a, 4)));
        };
        case 3: return &WriteBytes<0, 1, 2, -1>;
        case 4: return &WriteBytes<0, 1, 2, 3>;
        case 5: return &WriteBytes<1, 2, 3, 0>;
        case 8: return &WriteBytes<2, 1, 0, -1>;
        case 14: return &WriteBytes<2, 1, 0, 3>;
        case 62: return &WriteBytes<0, 1, -1, -1>;
        case 63: return &WriteBytes<0, -1, -1, -1>;
        case 1000: return &WriteBytes<3, 2, 1, 0>;
        case 6: return [](uint8_t* p, const ColorRGBAf& c) {
            const float v[4] = {c.a, c.r, c.g, c.b};
            std::memcpy(p, v, 16);
        };
        case 7: return [](uint8_t* p, const ColorRGBAf& c) { Store(p, uint16_t(ToBits(c.r, 5) << 11 | ToBits(c.g, 6) << 5 | ToBits(c.b, 5))); };
        case 9: return [](uint8_t* p, const ColorRGBAf& c) { Store(p, uint16_t(ToBits(c.r, 16))); };
        case 15: return [](uint8_t* p, const ColorRGBAf& c) { Store(p, FloatToHalf(c.r)); };
        case 16: return [](uint8_t* p, const ColorRGBAf& c) {
            const Half v[2] = {FloatToHalf(c.r), FloatToHalf(c.g)};
            std::memcpy(p, v, 4);
        };
        case 17: return [](uint8_t* p, const ColorRGBAf& c) {
            const Half v[4] = {FloatToHalf(c.r), FloatToHalf(c.g), FloatToHalf(c.b), FloatToHalf(c.a)};
            std::memcpy(p, v, 8);
        };
        case 18: return [](uint8_t* p, const ColorRGBAf& c) { std::memcpy(p, &c.r, 4); };
        case 19: return [](uint8_t* p, const ColorRGBAf& c) { std::memcpy(p, &c.r, 8); };
        case 20: return [](uint8_t* p, const ColorRGBAf& c) { std::memcpy(p, &c.r, 16); };
        case 23: return [](uint8_t* p, const ColorRGBAf& c) { std::memcpy(p, &c.r, 12); };
        case 22: return [](uint8_t* p, const ColorRGBAf& c) { Store(p, PackRGB9E5(c.r, c.g, c.b)); };
        case 1001: return [](uint8_t* p, const ColorRGBAf& c) { p[0] = To8(0.299f * c.r + 0.587f * c.g + 0.114f * c.b); };
        case 1002: return [](uint8_t* p, const ColorRGBAf& c) {
            Store(p, uint16_t(ToBits(c.a, 1) << 15 | ToBits(c.r, 5) << 10 | ToBits(c.g, 5) << 5 | ToBits(c.b, 5)));
        };
        default: return nullptr;
    }
}

// The 8-bit rectangle read builds bytes directly where the format has them.
typedef ColorRGBA32 PixelReader32(const uint8_t* p);

PixelReader32* SelectReader32(int format)
{
    switch (format)
    {
        case 1: return [](const uint8_t* p) { return ColorRGBA32(255, 255, 255, p[0]); };
        case 3: return [](const uint8_t* p) { return ColorRGBA32(p[0], p[1], p[2], 255); };
        case 4: return [](const uint8_t* p) { return ColorRGBA32(p[0], p[1], p[2], p[3]); };
        case 5: return [](const uint8_t* p) { return ColorRGBA32(p[1], p[2], p[3], p[0]); };
        case 14: return [](const uint8_t* p) { return ColorRGBA32(p[2], p[1], p[0], p[3]); };
        case 63: return [](const uint8_t* p) { return ColorRGBA32(p[0], 255, 255, 255); };
        case 7: return [](const uint8_t* p) {
            const uint32_t v = Load<uint16_t>(p);
            const uint32_t r = v >> 11, g = (v >> 5) & 63, b = v & 31;
            return ColorRGBA32(uint8_t(r * 8 + r / 4), uint8_t(g * 4 + g / 16), uint8_t(b * 8 + b / 4), 255);
        };
        case 9: return [](const uint8_t* p) { return ColorRGBA32(uint8_t(Load<uint16_t>(p) >> 8), 255, 255, 255); };
        default: return nullptr;
    }
}

bool HasDirectRectanglePath(int format)
{
    switch (format)
    {
        case 1:
        case 3:
        case 4:
        case 5:
        case 7:
        case 9:
        case 14:
        case 15:
        case 17:
        case 20:
        case 22:
        case 63:
            return true;
        default:
            return false;
    }
}

bool IsWritableRectangleFormat(int format)
{
    switch (format)
    {
        case 1:
        case 3:
        case 4:
        case 5:
        case 7:
        case 9:
        case 15:
        case 16:
        case 17:
        case 18:
        case 19:
        case 20:
        case 22:
        case 62:
        case 63:
            return true;
        default:
            return false;
    }
}

int RegionBlockSize(int format)
{
    // ASTC blocks are not all 4 wide: covering regions follow the format's own block edge.
    if (InRange(format, 48, 59))
    {
        static const int kEdges[6] = {4, 5, 6, 8, 10, 12};
        return kEdges[(format - 48) % 6];
    }
    return 4;
}

const uint8_t* PixelAt(const uint8_t* pixels, int width, TextureFormat format, int x, int y)
{
    return pixels + int64_t(GetRowBytesFromWidthAndFormat(width, format)) * y + int64_t(x) * GetBytesFromTextureFormat(format);
}

// Checks of the rectangle reads; the last applicable bounds text is the one logged.
bool CheckReadRectangle(int width, int height, int x, int y, int w, int h)
{
    if (w <= 0 || h <= 0)
    {
        LogImageError("Width and height must be positive");
        return false;
    }
    char message[255];
    message[0] = 0;
    if (x < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
    if (int64_t(x) + w > width)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, w, width);
    if (int64_t(y) + h > height)
        std::snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, h, height);
    if (message[0] != 0)
    {
        LogImageError(message);
        return false;
    }
    return true;
}

// Decodes the rectangle's blocks and hands each of its pixels, row by row, to emit.
template <class Emit>
bool ReadDecodedRectangle(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int w, int h, Emit emit)
{
    int blockSize = 0, rowLength = 0;
    uint8_t* decoded = DecompressImageRegion(pixels, width, height, format, x, y, w, h, blockSize, rowLength);
    if (decoded == nullptr)
        return false;
    const int left = x % blockSize, top = y % blockSize;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            emit(decoded + (int64_t(top + j) * rowLength + left + i) * 4);
    MemFree(decoded, kMemTempAlloc);
    return true;
}
} // namespace

bool IsPartiallyDecodableFormat(TextureFormat format)
{
    return format == 34 || InRange(format, 41, 47) || InRange(format, 48, 59) || format == 64 || format == 65;
}

int AddressPixel(int64_t k, int n, int wrapMode)
{
    if (n < 1)
        return 0;
    if (wrapMode == 0)
    {
        if (k < 0)
            k += (1 - k / n) * int64_t(n);
        return int(k % n);
    }
    return int(std::clamp<int64_t>(k, 0, n - 1));
}

namespace
{
ColorRGBAf ReadPixel(const uint8_t* pixels, int width, TextureFormat format, int x, int y)
{
    PixelReader* read = SelectReader(format);
    if (read == nullptr)
    {
        LogImageError(kUnsupportedRead);
        return kWhite;
    }
    return read(PixelAt(pixels, width, format, x, y));
}
} // namespace

ColorRGBAf ReadImagePixel(const ImageReference& image, int x, int y)
{
    // An image reference keeps no pixels for a format it cannot hold.
    if (image.GetImageData() == nullptr)
    {
        LogImageError(kUnsupportedRead);
        return kWhite;
    }
    PixelReader* read = SelectReader(image.GetFormat());
    if (read == nullptr)
    {
        LogImageError(kUnsupportedRead);
        return kWhite;
    }
    return read(image.GetRowPtr(y) + int64_t(x) * GetBytesFromTextureFormat(image.GetFormat()));
}

uint8_t* DecompressImageRegion(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int w, int h,
                               int& blockSize, int& rowLength)
{
    // Crunch forms hold a Crunch file, not blocks: no decoder writes them.
    const TextureFormat source = format;
    if (!HasSoftwareDecoder(source, kTexFormatRGBA32) || width <= 0 || height <= 0)
        return nullptr;
    // The whole image in one band, or the covering blocks one block row at a time.
    const bool whole = (x == 0 && y == 0 && w == width && h == height) || IsPVRTC(format);
    const int b = whole ? width : RegionBlockSize(format);
    int left = 0, top = 0, regionWidth = width, regionHeight = height, band = height;
    if (!whole)
    {
        left = x / b * b;
        top = y / b * b;
        regionWidth = int((int64_t(x) + w + b - 1) / b * b) - left;
        regionHeight = int((int64_t(y) + h + b - 1) / b * b) - top;
        band = b;
    }
    uint8_t* buffer = static_cast<uint8_t*>(
        MemAllocAligned(size_t(regionWidth) * size_t(regionHeight) * 4, 16, kMemTempAlloc, kAllocateOptionsNone, "", 0));
    for (int row = top; row < top + regionHeight; row += band)
    {
        const uint8_t* blocks =
            whole ? pixels : pixels + TextureFormatImageSize(std::max(width, b), row, format) + TextureFormatImageSize(left, b, format);
        uint8_t* out = buffer + int64_t(row - top) * regionWidth * 4;
        if (!DecompressNativeTextureFormat(source, kTexFormatRGBA32, regionWidth, band, blocks, regionWidth, band, out))
        {
            MemFree(buffer, kMemTempAlloc);
            return nullptr;
        }
    }
    blockSize = b;
    rowLength = regionWidth;
    return buffer;
}

ColorRGBAf GetImagePixel(const uint8_t* pixels, int width, int height, TextureFormat format, int wrapU, int wrapV, int x, int y)
{
    if (width < 1 || height < 1)
        return kWhite; // no pixel to read
    const int px = AddressPixel(x, width, wrapU), py = AddressPixel(y, height, wrapV);
    if (!IsCompressedTextureFormat(format))
        return ReadPixel(pixels, width, format, px, py);
    ColorRGBAf color = kWhite;
    if (IsPartiallyDecodableFormat(format) &&
        ReadDecodedRectangle(pixels, width, height, format, px, py, 1, 1, [&](const uint8_t* p) { color = SelectReader(4)(p); }))
        return color;
    LogImageError(kUnsupportedRead);
    return kWhite;
}

ColorRGBAf GetImagePixelBilinear(const uint8_t* pixels, int width, int height, TextureFormat format, int wrapU, int wrapV, float u, float v)
{
    const bool compressed = IsCompressedTextureFormat(format);
    if (compressed && !IsPartiallyDecodableFormat(format))
    {
        LogImageError(kUnsupportedRead);
        return kWhite;
    }
    const float fx = float(width) * u, fy = float(height) * v;
    const float floorX = std::floor(fx), floorY = std::floor(fy);
    // Script coordinates may be huge or NaN: keep the conversion to int defined.
    auto toInt = [](float f) { return f >= -2147483648.0f ? (f <= 2147483520.0f ? int(f) : 2147483520) : INT_MIN; };
    const int x0 = toInt(floorX), y0 = toInt(floorY);
    ColorRGBAf c[4]; // (x0, y0), (x0 + 1, y0), (x0, y0 + 1), (x0 + 1, y0 + 1)
    const bool inside = x0 >= 0 && y0 >= 0 && int64_t(x0) + 1 < width && int64_t(y0) + 1 < height;
    if (compressed && inside)
    {
        if (!GetImagePixels(pixels, width, height, format, x0, y0, 2, 2, c))
            return kWhite;
    }
    else
    {
        for (int i = 0; i < 4; ++i)
            c[i] = GetImagePixel(pixels, width, height, format, wrapU, wrapV, int(int64_t(x0) + (i & 1)), int(int64_t(y0) + (i >> 1)));
    }
    const float tx = fx - floorX, ty = fy - floorY;
    return (c[0] * (1 - tx) + c[1] * tx) * (1 - ty) + (c[2] * (1 - tx) + c[3] * tx) * ty;
}

void SetImagePixel(ImageReference& image, int x, int y, int wrapU, int wrapV, const ColorRGBAf& color)
{
    PixelWriter* write = IsCompressedTextureFormat(image.GetFormat()) || image.GetImageData() == nullptr ? nullptr : SelectWriter(image.GetFormat());
    if (write == nullptr)
    {
        LogImageError(kUnsupportedWrite);
        return;
    }
    if (image.GetWidth() < 1 || image.GetHeight() < 1)
        return;
    const int px = AddressPixel(x, image.GetWidth(), wrapU), py = AddressPixel(y, image.GetHeight(), wrapV);
    write(image.GetRowPtr(py) + int64_t(px) * GetBytesFromTextureFormat(image.GetFormat()), color);
}

namespace
{
template <class Color, class FromUncompressed, class FromDecoded>
bool ReadRectangle(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int w, int h, Color* out,
                   FromUncompressed fromUncompressed, FromDecoded fromDecoded)
{
    if (!CheckReadRectangle(width, height, x, y, w, h))
        return false;
    if (!IsCompressedTextureFormat(format))
    {
        if (!HasDirectRectanglePath(format))
        {
            LogImageError(kUnsupportedRead);
            return false;
        }
        const int bytesPerPixel = GetBytesFromTextureFormat(format);
        for (int j = 0; j < h; ++j)
        {
            const uint8_t* p = PixelAt(pixels, width, format, x, y + j);
            for (int i = 0; i < w; ++i, p += bytesPerPixel)
                *out++ = fromUncompressed(p);
        }
        return true;
    }
    const bool wholeImage = x == 0 && y == 0 && w == width && h == height;
    if (IsPartiallyDecodableFormat(format) || (IsPVRTC(format) && wholeImage))
    {
        // The decode is done before anything is copied: a refused one leaves the output unchanged.
        Color* next = out;
        if (ReadDecodedRectangle(pixels, width, height, format, x, y, w, h, [&](const uint8_t* p) { *next++ = fromDecoded(p); }))
            return true;
    }
    LogImageError(kNotPartiallyDecodable);
    return false;
}
} // namespace

bool GetImagePixels(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int w, int h, ColorRGBAf* out)
{
    PixelReader* read = SelectReader(format);
    return ReadRectangle(
        pixels, width, height, format, x, y, w, h, out, [read](const uint8_t* p) { return read(p); },
        [](const uint8_t* p) { return ColorRGBAf(Byte(p, 0), Byte(p, 1), Byte(p, 2), Byte(p, 3)); });
}

bool GetImagePixels32(const uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int w, int h, ColorRGBA32* out)
{
    PixelReader32* read32 = SelectReader32(format);
    PixelReader* read = SelectReader(format);
    return ReadRectangle(
        pixels, width, height, format, x, y, w, h, out,
        [read32, read](const uint8_t* p) { return read32 != nullptr ? read32(p) : ColorRGBA::FromColorRGBAf(read(p)); },
        [](const uint8_t* p) { return ColorRGBA32(p[0], p[1], p[2], p[3]); });
}

bool SetImagePixels(uint8_t* pixels, int width, int height, TextureFormat format, int x, int y, int w, int h, int64_t count,
                    const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        LogImageError(kUnsupportedWrite);
        return false;
    }
    if (w <= 0 || h <= 0)
    {
        LogImageError("Width and height must be positive");
        return false;
    }
    if (count < int64_t(w) * int64_t(h))
    {
        LogImageError("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || int64_t(x) + w > width || int64_t(y) + h > height)
    {
        LogImageError("Texture rectangle is out of bounds");
        return false;
    }
    PixelWriter* write = IsWritableRectangleFormat(format) ? SelectWriter(format) : nullptr;
    if (write == nullptr)
    {
        LogImageError(kUnsupportedWrite);
        return false;
    }
    const int bytesPerPixel = GetBytesFromTextureFormat(format);
    for (int j = 0; j < h; ++j)
    {
        uint8_t* p = const_cast<uint8_t*>(PixelAt(pixels, width, format, x, y + j));
        for (int i = 0; i < w; ++i, p += bytesPerPixel)
            write(p, *colors++);
    }
    return true;
}
