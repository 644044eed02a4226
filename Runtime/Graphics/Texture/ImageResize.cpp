#include "Runtime/Graphics/Texture/ImageResize.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Memory/MemoryMacros.h"

#define STBIR_MALLOC(size, context) ((void)(context), MemAllocAligned((size), 16, kMemTempAlloc, kAllocateOptionsNone, __FILE__, __LINE__))
#define STBIR_FREE(ptr, context) ((void)(context), MemFree((ptr), kMemTempAlloc))
#define STBIR_ASSERT(x) ((void)0)
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

namespace
{
struct ResizeParams
{
    int channels; // 0: not resizable
    int alphaChannel;
    stbir_datatype type;
};

ResizeParams GetResizeParams(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatAlpha8: return {1, 0, STBIR_TYPE_UINT8};
        case kTexFormatRGB24: return {3, -1, STBIR_TYPE_UINT8};
        case kTexFormatRGBA32: return {4, 3, STBIR_TYPE_UINT8};
        case kTexFormatARGB32: return {4, 0, STBIR_TYPE_UINT8};
        case kTexFormatARGBFloat: return {4, 0, STBIR_TYPE_FLOAT};
        case kTexFormatBGR24: return {3, -1, STBIR_TYPE_UINT8};
        case kTexFormatR16: return {1, -1, STBIR_TYPE_UINT16};
        case kTexFormatBGRA32: return {4, 3, STBIR_TYPE_UINT8};
        case kTexFormatRGBAFloat: return {4, 3, STBIR_TYPE_FLOAT};
        case kTexFormatRGBFloat: return {3, -1, STBIR_TYPE_FLOAT};
        default: return {0, -1, STBIR_TYPE_UINT8};
    }
}

float CubicBSplineKernel(float x)
{
    x = std::fabs(x);
    if (x < 1.0f)
        return (4.0f + x * x * (3.0f * x - 6.0f)) / 6.0f;
    if (x < 2.0f)
        return (8.0f + x * (-12.0f + x * (6.0f - x))) / 6.0f;
    return 0.0f;
}

float SrgbToLinear(float c)
{
    if (c <= 0.04045f)
        return c / 12.92f;
    return std::pow((c + 0.055f) / 1.055f, 2.4f);
}

