#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Graphics/Texture/SphericalHarmonicsProjection.h"

namespace
{
struct FaceFrame
{
    Vector3f u, v, c;
};
const FaceFrame kFaces[6] = {
    {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},  {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}}, {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}}, {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
};
} // namespace

TEST(SphericalHarmonicsTest, UniformCubeProjectsToTheConstantTermOnly)
{
    const int n = 8;
    std::vector<float> pixels(size_t(n) * n * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        pixels[i] = 1.0f, pixels[i + 1] = 0.5f, pixels[i + 2] = 0.25f, pixels[i + 3] = 1.0f; // a, r, g, b
    ImageReference face(n, n, n * 16, kTexFormatARGBFloat, pixels.data());
    float sh[27] = {};
    for (int f = 0; f < 6; ++f)
        AddCubemapFaceToSphericalHarmonics(sh, face, f, kFaces[f].u, kFaces[f].v, kFaces[f].c, false);
    const float constant = 0.2820948f * 0.2820948f * 4.0f * 3.14159265f;
    const float colour[3] = {0.5f, 0.25f, 1.0f};
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_NEAR(sh[c * 9], colour[c] * constant, 1e-4f) << c;
        for (int k = 1; k < 9; ++k)
            EXPECT_NEAR(sh[c * 9 + k], 0.0f, 1e-4f) << c << " " << k;
    }
}

TEST(SphericalHarmonicsTest, ByteFacesAndLinearConversion)
{
    std::vector<uint8_t> bytes(2 * 2 * 4, 255);
    ImageReference face(2, 2, 8, kTexFormatARGB32, bytes.data());
    float plain[27] = {}, linear[27] = {};
    AddCubemapFaceToSphericalHarmonics(plain, face, 0, kFaces[4].u, kFaces[4].v, kFaces[4].c, false);
    AddCubemapFaceToSphericalHarmonics(linear, face, 0, kFaces[4].u, kFaces[4].v, kFaces[4].c, true);
    EXPECT_GT(plain[0], 0.0f);
    EXPECT_FLOAT_EQ(linear[0], plain[0]); // 1.0 stays 1.0
    EXPECT_GT(plain[2], 0.0f);           // a +z face lights the z term
    for (uint8_t& b : bytes)
        b = 128;
    float half[27] = {}, halfLinear[27] = {};
    AddCubemapFaceToSphericalHarmonics(half, face, 0, kFaces[4].u, kFaces[4].v, kFaces[4].c, false);
    AddCubemapFaceToSphericalHarmonics(halfLinear, face, 0, kFaces[4].u, kFaces[4].v, kFaces[4].c, true);
    EXPECT_NEAR(halfLinear[0] / half[0], std::pow((128 / 255.0f + 0.055f) / 1.055f, 2.4f) / (128 / 255.0f), 1e-4f);

    std::vector<uint8_t> rgba(16, 200);
    ImageReference other(2, 2, 8, kTexFormatRGBA32, rgba.data());
    float untouched[27] = {};
    untouched[5] = 3.0f;
    AddCubemapFaceToSphericalHarmonics(untouched, other, 0, kFaces[0].u, kFaces[0].v, kFaces[0].c, false);
    EXPECT_EQ(untouched[0], 0.0f);
    EXPECT_EQ(untouched[5], 3.0f);
}
