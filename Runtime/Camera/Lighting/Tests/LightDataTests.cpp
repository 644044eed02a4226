#include <cmath>
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Shaders/Base/TextureQueries.h"

namespace
{
TEST(LightFalloff, AttenuationFollowsTheCurveAndItsFade)
{
    struct Case
    {
        float x, expected;
    };
    // 1 / (1 + 25 x) up to 0.64, then faded linearly to 0 at 1.
    const Case cases[] = {{0.0f, 1.0f}, {0.5f, 1.0f / 13.5f}, {0.64f, 1.0f / 17.0f}, {1.0f, 0.0f}, {1.5f, 0.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(LightAttenuationFalloff(c.x), c.expected, 1e-6f) << c.x;
    // Halfway through the fade: half of 1 / (1 + 25 x).
    EXPECT_NEAR(LightAttenuationFalloff(0.82f), 0.5f / (1.0f + 25.0f * 0.82f), 1e-5f);
}

TEST(LightFalloff, TableHasZeroEndsAndTheCurveBetween)
{
    float table[kLightFalloffTableSize];
    FillLightFalloffTable(table);
    EXPECT_EQ(table[0], 0.0f);
    EXPECT_EQ(table[1], 0.0f);
    EXPECT_EQ(table[15], 1.0f);
    // d = 0.25: 1 / (1 + 25 / 16).
    EXPECT_NEAR(table[8], 1.0f / (1.0f + 25.0f / 16.0f), 1e-6f);
    // d = 0.6813851595 lies in the fade: x = 0.4642857, below 0.64, so no fade yet.
    EXPECT_NEAR(table[2], 1.0f / (1.0f + 25.0f * 0.6813851595f * 0.6813851595f), 1e-6f);
}

TEST(LightFalloff, TablesAreSharedByCountAndFreedByTheLastHolder)
{
    VexalInputLightFalloffTable* table = VexalInputLightFalloffTable::Create();
    VexalInputLightFalloffTable* slot = nullptr;
    VexalInputLightFalloffTable::Store(slot, table);
    EXPECT_EQ(table->GetCount(), 2);
    table->Release();
    EXPECT_EQ(slot->GetCount(), 1);
    EXPECT_EQ(slot->GetValues()[15], 1.0f);
    VexalInputLightFalloffTable::Store(slot, nullptr);
    EXPECT_EQ(slot, nullptr);
}

TEST_F(LightTest, AreaRangeUsesTheLargerSideAndIsZeroAtTheCutOff)
{
    EXPECT_NEAR(ComputeAreaLightRange(1.0f, Vector2f(2, 1)), std::sqrt(199.0f), 1e-4f);
    EXPECT_NEAR(ComputeAreaLightRange(1.0f, Vector2f(1, 1)), 7.0533681f, 1e-5f);
    // Below the cut-off the root would be of a negative number; the culling sphere must not be NaN.
    for (float intensity : {0.005f, 0.001f, 0.0f})
        EXPECT_EQ(ComputeAreaLightRange(intensity, Vector2f(2, 1)), 0.0f) << intensity;

    Light& light = MakeLight(kLightRectangle);
    light.SetIntensity(0.001f);
    EXPECT_EQ(light.GetLightData().areaRange, 0.0f);
    EXPECT_EQ(light.GetLightData().renderValues.range, 0.0f);
}

TEST_F(LightTest, FinalColourConvertsTheProductUnlessIntensityIsLinear)
{
    // Linear intensity off: toLinear(0.5 x 2) = 1, not 2 x toLinear(0.5).
    EXPECT_FLOAT_EQ(ComputeLightFinalColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1), 2, false, false, 6570).r, 1.0f);
    const float linearHalf = std::pow((0.5f + 0.055f) / 1.055f, 2.4f);
    const ColorRGBAf linear = ComputeLightFinalColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f), 2, true, false, 6570);
    EXPECT_NEAR(linear.g, 2.0f * linearHalf, 1e-5f);
    EXPECT_FLOAT_EQ(linear.a, 1.0f);
    // The temperature tints only with linear intensity.
    const ColorRGBAf warm = ComputeLightFinalColor(ColorRGBAf(1, 1, 1, 1), 1, true, true, 2000);
    const ColorRGBAf tint = ColorTemperatureToRGB(2000);
    EXPECT_FLOAT_EQ(warm.b, tint.b);
    EXPECT_FLOAT_EQ(ComputeLightFinalColor(ColorRGBAf(1, 1, 1, 1), 1, false, true, 2000).b, 1.0f);
}

