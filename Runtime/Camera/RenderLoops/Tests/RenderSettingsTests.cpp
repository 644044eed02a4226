// The scene's render settings on the recording device: consistency rules, the derived ambient
// probe, fog and ambient built-ins and keywords, the active-instance rule and older stored forms,
// and fog left out of the forward-only objects of deferred shading.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPasses.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/RenderSettingsBindings.h"
#include "Runtime/Camera/RenderSettingsServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace
{
constexpr int kFogStart = 85, kFogEnd = 86, kFogDensity = 87, kFogColor = 88, kFogParams = 89;
constexpr int kAmbientSky = 96, kAmbientEquator = 97, kLightModelAmbient = 33, kIndirectSpec = 99;
constexpr int kFogLinear = 17, kFogExp = 18, kFogExp2 = 19;

float Linear(float c) { return c <= 0.04045f ? c / 12.92f : c < 1.0f ? std::pow((c + 0.055f) / 1.055f, 2.4f)
                                                        : c == 1.0f  ? 1.0f
                                                                     : std::pow(c, 2.2f); }

class RenderSettingsTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
    void SetUp() override
    {
        previous = GetUncheckedGfxDevice();
        SetGfxDevice(&device);
        settings = CreateObjectFromCode<RenderSettings>();
        SetGlobalManager(kRenderSettingsSlot, settings);
    }
    void TearDown() override
    {
        SetGlobalManager(kRenderSettingsSlot, nullptr);
        DeleteObjectInternal(settings);
        SetGfxDevice(previous);
    }
    const Vector4f& Builtin(int index) { return device.GetBuiltinParamValues().vectors[index]; }
    bool Keyword(int index) { return GetRenderPassContext().keywords.IsEnabled(index); }

    RecordingGfxDevice device;
    GfxDevice* previous = nullptr;
    RenderSettings* settings = nullptr;
};
} // namespace

TEST_F(RenderSettingsTest, ResetGivesTheTableDefaults)
{
    settings->ResetToDefaults();
    EXPECT_FALSE(settings->m_Fog);
    EXPECT_EQ(settings->m_FogMode, kFogModeExponentialSquared);
    EXPECT_EQ(settings->m_FogDensity, 0.01f);
    EXPECT_EQ(settings->m_LinearFogEnd, 300.0f);
    EXPECT_EQ(settings->m_AmbientSkyColor.g, 0.227f);
    EXPECT_EQ(settings->m_AmbientGroundColor.b, 0.035f);
    EXPECT_EQ(settings->m_SubtractiveShadowColor.b, 0.627f);
    EXPECT_EQ(settings->m_HaloStrength, 0.5f);
    EXPECT_EQ(settings->m_FlareFadeSpeed, 3.0f);
    EXPECT_EQ(settings->m_DefaultReflectionResolution, 128);
    EXPECT_EQ(settings->m_IndirectSpecularColor.a, 1.0f);
    EXPECT_EQ(settings->GetSkyboxMaterial(), nullptr);
}

TEST_F(RenderSettingsTest, ConsistencyHoldsEveryValueToItsRange)
{
    struct Case
    {
        int32_t resolution, expected;
    };
    // 96 lies halfway between 64 and 128: the lower one wins only when strictly nearer.
    for (const Case c : {Case{96, 128}, Case{90, 64}, Case{5000, 2048}, Case{0, 16}, Case{128, 128}, Case{20, 16}})
    {
        settings->m_DefaultReflectionResolution = c.resolution;
        settings->CheckConsistency();
        EXPECT_EQ(settings->m_DefaultReflectionResolution, c.expected) << c.resolution;
    }
    settings->m_FogDensity = 3;
    settings->m_HaloStrength = -1;
    settings->m_LinearFogStart = 50;
    settings->m_LinearFogEnd = 20;
    settings->m_ReflectionBounces = 0;
    settings->CheckConsistency();
    EXPECT_EQ(settings->m_FogDensity, 1.0f);
    EXPECT_EQ(settings->m_HaloStrength, 0.0f);
    EXPECT_FLOAT_EQ(settings->m_LinearFogEnd, 50.01f);
    EXPECT_EQ(settings->m_ReflectionBounces, 1);
    settings->m_ReflectionBounces = 9;
    settings->CheckConsistency();
    EXPECT_EQ(settings->m_ReflectionBounces, 5);
}

