// The skybox environment captured on the OpenGL ES device over the host's GL: a skybox material
// drawn into the six faces, read back and handed to the kit as linear floats.
#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/Skybox.h"
#include "Runtime/Camera/RenderLoops/Tests/GameShadersOnGLES.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/EnvironmentInput.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/Tests/EnvironmentTestSupport.h"
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Transform/Transform.h"

#ifdef VX_GAMEDATA_DIR
using namespace host::gi;
using environmenttest::Linear;
using environmenttest::RealtimeSupported;

namespace
{
constexpr int32_t kResolution = 8;

// One flat colour, baked into the fragment stage.
std::string FlatColourSource(const ColorRGBAf& c)
{
    return "#version 300 es\n"
           "precision highp float;\n"
           "uniform highp mat4 vexal_ObjectToWorld;\n"
           "uniform highp mat4 vexal_MatrixVP;\n"
           "#ifdef VERTEX\n"
           "in highp vec4 in_POSITION0;\n"
           "void main() { gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0); }\n"
           "#endif\n"
           "#ifdef FRAGMENT\n"
           "layout(location = 0) out highp vec4 SV_Target0;\n"
           "void main() { SV_Target0 = vec4(" +
           std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ", 1.0); }\n"
           "#endif\n";
}

class SkyboxCaptureOnGLES : public GameShadersOnGLES
{
protected:
    SkyboxCaptureOnGLES() : GameShadersOnGLES(kResolution) {}

    void SetUp() override
    {
        GameShadersOnGLES::SetUp();
        settings = CreateObjectFromCode<RenderSettings>();
        SetGlobalManager(kRenderSettingsSlot, settings);
        settings->m_AmbientMode = kAmbientModeSkybox;
        settings->m_AmbientIntensity = 1.0f;
    }
    void TearDown() override
    {
        Skybox::ReleaseBuffers();
        SetGlobalManager(kRenderSettingsSlot, nullptr);
        DeleteObjectInternal(settings);
        GameShadersOnGLES::TearDown();
    }
    Material* MakeSkybox(Shader* shader)
    {
        Material* m = Material::CreateMaterial(shader, 0);
        made.push_back(m);
        settings->m_SkyboxMaterial.instanceID = m->GetInstanceID();
        return m;
    }
    // What the face's colour becomes: scaled in gamma space, made linear.
    static float Expected(float v, float scale)
    {
        const PlayerSettings* player = GetPlayerSettingsPtr();
        const bool gamma = player == nullptr || player->GetActiveColorSpace() == 0;
        return gamma ? Linear(scale * v) : Linear(scale * LinearToGammaSpace(v));
    }
    void ExpectFace(const float* buffer, int32_t face, const ColorRGBAf& colour, float scale)
    {
        const float* block = buffer + size_t(face) * kResolution * kResolution * 4;
        for (int32_t texel = 0; texel < kResolution * kResolution; ++texel)
        {
            const float* t = block + texel * 4;
            ASSERT_NEAR(t[0], Expected(colour.r, scale), 2e-3f) << "face " << face << " texel " << texel;
            ASSERT_NEAR(t[1], Expected(colour.g, scale), 2e-3f) << "face " << face << " texel " << texel;
            ASSERT_NEAR(t[2], Expected(colour.b, scale), 2e-3f) << "face " << face << " texel " << texel;
            ASSERT_EQ(t[3], 1.0f) << "face " << face << " texel " << texel;
        }
    }

    RenderSettings* settings = nullptr;
};
} // namespace

TEST_F(SkyboxCaptureOnGLES, EachCubeFaceShowsTheBoxSideItLooksAtAndTheKitGetsIt)
{
    // Box sides in pass order +z, -z, +x, -x, +y, -y; each cube face sees the one on its axis.
    const ColorRGBAf sides[6] = {ColorRGBAf(0.25f, 0.0f, 0.0f, 1), ColorRGBAf(0.0f, 0.25f, 0.0f, 1), ColorRGBAf(0.0f, 0.0f, 0.5f, 1),
                                 ColorRGBAf(0.5f, 0.5f, 0.0f, 1), ColorRGBAf(0.0f, 0.5f, 0.75f, 1), ColorRGBAf(0.75f, 0.25f, 1.0f, 1)};
    Shader* shader = AddSourceShader("Test/SixSidedSky", {FlatColourSource(sides[0]), FlatColourSource(sides[1]), FlatColourSource(sides[2]),
                                                          FlatColourSource(sides[3]), FlatColourSource(sides[4]), FlatColourSource(sides[5])});
    MakeSkybox(shader);
    // Inside a frame, with a target and a view of the caller's own.
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    RenderTexture* before = MakeTarget(kResolution);
    SetActiveRenderTexture(before, 0, -1, 0, 0);
    Matrix4x4f view;
    view.MakeTranslation(Vector3f(1, 2, 3));
    device.SetViewMatrix(view);
    device.SetUserBackfaceMode(true);

    ScopedSlotInstall<bool(int32_t)> realtime(gIsLightmapBakeTypeSupported, &RealtimeSupported);
    EnlightenRuntimeManager manager;
    const Enlighten::Environment* environment = environmenttest::UpdateAndFindEnvironment(manager);
    ASSERT_NE(environment, nullptr);
    ASSERT_EQ(environment->m_Values.size(), size_t(kResolution * kResolution * 24));
    // Cube faces +X, -X, +Y, -Y, +Z, -Z look at box sides 2, 3, 4, 5, 0, 1.
    const int side[6] = {2, 3, 4, 5, 0, 1};
    for (int32_t face = 0; face < 6; ++face)
        ExpectFace(environment->m_Values.data(), face, sides[side[face]], 1.0f);
    // The caller's target, view and back-face mode are back, and its frame still open.
    EXPECT_EQ(GetActiveRenderTexture(0), before);
    EXPECT_EQ(device.GetViewMatrix().GetPosition(), view.GetPosition());
    EXPECT_TRUE(device.GetUserBackfaceMode());
    EXPECT_TRUE(device.IsInsideFrame());
    device.SetUserBackfaceMode(false);
    device.EndFrame();
}

