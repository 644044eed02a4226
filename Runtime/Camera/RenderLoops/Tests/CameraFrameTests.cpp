// One camera's frame from its cull to the passes of its render loop, on the recording device
// with a recording pass table: the order of messages, callbacks and events, the re-entrancy
// guards, clearing, the culling parameters and the built-in values.
#include <gtest/gtest.h>
#include <cmath>
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestSupport.h"
#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingGroups/CullingGroup.h"
#include "Runtime/Camera/RenderLayers/GUILayer.h"
#include "Runtime/Camera/RenderLayers/Tests/StubGUIElement.h"
#include "Runtime/Camera/RenderLoops/CameraBuiltins.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPasses.h"
#include "Runtime/Camera/RenderLoops/Projector.h"
#include "Runtime/Camera/RenderLoops/SkyboxComponent.h"
#include "Runtime/Camera/RenderLoops/Tests/FakeXRCameraDevice.h"
#include "Runtime/Camera/SceneCullingStep.h"
#include "Runtime/Camera/ScriptableRenderPipelineService.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/StandInRenderers.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsEventListeners.h"
#include "Runtime/Interfaces/IParticleSystem.h"
#include "Runtime/Graphics/Helpers/Billboards.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/Cubemap.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

VX_IMPLEMENT_OBJECT_OWN_RECORD(StubGUIElement, "StubGUIElement", 920143, kTypeFlagsNone);

namespace
{
typedef std::vector<std::string> Lines;
Lines* s_Log = nullptr;
void Log(const std::string& line)
{
    if (s_Log != nullptr)
        s_Log->push_back(line);
}

void (*s_OnPreCull)(Camera&) = nullptr;
void (*s_OnPreRender)(Camera&) = nullptr;
void OnPreCull(void* receiver, int32_t, MessageData&)
{
    Log("OnPreCull");
    if (s_OnPreCull != nullptr)
        s_OnPreCull(*static_cast<Camera*>(receiver));
}
void OnPreRender(void* receiver, int32_t, MessageData&)
{
    Log("OnPreRender");
    if (s_OnPreRender != nullptr)
        s_OnPreRender(*static_cast<Camera*>(receiver));
}
void OnPostRender(void*, int32_t, MessageData&) { Log("OnPostRender"); }

CullResults* s_Results = nullptr;
ShaderStateContext& PassContext()
{
    static ShaderStateContext context;
    return context;
}
void Cull(Camera& camera, CullResults& results, uint32_t flags) { camera.Cull(results, int32_t(flags)); }
void Render(Camera& camera, CullResults& results, int32_t flags)
{
    s_Results = &results;
    camera.Render(results, PassContext(), nullptr, flags, Camera::DefaultPerformRenderFunction::Instance(), nullptr);
    s_Results = nullptr;
}

RecordingGfxDevice* s_Device = nullptr;
std::string Clears() { return "clears " + std::to_string(s_Device != nullptr ? s_Device->Count("Clear") : -1); }
void Stage(Camera&, void* user) { Log(std::string(static_cast<const char*>(user)) + " " + Clears()); }
void RenderStart(Camera*) { Log("render start"); }
Object* Effects(Camera& camera, CameraRenderLoop&, bool afterOpaque)
{
    Log(std::string(afterOpaque ? "effects opaque" : "effects final") + " stereo " + std::to_string(GetRenderBufferStereoMode()));
    return camera.GetCurrentTarget();
}
void MotionVectors(RenderLoopContext&, CullResults&) { Log("motion vectors"); }
struct Halos : IHaloRendering
{
    bool HasHalos() override { return true; }
    void RenderHalos(const Matrix4x4f&) override { Log("halos"); }
} s_Halos;
Object* s_Skybox = nullptr;
Object* Skybox() { return s_Skybox; }
Object* s_DrawnSkybox = nullptr;
void DrawSkybox(Camera&, Object& material)
{
    Log("skybox");
    s_DrawnSkybox = &material;
}

RenderLoopPasses FakePasses()
{
    RenderLoopPasses passes = GetRenderLoopPasses();
    passes.cameraImageEffects = &Effects;
    passes.motionVectors = &MotionVectors;
    passes.halos = &s_Halos;
    passes.renderSettingsSkybox = &Skybox;
    passes.drawSkybox = &DrawSkybox;
    return passes;
}

class CameraFrameTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        InitializeJobSystem(2);
        // The set-up writes the billboard keyword; the player's start-up makes the registry.
        ShaderKeywordRegistry::Initialize();
        static bool registered = false;
        if (!registered)
        {
            MessageHandlerTable& table = GetMessageHandlerTable();
            table.RegisterHandler(Camera::GetTypeStatic(), kPreCull, &OnPreCull, nullptr);
            table.RegisterHandler(Camera::GetTypeStatic(), kPreRender, &OnPreRender, nullptr);
            table.RegisterHandler(Camera::GetTypeStatic(), kPostRender, &OnPostRender, nullptr);
            table.Build();
            registered = true;
        }
        previousDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&device);
        s_Device = &device;
        s_Log = &log;
        GlobalCallbacks::Get().cameraRenderStart.Register(&RenderStart);
    }
    void TearDown() override
    {
        GlobalCallbacks::Get().cameraRenderStart.Unregister(&RenderStart);
        s_Log = nullptr;
        s_Device = nullptr;
        s_OnPreCull = s_OnPreRender = nullptr;
        s_Skybox = s_DrawnSkybox = nullptr;
        SetGfxDevice(previousDevice);
        CleanupJobSystem();
        CameraTest::TearDown();
    }
    void Frame()
    {
        GetRenderManager().RenderOffscreenCameras();
        GetRenderManager().RenderCameras(0);
    }
    // A GUI layer on the camera and one element that logs "gui" and the rectangle it is given.
    StubGUIElement* AddLoggingGUILayer(Camera& camera, GUILayer*& layer)
    {
        layer = CreateObjectFromCode<GUILayer>();
        camera.GetGameObject().AddComponentInternal(layer);
        GameObject* go = CreateObjectFromCode<GameObject>();
        StubGUIElement* element = CreateObjectFromCode<StubGUIElement>();
        element->name = "gui";
        element->log = &log;
        go->AddComponentInternal(element);
        objects.insert(objects.end(), {layer->GetInstanceID(), go->GetInstanceID(), element->GetInstanceID()});
        go->Activate();
        return element;
    }
    std::vector<GfxCall> ClearCalls() const
    {
        std::vector<GfxCall> calls;
        for (const GfxCall& c : device.Calls())
            if (c.name == "Clear")
                calls.push_back(c);
        return calls;
    }

    RecordingGfxDevice device;
    GfxDevice* previousDevice = nullptr;
    Lines log;
    ScopedTableEdit<CameraRendering> realLoop{gCameraRendering, [](CameraRendering& loop) {
                                                  loop.cull = &Cull;
                                                  loop.render = &Render;
                                              }};
    ScopedRenderLoopPasses passes{FakePasses()};
};

TEST_F(CameraFrameTest, OneFrameRunsMessagesCallbacksAndPassesInTheirOrder)
{
    Camera& camera = MakeCamera("Main");
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.AddRenderCallback(&Stage, const_cast<char*>("stage 2"), 2);
    camera.AddRenderCallback(&Stage, const_cast<char*>("stage 0"), 0);
    camera.AddRenderCallback(&Stage, const_cast<char*>("stage 1"), 1);
    Frame();
    // Stage 1 runs before event 10, then the forward clear; stage 0 before event 16, stage 2
    // before 17; the final image effects come after "OnPostRender".
    EXPECT_EQ(log, (Lines{"OnPreCull", "render start", "OnPreRender", "stage 1 clears 0", "motion vectors", "halos", "effects opaque stereo 0",
                          "stage 0 clears 1", "stage 2 clears 1", "OnPostRender", "effects final stereo 0"}));
    const std::vector<GfxCall> clears = ClearCalls();
    ASSERT_EQ(clears.size(), 1u);
    const ColorRGBAf bg = camera.GetBackgroundColor();
    EXPECT_EQ(clears[0].args[0], "7");
    EXPECT_EQ(clears[0].args[1], gfx_recording::Arg(bg));
    EXPECT_EQ(camera.GetRenderLoop().context, nullptr);
    EXPECT_FALSE(camera.IsRendering());
    EXPECT_FALSE(camera.IsCulling());
}

TEST_F(CameraFrameTest, TheSkyboxDrawsBetweenTheOpaqueAndMotionPasses)
{
    Camera& camera = MakeCamera("Sky");
    s_Skybox = &camera; // any object stands for the material
    Frame();
    EXPECT_EQ(log, (Lines{"OnPreCull", "render start", "OnPreRender", "skybox", "motion vectors", "halos", "effects opaque stereo 0", "OnPostRender",
                          "effects final stereo 0"}));
}

TEST_F(CameraFrameTest, AnEnabledSkyboxComponentWithAMaterialReplacesTheRenderSettingsSkybox)
{
    Camera& camera = MakeCamera("Own sky");
    Material* settingsSky = CreateObjectFromCode<Material>();
    Material* ownSky = CreateObjectFromCode<Material>();
    SkyboxComponent* component = CreateObjectFromCode<SkyboxComponent>();
    camera.GetGameObject().AddComponentInternal(component);
    objects.insert(objects.end(), {settingsSky->GetInstanceID(), ownSky->GetInstanceID(), component->GetInstanceID()});
    s_Skybox = settingsSky;

    // No material on the component: the render settings' one.
    EXPECT_EQ(camera.GetSkyboxMaterial(), settingsSky);
    component->SetMaterial(ownSky);
    EXPECT_EQ(camera.GetSkyboxMaterial(), ownSky);
    Frame();
    EXPECT_EQ(s_DrawnSkybox, ownSky);
    // Disabled, the component is passed over.
    component->SetEnabled(false);
    EXPECT_EQ(camera.GetSkyboxMaterial(), settingsSky);
    component->SetEnabled(true);
    // With no render settings' material the component's alone makes the clear leave colour to the skybox.
    s_Skybox = nullptr;
    device.ClearLog();
    camera.ClearTarget(false);
    ASSERT_EQ(ClearCalls().size(), 1u);
    EXPECT_EQ(ClearCalls()[0].args[0], "6");
    // A material that is gone is no material.
    DeleteObjectInternal(ownSky);
    EXPECT_EQ(camera.GetSkyboxMaterial(), nullptr);
}

// Stored form: enabled byte, padding, then the material reference.
TEST_F(CameraFrameTest, TheSkyboxComponentsStoredFormReadsFromHandLaidBytesAndWritesThemBack)
{
    Material* sky = CreateObjectFromCode<Material>();
    SkyboxComponent* component = CreateObjectFromCode<SkyboxComponent>();
    objects.insert(objects.end(), {sky->GetInstanceID(), component->GetInstanceID()});
    StoredBytes stored;
    stored.UInt8(0).Pad().Int32(sky->GetInstanceID()).Int64(0);
    ASSERT_EQ(ReadObject(*component, stored.bytes, kTransferSkipObjectLinks), stored.bytes.size());
    EXPECT_FALSE(component->GetEnabled());
    EXPECT_EQ(component->GetMaterial(), sky);
    EXPECT_EQ(WriteObject(*component, kTransferSkipObjectLinks), stored.bytes);
    EXPECT_EQ(FindTypeByPersistentTypeID(45), SkyboxComponent::GetTypeStatic());
}

