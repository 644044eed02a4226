// The passes' per-object and per-light decisions, the forward pass filter and the proxy-volume
// record copy, against cases worked out from their rules.
#include <gtest/gtest.h>
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumes.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderLabTestSupport.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
// Built-ins by name, so that a value written at the wrong index cannot pass.
int Vector(const char* name)
{
    CreateBuiltinParamNames();
    int index = 0;
    EXPECT_TRUE(FindBuiltinVectorParam(name, &index)) << name;
    return index;
}
int Matrix(const char* name)
{
    CreateBuiltinParamNames();
    int index = 0;
    EXPECT_TRUE(FindBuiltinMatrixParam(name, &index)) << name;
    return index;
}

class PassHelpersTest : public ShaderNamesTest
{
protected:
    RecordingGfxDevice device;
    ShaderStateContext context;
    void SetUp() override
    {
        ShaderNamesTest::SetUp();
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        ShaderNamesTest::TearDown();
    }
    bool On(const char* keyword) { return context.keywords.IsEnabled(ShaderKeywordRegistry::Register(keyword, KeywordTypeBuiltin)); }
    const BuiltinTextureEntry& Texture(int index) { return device.GetBuiltinParamValues().textures[index]; }
};

TEST_F(PassHelpersTest, ATextureOfAnotherDimensionIsBoundAndNamedInTheError)
{
    device.GetBuiltinParamValues().textures[14].words[2] = 2; // "vexal_ShadowMask" expects 2D
    SetBuiltinTextureChecked(14, 5, 4);
    EXPECT_EQ(CountLogged("Error assigning cubemap texture to 2D texture property 'vexal_ShadowMask': Dimensions must match"), 1);
    EXPECT_EQ(Texture(14).words[0], 5) << "the binding stays";
    EXPECT_EQ(Texture(14).words[1], 4);
    SetBuiltinTextureChecked(12, 6, 4); // expects any
    EXPECT_EQ(CountLogged("Dimensions must match"), 1);
}

TEST_F(PassHelpersTest, ObjectLightmapsByIndex)
{
    const StaticLightmapEntry maps[2] = {{21, 22, 23}, {31, 32, 33}};
    const RealtimeLightmapEntry realtime[1] = {{41, 42}};
    PassLightmapData data;
    data.lightmaps = maps;
    data.lightmapCount = 2;
    data.realtime = realtime;
    data.realtimeCount = 1;
    data.lightmapsMode = 1;

    SetupObjectLightmaps(data, 0xFFFE, 0xFFFE, context, false);
    EXPECT_FALSE(On("DIRLIGHTMAP_COMBINED"));
    EXPECT_FALSE(On("LIGHTMAP_ON"));
    EXPECT_FALSE(On("DYNAMICLIGHTMAP_ON"));

    SetupObjectLightmaps(data, 1, 0, context, false);
    EXPECT_TRUE(On("DIRLIGHTMAP_COMBINED"));
    EXPECT_TRUE(On("LIGHTMAP_ON"));
    EXPECT_TRUE(On("DYNAMICLIGHTMAP_ON"));
    EXPECT_EQ(Texture(12).words[0], 31);
    EXPECT_EQ(Texture(13).words[0], 32);
    EXPECT_EQ(Texture(15).words[0], 41);
    EXPECT_EQ(Texture(16).words[0], 42);

    data.mode = 2; // no directional combining in this mode
    SetupObjectLightmaps(data, 7, 0xFFFF, context, false);
    EXPECT_FALSE(On("DIRLIGHTMAP_COMBINED"));
    EXPECT_TRUE(On("LIGHTMAP_ON"));
    EXPECT_FALSE(On("DYNAMICLIGHTMAP_ON"));
    EXPECT_EQ(Texture(12).words[0], 0) << "an index beyond the array binds texture 0";

    SetupObjectLightmaps(data, 0, 0xFFFF, context, true);
    EXPECT_TRUE(On("LIGHTMAP_ON"));
    EXPECT_EQ(Texture(12).words[0], 0) << "keywords only: nothing bound";
}

