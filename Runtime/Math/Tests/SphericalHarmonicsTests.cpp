#include <gtest/gtest.h>
#include "Runtime/Math/SphericalHarmonicsL2.h"

TEST(SphericalHarmonicsL2, DirectionalLightAlongZ)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddDirectionalLight(Vector3f(0, 0, 1), ColorRGBAf(1, 0, 0, 1));
    const float f = 2.9567931f;
    EXPECT_FLOAT_EQ(sh.Get(0, 0), 0.2820948f * 0.28209478f * f);
    EXPECT_FLOAT_EQ(sh.Get(0, 2), 0.48860252f * 0.32573497f * f);
    EXPECT_FLOAT_EQ(sh.Get(0, 6), 0.9461747f * 0.6666667f * 0.078847893f * f);
    for (int k : {1, 3, 4, 5, 7, 8})
        EXPECT_EQ(sh.Get(0, k), 0.0f) << k;
    for (int k = 0; k < 9; ++k)
    {
        EXPECT_EQ(sh.Get(1, k), 0.0f);
        EXPECT_EQ(sh.Get(2, k), 0.0f);
    }
}

TEST(SphericalHarmonicsL2, DirectionalLightUsesEveryBasisOnTheDirectionAsGiven)
{
    // Not normalised, every component non-zero: each of the nine terms and its sign shows.
    const float x = 1, y = 2, z = 3;
    const float basis[9] = {0.2820948f, -0.48860252f * y, 0.48860252f * z, -0.48860252f * x, 1.0925485f * x * y,
                            -1.0925485f * y * z, 0.9461747f * (z * z - 0.33333334f), -1.0925485f * x * z, 0.54627424f * (x * x - y * y)};
    const float norm[9] = {0.28209478f, -0.32573497f, 0.32573497f, -0.32573497f, 0.27313709f, -0.27313709f, 0.078847893f, -0.27313709f, 0.13656855f};
    const float colour[3] = {1.0f, 0.5f, 0.25f};
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    sh.AddDirectionalLight(Vector3f(x, y, z), ColorRGBAf(colour[0], colour[1], colour[2], 1));
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 9; ++k)
            EXPECT_FLOAT_EQ(sh.Get(c, k), basis[k] * norm[k] * (colour[c] * 2.9567931f)) << "channel " << c << " coefficient " << k;
}

TEST(SphericalHarmonicsL2, ShaderConstantPacking)
{
    SphericalHarmonicsL2 sh;
    sh.SetZero();
    Vector4f c[7];
    sh.GetShaderConstants(c);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(c[i].x + c[i].y + c[i].z + c[i].w, 0.0f);
    EXPECT_EQ(c[6].w, 1.0f);

    sh.AddAmbient(ColorRGBAf(0.5f, 0.25f, 0.0f));
    sh.GetShaderConstants(c);
    EXPECT_EQ(c[0].w, 0.5f);
    EXPECT_EQ(c[1].w, 0.25f);
    EXPECT_EQ(c[2].w, 0.0f);

    for (int i = 0; i < 27; ++i)
        sh.sh[i] = float(i + 1);
    sh.GetShaderConstants(c);
    // Green (coefficients 10..18): SHAg = (s3, s1, s2, s0 - s6), SHBg = (s4, s5, 3 s6, s7).
    EXPECT_EQ(c[1].x, 13.0f);
    EXPECT_EQ(c[1].y, 11.0f);
    EXPECT_EQ(c[1].z, 12.0f);
    EXPECT_EQ(c[1].w, 10.0f - 16.0f);
    EXPECT_EQ(c[4].z, 48.0f);
    EXPECT_EQ(c[4].w, 17.0f);
    EXPECT_EQ(c[6].x, 9.0f);
    EXPECT_EQ(c[6].y, 18.0f);
    EXPECT_EQ(c[6].z, 27.0f);

    SphericalHarmonicsL2 other = sh;
    sh.AddWeighted(other, 0.5f);
    EXPECT_EQ(sh.sh[26], 40.5f);
    sh.Add(other);
    EXPECT_EQ(sh.sh[0], 2.5f);
}

TEST(SphericalHarmonicsL2, ConstantsWithOverrides)
{
    Vector4f c[7];
    InitSHConstantsWithOverrides(c, nullptr);
    EXPECT_EQ(c[6].w, 1.0f);

    const int ids[] = {-1, kBuiltinVectorNameTag | 74, kBuiltinVectorNameTag | 75, 74, kBuiltinVectorNameTag | 68, kBuiltinVectorNameTag | 68};
    const Vector4f values[] = {Vector4f(9, 9, 9, 9), Vector4f(1, 2, 3, 4), Vector4f(8, 8, 8, 8), Vector4f(7, 7, 7, 7), Vector4f(5, 5, 5, 5), Vector4f(6, 6, 6, 6)};
    const SHVectorPropertyView sheet{ids, values, 6};
    InitSHConstantsWithOverrides(c, &sheet);
    EXPECT_EQ(c[6].z, 3.0f);
    EXPECT_EQ(c[0].x, 6.0f) << "a later property for the same constant wins";
    for (int i = 1; i < 6; ++i)
        EXPECT_EQ(c[i].x, 0.0f);
}