TEST_F(SkyboxCaptureOnGLES, ASkyOfOtherPassesIsDrawnWholeAndScaledByTheIntensity)
{
    const ColorRGBAf colour(0.5f, 0.25f, 0.125f, 1);
    Shader* shader = AddGameShader("Test/FlatSky", "shaders/Unlit-Color/Unlit-Color.glsl");
    Material* sky = MakeSkybox(shader);
    sky->SetColor(ResolveFastPropertyName("_Color"), colour);
    settings->m_AmbientIntensity = 1.5f;
    std::vector<float> buffer(kResolution * kResolution * 24, -1.0f);
    ASSERT_TRUE(CaptureSkybox(buffer.data(), kResolution, *settings));
    for (int32_t face = 0; face < 6; ++face)
        ExpectFace(buffer.data(), face, colour, 1.5f);
}

TEST_F(SkyboxCaptureOnGLES, WithoutATemporaryTargetTheCaptureFailsAndTheKitLosesItsEnvironment)
{
    MakeSkybox(AddGameShader("Test/FlatSky", "shaders/Unlit-Color/Unlit-Color.glsl"));
    ScopedSlotInstall<bool(int32_t)> realtime(gIsLightmapBakeTypeSupported, &RealtimeSupported);
    EnlightenRuntimeManager manager;
    HLRTManager* kit = manager.GetUpdateManager();
    // A supplied environment first, which the failed capture must take away.
    std::vector<float> supplied(kResolution * kResolution * 24, 0.125f);
    ASSERT_TRUE(manager.SetEnvironmentData(supplied.data(), supplied.size()));
    kit->FlushCommands();
    ASSERT_NE(kit->FindEnvironment(manager.GetEnvironmentGuid()), nullptr);

    GetRenderBufferManager()->CleanupTemporaries();
    RenderBufferManager::Destroy();
    manager.SetEnvironmentDirty();
    manager.UpdateEnvironment();
    kit->FlushCommands();
    EXPECT_EQ(kit->FindEnvironment(manager.GetEnvironmentGuid()), nullptr);
    // Stored all the same, so the failure is not retried every frame.
    EXPECT_EQ(manager.GetEnvironmentHash(), manager.GetEnvironmentHashIfRealtime());
    RenderBufferManager::Initialize();
}

TEST_F(SkyboxCaptureOnGLES, ASunWhoseTransformHasNoHierarchyYetStopsTheCaptureWithAWarning)
{
    MakeSkybox(AddGameShader("Test/FlatSky", "shaders/Unlit-Color/Unlit-Color.glsl"));
    GameObject* go = CreateObjectFromCode<GameObject>();
    Transform* transform = CreateObjectFromCode<Transform>();
    go->AddComponentInternal(transform);
    Light* sun = CreateObjectFromCode<Light>();
    go->AddComponentInternal(sun);
    const int32_t ids[3] = {go->GetInstanceID(), transform->GetInstanceID(), sun->GetInstanceID()};
    settings->m_Sun.instanceID = sun->GetInstanceID();
    transform->DestroyTransformHierarchy();
    RenderTexture* before = MakeTarget(kResolution);
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    SetActiveRenderTexture(before, 0, -1, 0, 0);
    device.SetUserBackfaceMode(true);

    std::vector<float> buffer(kResolution * kResolution * 24, -1.0f);
    {
        ScopedLogCapture log;
        EXPECT_FALSE(CaptureSkybox(buffer.data(), kResolution, *settings));
        EXPECT_EQ(log.Count("Transform hierarchy isn't initialized yet, ProcessSkybox will not render the skybox."), 1);
    }
    EXPECT_EQ(buffer[0], -1.0f);
    EXPECT_EQ(GetActiveRenderTexture(0), before);
    EXPECT_TRUE(device.GetUserBackfaceMode());
    device.SetUserBackfaceMode(false);
    device.EndFrame();
    settings->m_Sun.instanceID = 0;
    for (int32_t id : {ids[2], ids[1], ids[0]})
        if (Object* o = Object::IDToPointer(id))
            DeleteObjectInternal(o);
}
#endif