// Stored form: enabled byte, padding, near, far, field of view, aspect, orthographic byte,
// padding, orthographic size, the material reference, the ignored layers' bits.
TEST_F(CameraFrameTest, TheProjectorsStoredFormReadsFromHandLaidBytesAndWritesThemBack)
{
    Material* cookie = CreateObjectFromCode<Material>();
    Projector* projector = CreateObjectFromCode<Projector>();
    objects.insert(objects.end(), {cookie->GetInstanceID(), projector->GetInstanceID()});
    StoredBytes stored;
    stored.UInt8(0).Pad().Float(0.5f).Float(30.0f).Float(45.0f).Float(2.0f).UInt8(1).Pad().Float(3.0f);
    stored.Int32(cookie->GetInstanceID()).Int64(0).UInt32(0x10);
    ASSERT_EQ(ReadObject(*projector, stored.bytes, kTransferSkipObjectLinks), stored.bytes.size());
    const ProjectorSettings& s = projector->GetSettings();
    EXPECT_FALSE(projector->GetEnabled());
    EXPECT_EQ(s.nearClipPlane, 0.5f);
    EXPECT_EQ(s.farClipPlane, 30.0f);
    EXPECT_EQ(s.fieldOfView, 45.0f);
    EXPECT_EQ(s.aspectRatio, 2.0f);
    EXPECT_TRUE(s.orthographic);
    EXPECT_EQ(s.orthographicSize, 3.0f);
    EXPECT_EQ(projector->GetMaterial(), cookie);
    EXPECT_EQ(s.ignoreLayers, 0x10u);
    EXPECT_EQ(WriteObject(*projector, kTransferSkipObjectLinks), stored.bytes);
    EXPECT_EQ(FindTypeByPersistentTypeID(119), Projector::GetTypeStatic());
}

TEST_F(CameraFrameTest, AProjectorIsOneOfTheRenderManagersProjectorsWhileItIsEnabled)
{
    Camera& camera = MakeCamera("Projecting");
    Projector* projector = CreateObjectFromCode<Projector>();
    camera.GetGameObject().AddComponentInternal(projector);
    objects.push_back(projector->GetInstanceID());
    const RenderManager::ProjectorMap& projectors = GetRenderManager().GetProjectors();
    EXPECT_EQ(projectors.count(projector->GetKey()), 1u);
    projector->SetEnabled(false);
    EXPECT_EQ(projectors.count(projector->GetKey()), 0u);
    projector->SetEnabled(true);
    EXPECT_EQ(projectors.count(projector->GetKey()), 1u);
    camera.GetGameObject().SetActive(false);
    EXPECT_TRUE(projectors.empty());
}

TEST_F(CameraFrameTest, ClearModesWithAndWithoutASkyboxMaterial)
{
    struct Case
    {
        uint32_t mode;
        bool skybox;
        bool fullClears;
        int bits; // -1: no clear
        bool background;
    } cases[] = {
        {kCameraClearSkybox, false, false, 7, true},
        {kCameraClearSkybox, true, false, 6, false},
        {kCameraClearSkybox, true, true, 7, false},
        {kCameraClearSolidColor, false, false, 7, true},
        {kCameraClearSolidColor, true, false, 7, true},
        {kCameraClearDepth, false, false, 6, true},
        {kCameraClearDepth, true, false, 6, true},
        {kCameraClearNothing, false, false, -1, true},
        {kCameraClearNothing, true, false, -1, true},
    };
    Camera& camera = MakeCamera("Clear");
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    for (const Case& c : cases)
    {
        device.ClearLog();
        device.Caps().alwaysClearColor = c.fullClears;
        camera.SetClearFlags(c.mode);
        s_Skybox = c.skybox ? &camera : nullptr;
        camera.ClearTarget(false);
        const std::vector<GfxCall> clears = ClearCalls();
        const std::string what = "mode " + std::to_string(c.mode) + (c.skybox ? " sky" : "") + (c.fullClears ? " full" : "");
        if (c.bits < 0)
        {
            EXPECT_TRUE(clears.empty()) << what;
            continue;
        }
        ASSERT_EQ(clears.size(), 1u) << what;
        EXPECT_EQ(clears[0].args[0], std::to_string(c.bits)) << what;
        EXPECT_EQ(clears[0].args[1], gfx_recording::Arg(c.background ? ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f) : ColorRGBAf(0, 0, 0, 0))) << what;
        EXPECT_EQ(clears[0].args[2], "1") << what;
        EXPECT_EQ(clears[0].args[3], "0") << what;
        // The colour-only clear keeps only the colour bit.
        device.ClearLog();
        camera.ClearTarget(true);
        EXPECT_EQ(ClearCalls()[0].args[0], std::to_string(c.bits & 1)) << what;
    }
    device.Caps().alwaysClearColor = false;
}

// The statistics clock reads these in turn.
uint64_t s_ClockReadings[4];
int s_ClockReads = 0;
uint64_t ScriptedClock() { return s_ClockReadings[s_ClockReads++ % 4]; }

TEST_F(CameraFrameTest, EachClearAddsTheTimeItTookToTheDevicesClearTime)
{
    Camera& camera = MakeCamera("Timed");
    camera.SetClearFlags(kCameraClearSolidColor);
    const uint64_t readings[4] = {100, 350, 1000, 1600};
    std::copy(readings, readings + 4, s_ClockReadings);
    s_ClockReads = 0;
    ScopedTestHook<uint64_t()> clock(gGfxStatsClockHook, &ScriptedClock);
    const uint64_t before = device.GetFrameStats().clearTime;
    camera.ClearTarget(false);
    EXPECT_EQ(device.GetFrameStats().clearTime - before, 250u);
    camera.ClearTarget(true);
    EXPECT_EQ(device.GetFrameStats().clearTime - before, 850u);
    // Clearing nothing takes no time and reads no clock.
    camera.SetClearFlags(kCameraClearNothing);
    camera.ClearTarget(false);
    EXPECT_EQ(s_ClockReads, 4);
    EXPECT_EQ(device.GetFrameStats().clearTime - before, 850u);
}

TEST_F(CameraFrameTest, AnSRGBWritingDeviceClearsWithTheLinearBackground)
{
    Camera& camera = MakeCamera("Linear");
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetBackgroundColor(ColorRGBAf(0.5f, 1.0f, 0.02f, 0.5f));
    device.SetSRGBWrite(true);
    device.ClearLog();
    camera.ClearTarget(false);
    const float half = powf((0.5f + 0.055f) / 1.055f, 2.4f);
    ASSERT_EQ(ClearCalls().size(), 1u);
    EXPECT_EQ(ClearCalls()[0].args[1], gfx_recording::Arg(ColorRGBAf(half, 1.0f, 0.02f / 12.92f, 0.5f)));
    device.SetSRGBWrite(false);
}

TEST_F(CameraFrameTest, TheSetUpWritesTheCamerasBuiltIns)
{
    Camera& camera = MakeCamera("Builtins");
    camera.SetNear(0.3f);
    camera.SetFar(1000.0f);
    TransformOf(camera).SetPosition(Vector3f(1, 2, 3));
    for (bool reversed : {false, true})
    {
        device.Caps().usesReversedZBuffer = reversed;
        camera.SetupRender(PassContext(), 0);
        const BuiltinParamValues& b = device.GetBuiltinParamValues();
        const Vector4f z = b.vectors[kCameraBuiltinZBufferParams];
        const float r = 1000.0f / 0.3f;
        EXPECT_NEAR(z.x, reversed ? r - 1 : 1 - r, 0.05f);
        EXPECT_NEAR(z.y, reversed ? 1.0f : r, 0.05f);
        EXPECT_NEAR(z.z, reversed ? (r - 1) / 1000 : (1 - r) / 1000, 1e-4f);
        EXPECT_NEAR(z.w, reversed ? 0.001f : r / 1000, 1e-5f);
        const Vector4f p = b.vectors[kCameraBuiltinProjectionParams];
        EXPECT_NEAR(p.y, 0.3f, 1e-4f);
        EXPECT_NEAR(p.z, 1000.0f, 0.1f);
        EXPECT_NEAR(p.w, 0.001f, 1e-6f);
        const Vector4f pos = b.vectors[kCameraBuiltinWorldSpaceCameraPos];
        EXPECT_EQ(pos.x, 1.0f);
        EXPECT_EQ(pos.z, 3.0f);
        EXPECT_EQ(pos.w, 0.0f);
        // 1000 x 500 screen: (w, h, 1 + 1/w, 1 + 1/h).
        const Vector4f s = b.vectors[kCameraBuiltinScreenParams];
        EXPECT_EQ(s.x, 1000.0f);
        EXPECT_EQ(s.y, 500.0f);
        EXPECT_FLOAT_EQ(s.z, 1.001f);
        EXPECT_FLOAT_EQ(s.w, 1.002f);
        // Perspective: the last of the orthographic parameters is 0.
        EXPECT_EQ(b.vectors[kCameraBuiltinOrthoParams].w, 0.0f);
        // World-to-camera flips z of the view: the camera position goes to the origin.
        const Matrix4x4f& w2c = b.matrices[kCameraBuiltinWorldToCamera];
        EXPECT_NEAR(w2c.Get(2, 3), -3.0f, 1e-5f);
        EXPECT_NEAR(w2c.Get(0, 3), -1.0f, 1e-5f);
        EXPECT_NEAR(w2c.Get(2, 2), 1.0f, 1e-5f);
    }
    device.Caps().usesReversedZBuffer = false;
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(4);
    camera.SetupRender(PassContext(), 0);
    const Vector4f o = device.GetBuiltinParamValues().vectors[kCameraBuiltinOrthoParams];
    EXPECT_FLOAT_EQ(o.x, 4 * camera.GetAspect());
    EXPECT_EQ(o.y, 4.0f);
    EXPECT_EQ(o.w, 1.0f);
}

