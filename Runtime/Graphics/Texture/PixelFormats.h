#pragma once
// The uncompressed pixel formats that CPU images understand, their channel layout, and the
// number conversions shared by every pixel conversion and floating-point filter.
#include <bit>
#include <cstdint>
#include "Runtime/Graphics/Texture/TextureFormat.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/FloatConversion.h"

enum PixelFormatKind : uint8_t
{
    kPixelKindOther = 0,
    kPixelKindHalf = 1,
    kPixelKindFloat = 2,
};

struct PixelFormatDesc
{
    PixelFormatKind kind;
    uint8_t bytesPerPixel;
    uint32_t alphaMask, redMask, greenMask, blueMask;
};

// Any format outside the table answers the Alpha8 descriptor.
const PixelFormatDesc& GetPixelFormatDesc(TextureFormat format);
bool HasPixelFormatDesc(TextureFormat format);
bool IsFloatImageFormat(TextureFormat format);

inline constexpr float kInv255 = 1.0f / 255.0f;

// 8-bit value to [0, 1].
inline float ByteToNormalized(uint8_t v) { return float(v) * kInv255; }

// [0, 1] to 8 bits; negative and NaN give 0, above 1 gives 255.
inline uint8_t NormalizedToByte(float f)
{
    if (!(f >= 0.0f))
        return 0;
    if (f > 1.0f)
        return 255;
    return uint8_t(int(f * 255.0f + 0.5f));
}

uint32_t PackRGB9E5(float r, float g, float b);

inline void UnpackRGB9E5(uint32_t w, float& r, float& g, float& b)
{
    const int exponent = int(w >> 27) - 24;
    const float scale = std::bit_cast<float>(uint32_t(exponent + 127) << 23);
    r = float(w & 0x1FF) * scale;
    g = float((w >> 9) & 0x1FF) * scale;
    b = float((w >> 18) & 0x1FF) * scale;
}

// The shared-exponent triple with alpha 1.
inline ColorRGBAf UnpackRGB9E5(uint32_t w)
{
    ColorRGBAf c(0.0f, 0.0f, 0.0f, 1.0f);
    UnpackRGB9E5(w, c.r, c.g, c.b);
    return c;
}