TEST_F(PassHelpersTest, ShadowKeywordsOfAShadowedLight)
{
    struct Case
    {
        int32_t lightType, shadowType, splitMode;
        bool screenSpace;
        int32_t soft;
        const char* chosen;
        bool softOn, splitOn;
    } cases[] = {
        {kLightPoint, 1, 0, true, 1, "SHADOWS_SCREEN", false, false}, // screen-space wins
        {kLightPoint, 1, 0, false, 1, "SHADOWS_CUBE", false, false},
        {kLightSpot, 2, 1, false, 1, "SHADOWS_DEPTH", true, false},
        {kLightDirectional, 2, 1, false, 0, "SHADOWS_DEPTH", false, true},
        {kLightDirectional, 0, 1, true, 1, "SHADOWS_SCREEN", false, false},
    };
    for (const Case& c : cases)
    {
        SetLightShadowKeywords(context, c.lightType, c.shadowType, c.splitMode, c.screenSpace, c.soft);
        int set = 0;
        for (const char* k : {"SHADOWS_DEPTH", "SHADOWS_SCREEN", "SHADOWS_CUBE"})
            set += On(k);
        EXPECT_EQ(set, 1) << c.chosen;
        EXPECT_TRUE(On(c.chosen)) << c.chosen;
        EXPECT_EQ(On("SHADOWS_SOFT"), c.softOn) << c.chosen << " " << c.lightType;
        EXPECT_EQ(On("SHADOWS_SPLIT_SPHERES"), c.splitOn) << c.chosen << " " << c.lightType;
    }
    ClearShadowKeywords(context);
    EXPECT_FALSE(On("SHADOWS_SCREEN"));
}

TEST_F(PassHelpersTest, BakingPairAndShadowMaskState)
{
    SharedLightData light(kMemTempAlloc);
    light.type = kLightRectangle;
    EXPECT_EQ(GetLightBakingPair(light).first, 2);
    light.type = kLightSpot;
    EXPECT_EQ(GetLightBakingPair(light).first, 4) << "not baked: realtime";
    light.bakingOutput.isBaked = true;
    light.bakingOutput.lightmapBakeMode.lightmapBakeType = 1;
    light.bakingOutput.lightmapBakeMode.mixedLightingMode = 2;
    EXPECT_EQ(GetLightBakingPair(light), (std::pair<int32_t, int32_t>(1, 2)));

    light.bakingOutput.occlusionMaskChannel = 2;
    SetupLightShadowMaskState(true, light, context);
    const Vector4f& selector = device.GetBuiltinParamValues().vectors[Vector("vexal_OcclusionMaskSelector")];
    EXPECT_EQ(selector.z, 1.0f);
    EXPECT_EQ(selector.x, 0.0f);
    EXPECT_TRUE(On("SHADOWS_SHADOWMASK"));
    EXPECT_TRUE(On("LIGHTMAP_SHADOW_MIXING"));

    light.bakingOutput.occlusionMaskChannel = -1;
    light.bakingOutput.lightmapBakeMode.mixedLightingMode = 0;
    SetupLightShadowMaskState(true, light, context);
    EXPECT_EQ(selector.x, 1.0f) << "no channel: (1, 0, 0, 0)";
    EXPECT_FALSE(On("SHADOWS_SHADOWMASK"));
}