// "_Reflection" is the rotation of the world-to-camera matrix with its y column negated, and
// no translation: worked out by hand for a camera at (1, 2, 3) turned 90 degrees about y, whose
// world-to-camera rotation maps +x to camera +z and +z to camera -x.
TEST_F(CameraFrameTest, TheSetUpGivesThePassTheReflectionOfTheCamerasRotation)
{
    // The player's start-up makes the property-name registry; unless an earlier test left one
    // running, the test makes its own.
    struct NameRegistry
    {
        const bool made = !ResolveFastPropertyName("_Reflection").IsValid();
        NameRegistry()
        {
            if (made)
                InitializeFastPropertyNames();
        }
        ~NameRegistry()
        {
            if (made)
                CleanupFastPropertyNames();
        }
    } names;
    Camera& camera = MakeCamera("Reflection");
    TransformOf(camera).SetPosition(Vector3f(1, 2, 3));
    TransformOf(camera).SetRotation(Quaternionf(0, 0.70710678f, 0, 0.70710678f));
    ShaderStateContext& pass = PassContext();
    camera.SetupRender(pass, 0);
    const int offset = pass.properties.FindMatrixPropertyOffset(ResolveFastPropertyName("_Reflection"));
    ASSERT_GE(offset, 0);
    const Matrix4x4f& reflection = pass.properties.GetValueAt<Matrix4x4f>(offset);
    const float expected[4][4] = {{0, 0, -1, 0}, {0, -1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(reflection.Get(r, c), expected[r][c], 1e-5f) << r << ", " << c;
}

// Vectors worked out by hand from the view's third row, d: the tangent is d x up, the normal
// up x tangent, the angle atan2(-tangent.x, tangent.z) in [0, 2 pi).
TEST_F(CameraFrameTest, TheSetUpFacesBillboardsTheCamerasWayAndFollowsTheQualityLevel)
{
    Camera& camera = MakeCamera("Billboards");
    TransformOf(camera).SetPosition(Vector3f(1, 2, 3));
    ShaderStateContext& pass = PassContext();
    const int keyword = GetBillboardFaceCameraKeyword();
    pass.keywords.Enable(keyword);
    // Looking along +z, the view's third row is (0, 0, -1).
    camera.SetupRender(pass, 0);
    const BuiltinParamValues& b = device.GetBuiltinParamValues();
    EXPECT_FALSE(pass.keywords.IsEnabled(keyword)) << "no quality settings: billboards face the camera plane";
    EXPECT_NEAR(b.vectors[109].x, 1.0f, 1e-6f); // tangent (1, 0, 0)
    EXPECT_NEAR(b.vectors[109].z, 0.0f, 1e-6f);
    EXPECT_NEAR(b.vectors[108].z, -1.0f, 1e-6f); // normal (0, 0, -1)
    EXPECT_EQ(b.vectors[110].x, 1.0f);
    EXPECT_EQ(b.vectors[110].z, 3.0f);
    EXPECT_NEAR(b.vectors[110].w, 1.5f * 3.14159265f, 1e-5f);

    QualitySettings* quality = CreateObjectFromCode<QualitySettings>();
    SetGlobalManager(kQualitySettingsSlot, quality);
    quality->GetLevelsForWriting()[size_t(quality->GetCurrentIndex())].billboardsFaceCameraPosition = true;
    // Turned 90 degrees about y, the camera looks along +x: the third row is (-1, 0, 0).
    TransformOf(camera).SetRotation(Quaternionf(0, 0.70710678f, 0, 0.70710678f));
    camera.SetupRender(pass, 0);
    EXPECT_TRUE(pass.keywords.IsEnabled(keyword));
    EXPECT_NEAR(b.vectors[109].x, 0.0f, 1e-5f); // tangent (0, 0, -1)
    EXPECT_NEAR(b.vectors[109].z, -1.0f, 1e-5f);
    EXPECT_NEAR(b.vectors[108].x, -1.0f, 1e-5f); // normal (-1, 0, 0)
    EXPECT_NEAR(b.vectors[110].w, 3.14159265f, 1e-5f);
    SetGlobalManager(kQualitySettingsSlot, nullptr);
    DeleteObjectInternal(quality);
    pass.keywords.Disable(keyword);
}

TEST_F(CameraFrameTest, ACameraRenderingItselfInOnPreRenderIsWarnedAndTheNestedRenderDrawsNothing)
{
    MakeCamera("Loop").SetClearFlags(kCameraClearSolidColor);
    s_OnPreRender = [](Camera& c) {
        if (s_Results != nullptr)
            c.Render(*s_Results, PassContext(), nullptr, 4, Camera::DefaultPerformRenderFunction::Instance(), nullptr);
    };
    ScopedLogCapture capture;
    Frame();
    EXPECT_EQ(capture.Count("Attempting to render from camera 'Loop' that is currently being used to render. Create a copy of the camera "
                            "(Camera.CopyFrom) if you wish to do this."),
              1);
    EXPECT_EQ(ClearCalls().size(), 1u);
    EXPECT_EQ(std::count(log.begin(), log.end(), "OnPostRender"), 1);
}

void PostRenderCallbackLog(Camera&) { Log("post-render callback"); }

TEST_F(CameraFrameTest, AReplacementRenderSendsNoRenderMessagesAndSkipsTheFlarePass)
{
    Camera& camera = MakeCamera("Swap");
    GameObject* shader = CreateObjectFromCode<GameObject>();
    objects.push_back(shader->GetInstanceID());

    CullResults own;
    camera.Cull(own);
    camera.Render(own, PassContext(), nullptr, kRenderFlagExplicit, Camera::DefaultPerformRenderFunction::Instance(), &PostRenderCallbackLog);
    const Lines plain = log;
    EXPECT_NE(std::find(plain.begin(), plain.end(), "OnPreRender"), plain.end());
    EXPECT_NE(std::find(plain.begin(), plain.end(), "OnPostRender"), plain.end());
    EXPECT_NE(std::find(plain.begin(), plain.end(), "post-render callback"), plain.end());

    log.clear();
    CullResults replaced;
    camera.CullWithReplacement(shader, "RenderType", replaced);
    EXPECT_EQ(replaced.replacementShader, shader->GetInstanceID());
    camera.Render(replaced, PassContext(), nullptr, kRenderFlagExplicit | kRenderFlagReplacement, Camera::DefaultPerformRenderFunction::Instance(),
                  &PostRenderCallbackLog);
    EXPECT_EQ(std::count(log.begin(), log.end(), "OnPreCull"), 1) << "the cull still sends its message";
    EXPECT_EQ(std::count(log.begin(), log.end(), "OnPreRender"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "OnPostRender"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "post-render callback"), 0) << "halos, flares and OnRenderObject are skipped";
}

TEST_F(CameraFrameTest, ACameraCullingItselfInOnPreCullIsRefused)
{
    MakeCamera("Twice");
    s_OnPreCull = [](Camera& c) {
        CullResults inner;
        c.Cull(inner);
        EXPECT_FALSE(inner.isCulled);
    };
    ScopedLogCapture capture;
    Frame();
    EXPECT_EQ(capture.Count("Recursive culling with the same camera is not possible for camera with name 'Twice'."), 1);
    // The outer cull went on and the camera rendered.
    EXPECT_EQ(std::count(log.begin(), log.end(), "OnPreCull"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "OnPostRender"), 1);
}

TEST_F(CameraFrameTest, ACameraMadeInvalidInOnPreRenderWarnsDrawsNothingAndReleasesItsResults)
{
    Camera& camera = MakeCamera("Shrunk");
    camera.SetClearFlags(kCameraClearSolidColor);
    s_OnPreRender = [](Camera& c) { c.SetNormalizedViewportRect(Rectf{0, 0, 0, 1}); };
    ScopedLogCapture capture;
    Frame();
    EXPECT_EQ(capture.Count("After executing OnPreRender callback, Camera 'Shrunk' is no longer valid to use for rendering."), 1);
    EXPECT_TRUE(ClearCalls().empty());
    EXPECT_EQ(std::count(log.begin(), log.end(), "OnPostRender"), 0);
    EXPECT_EQ(camera.GetRenderLoop().context, nullptr);
    EXPECT_FALSE(camera.IsRendering());
    // A valid camera renders again the next frame.
    s_OnPreRender = nullptr;
    camera.SetNormalizedViewportRect(Rectf{0, 0, 1, 1});
    Frame();
    EXPECT_EQ(ClearCalls().size(), 1u);
}

TEST_F(CameraFrameTest, ACameraDisabledInOnPreCullStopsUnlessTheCullIsExplicit)
{
    Camera& camera = MakeCamera("Off");
    s_OnPreCull = [](Camera& c) { c.SetEnabled(false); };
    CullResults frame;
    camera.Cull(frame);
    EXPECT_FALSE(frame.isCulled);
    camera.SetEnabled(true);
    CullResults scripted;
    camera.CullWithReplacement(nullptr, "", scripted);
    EXPECT_TRUE(scripted.isCulled);
    EXPECT_FALSE(camera.IsCulling());
}

TEST_F(CameraFrameTest, PlanarLayerDistancesStartAtTheCameraPlane)
{
    Camera& camera = MakeCamera("Layers");
    camera.SetFar(1000);
    float distances[32] = {};
    distances[6] = 100;
    camera.SetLayerCullDistances(distances);
    TransformOf(camera).SetPosition(Vector3f(0, 0, -10));
    SceneCullingParameters p;
    camera.CalculateCullingParameters(p);
    EXPECT_EQ(p.layerCullMode, kLayerCullPlanar);
    // A camera looks along its transform's +z: from z = -10 a point at view distance t sits at
    // z = t - 10, and the layer plane (normal -z) keeps it while L - z > 0, so L = distance - 10.
    EXPECT_FLOAT_EQ(p.layerCullDistances[5], 990.0f);
    EXPECT_FLOAT_EQ(p.layerCullDistances[6], 90.0f);
    const Plane& nearPlane = p.cullingPlanes[kPlaneFrustumNear];
    EXPECT_NEAR(nearPlane.normal.z, 1.0f, 1e-6f);
    EXPECT_NEAR(nearPlane.GetDistanceToPoint(Vector3f(0, 0, -9.7f)), 0.0f, 1e-4f);
    EXPECT_NEAR(p.cullingPlanes[kPlaneFrustumFar].GetDistanceToPoint(Vector3f(0, 0, 990)), 0.0f, 1e-3f);
    // Layer 6 keeps a point 99 ahead of the camera plane and drops one 101 ahead.
    const Vector3f normal = p.cullingPlanes[kPlaneFrustumFar].normal;
    EXPECT_GT(Dot(normal, Vector3f(0, 0, 89)) + p.layerCullDistances[6], 0.0f);
    EXPECT_LT(Dot(normal, Vector3f(0, 0, 91)) + p.layerCullDistances[6], 0.0f);
    EXPECT_EQ(p.secondSceneMask, uint64_t(1) << 63);
    camera.SetLayerCullSpherical(true);
    camera.CalculateCullingParameters(p);
    EXPECT_EQ(p.layerCullMode, kLayerCullSpherical);
    EXPECT_EQ(p.layerCullDistances[5], 0.0f);
    EXPECT_EQ(p.layerCullDistances[6], 100.0f);
}

TEST_F(CameraFrameTest, RenderingPathFallsBackToForward)
{
    Camera& camera = MakeCamera("Path");
    struct Case
    {
        int32_t path;
        bool shading, lighting, orthographic;
        int32_t expected;
    } cases[] = {{3, false, true, false, 1}, {3, true, false, false, 3}, {2, true, true, true, 1}, {2, false, true, false, 2}, {0, false, false, false, 0}};
    for (const Case& c : cases)
    {
        camera.SetRenderingPath(c.path);
        device.Caps().supportsDeferredShading = c.shading;
        device.Caps().supportsDeferredLighting = c.lighting;
        camera.SetOrthographic(c.orthographic);
        EXPECT_EQ(camera.CalculateRenderingPath(), c.expected) << c.path;
    }
}

TEST_F(CameraFrameTest, AScriptRequestedRenderDrawsADisabledCameraAndRestoresTheDevice)
{
    Camera& camera = MakeCamera("Script");
    camera.SetClearFlags(kCameraClearSolidColor);
    camera.SetEnabled(false);
    const RectInt viewport{3, 4, 50, 60};
    device.SetViewport(viewport);
    device.ClearLog();
    camera.StandaloneRender(0, nullptr, "");
    EXPECT_EQ(log, (Lines{"OnPreCull", "render start", "OnPreRender", "motion vectors", "halos", "effects opaque stereo 0", "OnPostRender",
                          "effects final stereo 0"}));
    EXPECT_EQ(ClearCalls().size(), 1u);
    EXPECT_EQ(gfx_recording::Arg(device.GetViewport()), gfx_recording::Arg(viewport));
    EXPECT_FALSE(camera.IsInStandaloneRender());
    // A render asked for from inside a script-requested render is ignored.
    s_OnPreRender = [](Camera& c) { c.StandaloneRender(0, nullptr, ""); };
    log.clear();
    camera.StandaloneRender(0, nullptr, "");
    EXPECT_EQ(std::count(log.begin(), log.end(), "OnPreRender"), 1);
}

namespace
{
// An active pipeline asset's stand-in; its render of a camera list goes to the frame's log.
struct ActivePipeline : IScriptableRenderPipeline
{
    bool IsActive() override { return true; }
    void RenderCameras(const dynamic_array<Camera*>&) override { Log("pipeline frame loop"); }
    int32_t GetDefaultMaterialID(int32_t) override { return 0; }
};
void (*s_InPipeline)(Camera&) = nullptr;
void PipelineRender(ScriptableRenderContext&, const dynamic_array<Camera*>& cameras, void (*callback)(void*), void*)
{
    std::string line = "pipeline";
    for (Camera* c : cameras)
        line += std::string(" ") + c->GetGameObject().GetName() + (c->IsRendering() ? " rendering" : "");
    Log(line + (callback != nullptr ? " callback" : ""));
    if (s_InPipeline != nullptr && !cameras.empty())
        s_InPipeline(*cameras[0]);
}
void ShrinkOnRenderStart(Camera* camera) { camera->SetNormalizedViewportRect(Rectf{0, 0, 0, 1}); }
} // namespace

TEST_F(CameraFrameTest, AScriptRequestedRenderUnderAPipelineHandsTheCameraAloneToIt)
{
    ActivePipeline pipeline;
    ScopedSlotInstall<IScriptableRenderPipeline> install(gScriptableRenderPipeline, &pipeline);
    ScopedTestHook<PipelineRenderCamerasFunction> hook(gPipelineRenderCamerasHook, &PipelineRender);
    Camera& camera = MakeCamera("Piped");
    camera.SetEnabled(false);
    MakeCamera("Other");
    GUILayer* layer = nullptr;
    StubGUIElement* element = AddLoggingGUILayer(camera, layer);

    // No cull and no built-in messages: the pipeline renders, then the GUI layer draws.
    camera.StandaloneRender(0, nullptr, "");
    EXPECT_EQ(log, (Lines{"render start", "pipeline Piped rendering", "gui 0,0,1000,500"}));
    EXPECT_FALSE(camera.IsRendering());
    EXPECT_FALSE(camera.IsInStandaloneRender());

    // Asked for again from inside the pipeline's render: warned, and nothing more is drawn.
    s_InPipeline = [](Camera& c) { c.StandaloneRenderWithPipeline(PassContext(), kRenderFlagExplicit, nullptr, nullptr); };
    log.clear();
    {
        ScopedLogCapture capture;
        camera.StandaloneRender(0, nullptr, "");
        EXPECT_EQ(capture.Count("Attempting to render from camera 'Piped' that is current being used for rendering. Create a copy of the camera "
                                "(Camera.CopyFrom) if you wish to do this."),
                  1);
    }
    s_InPipeline = nullptr;
    EXPECT_EQ(std::count(log.begin(), log.end(), "render start"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "gui 0,0,1000,500"), 1);

    // Made invalid by a camera-render-start callback: warned, the pipeline is not called.
    GlobalCallbacks::Get().cameraRenderStart.Register(&ShrinkOnRenderStart);
    log.clear();
    {
        ScopedLogCapture capture;
        camera.StandaloneRender(0, nullptr, "");
        EXPECT_EQ(capture.Count("After executing OnPreRender callback, camera 'Piped' is no longer valid to use for rendering."), 1);
    }
    GlobalCallbacks::Get().cameraRenderStart.Unregister(&ShrinkOnRenderStart);
    EXPECT_EQ(log, (Lines{"render start"}));
    EXPECT_FALSE(camera.IsRendering());
    element->SetEnabled(false);
}

namespace
{
// Notes in the frame's log when the camera waits for the particle jobs.
class LoggingParticles : public IParticleSystem
{
public:
    explicit LoggingParticles(std::vector<std::string>& lines) : m_Lines(lines) {}
    void SyncAllJobs() override { m_Lines.push_back("particles synced"); }

private:
    std::vector<std::string>& m_Lines;
};
} // namespace

TEST_F(CameraFrameTest, ACameraWaitsForTheParticleJobsBeforeItRenders)
{
    Camera& camera = MakeCamera("Main");
    LoggingParticles particles(log);
    ScopedSlotInstall<IParticleSystem> install(gIParticleSystem, &particles);
    camera.StandaloneRender(0, nullptr, "");
    const auto synced = std::find(log.begin(), log.end(), "particles synced");
    ASSERT_NE(synced, log.end());
    EXPECT_LT(synced - log.begin(), std::find(log.begin(), log.end(), "render start") - log.begin());
}

TEST_F(CameraFrameTest, TheGUILayerDrawsItsElementsOverTheCameraRectAfterTheFinalImageEffects)
{
    Camera& camera = MakeCamera("Main");
    camera.SetNormalizedViewportRect(Rectf{0.5f, 0, 0.5f, 1});
    GUILayer* layer = nullptr;
    StubGUIElement* element = AddLoggingGUILayer(camera, layer);
    Frame();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2], "effects final stereo 0");
    EXPECT_EQ(log.back(), "gui 500,0,500,500");
    // A disabled layer draws nothing.
    layer->SetEnabled(false);
    log.clear();
    Frame();
    EXPECT_EQ(std::count(log.begin(), log.end(), "gui 500,0,500,500"), 0);
    element->SetEnabled(false);
}

