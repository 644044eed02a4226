#pragma once
// Third-order spherical harmonics per colour channel: the low-frequency lighting that probes
// and ambient settings accumulate and shaders receive as seven four-float constants.
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

struct SphericalHarmonicsL2
{
    static constexpr int kCoeffCount = 9;
    static constexpr int kChannelCount = 3;
    static constexpr int kShaderConstantCount = 7;

    // Channel-major: red 0..8, green 0..8, blue 0..8.
    float sh[kChannelCount * kCoeffCount];

    float& Get(int channel, int k) { return sh[channel * kCoeffCount + k]; }
    float Get(int channel, int k) const { return sh[channel * kCoeffCount + k]; }

    void SetZero();
    void Add(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    void AddAmbient(const ColorRGBAf& color);
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);
    void GetShaderConstants(Vector4f out[kShaderConstantCount]) const;

    // The nine basis functions of a direction, used as given.
    static void EvaluateBasis(const Vector3f& d, float out[kCoeffCount]);
};

extern float SHNormalizationConstants[SphericalHarmonicsL2::kCoeffCount];

// Built-in vector indices of the seven constants: vexal_SHAr .. vexal_SHC.
inline constexpr int kShaderVecSHAr = 68;
inline constexpr int kShaderVecSHC = 74;
extern Vector4f gDefaultSHConstants[SphericalHarmonicsL2::kShaderConstantCount];

// The vector properties of a property sheet, in order: name ID and value.
struct SHVectorPropertyView
{
    const int* nameIDs;
    const Vector4f* values;
    int count;
};
// Built-in vector names carry 01 in the top two bits of the ID; the low bits hold the index.
inline constexpr int kBuiltinVectorNameTag = 0x40000000;
void InitSHConstantsWithOverrides(Vector4f out[SphericalHarmonicsL2::kShaderConstantCount], const SHVectorPropertyView* sheet);
