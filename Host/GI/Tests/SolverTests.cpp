// The kit's solve against answers worked out here: direct light by the cosine, the bounce
// through the precomputed weights, and the texels as the output formats encode them.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Host/GI/GIKit.h"
#include "Host/GI/Solver.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

using namespace host::gi;
using namespace host::gi::Enlighten;

namespace
{
// An output texture over a plain buffer.
class BufferUpdater : public IGpuTextureUpdater
{
public:
    BufferUpdater(int32_t format, int32_t width, int32_t height) : m_Format(format), m_Pitch(width * 4), m_Bytes(size_t(width * height * 4), 0xEE) {}
    void Release() override {}
    void* GetTextureData() const override { return const_cast<uint8_t*>(m_Bytes.data()); }
    int32_t GetRowPitch() const override { return m_Pitch; }
    int32_t GetSlicePitch() const override { return 0; }
    int32_t GetMipCount() const override { return 1; }
    bool IsFormat(int32_t format) const override { return format == m_Format; }
    const uint8_t* Texel(int32_t x, int32_t y) const { return m_Bytes.data() + y * m_Pitch + x * 4; }

private:
    int32_t m_Format;
    int32_t m_Pitch;
    std::vector<uint8_t> m_Bytes;
};

class BufferTexture : public IGpuTexture
{
public:
    explicit BufferTexture(BufferUpdater& updater) : m_Updater(updater) {}
    void Release() override {}
    IGpuTextureUpdater* GetTextureUpdater() const override { return &m_Updater; }

private:
    BufferUpdater& m_Updater;
};

void PutU32(std::vector<uint8_t>& bytes, uint32_t v)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + 4);
}
void PutF32(std::vector<uint8_t>& bytes, float v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    PutU32(bytes, u);
}

// The decoded value of a shared-exponent texel, from its bit fields.
void DecodeRGB9E5(uint32_t packed, float out[3])
{
    const int exponent = int(packed >> 27);
    for (int c = 0; c < 3; ++c)
        out[c] = float(std::ldexp(double((packed >> (9 * c)) & 511u), exponent - 15 - 9));
}

// One system of points with the given normals; `texels` names the point each output texel
// shows (width texels in one row); `weights` are (receiving, sending, weight).
class SolverTest : public testing::Test
{
protected:
    void Build(const std::vector<std::array<float, 3>>& normals, const std::vector<uint32_t>& texels, const std::vector<std::tuple<uint32_t, uint32_t, float>>& weights, int32_t irradianceFormat)
    {
        const Geo::GeoGuid guid{42, 1};
        std::memcpy(workspace.m_Header, &guid, 16);
        PutU32(points, uint32_t(normals.size()));
        for (const auto& n : normals)
        {
            PutF32(points, n[0]);
            PutF32(points, n[1]);
            PutF32(points, n[2]);
            PutF32(points, 0.0f);
        }
        workspace.m_Main.m_DataStart = points.data();
        workspace.m_Main.m_Length = int32_t(points.size());
        if (!positions.empty())
        {
            PutU32(placed, uint32_t(positions.size()));
            for (const auto& p : positions)
                for (float v : {p[0], p[1], p[2], 0.0f})
                    PutF32(placed, v);
            workspace.m_Sections[0].m_DataStart = placed.data();
            workspace.m_Sections[0].m_Length = int32_t(placed.size());
        }

        std::memcpy(core.m_Header, &guid, 16);
        const int32_t size[2] = {int32_t(texels.size()), 1};
        std::memcpy(core.m_Header + 16, size, 8);
        for (uint32_t t : texels)
            PutU32(texelPoints, t);
        core.m_Main.m_DataStart = texelPoints.data();
        core.m_Main.m_Length = int32_t(texelPoints.size());
        PutU32(weightBytes, uint32_t(weights.size()));
        for (const auto& [to, from, w] : weights)
        {
            PutU32(weightBytes, to);
            PutU32(weightBytes, from);
            PutF32(weightBytes, w);
        }
        core.m_Sections[1].m_DataStart = weightBytes.data();
        core.m_Sections[1].m_Length = int32_t(weightBytes.size());

        irradiance = std::make_unique<BufferUpdater>(irradianceFormat == kIrradianceOutputRGB9E5 ? kGpuTextureFormatRGB9E5 : kGpuTextureFormatRGBA8, int32_t(texels.size()), 1);
        direction = std::make_unique<BufferUpdater>(kGpuTextureFormatRGBA8, int32_t(texels.size()), 1);
        irradianceTexture = std::make_unique<BufferTexture>(*irradiance);
        directionTexture = std::make_unique<BufferTexture>(*direction);
        IGpuTexture* outputs[kSystemOutputCount] = {irradianceTexture.get(), directionTexture.get(), nullptr, nullptr};
        space = AllocateSystemSolutionSpace(&core, outputs, irradianceFormat);
        ASSERT_NE(space, nullptr);
        system = kit.AllocateSystem(&workspace, nullptr, 1);
        ASSERT_TRUE(kit.AddSystem(system));
        system->SetSolutionSpaces(&space, 1);
    }
    void Light(float x, float y, float z, float intensity)
    {
        DirectionalLight light;
        light.m_Direction[0] = x;
        light.m_Direction[1] = y;
        light.m_Direction[2] = z;
        for (int c = 0; c < 3; ++c)
            light.m_Color[c] = intensity;
        kit.EnqueueCommand(UpdateLightCommandGeneric<DirectionalLight>(light, Geo::GeoGuid{7, 7}, 0, 0));
    }
    void TearDown() override
    {
        kit.RemoveSystem(Geo::GeoGuid{42, 1});
        ReleaseSystemSolutionSpace(space);
    }