TEST_F(CameraFrameTest, AStereoCameraAnnouncesItsStereoModeToTheTemporaryPoolForItsImageEffects)
{
    Camera& camera = MakeCamera("Eyes");
    FakeXRCameraDevice xr(true);
    {
        ScopedSlotInstall<IXRCameraDevice> install(gXRCameraDevice, &xr);
        CullResults results;
        camera.Cull(results);
        Render(camera, results, 4);
    }
    // Eye by eye: mode 1 while the image effects run, back to 0 after.
    EXPECT_NE(std::find(log.begin(), log.end(), "effects opaque stereo 1"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "effects final stereo 1"), log.end());
    EXPECT_EQ(GetRenderBufferStereoMode(), 0);
    // A mono camera announces none.
    log.clear();
    CullResults results;
    camera.Cull(results);
    Render(camera, results, 4);
    EXPECT_NE(std::find(log.begin(), log.end(), "effects opaque stereo 0"), log.end());
}

TEST_F(CameraFrameTest, AStereoCameraDrawsWhereTheDevicePutsItsEyes)
{
    Camera& camera = MakeCamera("Eyes");
    camera.SetNormalizedViewportRect(Rectf{0.1f, 0, 0.8f, 1});
    FakeXRCameraDevice xr(true);
    ScopedSlotInstall<IXRCameraDevice> install(gXRCameraDevice, &xr);
    // Without eye viewports each eye keeps the device's viewport and the stack the camera's rectangle.
    device.SetViewport(RectInt{1, 2, 3, 4});
    device.ClearLog();
    camera.SetupStereoEyes();
    EXPECT_EQ(device.Table({"SetStereoEyeViewport"}), (Lines{"SetStereoEyeViewport(0, {1,2,3,4})", "SetStereoEyeViewport(1, {1,2,3,4})"}));
    EXPECT_EQ(MakeCameraStackKey(camera).viewport, (Rectf{0.1f, 0, 0.8f, 1}));

    // The eye texture is 256 x 256: eye 0 spans 0.1 to 0.5 of its width, 25.6 pixels on and
    // ceil(102.4) wide; eye 1 starts at 128.
    xr.eyeViewports = true;
    device.ClearLog();
    camera.SetupStereoEyes();
    EXPECT_EQ(device.Table({"SetStereoEyeViewport"}), (Lines{"SetStereoEyeViewport(0, {26,0,103,256})", "SetStereoEyeViewport(1, {128,0,103,256})"}));
    const Rectf key = MakeCameraStackKey(camera).viewport;
    EXPECT_FLOAT_EQ(key.x, 0.1f) << "the first eye's";
    EXPECT_FLOAT_EQ(key.width, 0.4f);
    // Only the left eye targeted: its rectangle and no other eye's.
    CameraState& state = const_cast<CameraState&>(camera.GetState());
    state.m_TargetEye = 1;
    device.ClearLog();
    camera.SetupStereoEyes();
    EXPECT_EQ(device.Table({"SetStereoEyeViewport"}), (Lines{"SetStereoEyeViewport(0, {26,0,103,256})"}));
    state.m_TargetEye = 2;
    EXPECT_FLOAT_EQ(MakeCameraStackKey(camera).viewport.x, 0.5f) << "the right eye is the first targeted";
}

// ---- stereo renders against the scripted device ----

namespace
{
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (std::fabs(a[i] - b[i]) > 1e-6f)
            return false;
    return true;
}

Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m;
    m.MakeTranslation(Vector3f(x, y, z));
    return m;
}

Matrix4x4f Perspective(float fov)
{
    Matrix4x4f m;
    m.MakePerspective(fov, 1.0f, 0.3f, 1000.0f);
    return m;
}

// What each eye's render saw of the camera.
struct RecordingEyes : Camera::PerformEyeRenderFunction
{
    struct Eye
    {
        Matrix4x4f view, projection;
        int32_t flags;
        const CullResults* results; // only compared: the render's results are gone after it
        bool stereoCull;
        Matrix4x4f cullingMatrix;
        float separation, aspect;
    };
    std::vector<Eye> eyes;
    bool operator()(Camera* camera, CullResults* results, int32_t flags) override
    {
        eyes.push_back(Eye{camera->GetWorldToCameraMatrix(), camera->GetProjectionMatrix(), flags, results, results->parameters.stereo, results->parameters.cullingMatrix,
                           camera->GetRenderMatrices().stereoSeparation, camera->GetAspect()});
        return results->isCulled;
    }
};

std::vector<Matrix4x4f> s_CullViews;
void RecordCullView(Camera& camera) { s_CullViews.push_back(camera.GetWorldToCameraMatrix()); }

// The player settings with a stereo rendering path, for one test.
struct ScopedStereoPath
{
    Object* saved = GetGlobalManagerPtr(kPlayerSettingsSlot);
    PlayerSettings* settings = CreateObjectFromCode<PlayerSettings>();
    explicit ScopedStereoPath(int32_t path)
    {
        settings->m_StereoRenderingPath = path;
        SetGlobalManager(kPlayerSettingsSlot, settings);
    }
    ~ScopedStereoPath()
    {
        SetGlobalManager(kPlayerSettingsSlot, saved);
        DeleteObjectInternal(settings);
    }
};

class StereoRenderTest : public CameraFrameTest
{
protected:
    void SetUp() override
    {
        CameraFrameTest::SetUp();
        xr.views[0] = Translation(0.032f, 0, 0); // the left eye sits at x = -0.032
        xr.views[1] = Translation(-0.032f, 0, 0);
        xr.projections[0] = Perspective(90);
        xr.projections[1] = Perspective(80);
        s_CullViews.clear();
        s_OnPreCull = &RecordCullView;
    }
    FakeXRCameraDevice xr{true};
    ScopedSlotInstall<IXRCameraDevice> install{gXRCameraDevice, &xr};
    RecordingEyes eyes;
};
} // namespace

