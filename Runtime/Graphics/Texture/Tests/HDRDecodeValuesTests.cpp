#include <gtest/gtest.h>
#include <cmath>
#include <cstddef>
#include <string>
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Graphics/Texture/HDRDecodeValues.h"

namespace
{
void ExpectVector(const Vector4f& actual, const Vector4f& expected, const char* what)
{
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
    EXPECT_FLOAT_EQ(actual.z, expected.z) << what;
    EXPECT_FLOAT_EQ(actual.w, expected.w) << what;
}

// The sRGB-to-linear curve, worked out here from its definition.
double Linear(double v)
{
    if (v <= 0.04045)
        return v / 12.92;
    if (v < 1)
        return std::pow((v + 0.055) / 1.055, 2.4);
    return v == 1 ? 1 : std::pow(v, 2.2);
}
} // namespace

TEST(HDRDecodeValuesTest, EncodingAndSRGBFlagPickTheVector)
{
    const float rgbmLinear = float(std::pow(5.0, 2.2));
    const float dldrLinear = float(std::pow(2.0, 2.2));
    struct Case
    {
        int32_t encoding, srgb;
        Vector4f expected;
    } cases[] = {
        {2, 0, {5, 1, 0, 1}},
        {2, 1, {rgbmLinear, 2.2f, 0, 1}},
        {5, 1, {rgbmLinear, 2.2f, 0, 1}},
        {9, 0, {5, 1, 0, 1}},
        {1, 0, {2, 1, 0, 0}},
        {7, 1, {dldrLinear, 1, 0, 0}},
        {4, 0, {2, 1, -1, 0}},
        {4, 1, {2, 1, -1, 0}},
        {0, 1, {1, 1, 0, 0}},
        {3, 1, {1, 1, 0, 0}},
        {6, 0, {1, 1, 0, 0}},
        {8, 1, {1, 1, 0, 0}},
        {10, 1, {1, 1, 0, 0}},
    };
    for (const Case& c : cases)
        ExpectVector(ComputeTextureDecodeValues(c.encoding, c.srgb), c.expected, ("encoding " + std::to_string(c.encoding) + " sRGB " + std::to_string(c.srgb)).c_str());
}

TEST(HDRDecodeValuesTest, IntensityScalesInTheActiveColourSpace)
{
    const double t = 0.7;
    struct Case
    {
        int32_t encoding, srgb, colorSpace;
        float intensity;
        Vector4f expected;
    } cases[] = {
        {0, 0, 0, float(t), {float(t), 1, 0, 0}},
        {0, 0, 1, float(t), {float(Linear(t)), 1, 0, 0}},
        {1, 0, 1, float(t), {float(2 * t), 1, 0, 0}},
        {7, 1, 1, float(t), {float(Linear(2 * t)), 1, 0, 0}},
        {1, 1, 1, 0.5f, {1, 1, 0, 0}}, // 2 x 0.5 is exactly 1, which the curve keeps
        {2, 1, 1, float(t), {float(Linear(t) * std::pow(5.0, 2.2)), 2.2f, 0, 1}},
        {5, 0, 0, float(t), {float(5 * t), 1, 0, 1}},
        {9, 0, 1, float(t), {float(5 * Linear(t)), 1, 0, 1}},
        {4, 1, 1, float(t), {2, 1, -1, 0}},
        {3, 0, 1, float(t), {1, 1, 0, 0}},
        {0, 0, 1, 0.02f, {float(0.02 / 12.92), 1, 0, 0}},
        {0, 0, 1, 3.0f, {float(std::pow(3.0, 2.2)), 1, 0, 0}},
    };
    for (const Case& c : cases)
        ExpectVector(GetTextureDecodeValuesWithIntensity(c.encoding, c.srgb, c.colorSpace, c.intensity), c.expected,
                     ("encoding " + std::to_string(c.encoding) + " intensity " + std::to_string(c.intensity)).c_str());
}