    UpdateManagerProperties properties;
    CpuUpdateManager kit{properties};
    InputWorkspace workspace;
    RadSystemCore core;
    std::vector<uint8_t> points, texelPoints, weightBytes, placed;
    // The points' positions, set before Build; none leaves the workspace without them.
    std::vector<std::array<float, 3>> positions;
    std::unique_ptr<BufferUpdater> irradiance, direction;
    std::unique_ptr<BufferTexture> irradianceTexture, directionTexture;
    SystemSolutionSpace* space = nullptr;
    CpuSystem* system = nullptr;
};
} // namespace

TEST_F(SolverTest, AQuadLitAtSixtyDegreesHoldsTheCosineInEveryTexel)
{
    // Four texels of one white quad facing +z; texel 3 shows no point.
    Build({{0, 0, 1}, {0, 0, 1}}, {0, 1, 1, 9}, {}, kIrradianceOutputRGB9E5);
    const float angle = 60.0f * 3.14159265358979f / 180.0f;
    Light(-std::sin(angle), 0.0f, -std::cos(angle), 1.0f);
    kit.Update();
    const float expected = std::cos(angle);
    for (int32_t x = 0; x < 3; ++x)
    {
        uint32_t packed;
        std::memcpy(&packed, irradiance->Texel(x, 0), 4);
        float rgb[3];
        DecodeRGB9E5(packed, rgb);
        // Within one mantissa step of the texel's exponent.
        const float step = float(std::ldexp(1.0, int(packed >> 27) - 15 - 9));
        for (float v : rgb)
            EXPECT_NEAR(v, expected, step) << x;
        // The light comes from +x, +z: the stored direction, halved and raised.
        const uint8_t* d = direction->Texel(x, 0);
        EXPECT_EQ(d[0], uint8_t(std::sin(angle) * 0.5f * 255.0f + 0.5f * 255.0f + 0.5f));
        EXPECT_EQ(d[1], 128);
        EXPECT_EQ(d[2], uint8_t(std::cos(angle) * 0.5f * 255.0f + 0.5f * 255.0f + 0.5f));
        EXPECT_EQ(d[3], 255);
    }
    const uint8_t black[4] = {0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(irradiance->Texel(3, 0), black, 4), 0);
    // A light from behind leaves the quad black.
    Light(0.0f, 0.0f, 1.0f, 1.0f);
    kit.Update();
    EXPECT_EQ(std::memcmp(irradiance->Texel(0, 0), black, 4), 0);
}