TEST_F(StereoRenderTest, EyeByEyeEachEyeRendersWithTheDevicesMatricesThenTheCameraIsItsOwnAgain)
{
    Camera& camera = MakeCamera("Eyes");
    const Rectf viewport{0.1f, 0, 0.8f, 1};
    camera.SetNormalizedViewportRect(viewport);
    const Matrix4x4f view = camera.GetWorldToCameraMatrix(), projection = camera.GetProjectionMatrix();
    const float aspect = camera.GetAspect();
    xr.aspect = 0.9f;
    xr.cullView = Translation(0, 0, -0.1f);
    camera.StereoRender(4, 0, eyes);

    // Both eyes targeted: one cull with the device's combined view serves both.
    ASSERT_EQ(s_CullViews.size(), 1u);
    EXPECT_TRUE(SameMatrix(s_CullViews[0], xr.cullView));
    EXPECT_EQ(xr.calls, (Lines{"begin 0", "end 0 drawn", "begin 1", "end 1 drawn"}));
    ASSERT_EQ(eyes.eyes.size(), 2u);
    for (int eye = 0; eye < 2; ++eye)
    {
        EXPECT_TRUE(SameMatrix(eyes.eyes[eye].view, xr.views[eye])) << eye;
        EXPECT_TRUE(SameMatrix(eyes.eyes[eye].projection, xr.projections[eye])) << eye;
        EXPECT_EQ(eyes.eyes[eye].flags, 4) << eye;
        EXPECT_FLOAT_EQ(eyes.eyes[eye].separation, 0.064f) << "the device's separation";
        EXPECT_FLOAT_EQ(eyes.eyes[eye].aspect, 0.9f) << "the device's aspect";
        EXPECT_TRUE(eyes.eyes[eye].stereoCull);
    }
    EXPECT_EQ(eyes.eyes[0].results, eyes.eyes[1].results);
    // The camera's own matrices, viewport and implicit aspect come back.
    EXPECT_TRUE(SameMatrix(camera.GetWorldToCameraMatrix(), view));
    EXPECT_TRUE(SameMatrix(camera.GetProjectionMatrix(), projection));
    EXPECT_EQ(camera.GetNormalizedViewportRect(), viewport);
    EXPECT_TRUE(camera.GetImplicitAspect());
    EXPECT_FLOAT_EQ(camera.GetAspect(), aspect);

    // The right eye alone, on a device without single-pass: culled and rendered from that eye only.
    const_cast<CameraState&>(camera.GetState()).m_TargetEye = 2;
    xr.calls.clear();
    eyes.eyes.clear();
    s_CullViews.clear();
    camera.StereoRender(4, 0, eyes);
    EXPECT_EQ(xr.calls, (Lines{"begin 1", "end 1 drawn"}));
    ASSERT_EQ(s_CullViews.size(), 1u);
    EXPECT_TRUE(SameMatrix(s_CullViews[0], xr.views[1]));
    ASSERT_EQ(eyes.eyes.size(), 1u);
    EXPECT_TRUE(SameMatrix(eyes.eyes[0].view, xr.views[1]));
    EXPECT_FALSE(eyes.eyes[0].stereoCull);

    // Views set by hand that are not the device's: each eye culled on its own.
    const_cast<CameraState&>(camera.GetState()).m_TargetEye = 3;
    camera.SetStereoViewMatrix(0, Translation(1, 0, 0));
    camera.SetStereoViewMatrix(1, Translation(-1, 0, 0));
    eyes.eyes.clear();
    s_CullViews.clear();
    camera.StereoRender(4, 0, eyes);
    ASSERT_EQ(s_CullViews.size(), 2u);
    EXPECT_TRUE(SameMatrix(s_CullViews[1], Translation(-1, 0, 0)));
    ASSERT_EQ(eyes.eyes.size(), 2u);
    EXPECT_NE(eyes.eyes[0].results, eyes.eyes[1].results) << "each eye its own results";
}

TEST_F(StereoRenderTest, SinglePassCullsOnceWithTheCombinedMatricesAndRendersBothEyesInOnePass)
{
    Camera& camera = MakeCamera("Eyes");
    ScopedStereoPath path(1);
    device.Caps().singlePassStereoSupport = 1;
    xr.singlePass = true;
    xr.cullView = Translation(0, 0, -0.1f);
    xr.cullProjection = Perspective(110);
    camera.StereoRender(4, 0, eyes);

    EXPECT_EQ(xr.calls, (Lines{"begin 0 single-pass", "end single-pass drawn"}));
    ASSERT_EQ(s_CullViews.size(), 1u);
    EXPECT_TRUE(SameMatrix(s_CullViews[0], xr.cullView));
    ASSERT_EQ(eyes.eyes.size(), 1u);
    EXPECT_EQ(eyes.eyes[0].flags, 4 | kRenderFlagStereoSideBySide);
    EXPECT_TRUE(SameMatrix(eyes.eyes[0].view, xr.views[0])) << "the pass starts from eye 0";
    EXPECT_TRUE(eyes.eyes[0].stereoCull);
    Matrix4x4f cull = xr.cullProjection;
    cull.MultiplyInPlace(xr.cullView);
    EXPECT_TRUE(SameMatrix(eyes.eyes[0].cullingMatrix, cull));

    // Instanced single-pass.
    path.settings->m_StereoRenderingPath = 2;
    xr.instancing = true;
    xr.calls.clear();
    eyes.eyes.clear();
    camera.StereoRender(4, 0, eyes);
    ASSERT_EQ(eyes.eyes.size(), 1u);
    EXPECT_EQ(eyes.eyes[0].flags, 4 | kRenderFlagStereoInstanced);
}

TEST_F(StereoRenderTest, TheSinglePassModeFollowsTheDeviceThePlayersPathAndTheTargetedEyes)
{
    struct Case
    {
        bool deviceSinglePass;
        int32_t path;
        bool instancing;
        int32_t capsKind;
        int32_t targetEye;
        int32_t viewMode;
        bool targetTexture;
        int32_t mode;
        bool canUse;
    } cases[] = {
        {false, 1, false, 1, 3, 0, false, 0, true},  // both eyes may share a cull without device support
        {false, 1, false, 1, 1, 0, false, 0, false}, // one eye needs the device's
        {true, 1, false, 1, 3, 0, false, 1, true},
        {true, 1, false, 3, 3, 0, false, 3, true}, // the device's multiview kind
        {true, 1, false, 1, 1, 0, false, 1, true},
        {true, 2, true, 1, 3, 0, false, 2, true},
        {true, 2, false, 1, 3, 0, false, 0, true},
        {true, 0, true, 1, 3, 0, false, 0, true},   // multi-pass path
        {true, 1, false, 1, 3, 1, false, 0, false}, // views set by hand
        {true, 1, false, 1, 3, 0, true, 0, false},  // a texture camera is not stereo
    };
    Camera& camera = MakeCamera("Eyes");
    ScopedStereoPath path(0);
    Object& texture = MakeTexture(64, 64);
    for (const Case& c : cases)
    {
        xr.singlePass = c.deviceSinglePass;
        xr.instancing = c.instancing;
        path.settings->m_StereoRenderingPath = c.path;
        device.Caps().singlePassStereoSupport = c.capsKind;
        CameraState& state = const_cast<CameraState&>(camera.GetState());
        state.m_TargetEye = c.targetEye;
        state.m_StereoViewMode = c.viewMode;
        camera.SetTargetTextureInternal(c.targetTexture ? &texture : nullptr);
        const std::string what = std::to_string(c.deviceSinglePass) + " path " + std::to_string(c.path) + " kind " + std::to_string(c.capsKind) +
                                 " eyes " + std::to_string(c.targetEye) + " view mode " + std::to_string(c.viewMode) + (c.targetTexture ? " texture" : "");
        EXPECT_EQ(camera.IsStereoEnabled(), !c.targetTexture) << what;
        EXPECT_EQ(camera.GetSinglePassStereoMode(), c.mode) << what;
        EXPECT_EQ(camera.CanUseSinglePassStereo(), c.canUse) << what;
    }
}

TEST_F(StereoRenderTest, ViewsSetByHandMatchTheDeviceWithinItsRotationAndHalfTheSeparation)
{
    struct Case
    {
        float rotationError;
        float eyeOffset; // of the left eye from the camera along x
        float scale;
        bool match;
    } cases[] = {
        {0, 0.032f, 1, true},
        {0.0005f, 0.032f, 1, true},
        {0.002f, 0.032f, 1, false},
        {0, 0.0329f, 1, true},
        {0, 0.0341f, 1, false},
        {0, 0.066f, 2, true}, // the offset counts in the camera's scale
    };
    Camera& camera = MakeCamera("Eyes");
    Transform& t = *camera.GetCameraTransform();
    for (const Case& c : cases)
    {
        t.SetLocalScale(Vector3f(c.scale, c.scale, c.scale));
        Matrix4x4f left = Translation(c.eyeOffset, 0, 0);
        left.Get(0, 1) = c.rotationError;
        camera.SetStereoViewMatrix(0, left);
        camera.SetStereoViewMatrix(1, xr.views[1]);
        EXPECT_EQ(camera.ExplicitEyeViewsMatchDevice(), c.match) << c.rotationError << " " << c.eyeOffset << " " << c.scale;
    }
    // A stereo render marks views that match as the device's.
    t.SetLocalScale(Vector3f(1, 1, 1));
    camera.SetStereoViewMatrix(0, xr.views[0]);
    camera.StereoRender(4, 0, eyes);
    EXPECT_EQ(camera.GetState().m_StereoViewMode, 2);
    EXPECT_FLOAT_EQ(eyes.eyes[0].separation, 0.064f) << "matching views take the device's separation";
    // Views that do not match stay the camera's own, with its own separation.
    camera.SetStereoViewMatrix(0, Translation(0.5f, 0, 0));
    eyes.eyes.clear();
    camera.StereoRender(4, 0, eyes);
    EXPECT_EQ(camera.GetState().m_StereoViewMode, 1);
    ASSERT_EQ(eyes.eyes.size(), 2u);
    EXPECT_TRUE(SameMatrix(eyes.eyes[0].view, Translation(0.5f, 0, 0)));
    EXPECT_FLOAT_EQ(eyes.eyes[0].separation, camera.GetState().m_StereoSeparation);
}

TEST_F(StereoRenderTest, SideBySideClearsSplitTheBackBufferAtHalfItsWidth)
{
    Camera& camera = MakeCamera("Eyes");
    camera.SetClearFlags(kCameraClearSolidColor);
    RenderSurfaceBase color{}, depth{};
    color.width = 300;
    color.height = 500;
    device.SetBackBufferColorDepthSurface(&color, &depth);
    device.SetSinglePassStereo(1);
    device.ClearLog();
    camera.ClearTarget(false);
    device.SetSinglePassStereo(0);
    device.SetBackBufferColorDepthSurface(nullptr, nullptr);
    // The camera's rectangle is the 256 x 256 eye texture: each eye is min(300 / 2, 256) wide.
    EXPECT_EQ(device.Table({"StereoEnableScissor"}), (Lines{"StereoEnableScissor({0,0,150,256}, {150,0,150,256})"}));
}

