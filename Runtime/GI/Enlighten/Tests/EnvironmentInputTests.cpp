// The environment realtime GI is lit with: the hashes that decide a new capture, the faces
// filled from the ambient colours, and the environment handed to the kit.
#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/EnvironmentInput.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/GI/Enlighten/Tests/EnvironmentTestSupport.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

using namespace host::gi;
using environmenttest::Linear;
using environmenttest::RealtimeSupported;

namespace
{
class EnvironmentTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
    void SetUp() override
    {
        settings = CreateObjectFromCode<RenderSettings>();
        SetGlobalManager(kRenderSettingsSlot, settings);
        settings->m_AmbientMode = 3; // flat colour
        settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 0.25f, 0.0f, 0.75f);
    }
    void TearDown() override
    {
        SetGlobalManager(kRenderSettingsSlot, nullptr);
        DeleteObjectInternal(settings);
        for (Object* o : made)
            DeleteObjectInternal(o);
    }
    template <class T>
    T* Make()
    {
        T* object = CreateObjectFromCode<T>(kInitAfterLoadInstantiate, kMemTexture);
        made.push_back(object);
        return object;
    }
    RenderSettings* settings = nullptr;
    std::vector<Object*> made;
};
} // namespace

TEST_F(EnvironmentTest, MaterialHashIgnoresPropertyOrderButNotSamplingSettings)
{
    Material* a = Make<Material>();
    Material* b = Make<Material>();
    a->GetSavedProperties().m_Floats[ResolveFastPropertyName("_Exposure")] = 1.5f;
    a->GetSavedProperties().m_Colors[ResolveFastPropertyName("_Tint")] = ColorRGBAf(1, 0, 0, 1);
    b->GetSavedProperties().m_Colors[ResolveFastPropertyName("_Tint")] = ColorRGBAf(1, 0, 0, 1);
    b->GetSavedProperties().m_Floats[ResolveFastPropertyName("_Exposure")] = 1.5f;
    EXPECT_EQ(ComputeMaterialHash(a), ComputeMaterialHash(b));
    EXPECT_TRUE(ComputeMaterialHash(a).IsValid());
    EXPECT_EQ(ComputeMaterialHash(nullptr), Hash128());

    Texture2D* texture = Make<Texture2D>();
    for (Material* m : {a, b})
        m->GetSavedProperties().m_TexEnvs[ResolveFastPropertyName("_Tex")].m_Texture = texture;
    const Hash128 before = ComputeMaterialHash(a);
    EXPECT_EQ(before, ComputeMaterialHash(b));
    texture->GetSettingsForWriting().m_WrapU = kTexWrapClamp;
    EXPECT_NE(ComputeMaterialHash(a), before);
    b->GetSavedProperties().m_Floats[ResolveFastPropertyName("_Exposure")] = 1.25f;
    EXPECT_NE(ComputeMaterialHash(a), ComputeMaterialHash(b));
}

TEST_F(EnvironmentTest, TheSunMovesTheHashOnlyBeyondHalfAThousandth)
{
    Material* sky = Make<Material>();
    const Vector3f sun(0.1f, 0.2f, -0.97f);
    const Hash128 h = HashSkyboxAndSun(sky, sun);
    EXPECT_EQ(HashSkyboxAndSun(sky, Vector3f(0.1004f, 0.2004f, -0.9696f)), h);
    EXPECT_NE(HashSkyboxAndSun(sky, Vector3f(0.102f, 0.2f, -0.97f)), h);
}

TEST_F(EnvironmentTest, EnvironmentHashesAreNeverZeroAndFollowTheMode)
{
    const Hash128 flat = ComputeEnvironmentHash(*settings);
    settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 1);
    const Hash128 black = ComputeEnvironmentHash(*settings);
    EXPECT_TRUE(black.IsValid());
    EXPECT_NE(black, flat);
    // Skybox mode without a material hashes the sky colour like flat mode, under its own mode.
    settings->m_AmbientMode = kAmbientModeSkybox;
    const Hash128 noSkybox = ComputeEnvironmentHash(*settings);
    EXPECT_NE(noSkybox, black);
    settings->m_AmbientMode = kAmbientModeTrilight;
    const Hash128 trilight = ComputeEnvironmentHash(*settings);
    settings->m_AmbientGroundColor = ColorRGBAf(0.3f, 0.3f, 0.3f, 1);
    EXPECT_NE(ComputeEnvironmentHash(*settings), trilight);

    // A black flat sky hashes nothing of its colour, alpha included.
    settings->m_AmbientMode = 3;
    settings->m_AmbientSkyColor = ColorRGBAf(0, 0, 0, 0.25f);
    EXPECT_EQ(ComputeEnvironmentHash(*settings), black);
    // With a skybox the ambient intensity takes part.
    Material* sky = Make<Material>();
    settings->m_SkyboxMaterial.instanceID = sky->GetInstanceID();
    settings->m_AmbientMode = kAmbientModeSkybox;
    settings->m_AmbientIntensity = 1.0f;
    const Hash128 skybox = ComputeEnvironmentHash(*settings);
    settings->m_AmbientIntensity = 1.5f;
    EXPECT_NE(ComputeEnvironmentHash(*settings), skybox);
    settings->m_SkyboxMaterial.instanceID = 0;
}