TEST_F(SolverTest, FacingGreyQuadsTakeOneBounceASolveThroughTheWeights)
{
    // Point 0 faces the light, point 1 faces point 0; each sends a quarter of its light to
    // the other, and both are grey.
    const float w = 0.25f, grey = 0.5f;
    Build({{0, 0, 1}, {0, 0, -1}}, {0, 1}, {{1, 0, w}, {0, 1, w}}, kIrradianceOutputRGBM);
    std::vector<float> albedo = {grey, grey, grey, 1, grey, grey, grey, 1};
    kit.SetSystemAlbedo(Geo::GeoGuid{42, 1}, albedo.data(), 2);
    Light(0.0f, 0.0f, -1.0f, 1.0f);
    const float bounce = kit.GetWorkerProperties().m_BounceScale;
    float a = 0.0f, b = 0.0f;
    for (int solve = 0; solve < 3; ++solve)
    {
        const float nextA = 1.0f + bounce * w * grey * b;
        const float nextB = 0.0f + bounce * w * grey * a;
        a = nextA;
        b = nextB;
        kit.Update();
        ASSERT_EQ(system->GetPointLighting().size(), 6u);
        EXPECT_NEAR(system->GetPointLighting()[0], a, 1e-6f) << solve;
        EXPECT_NEAR(system->GetPointLighting()[3], b, 1e-6f) << solve;
    }
    // RGBM: colour = rgb x a x 5, within one step of the 8-bit channels.
    for (const auto& [x, value] : {std::pair<int32_t, float>{0, a}, {1, b}})
    {
        const uint8_t* t = irradiance->Texel(x, 0);
        const float decoded = float(t[0]) / 255.0f * float(t[3]) / 255.0f * 5.0f;
        EXPECT_NEAR(decoded, value, 5.0f / 255.0f) << x;
    }
}

TEST_F(SolverTest, AnEmittingPointLightsTheOthersThroughTheWeightsWithoutALight)
{
    // No light: point 1 emits 2.0 and sends half of it to point 0; point 0 is black.
    Build({{0, 0, 1}, {0, 0, -1}}, {0, 1}, {{0, 1, 0.5f}}, kIrradianceOutputRGB9E5);
    // Buffers as the host fills them: head with the point count, then RGBA per point.
    std::vector<float> albedo(4 + 8, 0.0f), emission(4 + 8, 0.0f);
    const uint32_t count = 2;
    std::memcpy(albedo.data(), &count, 4);
    std::memcpy(emission.data(), &count, 4);
    for (int c = 0; c < 3; ++c)
        emission[4 + 4 + size_t(c)] = 2.0f;
    kit.SetSystemAlbedoData(Geo::GeoGuid{42, 1}, albedo.data(), emission.data());
    kit.Update();
    const float expected = kit.GetWorkerProperties().m_BounceScale * 0.5f * 2.0f;
    ASSERT_EQ(system->GetPointLighting().size(), 6u);
    EXPECT_NEAR(system->GetPointLighting()[0], expected, 1e-6f);
    EXPECT_EQ(system->GetPointLighting()[3], 0.0f);
}

namespace
{
// A falloff table whose value falls linearly from 1 at the light to 0 at its range.
const float kLinearFalloff[16] = {0 / 15.0f, 1 / 15.0f, 2 / 15.0f, 3 / 15.0f, 4 / 15.0f, 5 / 15.0f, 6 / 15.0f, 7 / 15.0f,
                                  8 / 15.0f, 9 / 15.0f, 10 / 15.0f, 11 / 15.0f, 12 / 15.0f, 13 / 15.0f, 14 / 15.0f, 1.0f};

PointLight MakePoint(float x, float y, float z, float range, float colour, const float* falloff)
{
    PointLight light;
    light.m_Position[0] = x;
    light.m_Position[1] = y;
    light.m_Position[2] = z;
    light.m_Range = range;
    light.m_Falloff = falloff;
    for (int c = 0; c < 3; ++c)
        light.m_Color[c] = colour;
    return light;
}

float Degrees(float d) { return d * 3.14159265358979f / 180.0f; }
} // namespace