TEST_F(StereoRenderTest, AMonoCamerasFrameIsTheSameWithTheDeviceInstalled)
{
    Camera& camera = MakeCamera("Mono");
    camera.SetClearFlags(kCameraClearSolidColor);
    auto frame = [&] {
        log.clear();
        device.ClearLog();
        Frame();
        return std::make_pair(log, device.Table());
    };
    const_cast<CameraState&>(camera.GetState()).m_TargetEye = 0; // no eye: mono
    frame();                                                     // the first frame also begins the device's
    const auto withDevice = frame();
    EXPECT_TRUE(xr.calls.empty());
    {
        ScopedSlotInstall<IXRCameraDevice> none(gXRCameraDevice, nullptr);
        const auto without = frame();
        EXPECT_EQ(withDevice.first, without.first);
        EXPECT_EQ(withDevice.second, without.second);
    }
    EXPECT_NE(std::find(withDevice.first.begin(), withDevice.first.end(), "OnPreRender"), withDevice.first.end()) << "the camera rendered";
}

// ---- the cull step's callback collection ----

class CullStepTest : public CameraFrameTest
{
protected:
    void Cull(std::vector<StandInRenderer*> visible, std::set<const BaseRenderer*> willRender = {})
    {
        for (StandInRenderer* r : visible)
        {
            SceneNode node;
            node.renderer = r;
            node.flags = willRender.count(r) != 0 ? uint32_t(kSceneNodeWillRenderObject) : 0u;
            nodes.push_back(node);
            bounds.push_back(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        }
        results.parameters.cullingPlaneCount = 0;
        results.parameters.renderers[kDynamicRenderers] = RendererCullData{bounds.data(), nodes.data(), int32_t(nodes.size())};
        results.AllocateVisibleLists();
        CullScene(results);
    }
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    CullResults results;
};

TEST_F(CullStepTest, NothingObservedAndNoMessageLeaveBothOutputsEmpty)
{
    StandInRenderer a(0, kRendererMesh), b(0, kRendererSprite);
    Cull({&a, &b});
    EXPECT_EQ(results.visibleLists[kDynamicRenderers].size, 2);
    EXPECT_TRUE(results.willRenderObjects.empty());
    for (const dynamic_array<BaseRenderer*>& list : results.visibleRenderersByType)
        EXPECT_TRUE(list.empty());
}

void ObserveSprites(BaseRenderer* const*, int32_t, const RendererViewContext*) {}

TEST_F(CullStepTest, AMessageRendererOfAnObservedTypeGoesIntoBothListsOnce)
{
    GetRendererTypeCallbacks(kRendererSprite).Register(&ObserveSprites);
    StandInRenderer mesh(0, kRendererMesh), sprite(0, kRendererSprite), both(0, kRendererSprite), message(0, kRendererMesh);
    Cull({&mesh, &sprite, &both, &message}, {&both, &message});
    GetRendererTypeCallbacks(kRendererSprite).Unregister(&ObserveSprites);
    EXPECT_EQ(results.willRenderObjects.size(), 2u);
    EXPECT_EQ(results.willRenderObjects[0], &both);
    EXPECT_EQ(results.willRenderObjects[1], &message);
    const dynamic_array<BaseRenderer*>& sprites = results.visibleRenderersByType[kRendererSprite];
    ASSERT_EQ(sprites.size(), 2u);
    EXPECT_EQ(sprites[0], &sprite);
    EXPECT_EQ(sprites[1], &both);
    EXPECT_TRUE(results.visibleRenderersByType[kRendererMesh].empty());
}

TEST_F(CullStepTest, CollectionKeepsListThenPositionOrderAcrossManyJobs)
{
    GetRendererTypeCallbacks(kRendererLine).Register(&ObserveSprites);
    std::vector<StandInRenderer> renderers(3000, StandInRenderer(0, kRendererMesh));
    std::vector<StandInRenderer*> visible;
    for (size_t i = 0; i < renderers.size(); ++i)
    {
        if (i % 7 == 0)
            renderers[i] = StandInRenderer(0, kRendererLine);
        visible.push_back(&renderers[i]);
    }
    Cull(visible);
    GetRendererTypeCallbacks(kRendererLine).Unregister(&ObserveSprites);
    const dynamic_array<BaseRenderer*>& lines = results.visibleRenderersByType[kRendererLine];
    ASSERT_EQ(lines.size(), (3000u + 6u) / 7u);
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], &renderers[i * 7]);
}

int s_AfterCullCalls = 0;
void AfterCullA(IndexList*, SceneCullingParameters*);
void AfterCullB(IndexList*, SceneCullingParameters*) { ++s_AfterCullCalls; }
void AfterCullA(IndexList*, SceneCullingParameters*)
{
    ++s_AfterCullCalls;
    GlobalCallbacks::Get().afterCulling.Unregister(&AfterCullA);
}

void LogAfterCulling(IndexList*, SceneCullingParameters*) { Log("after culling"); }
void LogCullingGroup(CullingGroup&, const CullingGroupEvent*, int32_t count) { Log("culling group " + std::to_string(count)); }

TEST_F(CameraFrameTest, ACamerasCullingGroupsAreReportedBeforeItsCullStep)
{
    Camera& camera = MakeCamera("Groups");
    ScopedSlotInstall<CullingGroupEventDelivery> delivery(gCullingGroupEventDelivery, &LogCullingGroup);
    GlobalCallbacks::Get().afterCulling.Register(&LogAfterCulling);
    // One sphere in front of the camera: it becomes visible in this cull.
    const Vector4f sphere(0, 0, 10, 1);
    CullingGroup* group = VX_NEW(CullingGroup, kMemCulling);
    group->SetBoundingSpheres(&sphere, 1);
    group->targetCamera = camera.GetInstanceID();
    group->SetEnabled(true);
    CullResults results;
    camera.Cull(results, 0);
    GlobalCallbacks::Get().afterCulling.Unregister(&LogAfterCulling);
    DisposeCullingGroup(group);
    // Both of the group's batches (the visible transitions, then the rest: none) come first.
    EXPECT_EQ(log, (Lines{"OnPreCull", "culling group 1", "culling group 0", "after culling"}));
}

TEST_F(CullStepTest, AnAfterCullingCallbackThatUnregistersItselfGoesAfterTheWalk)
{
    AfterCullingCallbacks& callbacks = GlobalCallbacks::Get().afterCulling;
    const unsigned before = callbacks.GetNumRegistered();
    callbacks.Register(&AfterCullA);
    callbacks.Register(&AfterCullB);
    s_AfterCullCalls = 0;
    InvokeAfterCullingCallbacks(callbacks, results.visibleLists, &results.parameters);
    EXPECT_EQ(s_AfterCullCalls, 2);
    EXPECT_EQ(callbacks.GetNumRegistered(), before + 1);
    EXPECT_FALSE(callbacks.IsRegistered(&AfterCullA));
    s_AfterCullCalls = 0;
    InvokeAfterCullingCallbacks(callbacks, results.visibleLists, &results.parameters);
    EXPECT_EQ(s_AfterCullCalls, 1);
    callbacks.Unregister(&AfterCullB);
}

// What each face of a cube render saw, as its OnPreRender found the camera.
std::vector<std::string>* s_Faces = nullptr;
std::string Rounded(float v) { return std::to_string(int(std::lround(v))); }
void RecordFace(Camera& c)
{
    const Matrix4x4f& view = c.GetWorldToCameraMatrix();
    // The view looks along -z: its forward axis is minus the third row.
    const Vector3f forward(-view.Get(2, 0), -view.Get(2, 1), -view.Get(2, 2));
    const Vector3f eye = view.MultiplyPoint3(c.GetCameraTransform()->GetPosition());
    s_Faces->push_back(Rounded(c.GetFieldOfView()) + " " + Rounded(c.GetAspect() * 10) + " (" + Rounded(forward.x) + "," + Rounded(forward.y) + "," +
                       Rounded(forward.z) + ") " + (eye.x == 0 && eye.y == 0 && eye.z == 0 ? "at the camera" : "elsewhere"));
}

class CubeRenderTest : public CameraFrameTest
{
protected:
    void SetUp() override
    {
        CameraFrameTest::SetUp();
        device.Caps().renderTextureSupport = 2;
        for (uint32_t& usage : device.Caps().formatUsage)
            usage |= 1u << kUsageRender;
        s_Faces = &faces;
    }
    void TearDown() override
    {
        s_Faces = nullptr;
        CameraFrameTest::TearDown();
    }
    template <class T>
    T& Make()
    {
        T* t = CreateObjectFromCode<T>();
        objects.push_back(t->GetInstanceID());
        return *t;
    }
    RenderTexture& MakeCube(int32_t dimension)
    {
        RenderTexture& cube = Make<RenderTexture>();
        cube.SetDimension(dimension);
        cube.SetWidth(16);
        cube.SetHeight(16);
        return cube;
    }
    std::vector<std::string> faces;
};

TEST_F(CubeRenderTest, EachFaceOfTheMaskIsASquareNinetyDegreeViewAlongItsAxisAndTheCameraIsPutBack)
{
    Camera& camera = MakeCamera("Cube");
    camera.SetClearFlags(kCameraClearSolidColor);
    TransformOf(camera).SetPosition(Vector3f(1, 2, 3));
    camera.SetFieldOfView(60);
    camera.SetRenderingPath(2);
    Object& target = MakeTexture(64, 32);
    camera.SetTargetTextureInternal(&target);
    const float aspect = camera.GetAspect();
    Object& temporary = MakeTexture(16, 16);
    textures.pool = {&temporary};
    s_OnPreRender = &RecordFace;
    RenderTexture& cube = MakeCube(4);

    EXPECT_TRUE(camera.RenderToCubemap(&cube, 63, nullptr, nullptr, 1, 2));
    EXPECT_EQ(faces, (std::vector<std::string>{"90 10 (1,0,0) at the camera", "90 10 (-1,0,0) at the camera", "90 10 (0,1,0) at the camera",
                                               "90 10 (0,-1,0) at the camera", "90 10 (0,0,1) at the camera", "90 10 (0,0,-1) at the camera"}));
    ASSERT_EQ(textures.temporaries.size(), 1u) << "one temporary serves every face";
    EXPECT_EQ(textures.temporaries[0].width, 16);
    EXPECT_EQ(textures.temporaries[0].height, 16);
    EXPECT_EQ(textures.temporaries[0].depthFormat, 2);
    EXPECT_EQ(textures.released, (std::vector<Object*>{&temporary}));

    EXPECT_FLOAT_EQ(camera.GetFieldOfView(), 60);
    EXPECT_FLOAT_EQ(camera.GetAspect(), aspect);
    EXPECT_TRUE(camera.GetImplicitAspect());
    EXPECT_EQ(camera.GetRenderingPath(), 2);
    EXPECT_EQ(camera.GetTargetTexture(), &target);
    EXPECT_EQ(camera.GetWorldToCameraMatrix().MultiplyPoint3(Vector3f(1, 2, 3)), Vector3f(0, 0, 0)) << "the transform's view again";
    EXPECT_EQ(camera.GetWorldToCameraMatrix().Get(2, 2), -1.0f) << "looking along +z again";

    // Faces 0 and 5 of a mask, with the pool refilled; the hook runs before each face.
    faces.clear();
    textures.pool = {&MakeTexture(16, 16)};
    static int s_Hooked;
    s_Hooked = 0;
    EXPECT_TRUE(camera.RenderToCubemap(
        &cube, 1 | 32, [](Camera&, int32_t face, void*) { s_Hooked |= 1 << face; }, nullptr, 2, 2));
    EXPECT_EQ(faces, (std::vector<std::string>{"90 10 (1,0,0) at the camera", "90 10 (0,0,-1) at the camera"}));
    EXPECT_EQ(s_Hooked, 33);
    EXPECT_EQ(textures.temporaries.back().width, 32) << "supersampled twice";
}