TEST_F(RenderSettingsTest, FogValuesFollowTheMode)
{
    // Fog off: the far defaults whatever is stored, and no fog keyword.
    settings->m_Fog = false;
    settings->m_LinearFogStart = 3;
    settings->ApplyRenderSettings();
    EXPECT_EQ(Builtin(kFogStart).x, 10000.0f);
    EXPECT_EQ(Builtin(kFogEnd).w, 20000.0f);
    EXPECT_EQ(Builtin(kFogParams).x, 0.0f);
    EXPECT_FALSE(Keyword(kFogLinear) || Keyword(kFogExp) || Keyword(kFogExp2));

    // Linear fog from 10 to 30: the inverse range is 1 / 20.
    settings->m_LinearFogStart = 10;
    settings->m_LinearFogEnd = 30;
    settings->m_FogDensity = 0.5f;
    settings->m_FogMode = kFogModeLinear;
    settings->SetUseFog(true);
    EXPECT_EQ(Builtin(kFogStart).y, 10.0f);
    EXPECT_EQ(Builtin(kFogEnd).z, 30.0f);
    EXPECT_EQ(Builtin(kFogDensity).w, 0.5f);
    EXPECT_FLOAT_EQ(Builtin(kFogParams).x, 0.5f * 1.2011224f);
    EXPECT_FLOAT_EQ(Builtin(kFogParams).y, 0.5f * 1.442695f);
    EXPECT_FLOAT_EQ(Builtin(kFogParams).z, -1.0f / 20.0f);
    EXPECT_FLOAT_EQ(Builtin(kFogParams).w, 30.0f / 20.0f);
    EXPECT_TRUE(Keyword(kFogLinear));

    // Start equal to end: no division, the range terms are 0.
    settings->m_LinearFogEnd = 10;
    settings->ApplyRenderSettings();
    EXPECT_EQ(Builtin(kFogParams).z, 0.0f);
    EXPECT_EQ(Builtin(kFogParams).w, 0.0f);

    // Exponential squared: its keyword alone, no range terms.
    settings->m_FogMode = kFogModeExponentialSquared;
    settings->ApplyRenderSettings();
    EXPECT_TRUE(Keyword(kFogExp2));
    EXPECT_FALSE(Keyword(kFogLinear) || Keyword(kFogExp));
    EXPECT_EQ(Builtin(kFogParams).z, 0.0f);

    // Halos and flares dim by the squared-exponential amount: 1 - e^-((0.5 x 2)^2).
    EXPECT_FLOAT_EQ(ComputeExp2FogAmount(0.5f, 2.0f), 1.0f - std::exp(-1.0f));
    EXPECT_EQ(ComputeExp2FogAmount(0.0f, 100.0f), 0.0f);

    // The render loop switches it off around unfogged passes.
    settings->SetUseFog(false);
    EXPECT_EQ(Builtin(kFogStart).x, 10000.0f);
    EXPECT_FALSE(Keyword(kFogExp2));
}

TEST_F(RenderSettingsTest, FogColourIsLinearOnlyInTheLinearColourSpace)
{
    settings->m_Fog = true;
    settings->m_FogColor = ColorRGBAf(0.5f, 0.25f, 1.0f, 0.75f);
    ScopedSlotInstall<ActiveColorSpaceQuery> gamma(gActiveColorSpaceQuery, [] { return 0; });
    settings->ApplyRenderSettings();
    EXPECT_EQ(Builtin(kFogColor).x, 0.5f);
    ScopedSlotInstall<ActiveColorSpaceQuery> linear(gActiveColorSpaceQuery, [] { return 1; });
    settings->ApplyRenderSettings();
    EXPECT_FLOAT_EQ(Builtin(kFogColor).x, Linear(0.5f));
    EXPECT_FLOAT_EQ(Builtin(kFogColor).y, Linear(0.25f));
    EXPECT_EQ(Builtin(kFogColor).z, 1.0f);
    EXPECT_EQ(Builtin(kFogColor).w, 0.75f);
}