TEST_F(EnvironmentTest, FacesAreFilledFromTheAmbientColours)
{
    const int32_t resolution = 2;
    std::vector<float> buffer(resolution * resolution * 24, -1.0f);
    FillEnvironmentColor(buffer.data(), resolution, settings->m_AmbientSkyColor);
    for (size_t texel = 0; texel < buffer.size() / 4; ++texel)
    {
        EXPECT_FLOAT_EQ(buffer[texel * 4 + 0], Linear(0.5f));
        EXPECT_FLOAT_EQ(buffer[texel * 4 + 1], Linear(0.25f));
        EXPECT_FLOAT_EQ(buffer[texel * 4 + 2], 0.0f);
        EXPECT_FLOAT_EQ(buffer[texel * 4 + 3], 0.75f);
    }
    settings->m_AmbientSkyColor = ColorRGBAf(0.5f, 2.0f, 0.1f, 1);
    settings->m_AmbientEquatorColor = ColorRGBAf(0.2f, 0.2f, 0.2f, 1);
    settings->m_AmbientGroundColor = ColorRGBAf(1, 0, 0, 1);
    ASSERT_TRUE(ProcessTrilight(buffer.data(), resolution, *settings));
    // Each channel goes through 8 bits: clamped, x 255 + 0.5, truncated.
    auto eight = [](float c) { return Linear(float(int(std::min(c, 1.0f) * 255.0f + 0.5f)) / 255.0f); };
    const size_t face = resolution * resolution * 4;
    EXPECT_FLOAT_EQ(buffer[2 * face + 0], eight(0.5f)); // +Y sky
    EXPECT_FLOAT_EQ(buffer[2 * face + 1], 1.0f);        // 2.0 clamped
    EXPECT_FLOAT_EQ(buffer[2 * face + 2], eight(0.1f));
    EXPECT_FLOAT_EQ(buffer[3 * face + 0], 1.0f); // -Y ground
    EXPECT_FLOAT_EQ(buffer[3 * face + 1], 0.0f);
    for (int f : {0, 1, 4, 5})
        EXPECT_FLOAT_EQ(buffer[f * face + 5], eight(0.2f)) << f;
    EXPECT_FLOAT_EQ(buffer[5 * face + 3], 1.0f);
}

TEST_F(EnvironmentTest, RenderedFacesAreScaledInGammaSpace)
{
    const int32_t resolution = 1;
    std::vector<float> buffer(24, 0.0f);
    const float texel[4] = {0.0f, 0.25f, 0.5f, 1.0f}; // alpha first
    const EnvironmentFaceImage image{kEnvironmentImageFloats, nullptr, texel};
    ConvertEnvironmentFace(buffer.data(), resolution, 2.0f, image, 3, false);
    EXPECT_FLOAT_EQ(buffer[12 + 0], Linear(2.0f * LinearToGammaSpace(0.25f)));
    EXPECT_FLOAT_EQ(buffer[12 + 2], std::pow(2.0f * 1.0f, 2.2f));
    EXPECT_FLOAT_EQ(buffer[12 + 3], 1.0f);
    const uint8_t bytes[4] = {0, 51, 102, 255};
    ConvertEnvironmentFace(buffer.data(), resolution, 1.0f, EnvironmentFaceImage{kEnvironmentImageBytes, bytes, nullptr}, 0, true);
    EXPECT_FLOAT_EQ(buffer[1], Linear(102.0f / 255.0f));
}

TEST_F(EnvironmentTest, TheKitGetsTheEnvironmentWhenItChangesAndLosesItWhenBaked)
{
    ScopedSlotInstall<bool(int32_t)> realtime(gIsLightmapBakeTypeSupported, &RealtimeSupported);
    EnlightenRuntimeManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    const Enlighten::Environment* environment = environmenttest::UpdateAndFindEnvironment(manager);
    ASSERT_NE(environment, nullptr);
    EXPECT_EQ(environment->m_Resolution, 8);
    ASSERT_EQ(environment->m_Values.size(), 8u * 8u * 24u);
    EXPECT_FLOAT_EQ(environment->m_Values[0], Linear(0.5f));
    const Hash128 sent = manager.GetEnvironmentHash();
    EXPECT_TRUE(sent.IsValid());

    // Floats supplied directly reach the kit unconverted and stay until the settings change.
    std::vector<float> supplied(8 * 8 * 24, 0.125f);
    EXPECT_FALSE(manager.SetEnvironmentData(supplied.data(), supplied.size() - 1));
    EXPECT_TRUE(manager.SetEnvironmentData(supplied.data(), supplied.size()));
    manager.UpdateEnvironment();
    kit->FlushCommands();
    EXPECT_EQ(kit->FindEnvironment(manager.GetEnvironmentGuid())->m_Values[0], 0.125f);
    EXPECT_TRUE(manager.SetEnvironmentData(nullptr, 0));
    EXPECT_EQ(manager.GetEnvironmentHash(), Hash128());
    manager.UpdateEnvironment();
    kit->FlushCommands();
    EXPECT_FLOAT_EQ(kit->FindEnvironment(manager.GetEnvironmentGuid())->m_Values[0], Linear(0.5f));

    // Baked environment lighting: marked dirty, the next update removes the kit's environment.
    struct BakedEnvironment : ILightmapGISettings
    {
        GISettings settings;
        GISettings& GetUnsharedGISettings() override { return settings; }
    } baked;
    baked.settings.m_EnvironmentLightingMode = 1;
    ScopedSlotInstall<ILightmapGISettings> bakedSettings(gLightmapGISettings, &baked);
    manager.SetEnvironmentDirty();
    manager.UpdateEnvironment();
    kit->FlushCommands();
    EXPECT_EQ(kit->FindEnvironment(manager.GetEnvironmentGuid()), nullptr);
    EXPECT_EQ(manager.GetEnvironmentHash(), Hash128());
}