TEST_F(CubeRenderTest, AnEyeOfAnOmniDirectionalCaptureTurnsTheFacesWithTheCameraUnderItsKeyword)
{
    Camera& camera = MakeCamera("Capture");
    camera.SetClearFlags(kCameraClearSolidColor);
    // Turned a quarter about y: its +z looks along +x.
    TransformOf(camera).SetRotation(Quaternionf(0, 0.70710678f, 0, 0.70710678f));
    textures.pool = {&MakeTexture(16, 16)};
    static std::vector<bool> s_Keyword;
    s_Keyword.clear();
    s_OnPreRender = [](Camera& c) {
        RecordFace(c);
        s_Keyword.push_back(GetRenderPassContext().keywords.IsEnabled(31) &&
                            GetGfxDevice().GetBuiltinParamValues().vectors[kCameraBuiltinStereoEyeIndex].x == 1.0f);
    };
    EXPECT_TRUE(camera.RenderToCubemap(&MakeCube(4), 1 << 4, nullptr, nullptr, 1, 1));
    EXPECT_EQ(faces, (std::vector<std::string>{"90 10 (1,0,0) at the camera"}));
    EXPECT_EQ(s_Keyword, (std::vector<bool>{true}));
    EXPECT_FALSE(GetRenderPassContext().keywords.IsEnabled(31)) << "cleared after the face";
}

TEST_F(CubeRenderTest, AReadableCubemapReadsEachRenderedFaceBackIntoItsFaceAndTakesLinearColours)
{
    Camera& camera = MakeCamera("Cube");
    camera.SetClearFlags(kCameraClearSolidColor);
    // The temporary is a render texture of the texture system, read back as the face renders.
    RenderTexture& temporary = Make<RenderTexture>();
    temporary.SetWidth(4);
    temporary.SetHeight(4);
    textures.pool = {&temporary};
    static int s_Face;
    s_Face = -1;
    s_OnPreRender = [](Camera&) { ++s_Face; };
    device.SetReadbackSource([](int, int) { return ColorRGBAf(float(s_Face + 1) / 8.0f, 0, 0, 1); });
    Cubemap& cube = Make<Cubemap>();
    ASSERT_TRUE(cube.InitTexture(4, 4, kTexFormatRGBA32, 0, 6, 1, nullptr, 2));

    float expected[6];
    for (int face = 0; face < 6; ++face)
    {
        ColorRGBAf before;
        ASSERT_TRUE(cube.GetPixels(1, 2, 1, 1, 0, face, &before));
        expected[face] = before.r;
    }
    EXPECT_TRUE(camera.RenderToCubemap(&cube, 1 | 4 | 32, nullptr, nullptr, 1, 2));
    // Faces 0, 2 and 5 rendered first, second and third; the others keep what they held.
    expected[0] = 1 / 8.0f;
    expected[2] = 2 / 8.0f;
    expected[5] = 3 / 8.0f;
    for (int face = 0; face < 6; ++face)
    {
        ColorRGBAf pixel;
        ASSERT_TRUE(cube.GetPixels(1, 2, 1, 1, 0, face, &pixel));
        EXPECT_NEAR(pixel.r, expected[face], 1.0f / 255.0f) << face;
    }
    EXPECT_EQ(cube.GetStoredColorSpace(), 1);
    device.SetReadbackSource(nullptr);
    temporary.Release(); // its surfaces live on the test's device
}

TEST_F(CubeRenderTest, WhatCannotBeRenderedIntoIsRefusedWithItsMessage)
{
    Camera& camera = MakeCamera("Probe");
    Cubemap& locked = Make<Cubemap>();
    ASSERT_TRUE(locked.InitTexture(16, 16, kTexFormatRGBA32, 0, 6, 1, nullptr, 2));
    locked.SetIsReadable(false);
    Cubemap& packed = Make<Cubemap>();
    ASSERT_TRUE(packed.InitTexture(16, 16, kTexFormatRGB565, 0, 6, 1, nullptr, 2));
    struct Case
    {
        Object* cube;
        const char* message;
    };
    const Case cases[] = {
        {&locked, "Unable to render to cubemap for camera with name 'Probe'. Make sure it's marked as 'Readable'."},
        {&packed, "Unsupported texture format while rendering to cubemap for camera with name 'Probe'. Needs to be RGBA32, ARGB32, RGB24, RGBAFloat or "
                  "RGBAHalf."},
        {&MakeCube(2), "Render texture must be a cubemap for camera with name 'Probe'"},
        {&Make<GameObject>(), "A valid cubemap texture or render texture must be provided for camera with name 'Probe'."},
        {nullptr, "A valid cubemap texture or render texture must be provided for camera with name 'Probe'."},
    };
    s_OnPreRender = &RecordFace;
    for (const Case& c : cases)
    {
        ScopedLogCapture capture;
        EXPECT_FALSE(camera.RenderToCubemap(c.cube, 63, nullptr, nullptr, 1, 2));
        ASSERT_EQ(capture.lines.size(), 1u) << c.message;
        EXPECT_EQ(capture.Count(c.message), 1) << capture.lines[0];
    }
    EXPECT_TRUE(faces.empty());
    EXPECT_TRUE(textures.temporaries.empty());

    // A device without render textures renders nothing, silently.
    device.Caps().renderTextureSupport = 0;
    {
        ScopedLogCapture capture;
        EXPECT_FALSE(camera.RenderToCubemap(&MakeCube(4), 63, nullptr, nullptr, 1, 2));
        EXPECT_TRUE(capture.lines.empty());
    }
    device.Caps().renderTextureSupport = 2;

    // Without a temporary the render stops after its message.
    ScopedLogCapture capture;
    EXPECT_FALSE(camera.RenderToCubemap(&MakeCube(4), 63, nullptr, nullptr, 1, 2));
    EXPECT_EQ(capture.Count("Error while rendering to cubemap for camera with name 'Probe'. Failed to get temporary render texture."), 1);
    EXPECT_TRUE(faces.empty());
}

// ---- a stack's final target brought into its intermediate ----

// Render textures of the texture system under names, the temporaries handed out in order.
struct NamedTargets : ICameraTargets
{
    int32_t ldr = 0;
    static constexpr int32_t kHDR = 2;
    std::vector<RenderTexture*> pool;
    std::vector<RenderTextureDescriptor> asked;
    std::vector<Object*> released;

    static RenderTexture& RT(Object& o) { return static_cast<RenderTexture&>(o); }
    Object* ResolveRenderTexture(int32_t id) override { return dynamic_cast<RenderTexture*>(Object::IDToPointer(id)); }
    void GetSize(Object& t, bool, int32_t& w, int32_t& h) override
    {
        w = RT(t).GetDataWidth();
        h = RT(t).GetDataHeight();
    }
    bool IsDynamicallyScalable(Object&) override { return false; }
    void Create(Object& t) override { RT(t).Create(); }
    RenderSurfaceBase* GetColorSurface(Object& t) override { return RT(t).GetColorSurface(); }
    RenderSurfaceBase* GetDepthSurface(Object& t) override { return RT(t).GetDepthSurface(); }
    void Release(Object&) override {}
    int32_t GetColorFormat(Object& t) override { return RT(t).GetDescriptor().colorFormat; }
    int32_t GetSampleCount(Object& t) override { return RT(t).GetDescriptor().antiAliasing; }
    bool IsHDRFormat(int32_t format) override { return format == kHDR; }
    bool IsDepthFormat(int32_t) override { return false; }
    int32_t ChooseCameraFormat(bool hdr, bool) override { return hdr ? kHDR : ldr; }
    Object* GetTemporary(const RenderTextureDescriptor& d) override
    {
        asked.push_back(d);
        if (pool.empty())
            return nullptr;
        RenderTexture* t = pool.front();
        pool.erase(pool.begin());
        return t;
    }
    void ReleaseTemporary(Object& t) override { released.push_back(&t); }
    Object* GetActive() override { return GetActiveRenderTexture(0); }
};

// The recording device telling target switches, grabs and clears apart by the surfaces' names.
struct NamingDevice : RecordingGfxDevice
{
    std::map<const RenderSurfaceBase*, std::string> names;
    Lines events;

    std::string Name(const RenderSurfaceBase* s) const
    {
        if (s != nullptr && s->isBackBuffer)
            return "back buffer";
        const auto it = names.find(s);
        return it != names.end() ? it->second : "?";
    }
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
    {
        events.push_back("target " + Name(setup.color[0]));
        RecordingGfxDevice::SetRenderTargetsImpl(setup);
    }
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int32_t x, int32_t y, int32_t w, int32_t h) override
    {
        events.push_back("grab " + Name(GetActiveRenderColorSurface(0)) + " into " + Name(color) + " " + gfx_recording::Arg(RectInt{x, y, w, h}));
        RecordingGfxDevice::GrabIntoRenderTexture(color, depth, x, y, w, h);
    }
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        events.push_back("clear " + std::to_string(flags) + " " + Name(GetActiveRenderColorSurface(0)) + " " + gfx_recording::Arg(GetViewport()));
        RecordingGfxDevice::Clear(flags, color, depth, stencil);
    }
};

struct RecordingBlit : IGraphicsBlit
{
    std::map<const Object*, std::string>* names = nullptr;
    Lines* events = nullptr;
    void Blit(Texture* source, RenderTexture* destination, int32_t slice, Vector2f scale, Vector2f offset, uint32_t flags) override
    {
        events->push_back("blit " + (*names)[source] + " to " + (*names)[destination] + " slice " + std::to_string(slice) + " scale " +
                          gfx_recording::Arg(scale.x) + "," + gfx_recording::Arg(scale.y) + " flags " + std::to_string(flags));
    }
    void BlitWithMaterial(Texture*, RenderTexture*, int32_t, Material*, int32_t, uint32_t, int32_t, Vector2f, Vector2f) override {}
    Material* GetBlitMaterial(int32_t) override { return nullptr; }
    void DrawGUITexture(const GUITextureDraw&) override {}
};