TEST_F(RenderSettingsTest, AmbientProbeForRenderingFollowsTheAmbientMode)
{
    const ColorRGBAf sky(0.5f, 0.25f, 0.8f, 1), equator(0.3f, 0.3f, 0.3f, 1), ground(0.1f, 0.2f, 0.05f, 1);
    settings->m_AmbientSkyColor = sky;
    settings->m_AmbientEquatorColor = equator;
    settings->m_AmbientGroundColor = ground;
    for (int i = 0; i < 27; ++i)
        settings->m_AmbientProbe.sh[i] = float(i + 1);

    // Skybox mode without a skybox material, and flat mode: the linearised sky colour, flat.
    for (int32_t mode : {kAmbientModeSkybox, kAmbientModeFlat})
    {
        settings->m_AmbientMode = mode;
        settings->ApplyRenderSettings();
        const SphericalHarmonicsL2& sh = settings->GetAmbientProbeForRendering();
        EXPECT_FLOAT_EQ(sh.Get(0, 0), Linear(sky.r)) << mode;
        EXPECT_FLOAT_EQ(sh.Get(1, 0), Linear(sky.g)) << mode;
        EXPECT_FLOAT_EQ(sh.Get(2, 0), Linear(sky.b)) << mode;
        for (int c = 0; c < 3; ++c)
            for (int k = 1; k < 9; ++k)
                EXPECT_EQ(sh.Get(c, k), 0.0f) << mode;
    }
    // The stored probe as it is.
    settings->m_AmbientMode = kAmbientModeCustom;
    settings->ApplyRenderSettings();
    EXPECT_EQ(settings->GetAmbientProbeForRendering().sh[26], 27.0f);

    // The gradient, projected from a cube or built from directional terms: with a bright sky
    // over a dark ground the coefficient that shaders multiply by the normal's y ("vexal_SHAr".y)
    // is positive, so upward normals get more light; with three equal colours both forms are
    // the flat colour.
    for (bool radiance : {false, true})
    {
        settings->m_AmbientMode = kAmbientModeTrilight;
        settings->m_UseRadianceAmbientProbe = radiance;
        settings->m_AmbientSkyColor = ColorRGBAf(1, 1, 1, 1);
        settings->m_AmbientEquatorColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1);
        settings->m_AmbientGroundColor = ColorRGBAf(0, 0, 0, 1);
        settings->ApplyRenderSettings();
        EXPECT_GT(settings->GetAmbientProbeForRendering().Get(0, 1), 0.05f) << radiance;
        settings->m_AmbientSkyColor = settings->m_AmbientGroundColor = settings->m_AmbientEquatorColor;
        settings->ApplyRenderSettings();
        const SphericalHarmonicsL2& sh = settings->GetAmbientProbeForRendering();
        EXPECT_NEAR(sh.Get(1, 0), Linear(0.5f), 1e-4f) << radiance;
        for (int k = 1; k < 9; ++k)
            EXPECT_NEAR(sh.Get(1, k), 0.0f, 1e-4f) << radiance << " " << k;
    }
    // Any other mode value is the gradient.
    settings->m_AmbientMode = 2;
    settings->m_UseRadianceAmbientProbe = false;
    settings->ApplyRenderSettings();
    EXPECT_NEAR(settings->GetAmbientProbeForRendering().Get(0, 0), Linear(0.5f), 1e-4f);
}

TEST_F(RenderSettingsTest, AmbientBuiltinsAreSetUpForTheForwardLoop)
{
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.4f, 0.2f, 0.9f);
    settings->m_AmbientEquatorColor = ColorRGBAf(0.25f, 0.25f, 0.25f, 1);
    ScopedSlotInstall<ActiveColorSpaceQuery> linear(gActiveColorSpaceQuery, [] { return 1; });
    settings->SetupAmbient();
    EXPECT_FLOAT_EQ(Builtin(kAmbientSky).x, Linear(0.5f));
    EXPECT_EQ(Builtin(kAmbientSky).w, 0.9f);
    EXPECT_FLOAT_EQ(Builtin(kLightModelAmbient).y, Linear(0.4f) * 0.5f);
    EXPECT_FLOAT_EQ(Builtin(kLightModelAmbient).w, 0.45f);
    EXPECT_FLOAT_EQ(Builtin(kAmbientEquator).z, Linear(0.25f));
    EXPECT_EQ(Builtin(kIndirectSpec), Vector4f(0, 0, 0, 1));
    EXPECT_EQ(device.GetBuiltinParamValues().changed, 1);
}

