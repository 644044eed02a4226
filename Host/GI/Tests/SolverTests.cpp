// The kit's solve against answers worked out here: direct light by the cosine, the bounce
// through the precomputed weights, and the texels as the output formats encode them.
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Host/GI/GIKit.h"
#include "Host/GI/Solver.h"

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
    std::vector<uint8_t> points, texelPoints, weightBytes;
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