class IntermediateCopyTest : public CameraFrameTest
{
protected:
    void SetUp() override
    {
        CameraFrameTest::SetUp();
        SetGfxDevice(&named);
        s_Device = &named;
        named.Caps().renderTextureSupport = 2;
        named.Caps().maxRenderTextureSize = named.Caps().maxTextureSize = 4096;
        for (uint32_t& usage : named.Caps().formatUsage)
            usage |= 1u << kUsageRender;
        targets.ldr = named.GetDefaultRenderTextureFormat();
        blit.names = &textureNames;
        blit.events = &named.events;
        install.emplace(gCameraTargetsHook, &targets);
        installBlit.emplace(gGraphicsBlit, &blit);
    }
    void TearDown() override
    {
        installBlit.reset();
        install.reset();
        SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
        for (RenderTexture* t : made)
            t->Release(); // their surfaces live on this device
        CameraFrameTest::TearDown();
    }
    RenderTexture& MakeNamed(const char* name, int32_t width, int32_t height, int32_t format, int32_t samples = 1)
    {
        RenderTexture* t = CreateObjectFromCode<RenderTexture>();
        objects.push_back(t->GetInstanceID());
        RenderTextureDescriptor d;
        d.width = width;
        d.height = height;
        d.colorFormat = format;
        d.antiAliasing = samples;
        t->SetDescriptor(d);
        EXPECT_TRUE(t->Create()) << name;
        named.names[t->GetColorSurface()] = name;
        textureNames[t] = name;
        made.push_back(t);
        return *t;
    }
    // A camera drawing into an intermediate through its forced render texture.
    Camera& MakeForcedCamera(const char* name, uint32_t clearFlags, float depth = 0)
    {
        Camera& camera = MakeCamera(name, depth);
        camera.SetClearFlags(clearFlags);
        const_cast<CameraState&>(camera.GetState()).m_ForceIntoRT = 1;
        return camera;
    }
    int Count(const std::string& prefix) const
    {
        return int(std::count_if(named.events.begin(), named.events.end(), [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }
    // The events from the first grab on, `n` of them.
    Lines FromGrab(size_t n) const
    {
        auto at = std::find_if(named.events.begin(), named.events.end(), [](const std::string& e) { return e.rfind("grab", 0) == 0; });
        // The target switch before the grab belongs to the copy.
        if (at != named.events.begin() && at != named.events.end())
            --at;
        Lines out;
        for (; at != named.events.end() && out.size() < n; ++at)
            out.push_back(*at);
        return out;
    }

    NamingDevice named;
    NamedTargets targets;
    RecordingBlit blit;
    std::map<const Object*, std::string> textureNames;
    std::vector<RenderTexture*> made;
    std::optional<ScopedTestHook<ICameraTargets>> install;
    std::optional<ScopedSlotInstall<IGraphicsBlit>> installBlit;
};

TEST_F(IntermediateCopyTest, AFirstCameraWithoutColourClearStartsFromItsRectangleOfTheBackBuffer)
{
    // Clear mode 3 clears depth in its own loop; mode 4 clears nothing there, so the copy clears
    // the intermediate's depth and stencil itself.
    struct Case
    {
        uint32_t clearFlags;
        Lines expected;
    } cases[] = {
        {kCameraClearDepth,
         {"target back buffer", "grab back buffer into intermediate {250,250,500,250}", "target intermediate", "clear 6 intermediate {0,0,500,250}"}},
        {kCameraClearNothing,
         {"target back buffer", "grab back buffer into intermediate {250,250,500,250}", "target intermediate", "clear 6 intermediate {0,0,500,250}",
          "target intermediate"}},
    };
    for (const Case& c : cases)
    {
        Camera& camera = MakeForcedCamera("First", c.clearFlags);
        // 500 x 250 of the 1000 x 500 screen: the intermediate is that size in the default format.
        camera.SetNormalizedViewportRect(Rectf{0.25f, 0.5f, 0.5f, 0.5f});
        RenderTexture& intermediate = MakeNamed("intermediate", 500, 250, targets.ldr);
        targets.pool = {&intermediate};
        named.events.clear();
        Frame();
        EXPECT_EQ(FromGrab(c.expected.size()), c.expected) << c.clearFlags;
        EXPECT_EQ(Count("grab"), 1);
        EXPECT_EQ(Count("clear"), 1) << "the loop of mode 3 clears depth; mode 4 only the copy";
        EXPECT_EQ(targets.asked.size(), 1u) << "no temporary for a like intermediate";
        EXPECT_EQ(targets.released, (std::vector<Object*>{&intermediate})) << "the stack's end gives it back";
        camera.SetEnabled(false);
        targets.asked.clear();
        targets.released.clear();
    }
}

TEST_F(IntermediateCopyTest, AnHDRStackOverAnLDRTargetGrabsThroughATemporaryLikeTheTarget)
{
    GraphicsSettings& settings = MakeGraphicsSettings();
    settings.GetTierSettings(named.Caps().activeTier).useHDR = true;
    // The rectangle's rows: 50 from the bottom, or from the top where texture rows start there.
    for (const bool topDown : {false, true})
    {
        named.Caps().uvStartsAtTop = topDown;
        Camera& camera = MakeCamera("Textured");
        camera.SetClearFlags(kCameraClearDepth);
        camera.SetHDR(true);
        camera.SetNormalizedViewportRect(Rectf{0, 0.5f, 1, 0.5f});
        RenderTexture& final = MakeNamed("final", 200, 100, targets.ldr, 2);
        camera.SetTargetTextureInternal(&final);
        RenderTexture& intermediate = MakeNamed("intermediate", 200, 50, NamedTargets::kHDR);
        RenderTexture& temporary = MakeNamed("temporary", 200, 50, targets.ldr);
        targets.pool = {&intermediate, &temporary};
        named.events.clear();
        Frame();
        const std::string grab = topDown ? "grab final into temporary {0,0,200,50}" : "grab final into temporary {0,50,200,50}";
        EXPECT_EQ(FromGrab(5), (Lines{"target final", grab, "blit temporary to intermediate slice 0 scale 1,1 flags 1", "target intermediate",
                                      "clear 6 intermediate {0,0,200,50}"}))
            << topDown;
        ASSERT_EQ(targets.asked.size(), 2u);
        const RenderTextureDescriptor& d = targets.asked[1];
        EXPECT_EQ(d.width, 200);
        EXPECT_EQ(d.height, 50);
        EXPECT_EQ(d.colorFormat, targets.ldr);
        EXPECT_EQ(d.depthFormat, 0);
        EXPECT_EQ(d.antiAliasing, 2) << "the final target's samples";
        ASSERT_GE(targets.released.size(), 1u);
        EXPECT_EQ(targets.released[0], &temporary) << "given back before the loop draws";
        camera.SetEnabled(false);
        targets.asked.clear();
        targets.released.clear();
    }
}

TEST_F(IntermediateCopyTest, OnlyTheFirstCameraOfAStackCopiesAndOnlyWithoutAColourClear)
{
    struct Case
    {
        uint32_t first, second;
        int grabs;
    } cases[] = {
        {kCameraClearDepth, kCameraClearDepth, 1},
        {kCameraClearSolidColor, kCameraClearDepth, 0},
        {kCameraClearSkybox, kCameraClearNothing, 0},
    };
    for (const Case& c : cases)
    {
        // Same viewport, no target: one stack of two cameras.
        Camera& a = MakeForcedCamera("A", c.first, 0);
        Camera& b = MakeForcedCamera("B", c.second, 1);
        targets.pool = {&MakeNamed("intermediate", 1000, 500, targets.ldr)};
        named.events.clear();
        Frame();
        EXPECT_EQ(Count("grab"), c.grabs) << c.first << " " << c.second;
        EXPECT_EQ(Count("grab back buffer into intermediate {0,0,1000,500}"), c.grabs);
        a.SetEnabled(false);
        b.SetEnabled(false);
        targets.asked.clear();
    }
    // A stack straight to the back buffer has no intermediate to fill.
    MakeCamera("Direct").SetClearFlags(kCameraClearDepth);
    named.events.clear();
    Frame();
    EXPECT_EQ(Count("grab"), 0);
    EXPECT_TRUE(targets.asked.empty());
}
} // namespace

TEST_F(CameraFrameTest, TheDefaultSortModeIsOrthographicForAnOrthographicCameraAndTheGraphicsSettingsCanChooseAnother)
{
    Camera& camera = MakeCamera("Sort");
    GraphicsSettings& settings = MakeGraphicsSettings();
    RenderLoopContext context{kMemTempJobAlloc};
    InitRenderLoopCameraState(context, camera);
    EXPECT_EQ(context.transparencySortMode, kTransparencySortPerspective);
    camera.SetOrthographic(true);
    InitRenderLoopCameraState(context, camera);
    EXPECT_EQ(context.transparencySortMode, kTransparencySortOrthographic);
    settings.SetTransparencySort(kTransparencySortCustomAxis, Vector3f(0, 1, 0));
    InitRenderLoopCameraState(context, camera);
    EXPECT_EQ(context.transparencySortMode, kTransparencySortCustomAxis);
    EXPECT_EQ(context.transparencySortAxis, Vector3f(0, 1, 0));
    settings.SetTransparencySort(kTransparencySortDefault, Vector3f(0, 0, 1));
}

namespace
{
// Logs what it hears into the device's call list, so its place among the eye calls shows.
struct EyeEventListener : IGraphicsEventListener
{
    explicit EyeEventListener(std::vector<std::string>& into) : calls(into) {}
    std::vector<std::string>& calls;
    bool wholeEyeTexture = false;
    void OnGraphicsEvent(int32_t event, int32_t eye) override { calls.push_back("event " + std::to_string(event) + " eye " + std::to_string(eye)); }
    bool OnGraphicsQuery(int32_t query) override { return query == GraphicsEventListeners::kQueryWholeEyeTexture && wholeEyeTexture; }
};

// The device's eye mask while the eye renders.
struct MaskRecordingEyes : Camera::PerformEyeRenderFunction
{
    std::vector<int32_t> masks;
    bool operator()(Camera*, CullResults* results, int32_t) override
    {
        masks.push_back(GetGfxDevice().GetActiveStereoEye());
        return results->isCulled;
    }
};
} // namespace

TEST_F(StereoRenderTest, ListenersHearEachEyesPreparationAndASinglePassDrawsOnlyTheTargetedEyes)
{
    Camera& camera = MakeCamera("Eyes");
    EyeEventListener listener(xr.calls);
    GraphicsEventListeners::Register(&listener);
    GraphicsEventListeners::Register(&listener);
    camera.StereoRender(4, 0, eyes);
    EXPECT_EQ(xr.calls, (Lines{"event 1 eye 0", "begin 0", "event 0 eye 0", "end 0 drawn", "event 1 eye 1", "begin 1", "event 0 eye 1", "end 1 drawn"}))
        << "told once though registered twice";
    listener.wholeEyeTexture = true;
    EXPECT_TRUE(GraphicsEventListeners::Query(GraphicsEventListeners::kQueryWholeEyeTexture, GraphicsEventListeners::kQueryAny));
    EXPECT_FALSE(GraphicsEventListeners::Query(GraphicsEventListeners::kQueryWholeEyeTexture, 0)) << "only the any-yes kind";
    GraphicsEventListeners::Unregister(&listener);
    EXPECT_FALSE(GraphicsEventListeners::Query(GraphicsEventListeners::kQueryWholeEyeTexture, GraphicsEventListeners::kQueryAny));

    // Single-pass with the left eye alone: the device draws that eye only while the camera renders.
    ScopedStereoPath path(2);
    device.Caps().singlePassStereoSupport = 1;
    xr.singlePass = xr.instancing = true;
    const_cast<CameraState&>(camera.GetState()).m_TargetEye = 1;
    xr.calls.clear();
    MaskRecordingEyes masked;
    ASSERT_EQ(device.GetActiveStereoEye(), 3);
    camera.StereoRender(4, 0, masked);
    EXPECT_EQ(xr.calls, (Lines{"begin 0 single-pass", "end single-pass drawn"})) << "no eye-by-eye events";
    EXPECT_EQ(masked.masks, std::vector<int32_t>{1});
    EXPECT_EQ(device.GetActiveStereoEye(), 3) << "the mask comes back for the next camera";
}