TEST_F(SolverTest, APointLightFallsOffOverItsRangeAndReachesOnlyPlacedPointsFacingIt)
{
    // All face +z: under the light, off to the side, above it and beyond its range.
    positions = {{0, 0, 0}, {3, 0, 0}, {0, 0, 5}, {10, 0, 0}};
    Build({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {0, 1, 2, 3}, {}, kIrradianceOutputRGB9E5);
    kit.EnqueueCommand(UpdateLightCommandGeneric<PointLight>(MakePoint(0, 0, 2, 4, 2.0f, kLinearFalloff), Geo::GeoGuid{8, 8}, 0, 1));
    kit.Update();
    const float side = std::sqrt(13.0f);
    const float want[4] = {2.0f * (1.0f - 2.0f / 4.0f), 2.0f * (1.0f - side / 4.0f) * (2.0f / side), 0.0f, 0.0f};
    const std::vector<float>& lit = system->GetPointLighting();
    ASSERT_EQ(lit.size(), 12u);
    for (size_t i = 0; i < 4; ++i)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(lit[i * 3 + c], want[i], 1e-5f) << i;
}

TEST_F(SolverTest, APointLightWithoutATableIsFullToItsRangeAndNothingWithoutPositions)
{
    Build({{0, 0, 1}}, {0}, {}, kIrradianceOutputRGB9E5);
    kit.EnqueueCommand(UpdateLightCommandGeneric<PointLight>(MakePoint(0, 0, 2, 4, 1.0f, nullptr), Geo::GeoGuid{8, 8}, 0, 1));
    kit.Update();
    // The workspace gives no positions: the point light cannot place the point.
    EXPECT_EQ(system->GetPointLighting()[0], 0.0f);
}

TEST_F(SolverTest, ASpotlightIsFullInsideItsInnerConeFadesToTheOuterAndStopsThere)
{
    // The spot hangs 2 above the plane looking down; cones of 60 and 90 degrees.
    const float height = 2.0f, at40 = height * std::tan(Degrees(40)), at50 = height * std::tan(Degrees(50));
    positions = {{0, 0, 0}, {at40, 0, 0}, {at50, 0, 0}};
    Build({{0, 0, 1}, {0, 0, 1}, {0, 0, 1}}, {0, 1, 2}, {}, kIrradianceOutputRGB9E5);
    Spotlight spot;
    spot.m_Position[2] = height;
    spot.m_Direction[2] = -1.0f;
    spot.m_Range = 100.0f;
    spot.m_SpotAngle = Degrees(90);
    spot.m_InnerSpotAngle = Degrees(60);
    for (int c = 0; c < 3; ++c)
        spot.m_Color[c] = 1.0f;
    kit.EnqueueCommand(UpdateLightCommandGeneric<Spotlight>(spot, Geo::GeoGuid{9, 9}, 0, 1));
    kit.Update();
    const float fade = (std::cos(Degrees(40)) - std::cos(Degrees(45))) / (std::cos(Degrees(30)) - std::cos(Degrees(45)));
    const float want[3] = {1.0f, fade * std::cos(Degrees(40)), 0.0f};
    const std::vector<float>& lit = system->GetPointLighting();
    ASSERT_EQ(lit.size(), 9u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(lit[i * 3], want[i], 1e-5f) << i;
}

TEST_F(SolverTest, APointTakesTheEnvironmentsCosineWeightedMeanOverItsHemisphere)
{
    // A sky over the upper half of the directions, black below: the +y face and the upper rows of
    // the side faces.
    const int32_t n = 4;
    const float sky[3] = {1.0f, 0.5f, 0.25f};
    std::vector<float> values(size_t(n * n * 6 * 4), 0.0f);
    for (int face = 0; face < 6; ++face)
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
            {
                const bool upper = face == 2 || (face != 3 && y < n / 2);
                float* texel = &values[((size_t(face) * n + size_t(y)) * n + size_t(x)) * 4];
                for (int c = 0; c < 3; ++c)
                    texel[c] = upper ? sky[c] : 0.0f;
                texel[3] = 1.0f;
            }
    // Facing up, sideways and down: all of the sky, half of it by symmetry, none.
    Build({{0, 1, 0}, {1, 0, 0}, {0, -1, 0}}, {0, 1, 2}, {}, kIrradianceOutputRGB9E5);
    const Geo::GeoGuid environment{5, 5};
    kit.UpdateEnvironment(environment, n, values.data());
    system->SetEnvironmentGuid(environment);
    kit.Update();
    const float share[3] = {1.0f, 0.5f, 0.0f};
    const std::vector<float>& lit = system->GetPointLighting();
    ASSERT_EQ(lit.size(), 9u);
    for (size_t i = 0; i < 3; ++i)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(lit[i * 3 + c], sky[c] * share[i], 1e-5f) << i << "," << c;
}

TEST(GIProbeSolveTest, LightsReachingAProbeAddThemselvesAsTheEnginesProbesHoldADirectionalLight)
{
    UpdateManagerProperties properties;
    CpuUpdateManager kit{properties};
    RadProbeSetCore core;
    const Geo::GeoGuid guid{61, 1};
    std::memcpy(core.m_Header, &guid, 16);
    const int32_t count = 2;
    std::memcpy(core.m_Header + 16, &count, 4);
    // Probe 0 sits 1 below the point light, probe 1 beyond its range.
    const float positions[8] = {0, 0, 0, 0, 50, 0, 0, 0};
    float output[2 * 27];
    ProbeSet* probeSet = kit.AllocateProbeSet(&core, 0, positions, kProbeSetShOrder, output, sizeof(output));
    ASSERT_NE(probeSet, nullptr);
    ASSERT_TRUE(kit.AddProbeSet(probeSet));
    DirectionalLight sun;
    sun.m_Direction[0] = -0.6f;
    sun.m_Direction[1] = -0.8f;
    sun.m_Color[0] = 1.0f;
    sun.m_Color[1] = 0.5f;
    sun.m_Color[2] = 0.25f;
    kit.EnqueueCommand(UpdateLightCommandGeneric<DirectionalLight>(sun, Geo::GeoGuid{7, 7}, 0, 0));
    kit.EnqueueCommand(UpdateLightCommandGeneric<PointLight>(MakePoint(0, 1, 0, 4, 2.0f, kLinearFalloff), Geo::GeoGuid{8, 8}, 0, 1));
    kit.Update();

    SphericalHarmonicsL2 near, far;
    near.SetZero();
    far.SetZero();
    for (SphericalHarmonicsL2* probe : {&near, &far})
        probe->AddDirectionalLight(Vector3f(0.6f, 0.8f, 0.0f), ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    const float falloff = 2.0f * (1.0f - 1.0f / 4.0f);
    near.AddDirectionalLight(Vector3f(0, 1, 0), ColorRGBAf(falloff, falloff, falloff, 1.0f));
    for (int k = 0; k < 27; ++k)
    {
        EXPECT_NEAR(output[k], near.sh[k], 1e-5f) << k;
        EXPECT_NEAR(output[27 + k], far.sh[k], 1e-5f) << k;
    }
    // The kit frees what it holds.
    kit.RemoveProbeSet(guid);
    kit.Update();
}

TEST(GIEncodingTest, SharedExponentAndRGBMTexels)
{
    // 1.0 is 256 x 2^(16 - 24): exponent field 16, mantissa 256.
    EXPECT_EQ(EncodeRGB9E5(1.0f, 1.0f, 1.0f), (16u << 27) | (256u << 18) | (256u << 9) | 256u);
    EXPECT_EQ(EncodeRGB9E5(0.0f, 0.0f, 0.0f), 0u);
    EXPECT_EQ(EncodeRGB9E5(-1.0f, NAN, 0.0f), 0u);
    // 0.5 in red only: exponent 15, mantissa 256; the others round to 0.
    EXPECT_EQ(EncodeRGB9E5(0.5f, 0.0001f, 0.0f), (15u << 27) | 256u);
    // Past the largest value it saturates: exponent 31, mantissa 511.
    EXPECT_EQ(EncodeRGB9E5(1e9f, 0.0f, 0.0f), (31u << 27) | 511u);
    uint8_t rgbm[4];
    EncodeRGBM(5.0f, 2.5f, 0.0f, rgbm);
    EXPECT_EQ(rgbm[3], 255);
    EXPECT_EQ(rgbm[0], 255);
    EXPECT_EQ(rgbm[1], 128);
    EXPECT_EQ(rgbm[2], 0);
    EncodeRGBM(0.0f, 0.0f, 0.0f, rgbm);
    EXPECT_EQ(rgbm[3], 0);
}