TEST_F(PassHelpersTest, TheForwardPassFilter)
{
    struct Case
    {
        int32_t lightMode;
        bool lightmapped, vertexLit, addLights;
        uint32_t options;
        bool softVegetation, accepted;
    } cases[] = {
        {kLightModeAlways, false, false, false, 0, false, true},
        {kLightModeForwardBase, false, false, false, 0, false, true},
        {kLightModeForwardAdd, false, false, false, 0, false, false}, // no additional pixel light
        {kLightModeForwardAdd, false, false, true, 0, false, true},
        {kLightModeVertex, false, false, false, 0, false, false},
        {kLightModeVertex, false, true, false, 0, false, true},
        {kLightModeVertex, true, true, false, 0, false, false},
        {kLightModeVertexLM, true, true, false, 0, false, true},
        {kLightModeForwardBase, false, true, false, 0, false, false},
        {kLightModeAlways, false, false, false, kPassOptionSoftVegetation, false, false},
        {kLightModeAlways, false, false, false, kPassOptionSoftVegetation, true, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShouldRenderForwardPass(c.softVegetation, c.options, c.lightMode, c.lightmapped, c.vertexLit, c.addLights, nullptr), c.accepted)
            << c.lightMode << " lm " << c.lightmapped << " vl " << c.vertexLit;

    SharedMaterialData material(kMemTempAlloc);
    material.disabledPasses.push_back(gLightModeTags[kLightModeForwardBase]);
    EXPECT_FALSE(ShouldRenderForwardPass(false, 0, kLightModeForwardBase, false, false, false, &material));
    EXPECT_TRUE(ShouldRenderForwardPass(false, 0, kLightModeAlways, false, false, false, &material));
}

TEST_F(PassHelpersTest, APointLightsShadowGivesItsProjectionAndSampleOffsets)
{
    SharedLightData data(kMemTempAlloc);
    data.shadows.m_NearPlane = 0.05f;
    data.shadows.m_Bias = 0.05f;
    data.shadows.m_Strength = 0.75f;
    data.type = kLightPoint;
    data.range = 10;
    data.localToWorld.Get(0, 3) = 1, data.localToWorld.Get(1, 3) = 2, data.localToWorld.Get(2, 3) = 3;
    ActiveLight light;
    light.lightData = &data;
    light.lightType = kLightPoint;
    ForwardShadowLight shadow;
    shadow.light = &light;
    EXPECT_FALSE(SetupShadowReceiverConstants(light, shadow, context)) << "no map";

    shadow.shadowMap = TextureID{7};
    shadow.width = 512;
    shadow.height = 256;
    shadow.worldToShadow.Get(0, 3) = 5;
    ASSERT_TRUE(SetupShadowReceiverConstants(light, shadow, context));
    const BuiltinParamValues& b = device.GetBuiltinParamValues();
    EXPECT_EQ(b.matrices[Matrix("vexal_WorldToShadow0")].Get(0, 3), 5.0f);
    EXPECT_GE(context.properties.FindTexturePropertyOffset(Property("_ShadowMapTexture")), 0);
    // _LightPositionRange: the position and 1 / range.
    EXPECT_EQ(b.vectors[Vector("_LightPositionRange")].x, 1.0f);
    EXPECT_EQ(b.vectors[Vector("_LightPositionRange")].z, 3.0f);
    EXPECT_FLOAT_EQ(b.vectors[Vector("_LightPositionRange")].w, 0.1f);
    // e = 10.1; n = max(0.05, min(0.1, 0.1)) = 0.1: (bias, e / (n - e), e n / (n - e), 0.97).
    EXPECT_FLOAT_EQ(b.vectors[Vector("_LightProjectionParams")].x, 0.05f);
    EXPECT_FLOAT_EQ(b.vectors[Vector("_LightProjectionParams")].y, 10.1f / (0.1f - 10.1f));
    EXPECT_FLOAT_EQ(b.vectors[Vector("_LightProjectionParams")].z, 10.1f * 0.1f / (0.1f - 10.1f));
    EXPECT_FLOAT_EQ(b.vectors[Vector("_LightProjectionParams")].w, 0.97f);
    EXPECT_FLOAT_EQ(b.vectors[Vector("_LightShadowData")].x, 0.25f) << "1 - strength";
    // _ShadowOffsets0..3: half a texel of the 512 x 256 map each way.
    EXPECT_FLOAT_EQ(b.vectors[Vector("_ShadowOffsets0")].x, -0.5f / 512);
    EXPECT_FLOAT_EQ(b.vectors[Vector("_ShadowOffsets0")].y, -0.5f / 256);
    EXPECT_FLOAT_EQ(b.vectors[Vector("_ShadowOffsets3")].x, 0.5f / 512);
    EXPECT_FLOAT_EQ(b.vectors[Vector("_ShadowOffsets3")].y, 0.5f / 256);
    EXPECT_EQ(b.vectors[Vector("_ShadowOffsets1")], Vector4f(0.5f / 512, -0.5f / 256, 0, 0));
    EXPECT_EQ(b.vectors[Vector("_ShadowOffsets2")], Vector4f(-0.5f / 512, 0.5f / 256, 0, 0));
    // Range 40: the near distance stays at 0.1, below range x 0.01.
    data.range = 40;
    ASSERT_TRUE(SetupShadowReceiverConstants(light, shadow, context));
    EXPECT_FLOAT_EQ(b.vectors[Vector("_LightProjectionParams")].y, 40.4f / (0.1f - 40.4f));
}

TEST(ProxyVolumeRecords, TheSharedSceneCopyIsExact)
{
    dynamic_array<ProxyVolumeRecord> source(kMemTempAlloc), copy(kMemTempAlloc);
    for (int i = 0; i < 3; ++i)
    {
        ProxyVolumeRecord r;
        InitDefaultProxyVolumeRecord(r);
        r.parameter = float(i);
        source.push_back(r);
    }
    CopyProxyVolumeRecords(copy, source);
    ASSERT_EQ(copy.size(), 3u);
    EXPECT_EQ(copy[2].parameter, 2.0f);
    EXPECT_EQ(std::memcmp(copy.data(), source.data(), sizeof(ProxyVolumeRecord) * 3), 0);
}
} // namespace