TEST_F(LightTest, GammaSpaceEncodesTheShaderColourChannelByChannel)
{
    SharedLightData& d = MakeData(kLightPoint);
    d.finalColor = ColorRGBAf(0.002f, 0.5f, 2.0f, 0.25f);
    SetColorSpace(0);
    LightRenderValues values;
    ComputeLightRenderValues(d, values);
    EXPECT_NEAR(values.color.x, 0.02584f, 1e-5f);
    EXPECT_NEAR(values.color.y, 0.7354f, 1e-4f);
    EXPECT_NEAR(values.color.z, std::pow(2.0f, 1.0f / 2.2f), 1e-5f);
    EXPECT_EQ(values.color.w, 0.25f);
    SetColorSpace(1);
    ComputeLightRenderValues(d, values);
    EXPECT_EQ(values.color.y, 0.5f);
}

TEST_F(LightTest, RenderValuesDescribeEachLightType)
{
    SharedLightData& spot = MakeData(kLightSpot);
    spot.localToWorld.MakeTranslation(Vector3f(1, 2, 3));
    spot.range = 5;
    spot.Precalc();
    EXPECT_EQ(spot.renderValues.position, Vector4f(1, 2, 3, 1));
    EXPECT_EQ(spot.renderValues.spotDirection, Vector4f(0, 0, 1, 0));
    EXPECT_FLOAT_EQ(spot.renderValues.quadraticAttenuation, 1.0f);
    EXPECT_EQ(spot.renderValues.spotAngle, 30.0f);
    EXPECT_NEAR(spot.spotCotangent, 3.7320507f, 1e-5f);
    EXPECT_NEAR(spot.spotInvCos, 1.0352762f, 1e-6f);

    SharedLightData& sun = MakeData(kLightDirectional);
    sun.Precalc();
    EXPECT_EQ(sun.renderValues.position, Vector4f(0, 0, 1, 0));
    EXPECT_EQ(sun.renderValues.quadraticAttenuation, 0.0f);
    EXPECT_EQ(sun.renderValues.spotAngle, -1.0f);

    SharedLightData& odd = MakeData(7);
    ScopedLogCapture log;
    odd.Precalc();
    EXPECT_EQ(log.Count("Unsupported light type"), 1);
    EXPECT_EQ(odd.renderValues.type, 7);
}

TEST_F(LightTest, ConsistencyClampsEveryRule)
{
    SharedLightData& d = MakeData(kLightSpot);
    struct Case
    {
        float angle, expected;
    };
    for (const Case c : {Case{0, 1}, Case{180, 179}, Case{45, 45}})
    {
        d.spotAngle = c.angle;
        d.CheckConsistency();
        EXPECT_EQ(d.spotAngle, c.expected);
    }
    d.range = 5;
    d.shadows.m_NearPlane = 0.01f;
    d.CheckConsistency();
    EXPECT_FLOAT_EQ(d.shadows.m_NearPlane, 0.05f);
    d.shadows.m_NearPlane = 40;
    d.shadows.m_NormalBias = 7;
    d.shadows.m_Bias = -1;
    d.lightmapping = 3;
    d.CheckConsistency();
    EXPECT_EQ(d.shadows.m_NearPlane, 10.0f);
    EXPECT_EQ(d.shadows.m_NormalBias, 3.0f);
    EXPECT_EQ(d.shadows.m_Bias, 0.0f);
    EXPECT_EQ(d.lightmapping, 4);
    d.type = 9;
    d.CheckConsistency();
    EXPECT_EQ(d.type, 4);
    EXPECT_EQ(d.lightmapping, 2) << "area lights are always baked";
}