float LinearToSrgb(float c)
{
    if (c <= 0.0031308f)
        return c * 12.92f;
    return 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

// Per-axis filter taps: for each output sample the first input index (unclamped) and the
// normalised weights of taps consecutive inputs.
struct AxisTaps
{
    int taps;
    int* first;
    float* weights;
};

int TapCount(int inSize, int outSize, bool shrink)
{
    const float radius = shrink ? 2.0f * float(inSize) / float(outSize) : 2.0f;
    return int(std::ceil(radius)) * 2 + 2;
}

void BuildAxis(int inSize, int outSize, bool shrink, float (*kernel)(float), AxisTaps& axis)
{
    const float ratio = float(outSize) / float(inSize);
    const float scale = shrink ? ratio : 1.0f;
    const float radius = 2.0f / scale;
    for (int o = 0; o < outSize; ++o)
    {
        const float centre = (float(o) + 0.5f) / ratio;
        const int first = int(std::floor(centre - radius - 0.5f));
        float* w = axis.weights + size_t(o) * axis.taps;
        float sum = 0.0f;
        for (int t = 0; t < axis.taps; ++t)
        {
            w[t] = kernel((float(first + t) + 0.5f - centre) * scale);
            sum += w[t];
        }
        if (sum != 0.0f)
            for (int t = 0; t < axis.taps; ++t)
                w[t] /= sum;
        axis.first[o] = first;
    }
}

inline int ClampIndex(int i, int size) { return i < 0 ? 0 : (i >= size ? size - 1 : i); }

// Separable float resampler for the one kernel the library lacks; clamp edges.
bool ResizeFloat(const ImageReference& s, ImageReference& t, int channels, int alphaChannel, bool shrinkX, bool shrinkY, bool sRGB)
{
    const int inW = s.GetWidth(), inH = s.GetHeight(), outW = t.GetWidth(), outH = t.GetHeight();
    AxisTaps ax, ay;
    ax.taps = TapCount(inW, outW, shrinkX);
    ay.taps = TapCount(inH, outH, shrinkY);
    const size_t weightFloats = size_t(outW) * ax.taps + size_t(outH) * ay.taps;
    const size_t ints = size_t(outW) + outH;
    const size_t tempFloats = size_t(inH) * outW * channels;
    const size_t bytes = (weightFloats + tempFloats) * sizeof(float) + ints * sizeof(int);
    uint8_t* block = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemTempAlloc, bytes, 16));
    float* temp = reinterpret_cast<float*>(block);
    ax.weights = temp + tempFloats;
    ay.weights = ax.weights + size_t(outW) * ax.taps;
    ax.first = reinterpret_cast<int*>(ay.weights + size_t(outH) * ay.taps);
    ay.first = ax.first + outW;
    BuildAxis(inW, outW, shrinkX, shrinkX ? PositiveMitchellKernel : CubicBSplineKernel, ax);
    BuildAxis(inH, outH, shrinkY, shrinkY ? PositiveMitchellKernel : CubicBSplineKernel, ay);

    auto toLinear = [&](float v, int c) { return sRGB && c != alphaChannel ? SrgbToLinear(v) : v; };
    for (int y = 0; y < inH; ++y)
    {
        const float* row = reinterpret_cast<const float*>(s.GetRowPtr(y));
        float* out = temp + size_t(y) * outW * channels;
        for (int o = 0; o < outW; ++o)
        {
            const float* w = ax.weights + size_t(o) * ax.taps;
            for (int c = 0; c < channels; ++c)
            {
                float acc = 0.0f;
                for (int k = 0; k < ax.taps; ++k)
                    acc += w[k] * toLinear(row[ClampIndex(ax.first[o] + k, inW) * channels + c], c);
                out[o * channels + c] = acc;
            }
        }
    }
    for (int o = 0; o < outH; ++o)
    {
        float* out = reinterpret_cast<float*>(t.GetRowPtr(o));
        const float* w = ay.weights + size_t(o) * ay.taps;
        for (int x = 0; x < outW * channels; ++x)
        {
            float acc = 0.0f;
            for (int k = 0; k < ay.taps; ++k)
                acc += w[k] * temp[size_t(ClampIndex(ay.first[o] + k, inH)) * outW * channels + x];
            const int c = x % channels;
            out[x] = sRGB && c != alphaChannel ? LinearToSrgb(acc) : acc;
        }
    }
    VX_FREE(kMemTempAlloc, block);
    return true;
}
} // namespace

float PositiveMitchellKernel(float x)
{
    x = std::fabs(x);
    float m;
    if (x < 1.0f)
        m = (21.0f * x * x * x - 36.0f * x * x + 16.0f) / 18.0f;
    else if (x < 2.0f)
        m = (-7.0f * x * x * x + 36.0f * x * x - 60.0f * x + 32.0f) / 18.0f;
    else
        return 0.0f;
    return (m + 2.0f / 27.0f) * (27.0f / 35.0f);
}

bool ResizeImage(const ImageReference& source, ImageReference& destination, bool sRGB)
{
    if (!source.GetImageData() || !destination.GetImageData() || source.GetFormat() != destination.GetFormat())
        return false;
    const TextureFormat format = source.GetFormat();
    const ResizeParams p = GetResizeParams(format);
    if (p.channels == 0)
        return false;
    const bool shrinkX = destination.GetWidth() < source.GetWidth();
    const bool shrinkY = destination.GetHeight() < source.GetHeight();
    const bool halfOrFloat = IsHalfOrFloatTextureFormat(format);
    if (halfOrFloat && (shrinkX || shrinkY))
        return ResizeFloat(source, destination, p.channels, p.alphaChannel, shrinkX, shrinkY, sRGB);
    const stbir_filter filterX = shrinkX ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    const stbir_filter filterY = shrinkY ? STBIR_FILTER_MITCHELL : STBIR_FILTER_CUBICBSPLINE;
    return stbir_resize(source.GetImageData(), source.GetWidth(), source.GetHeight(), source.GetRowBytes(), destination.GetImageData(),
                        destination.GetWidth(), destination.GetHeight(), destination.GetRowBytes(), p.type, p.channels,
                        p.alphaChannel, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, filterX, filterY,
                        sRGB ? STBIR_COLORSPACE_SRGB : STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}
