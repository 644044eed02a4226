#pragma once
// The CPU conversion of decoded 4:2:0 frames to RGBA32, the software twin of the decode
// shader's colour pass.
#include <cstdint>

struct YCbCrImage
{
    const uint8_t* y;
    const uint8_t* cb;
    const uint8_t* cr;
    const uint8_t* alpha;
    // In bytes; negative for rows stored bottom-up.
    int32_t yStride;
    int32_t cbStride;
    int32_t crStride;
    int32_t alphaStride;
    bool hasAlpha;
    // Without it, alpha is the luma `width` columns to the right (frames twice as wide).
    bool alphaInOwnPlane;
};

struct RGBA32Target
{
    uint8_t* pixels;
    int32_t width;
    int32_t height;
    int32_t rowPitch;
};

void ConvertYCbCrToRGBA32(const YCbCrImage& image, const RGBA32Target& destination);
