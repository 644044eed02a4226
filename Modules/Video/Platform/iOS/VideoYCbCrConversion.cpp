#include "Modules/Video/Platform/iOS/VideoYCbCrConversion.h"
#include <cstddef>

namespace
{
// Each channel's sum shifted right by 6 lies in [-284, 571]: a table clamps it to a byte.
constexpr int kClampLow = -288;
constexpr int kClampHigh = 576;

struct ConversionTables
{
    int32_t luma[256];
    int32_t redFromV[256];
    int32_t greenFromUV[256][2];
    int32_t blueFromU[256];
    uint8_t clamp[kClampHigh - kClampLow];

    ConversionTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            luma[i] = 74 * i;
            redFromV[i] = 102 * i - 14240;
            greenFromUV[i][0] = -25 * i + 8672;
            greenFromUV[i][1] = -52 * i;
            blueFromU[i] = 127 * i - 17440;
        }
        for (int i = kClampLow; i < kClampHigh; ++i)
            clamp[i - kClampLow] = uint8_t(i < 0 ? 0 : i > 255 ? 255
                                                               : i);
    }
};

const ConversionTables& Tables()
{
    static const ConversionTables tables;
    return tables;
}

inline void StorePixel(uint8_t* out, const uint8_t* clamp, int32_t y, int32_t r, int32_t g, int32_t b, uint8_t alpha)
{
    out[0] = clamp[(y + r) >> 6];
    out[1] = clamp[(y + g) >> 6];
    out[2] = clamp[(y + b) >> 6];
    out[3] = alpha;
}
} // namespace

void ConvertYCbCrToRGBA32(const YCbCrImage& image, const RGBA32Target& destination)
{
    const ConversionTables& t = Tables();
    const uint8_t* clamp = t.clamp - kClampLow;
    const int32_t width = destination.width;
    for (int32_t row = 0; row < destination.height; ++row)
    {
        const uint8_t* luma = image.y + ptrdiff_t(image.yStride) * row;
        const uint8_t* cb = image.cb + ptrdiff_t(image.cbStride) * (row >> 1);
        const uint8_t* cr = image.cr + ptrdiff_t(image.crStride) * (row >> 1);
        const uint8_t* alpha = !image.hasAlpha ? nullptr : image.alphaInOwnPlane ? image.alpha + ptrdiff_t(image.alphaStride) * row
                                                                                 : luma + width;
        uint8_t* out = destination.pixels + ptrdiff_t(destination.rowPitch) * row;
        for (int32_t x = 0; x < width; x += 2)
        {
            const int32_t u = cb[x >> 1];
            const int32_t v = cr[x >> 1];
            const int32_t r = t.redFromV[v];
            const int32_t g = t.greenFromUV[u][0] + t.greenFromUV[v][1];
            const int32_t b = t.blueFromU[u];
            StorePixel(out + 4 * x, clamp, t.luma[luma[x]], r, g, b, alpha ? alpha[x] : 255);
            if (x + 1 < width)
                StorePixel(out + 4 * x + 4, clamp, t.luma[luma[x + 1]], r, g, b, alpha ? alpha[x + 1] : 255);
        }
    }
}