TEST_F(LightTest, ACookieStaysOnlyWhereItsShapeFitsTheLight)
{
    // Render textures stand for cookies: only their dimension and size are read.
    auto cookie = [&](int32_t dimension, int32_t width, int32_t height) {
        RenderTexture* t = CreateObjectFromCode<RenderTexture>();
        objects.push_back(t->GetInstanceID());
        t->SetDimension(dimension);
        t->SetWidth(width);
        t->SetHeight(height);
        return t->GetInstanceID();
    };
    const int32_t cube = cookie(kTextureDimensionCube, 32, 32);
    const int32_t square = cookie(kTexDim2D, 32, 32);
    const int32_t wide = cookie(kTexDim2D, 64, 32);
    struct Case
    {
        int32_t type, cookie;
        bool kept, square;
    } cases[] = {
        {kLightPoint, cube, true, false},
        {kLightPoint, square, false, false},
        {kLightSpot, cube, false, false},
        {kLightDirectional, cube, false, false},
        {kLightSpot, square, true, false},
        {kLightSpot, wide, false, true},
        {kLightDirectional, wide, true, false},
    };
    SharedLightData& d = MakeData(kLightPoint);
    for (const Case& c : cases)
    {
        ScopedLogCapture log;
        d.type = c.type;
        d.cookie = c.cookie;
        d.CheckConsistency();
        EXPECT_EQ(d.cookie, c.kept ? c.cookie : 0) << c.type << " " << c.cookie;
        EXPECT_EQ(log.Count("Spotlight cookies must be square (width and height must be equal)"), c.square ? 1 : 0) << c.type << " " << c.cookie;
    }
}

TEST_F(LightTest, ChangingASharedRecordLeavesTheHoldersCopyIntact)
{
    Light& light = MakeLight(kLightPoint);
    SharedLightData* job = light.AcquireLightData();
    light.SetColor(ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(job->color.g, 1.0f) << "the job keeps its snapshot";
    EXPECT_EQ(job->GetRefCount(), 1);
    EXPECT_NE(&light.GetLightData(), job);
    EXPECT_EQ(light.GetLightData().GetRefCount(), 1);
    EXPECT_EQ(light.GetLightData().color.g, 0.0f);
    job->Release();
    // Alone, the record changes in place.
    const SharedLightData* own = &light.GetLightData();
    light.SetIntensity(3);
    EXPECT_EQ(&light.GetLightData(), own);
}

TEST_F(LightTest, SettersClampTheirValues)
{
    Light& light = MakeLight(kLightSpot);
    light.SetIntensity(-1);
    EXPECT_EQ(light.GetLightData().intensity, 0.0f);
    light.SetRange(std::nanf(""));
    EXPECT_EQ(light.GetLightData().range, 0.0f);
    ScopedLogCapture log;
    light.SetShadowStrength(2);
    EXPECT_EQ(light.GetLightData().shadows.m_Strength, 1.0f);
    EXPECT_EQ(log.Count("Shadow strength 2.000000 was clamped to 0..1 range."), 1);
    light.SetShadowStrength(std::nanf(""));
    EXPECT_EQ(light.GetLightData().shadows.m_Strength, 1.0f);
    light.SetShadowStrength(0.5f);
    EXPECT_EQ(log.Count("was clamped"), 2);
    light.SetSpotAngle(200);
    EXPECT_EQ(light.GetLightData().spotAngle, 179.0f);
}

TEST_F(LightTest, FlagChangesOfTheGraphicsSettingsRecolourEveryLight)
{
    Light& light = MakeLight(kLightPoint);
    light.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1));
    light.SetIntensity(2);
    EXPECT_FLOAT_EQ(light.GetLightData().finalColor.r, 1.0f);
    RefreshAllLightColors(true);
    EXPECT_NEAR(light.GetLightData().finalColor.r, 2.0f * std::pow((0.5f + 0.055f) / 1.055f, 2.4f), 1e-5f);
}
} // namespace