namespace
{
bool gRealtimeSupported = false;
int32_t gAskedBakeType = -1;
bool SupportQuery(int32_t bakeType)
{
    gAskedBakeType = bakeType;
    return gRealtimeSupported;
}

struct FakeLightmapSettings : ILightmapGISettings
{
    GISettings settings;
    int unshares = 0;
    GISettings& GetUnsharedGISettings() override
    {
        ++unshares;
        return settings;
    }
};
} // namespace

TEST(GISettingsTest, DefaultsInMemoryOrder)
{
    const GISettings s;
    EXPECT_EQ(s.m_RuntimeWord0, 8);
    EXPECT_EQ(s.m_RuntimeWord1, 1.0f);
    EXPECT_EQ(s.m_BounceScale, 1.0f);
    EXPECT_EQ(s.m_AlbedoBoost, 1.0f);
    EXPECT_EQ(s.m_EnvironmentLightingMode, 0u);
    EXPECT_EQ(s.m_IndirectOutputScale, 1.0f);
    EXPECT_TRUE(s.m_EnableBakedLightmaps);
    EXPECT_TRUE(s.m_EnableRealtimeLightmaps);
    EXPECT_LT(offsetof(GISettings, m_AlbedoBoost), offsetof(GISettings, m_EnvironmentLightingMode));
    EXPECT_LT(offsetof(GISettings, m_EnvironmentLightingMode), offsetof(GISettings, m_IndirectOutputScale));
}

TEST(GISettingsTest, RealtimeQueriesNeedPipelineSupport)
{
    ScopedSlotInstall<bool(int32_t)> support(gIsLightmapBakeTypeSupported, &SupportQuery);
    struct Case
    {
        bool supported, realtime, baked;
        uint32_t environmentMode;
        bool enabled, needsEnvironment;
    } cases[] = {
        {true, true, true, 0, true, true},
        {true, true, true, 1, true, false},
        {true, true, false, 1, true, true},
        {true, false, false, 0, false, false},
        {false, true, true, 0, false, false},
        {false, true, false, 1, false, false},
    };
    for (const Case& c : cases)
    {
        gRealtimeSupported = c.supported;
        GISettings s;
        s.m_EnableRealtimeLightmaps = c.realtime;
        s.m_EnableBakedLightmaps = c.baked;
        s.m_EnvironmentLightingMode = c.environmentMode;
        gAskedBakeType = -1;
        EXPECT_EQ(GISettings::IsRealtimeGIEnabled(s), c.enabled) << c.supported << c.realtime << c.baked << c.environmentMode;
        EXPECT_EQ(gAskedBakeType, kLightmapBakeTypeRealtime);
        EXPECT_EQ(GISettings::NeedsRealtimeEnvironment(s), c.needsEnvironment) << c.supported << c.realtime << c.baked << c.environmentMode;
    }

    // Nobody to ask: realtime GI is off.
    ScopedSlotInstall<bool(int32_t)> none(gIsLightmapBakeTypeSupported, nullptr);
    EXPECT_FALSE(GISettings::IsRealtimeGIEnabled(GISettings()));
    EXPECT_FALSE(GISettings::NeedsRealtimeEnvironment(GISettings()));
}

TEST(GISettingsTest, CurrentSettingsAreUnsharedBeforeTheyAreRead)
{
    {
        ScopedSlotInstall<ILightmapGISettings> none(gLightmapGISettings, nullptr);
        EXPECT_EQ(GetGISettings().m_BounceScale, 1.0f);
        EXPECT_TRUE(GetGISettings().m_EnableRealtimeLightmaps);
    }
    FakeLightmapSettings lightmaps;
    lightmaps.settings.m_BounceScale = 3.5f;
    ScopedSlotInstall<ILightmapGISettings> installed(gLightmapGISettings, &lightmaps);
    EXPECT_EQ(&GetGISettings(), &lightmaps.settings);
    EXPECT_EQ(GetGISettings().m_BounceScale, 3.5f);
    EXPECT_EQ(lightmaps.unshares, 2);
}
