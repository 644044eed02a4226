#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Texture/SphericalHarmonicsProjection.h"
#include "Runtime/Logging/Tests/LogCapture.h"

namespace
{
struct FaceFrame
{
    Vector3f u, v, c;
};
const FaceFrame kFaces[6] = {
    {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},
    {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
    {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
    {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
};

// The basis and output scale as the projection defines them, written out term by term.
void ExpectedBasis(Vector3f d, float* b)
{
    const float x = d.x, y = d.y, z = d.z;
    const float basis[9] = {0.2820948f, -0.4886025f * y, 0.4886025f * z, -0.4886025f * x, 1.092548f * x * y,
                            -1.092548f * y * z, 0.946175f * (z * z - 1.0f / 3.0f), -1.092548f * x * z,
                            0.54627424f * (x * x - y * y)};
    const float scale[9] = {0.2820948f, -0.325735f, 0.325735f, -0.325735f, 0.2731371f, -0.2731371f, 0.0788479f, -0.2731371f, 0.1365685f};
    for (int k = 0; k < 9; ++k)
        b[k] = basis[k] * scale[k];
}

float ExpectedLinear(float c) { return c <= 0.04045f ? c / 12.92f : c < 1.0f ? std::pow((c + 0.055f) / 1.055f, 2.4f)
                                                                             : 1.0f; }

class SphericalHarmonicsTest : public LogCaptureTest
{
};
} // namespace

TEST_F(SphericalHarmonicsTest, UniformCubeProjectsToTheConstantTermOnly)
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

TEST_F(SphericalHarmonicsTest, ByteFacesAndLinearConversion)
{
    std::vector<uint8_t> bytes(2 * 2 * 4, 255);
    ImageReference face(2, 2, 8, kTexFormatARGB32, bytes.data());
    float plain[27] = {}, linear[27] = {};
    AddCubemapFaceToSphericalHarmonics(plain, face, 0, kFaces[4].u, kFaces[4].v, kFaces[4].c, false);
    AddCubemapFaceToSphericalHarmonics(linear, face, 0, kFaces[4].u, kFaces[4].v, kFaces[4].c, true);
    EXPECT_GT(plain[0], 0.0f);
    EXPECT_FLOAT_EQ(linear[0], plain[0]); // 1.0 stays 1.0
    EXPECT_GT(plain[2], 0.0f);            // a +z face lights the z term
    for (uint8_t& b : bytes)
        b = 128;
    float half[27] = {}, halfLinear[27] = {};
    AddCubemapFaceToSphericalHarmonics(half, face, 0, kFaces[4].u, kFaces[4].v, kFaces[4].c, false);
    AddCubemapFaceToSphericalHarmonics(halfLinear, face, 0, kFaces[4].u, kFaces[4].v, kFaces[4].c, true);
    EXPECT_NEAR(halfLinear[0] / half[0], std::pow((128 / 255.0f + 0.055f) / 1.055f, 2.4f) / (128 / 255.0f), 1e-4f);
}

// A float face reaches the dark linear segment and the range above 1 that bytes cannot.
TEST_F(SphericalHarmonicsTest, FloatFaceConvertsEachRangeOfTheCurve)
{
    const float texel[4] = {1.0f, 0.02f, 2.0f, 0.5f}; // alpha, red, green, blue
    ImageReference face(1, 1, 16, kTexFormatARGBFloat, const_cast<float*>(texel));
    float plain[27] = {}, linear[27] = {};
    AddCubemapFaceToSphericalHarmonics(plain, face, 0, kFaces[4].u, kFaces[4].v, kFaces[4].c, false);
    AddCubemapFaceToSphericalHarmonics(linear, face, 0, kFaces[4].u, kFaces[4].v, kFaces[4].c, true);
    const float expected[3] = {0.02f / 12.92f, std::pow(2.0f, 2.2f), std::pow((0.5f + 0.055f) / 1.055f, 2.4f)};
    for (int c = 0; c < 3; ++c)
    {
        ASSERT_GT(plain[c * 9], 0.0f) << c;
        EXPECT_NEAR(linear[c * 9] / plain[c * 9], expected[c] / texel[c + 1], 1e-4f) << "channel " << c;
    }
}

// Texels weigh by their solid angle: on a 3x3 face the lit centre (t = 1, weight 4) counts
// against the weights of all nine, 4 / (t sqrt t) with u, v in {-2/3, 0, 2/3}.
TEST_F(SphericalHarmonicsTest, TexelsWeighByTheirSolidAngle)
{
    std::vector<float> texels(9 * 4, 0.0f);
    texels[4 * 4 + 1] = 1.0f; // the centre's red
    ImageReference face(3, 3, 3 * 16, kTexFormatARGBFloat, texels.data());
    float sh[27] = {};
    AddCubemapFaceToSphericalHarmonics(sh, face, 0, kFaces[4].u, kFaces[4].v, kFaces[4].c, false);
    float weightSum = 0.0f;
    for (float u : {-2.0f / 3, 0.0f, 2.0f / 3})
        for (float v : {-2.0f / 3, 0.0f, 2.0f / 3})
        {
            const float t = 1 + u * u + v * v;
            weightSum += 4 / (t * std::sqrt(t));
        }
    const float expected = 0.2820948f * 0.2820948f * 4 * (4 * 3.14159265f / weightSum / 6);
    EXPECT_NEAR(sh[0], expected, 1e-6f);
    EXPECT_EQ(sh[9], 0.0f) << "no green";
}

TEST_F(SphericalHarmonicsTest, EveryBasisTermHasItsSign)
{
    // One texel looks straight along C with weight 4: coefficient k is colour * basis_k * scale_k * 4 pi / 6.
    // Directions with all components distinct and non-zero make every term non-zero.
    const Vector3f directions[] = {{1, 2, 3}, {-3, 1, -2}, {2, -3, -1}};
    const float rgb[3] = {1.0f, 2.0f, 3.0f};
    float texel[4] = {0.5f, rgb[0], rgb[1], rgb[2]};
    ImageReference face(1, 1, 16, kTexFormatARGBFloat, texel);
    for (const Vector3f& direction : directions)
    {
        SCOPED_TRACE(testing::Message() << direction.x << "," << direction.y << "," << direction.z);
        float sh[27] = {};
        AddCubemapFaceToSphericalHarmonics(sh, face, 0, {0, 0, 1}, {0, 1, 0}, direction, false);
        float b[9];
        ExpectedBasis(Normalize(direction), b);
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 9; ++k)
            {
                const float expected = rgb[c] * b[k] * 4.0f * 3.14159265f / 6.0f;
                ASSERT_NE(expected, 0.0f);
                EXPECT_NEAR(sh[c * 9 + k], expected, 1e-5f * (1.0f + std::fabs(expected))) << "channel " << c << " term " << k;
            }
    }
}

TEST_F(SphericalHarmonicsTest, ByteFaceReadsRedGreenBlueAfterAlpha)
{
    // A 2x2 +z face whose texels differ and whose alpha, red, green and blue all differ.
    const uint8_t texels[4][4] = {{255, 10, 90, 200}, {0, 240, 30, 120}, {60, 70, 250, 5}, {128, 180, 140, 20}};
    std::vector<uint8_t> bytes(2 * 12, 0xCD); // 12-byte rows: padding after each row
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            std::memcpy(&bytes[size_t(i * 12 + j * 4)], texels[i * 2 + j], 4);
    ImageReference face(2, 2, 12, kTexFormatARGB32, bytes.data());
    const Vector3f axisU(1, 0, 0), axisV(0, -1, 0), centre(0, 0, 1);
    for (bool linear : {false, true})
    {
        SCOPED_TRACE(linear ? "linear" : "gamma");
        float expected[27] = {};
        float weightSum = 0.0f;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
            {
                const float u = j == 0 ? -0.5f : 0.5f, v = i == 0 ? -0.5f : 0.5f;
                const float t = 1.0f + u * u + v * v;
                const float w = 4.0f / (t * std::sqrt(t));
                float b[9];
                ExpectedBasis(Normalize(centre + axisU * u + axisV * v), b);
                for (int c = 0; c < 3; ++c)
                {
                    float value = texels[i * 2 + j][1 + c] / 255.0f;
                    if (linear)
                        value = ExpectedLinear(value);
                    for (int k = 0; k < 9; ++k)
                        expected[c * 9 + k] += value * w * b[k];
                }
                weightSum += w;
            }
        float sh[27] = {};
        AddCubemapFaceToSphericalHarmonics(sh, face, 4, axisU, axisV, centre, linear);
        for (int k = 0; k < 27; ++k)
        {
            const float e = expected[k] * 4.0f * 3.14159265f / weightSum / 6.0f;
            EXPECT_NEAR(sh[k], e, 1e-5f) << k;
        }
    }
}

TEST_F(SphericalHarmonicsTest, RefusedFacesLeaveTheRecordUnchanged)
{
    struct Case
    {
        const char* name;
        int width, height;
        TextureFormat format;
        const char* error;
    };
    // Four wide and two high: walking it as 4 by 4 would read two rows past the image.
    const Case cases[] = {
        {"other format", 2, 2, kTexFormatRGBA32, nullptr},
        {"not square", 4, 2, kTexFormatARGB32, "Spherical harmonics need a square cubemap face, got 4 x 2."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writes.clear();
        std::vector<uint8_t> bytes(size_t(c.width * c.height * 4), 200);
        ImageReference face(c.width, c.height, c.width * 4, c.format, bytes.data());
        float sh[27] = {};
        sh[5] = 3.0f;
        AddCubemapFaceToSphericalHarmonics(sh, face, 0, kFaces[0].u, kFaces[0].v, kFaces[0].c, false);
        EXPECT_EQ(sh[0], 0.0f);
        EXPECT_EQ(sh[5], 3.0f);
        int errors = 0;
        for (const CapturedWrite& w : writes)
            errors += w.type == LogType_Error && c.error && w.text.find(c.error) != std::string::npos;
        EXPECT_EQ(errors, c.error ? 1 : 0);
        if (!c.error)
        {
            EXPECT_TRUE(writes.empty());
        }
    }
}
