#include "Runtime/Graphics/Texture/HDRDecodeValues.h"
#include "Runtime/Math/Color.h"

namespace
{
// In linear space the range is raised to the gamma of 2.2 so that decoding happens on linear values.
constexpr float kRGBMRangeLinear = 34.493244f; // 5 ^ 2.2
constexpr float kDLDRRangeLinear = 4.5947938f; // 2 ^ 2.2

bool IsRGBM(int32_t encoding) { return encoding == 2 || encoding == 5 || encoding == 9; }
bool IsDoubleLDR(int32_t encoding) { return encoding == 1 || encoding == 7; }
} // namespace

Vector4f ComputeTextureDecodeValues(int32_t encoding, int32_t srgb)
{
    if (IsRGBM(encoding))
        return srgb != 0 ? Vector4f(kRGBMRangeLinear, 2.2f, 0, 1) : Vector4f(5, 1, 0, 1);
    if (IsDoubleLDR(encoding))
        return srgb != 0 ? Vector4f(kDLDRRangeLinear, 1, 0, 0) : Vector4f(2, 1, 0, 0);
    if (encoding == 4)
        return Vector4f(2, 1, -1, 0);
    return Vector4f(1, 1, 0, 0);
}

Vector4f GetTextureDecodeValuesWithIntensity(int32_t encoding, int32_t srgb, int32_t colorSpace, float intensity)
{
    const float base = colorSpace == 1 ? GammaToLinearSpace(intensity) : intensity;
    if (encoding == 0)
        return Vector4f(base, 1, 0, 0);
    if (IsDoubleLDR(encoding))
    {
        const float m = 2 * intensity;
        return Vector4f(srgb != 0 ? GammaToLinearSpace(m) : m, 1, 0, 0);
    }
    if (IsRGBM(encoding))
        return srgb != 0 ? Vector4f(GammaToLinearSpace(intensity) * kRGBMRangeLinear, 2.2f, 0, 1) : Vector4f(base * 5, 1, 0, 1);
    if (encoding == 4)
        return Vector4f(2, 1, -1, 0);
    return Vector4f(1, 1, 0, 0);
}