// The score helpers of the per-node light lists and the baked shadow mode, case by case.
TEST_F(LightTest, ScoreHelpersAndTheBakedShadowModeAsWorkedOut)
{
    EXPECT_EQ(LightRenderModeBias(kLightRenderAuto), 0.0f);
    EXPECT_EQ(LightRenderModeBias(kLightRenderImportant), 1000.0f);
    EXPECT_EQ(LightRenderModeBias(kLightRenderNotImportant), -1000.0f);

    const float distances[4] = {0, 1, 4, 9}, ranges[4] = {1, 4, 16, 9};
    float attenuation[4];
    EstimateLightAttenuation4(distances, ranges, attenuation);
    const float expected[4] = {1.0f, 1.0f / 7.25f, 1.0f / 7.25f, 1.0f / 26.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(attenuation[i], expected[i]) << i;

    struct Case
    {
        int32_t type;
        bool baked;
        int32_t bakeType, mixedMode;
        int32_t mode;
    } cases[] = {
        {kLightRectangle, false, 4, 0, 2}, // area lights are always baked
        {kLightPoint, false, 2, 1, 0},     // no baking output: realtime
        {kLightPoint, true, 2, 0, 2},
        {kLightSpot, true, 1, 1, 1},
        {kLightSpot, true, 1, 0, 0},
        {kLightSpot, true, 1, 2, 0},
        {kLightDirectional, true, 4, 1, 0},
    };
    for (const Case& c : cases)
    {
        SharedLightData& light = MakeData(c.type);
        light.bakingOutput.isBaked = c.baked;
        light.bakingOutput.lightmapBakeMode.lightmapBakeType = c.bakeType;
        light.bakingOutput.lightmapBakeMode.mixedLightingMode = c.mixedMode;
        EXPECT_EQ(GetLightBakedShadowMode(light), c.mode) << c.type << " " << c.bakeType << " " << c.mixedMode;
    }
}

TEST_F(LightTest, BakedShadowUseAndLightVolumesAsWorkedOut)
{
    struct ShadowCase
    {
        int32_t bakeType, channel, casterMode;
        bool useDefault, uses;
    } shadowCases[] = {
        {2, -1, 2, false, true}, // a baked light, whatever its channel and setting
        {4, -1, 1, true, false}, // no occlusion channel
        {4, 0, 0, true, true},   // setting 0: the caller's default
        {4, 0, 0, false, false},
        {4, 1, 1, false, true},
        {4, 1, 2, true, false},
    };
    for (const ShadowCase& c : shadowCases)
    {
        SharedLightData& light = MakeData(kLightPoint);
        light.bakingOutput.isBaked = true;
        light.bakingOutput.lightmapBakeMode.lightmapBakeType = c.bakeType;
        light.bakingOutput.occlusionMaskChannel = c.channel;
        light.shadowCasterMode = c.casterMode;
        EXPECT_EQ(LightUsesBakedShadows(light, c.useDefault), c.uses) << c.bakeType << " " << c.channel << " " << c.casterMode << " " << c.useDefault;
    }

    struct VolumeCase
    {
        int32_t type;
        float range, spotAngle;
        bool volume;
    } volumeCases[] = {
        {kLightPoint, 1e-8f, 30, true},
        {kLightPoint, 5e-9f, 30, false},
        {kLightSpot, 0.001f, 0.001f, true},
        {kLightSpot, 0.0009f, 30, false},
        {kLightSpot, 5, 0.0009f, false},
        {kLightDirectional, 0, 0, true},
    };
    for (const VolumeCase& c : volumeCases)
    {
        SharedLightData& light = MakeData(c.type);
        light.range = c.range;
        light.spotAngle = c.spotAngle;
        EXPECT_EQ(LightHasVolume(light), c.volume) << c.type << " " << c.range << " " << c.spotAngle;
    }
}
