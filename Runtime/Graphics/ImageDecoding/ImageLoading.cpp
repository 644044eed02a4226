#include "Runtime/Graphics/ImageDecoding/ImageLoading.h"
#include <array>
#include <cstring>
#include "Runtime/Graphics/ImageDecoding/ImageDecoder.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
// The fallback picture, white with a red question mark: the red columns of each row as bits
// (bit 0 the left column), bottom row first.
constexpr int kQuestionMarkSize = 8;
constexpr uint8_t kRedColumns[kQuestionMarkSize] = {
    0b00011000,
    0b00011000,
    0b00000000,
    0b00011000,
    0b00110000,
    0b01100110,
    0b01100110,
    0b00111100,
};

constexpr std::array<uint8_t, kQuestionMarkSize * kQuestionMarkSize * 3> MakePicture()
{
    std::array<uint8_t, kQuestionMarkSize * kQuestionMarkSize * 3> picture{};
    for (int row = 0; row < kQuestionMarkSize; ++row)
        for (int column = 0; column < kQuestionMarkSize; ++column)
        {
            const bool red = (kRedColumns[row] >> column) & 1;
            uint8_t* texel = &picture[size_t((row * kQuestionMarkSize + column) * 3)];
            texel[0] = 255;
            texel[1] = red ? 0 : 255;
            texel[2] = red ? 0 : 255;
        }
    return picture;
}
constexpr std::array<uint8_t, kQuestionMarkSize* kQuestionMarkSize* 3> kPicture = MakePicture();

bool DecodeByFirstByte(Texture2D& texture, const uint8_t* bytes, size_t byteCount, bool compress, dynamic_array<uint8_t>& scratch)
{
    if (bytes == nullptr || byteCount == 0)
        return false;
    if (bytes[0] == 0xFF)
        return LoadJPG(texture, bytes, byteCount, compress, kTexFormatRGB24, scratch);
    if (bytes[0] == 0x89)
        return LoadPNG(texture, bytes, byteCount, compress, kTexFormatARGB32, scratch);
    return false;
}

bool ShowQuestionMark(Texture2D& texture)
{
    if (!texture.InitTexture(kQuestionMarkSize, kQuestionMarkSize, kTexFormatRGB24, 0, 1, -1, nullptr, 2))
        return false;
    ImageReference image;
    if (!texture.GetWritableImageReference(image, 0, 0))
        return false;
    for (int row = 0; row < kQuestionMarkSize; ++row)
        std::memcpy(image.GetImageData() + ptrdiff_t(row) * image.GetRowBytes(), &kPicture[size_t(row * kQuestionMarkSize * 3)], kQuestionMarkSize * 3);
    return true;
}

TextureFormat ResultFormat(const Texture2D& texture)
{
    if (const TextureImageData* data = texture.GetImageData())
        return data->format;
    const TextureFormat stored = texture.GetTextureFormat();
    return stored == TextureFormat(-1) ? kTexFormatARGB32 : stored;
}
} // namespace

bool LoadImageData(Texture2D& texture, const uint8_t* bytes, size_t byteCount, bool compress, bool markNonReadable)
{
    const bool mayCompress = compress && GetGraphicsCaps().IsFormatSupported(kFormatRGBA_DXT5_UNorm, kUsageSample, 0);
    texture.UnshareTextureData();
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    if (!DecodeByFirstByte(texture, bytes, byteCount, mayCompress, scratch) && !ShowQuestionMark(texture))
        return false;
    const TextureFormat format = ResultFormat(texture);
    if (format == kTexFormatDXT1 || format == kTexFormatDXT3 || format == kTexFormatDXT5)
        return false;
    scratch.clear_dealloc();
    if (markNonReadable)
        texture.MarkNoLongerReadable();
    return true;
}

bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* bytes, size_t byteCount, bool compress, bool markNonReadable)
{
    if (!LoadImageData(texture, bytes, byteCount, compress, markNonReadable))
        return false;
    texture.Apply(true, false);
    return true;
}

namespace
{
const ModuleSpec kImageConversionModuleSpec{};
} // namespace

// The module has no start-up or shut-down work of its own: registering makes it known.
VX_REGISTER_MODULE(ImageConversion)
{
    RegisterModule(
        registry, &kImageConversionModuleSpec, [] {}, [] {}, [] {});
}