TEST_F(RenderSettingsTest, OnlyTheActiveInstanceApplies)
{
    RenderSettings* other = CreateObjectFromCode<RenderSettings>();
    other->m_Fog = true;
    other->m_FogMode = kFogModeLinear;
    other->m_LinearFogStart = 7;
    other->m_AmbientMode = kAmbientModeFlat;
    settings->ApplyRenderSettings();
    const float before = Builtin(kFogStart).x;
    other->ApplyRenderSettings();
    other->SetUseFog(true);
    EXPECT_EQ(Builtin(kFogStart).x, before);
    EXPECT_FALSE(Keyword(kFogLinear));
    EXPECT_EQ(other->GetAmbientProbeForRendering().Get(0, 0), 0.0f) << "nothing derived";
    DeleteObjectInternal(other);
}

TEST_F(RenderSettingsTest, LightsAndLightProbesReadTheActiveSettings)
{
    const RenderSettingsServices* services = gRenderSettingsServices.Get();
    ASSERT_NE(services, nullptr);
    auto values = services->lightValues;
    ASSERT_NE(values, nullptr);
    settings->m_HaloStrength = 0.25f;
    settings->m_FlareStrength = 2;
    settings->m_FlareFadeSpeed = 4;
    const LightRenderSettingsValues v = values();
    EXPECT_EQ(v.haloStrength, 0.25f);
    EXPECT_EQ(v.flareStrength, 2.0f);
    EXPECT_EQ(v.flareFadeSpeed, 4.0f);
    ASSERT_NE(GetRenderLoopPasses().renderSettingsSkybox, nullptr);
    EXPECT_EQ(GetRenderLoopPasses().renderSettingsSkybox(), nullptr) << "no skybox material";
    // The light-probe context of each render takes the derived ambient probe.
    settings->m_AmbientMode = kAmbientModeFlat;
    settings->m_AmbientSkyColor = ColorRGBAf(1, 0.5f, 0, 1);
    settings->ApplyRenderSettings();
    ASSERT_NE(services->ambientProbeForRendering, nullptr);
    SphericalHarmonicsL2 sh;
    services->ambientProbeForRendering(sh);
    EXPECT_EQ(sh.Get(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(sh.Get(1, 0), Linear(0.5f));
}

namespace
{
// A version-1 scene's render settings: the ambient light was one colour.
struct RenderSettingsVersion1
{
    bool m_Fog = false;
    ColorRGBAf m_FogColor{0.5f, 0.5f, 0.5f, 1};
    ColorRGBAf m_AmbientLight{0.2f, 0.4f, 0.6f, 1};
    float m_HaloStrength = 0.5f;
    static const char* GetTypeString() { return "RenderSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TRANSFER(m_Fog);
        transfer.Align();
        TRANSFER(m_FogColor);
        TRANSFER(m_AmbientLight);
        TRANSFER(m_HaloStrength);
    }
};
// Version 5: intensities stored linear, intensity not yet folded into the colours, a mixed
// shadow colour.
struct RenderSettingsVersion5
{
    ColorRGBAf m_AmbientSkyColor{0.5f, 0.5f, 0.5f, 1};
    float m_AmbientIntensity = 2;
    int32_t m_AmbientMode = 1;
    float m_ReflectionIntensity = 0.5f;
    ColorRGBAf m_MixedShadowColor{0.1f, 0.2f, 0.3f, 1};
    static const char* GetTypeString() { return "RenderSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        TRANSFER(m_AmbientSkyColor);
        TRANSFER(m_AmbientIntensity);
        TRANSFER(m_AmbientMode);
        TRANSFER(m_ReflectionIntensity);
        TRANSFER(m_MixedShadowColor);
    }
};
} // namespace

TEST_F(RenderSettingsTest, OlderStoredFormsAreUpgraded)
{
    {
        RenderSettingsVersion1 old;
        TypeTree tree;
        BuildTypeTree(old, tree);
        settings->m_UseRadianceAmbientProbe = true;
        ReadObjectConverting(*settings, tree, WriteDirectBytes(old));
        EXPECT_EQ(settings->m_AmbientSkyColor.g, 0.4f);
        EXPECT_EQ(settings->m_AmbientEquatorColor.b, 0.6f);
        EXPECT_EQ(settings->m_AmbientGroundColor.r, 0.2f);
        EXPECT_EQ(settings->m_AmbientMode, kAmbientModeFlat);
        EXPECT_FALSE(settings->m_UseRadianceAmbientProbe);
    }
    {
        settings->ResetToDefaults();
        RenderSettingsVersion5 old;
        TypeTree tree;
        BuildTypeTree(old, tree);
        ScopedSlotInstall<ActiveColorSpaceQuery> linear(gActiveColorSpaceQuery, [] { return 1; });
        ReadObjectConverting(*settings, tree, WriteDirectBytes(old));
        EXPECT_EQ(settings->m_AmbientSkyColor.r, 1.0f) << "times the intensity";
        EXPECT_EQ(settings->m_AmbientSkyColor.a, 2.0f) << "all four components";
        EXPECT_EQ(settings->m_AmbientIntensity, 2.0f) << "the gradient mode keeps its intensity";
        EXPECT_FLOAT_EQ(settings->m_ReflectionIntensity, LinearToGammaSpace(0.5f));
        EXPECT_EQ(settings->m_SubtractiveShadowColor.g, 0.2f);
    }
}

TEST_F(RenderSettingsTest, StoredFormIsVersion9InTheTableOrder)
{
    TypeTree tree;
    BuildTypeTree(*settings, tree);
    const std::string text = DescribeTree(tree);
    EXPECT_EQ(text.find("Base:RenderSettings v9\n"), 0u) << text;
    const char* order[] = {"m_Fog:bool", "m_FogColor:ColorRGBA", "m_FogMode:int", "m_LinearFogEnd:float", "m_AmbientMode:int",
                           "m_SubtractiveShadowColor:ColorRGBA", "m_SkyboxMaterial:PPtr<Material>", "m_HaloTexture:PPtr<Texture2D>",
                           "m_SpotCookie:PPtr<Texture2D>", "m_CustomReflection:PPtr<Cubemap>", "m_AmbientProbe:SphericalHarmonicsL2",
                           "m_GeneratedSkyboxReflection:PPtr<Cubemap>", "m_Sun:PPtr<Light>", "m_IndirectSpecularColor:ColorRGBA",
                           "m_UseRadianceAmbientProbe:bool"};
    size_t at = 0;
    for (const char* field : order)
    {
        const size_t found = text.find(std::string(" ") + field, at);
        ASSERT_NE(found, std::string::npos) << field << " after position " << at << " in\n"
                                            << text;
        at = found;
    }
}

TEST_F(RenderSettingsTest, ScriptsReadTheActiveFogSettings)
{
    settings->m_Fog = true;
    settings->m_FogMode = kFogModeExponential;
    settings->m_LinearFogStart = 4;
    settings->m_LinearFogEnd = 40;
    settings->m_FogDensity = 0.2f;
    settings->m_FogColor = ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f);
    EXPECT_TRUE(RenderSettingsBindings::get_fog());
    EXPECT_EQ(RenderSettingsBindings::get_fogMode(), kFogModeExponential);
    EXPECT_EQ(RenderSettingsBindings::get_fogStartDistance(), 4.0f);
    EXPECT_EQ(RenderSettingsBindings::get_fogEndDistance(), 40.0f);
    EXPECT_EQ(RenderSettingsBindings::get_fogDensity(), 0.2f);
    ColorRGBAf color;
    RenderSettingsBindings::get_fogColor_Injected(&color);
    EXPECT_EQ(color.a, 0.4f);
    SetGlobalManager(kRenderSettingsSlot, nullptr);
    EXPECT_FALSE(RenderSettingsBindings::get_fog()) << "no scene: neutral values";
}

TEST_F(RenderSettingsTest, TheActiveScenesSettingsApplyWhenTheSceneBecomesActiveOrLoads)
{
    settings->m_Fog = true;
    settings->m_FogMode = kFogModeLinear;
    settings->m_LinearFogStart = 12;
    GlobalCallbacks::Get().activeSceneChanged.Invoke(1, 2);
    EXPECT_EQ(Builtin(kFogStart).x, 12.0f);

    settings->m_LinearFogStart = 13;
    settings->InitAfterLoad(kInitAfterLoadForgetActivity);
    EXPECT_EQ(Builtin(kFogStart).x, 12.0f) << "only the default mode applies";
    settings->InitAfterLoad(kInitAfterLoadDefault);
    EXPECT_EQ(Builtin(kFogStart).x, 13.0f);
}

namespace
{
// What the forward pass saw of the fog: the setting and the global exponential-fog keyword.
std::vector<std::pair<bool, bool>> s_FogSeen;
void RecordFog(RenderLoopContext&, CullResults&, const dynamic_array<RenderObjectData>&, const ForwardPassOptions&)
{
    s_FogSeen.push_back({GetRenderSettings().GetUseFog(), GetRenderPassContext().keywords.IsEnabled(kFogExp)});
}
} // namespace

TEST_F(RenderSettingsTest, ForwardOnlyObjectsOverDeferredShadingDrawWithoutFog)
{
    settings->m_FogMode = kFogModeExponential;
    RenderLoopPasses recording = GetRenderLoopPasses();
    recording.forward = &RecordFog;
    ScopedRenderLoopPasses passes(recording);
    RenderLoopContext context(kMemTempJobAlloc);
    CullResults results;
    dynamic_array<RenderObjectData> objects(kMemTempAlloc);
    objects.push_back(RenderObjectData{});
    struct Case
    {
        int32_t path;
        bool fog;
        std::pair<bool, bool> seen;
    };
    for (const Case& c : {Case{kRenderPathDeferred, true, {false, false}}, Case{kRenderPathLegacyDeferred, true, {true, true}},
                          Case{kRenderPathDeferred, false, {false, false}}})
    {
        settings->SetUseFog(c.fog);
        s_FogSeen.clear();
        RenderForwardOnlyObjects(c.path, context, results, false, nullptr, nullptr, objects);
        ASSERT_EQ(s_FogSeen.size(), 1u);
        EXPECT_EQ(s_FogSeen[0], c.seen) << c.path << " " << c.fog;
        EXPECT_EQ(settings->GetUseFog(), c.fog) << "the scene's setting is back";
        EXPECT_EQ(Keyword(kFogExp), c.fog);
    }
    s_FogSeen.clear();
    RenderForwardOnlyObjects(kRenderPathDeferred, context, results, false, nullptr, nullptr, dynamic_array<RenderObjectData>(kMemTempAlloc));
    EXPECT_TRUE(s_FogSeen.empty()) << "an empty list draws nothing";
}

TEST_F(RenderSettingsTest, TheReflectionProbesReceiveTheDefaultReflectionOfTheModeAndItsIntensity)
{
    ReflectionProbes* probes = GetReflectionProbesPtr();
    ASSERT_NE(probes, nullptr) << "the class hooks make the registry";
    RenderTexture* generated = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
    RenderTexture* custom = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
    settings->m_GeneratedSkyboxReflection.instanceID = generated->GetInstanceID();
    settings->m_CustomReflection.instanceID = custom->GetInstanceID();
    const struct
    {
        int32_t mode;
        Texture* expected;
    } cases[] = {{0, generated}, {1, custom}, {5, custom}};
    for (const auto& c : cases)
    {
        settings->m_DefaultReflectionMode = c.mode;
        settings->ApplyRenderSettings();
        bool fallback = true;
        EXPECT_EQ(probes->GetDefaultReflectionTexture(fallback), c.expected) << "mode " << c.mode;
        EXPECT_FALSE(fallback);
    }
    settings->m_ReflectionIntensity = 1.0f;
    settings->ApplyRenderSettings();
    const float full = probes->GetDefaultReflectionHDRDecodeValues(custom).x;
    settings->m_ReflectionIntensity = 0.5f;
    settings->ApplyRenderSettings();
    EXPECT_FLOAT_EQ(probes->GetDefaultReflectionHDRDecodeValues(custom).x, full * 0.5f);
    probes->SetDefaultReflection(0, 1.0f);
    DeleteObjectInternal(generated);
    DeleteObjectInternal(custom);
}
