#include "Runtime/Math/SphericalHarmonicsL2.h"
#include <cstring>

float SHNormalizationConstants[SphericalHarmonicsL2::kCoeffCount] = {
    0.28209478f,
    -0.32573497f,
    0.32573497f,
    -0.32573497f,
    0.27313709f,
    -0.27313709f,
    0.078847893f,
    -0.27313709f,
    0.13656855f,
};

Vector4f gDefaultSHConstants[SphericalHarmonicsL2::kShaderConstantCount] = {
    Vector4f(),
    Vector4f(),
    Vector4f(),
    Vector4f(),
    Vector4f(),
    Vector4f(),
    Vector4f(0.0f, 0.0f, 0.0f, 1.0f),
};

void SphericalHarmonicsL2::SetZero() { std::memset(sh, 0, sizeof(sh)); }

void SphericalHarmonicsL2::Add(const SphericalHarmonicsL2& other)
{
    for (int i = 0; i < kChannelCount * kCoeffCount; ++i)
        sh[i] += other.sh[i];
}

void SphericalHarmonicsL2::AddWeighted(const SphericalHarmonicsL2& other, float weight)
{
    for (int i = 0; i < kChannelCount * kCoeffCount; ++i)
        sh[i] += other.sh[i] * weight;
}

void SphericalHarmonicsL2::AddAmbient(const ColorRGBAf& color)
{
    Get(0, 0) += color.r;
    Get(1, 0) += color.g;
    Get(2, 0) += color.b;
}

void SphericalHarmonicsL2::EvaluateBasis(const Vector3f& d, float out[kCoeffCount])
{
    out[0] = 0.2820948f;
    out[1] = -0.48860252f * d.y;
    out[2] = 0.48860252f * d.z;
    out[3] = -0.48860252f * d.x;
    out[4] = 1.0925485f * d.x * d.y;
    out[5] = -1.0925485f * d.y * d.z;
    out[6] = 0.9461747f * (d.z * d.z - 0.33333334f);
    out[7] = -1.0925485f * d.x * d.z;
    out[8] = 0.54627424f * (d.x * d.x - d.y * d.y);
}

void SphericalHarmonicsL2::AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color)
{
    // 16 * pi / 17 in single precision.
    const float kFactor = 2.9567931f;
    float basis[kCoeffCount];
    EvaluateBasis(direction, basis);
    const float channels[kChannelCount] = {color.r * kFactor, color.g * kFactor, color.b * kFactor};
    for (int c = 0; c < kChannelCount; ++c)
        for (int k = 0; k < kCoeffCount; ++k)
            Get(c, k) += basis[k] * SHNormalizationConstants[k] * channels[c];
}

void SphericalHarmonicsL2::GetShaderConstants(Vector4f out[kShaderConstantCount]) const
{
    for (int c = 0; c < kChannelCount; ++c)
    {
        out[c] = Vector4f(Get(c, 3), Get(c, 1), Get(c, 2), Get(c, 0) - Get(c, 6));
        out[3 + c] = Vector4f(Get(c, 4), Get(c, 5), 3.0f * Get(c, 6), Get(c, 7));
    }
    out[6] = Vector4f(Get(0, 8), Get(1, 8), Get(2, 8), 1.0f);
}

void InitSHConstantsWithOverrides(Vector4f out[SphericalHarmonicsL2::kShaderConstantCount], const SHVectorPropertyView* sheet)
{
    for (int i = 0; i < SphericalHarmonicsL2::kShaderConstantCount; ++i)
        out[i] = gDefaultSHConstants[i];
    if (sheet == nullptr)
        return;
    for (int p = 0; p < sheet->count; ++p)
    {
        const int id = sheet->nameIDs[p];
        if (id == -1 || (uint32_t(id) & 0xC0000000u) != uint32_t(kBuiltinVectorNameTag))
            continue;
        const int index = id & 0x3FFFFFFF;
        if (index >= kShaderVecSHAr && index <= kShaderVecSHC)
            out[index - kShaderVecSHAr] = sheet->values[p];
    }
}
