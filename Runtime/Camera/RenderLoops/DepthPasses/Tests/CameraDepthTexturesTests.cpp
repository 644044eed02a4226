// Which depth textures a camera render asks the pool for, on the recording device with
// render textures as records: by depth-texture mode, the built-in depth-normals shader and
// what the device can render; and that each goes back to the pool when the render ends.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tests/Fixtures/SuiteJobSystem.h"

namespace
{
constexpr int32_t kDepthTextureFormat = 144;

ShaderStateContext& PassContext()
{
    static ShaderStateContext context;
    return context;
}
void Cull(Camera& camera, CullResults& results, uint32_t flags) { camera.Cull(results, int32_t(flags)); }
void Render(Camera& camera, CullResults& results, int32_t flags)
{
    camera.Render(results, PassContext(), nullptr, flags, Camera::DefaultPerformRenderFunction::Instance(), nullptr);
}

class CameraDepthTexturesTest : public CameraTest
{
protected:
    static void SetUpTestSuite()
    {
        SuiteJobSystem::Start(2);
        // The camera set-up writes the billboard keyword; the player's start-up makes the registry.
        ShaderKeywordRegistry::Initialize();
    }
    static void TearDownTestSuite() { SuiteJobSystem::Stop(); }

    void SetUp() override
    {
        CameraTest::SetUp();
        previousDevice = GetUncheckedGfxDevice();
        SetGfxDevice(&device);
        device.SetFormatSupported(GraphicsFormat(kDepthTextureFormat), kUsageRender, true);
    }
    void TearDown() override
    {
        SetGfxDevice(previousDevice);
        CameraTest::TearDown();
    }
    // The colour formats of the temporaries one frame of the camera asked for.
    std::vector<int32_t> FrameTemporaries(Camera& camera, int32_t mode)
    {
        camera.SetDepthTextureMode(mode);
        textures.temporaries.clear();
        textures.released.clear();
        for (int i = 0; i < 2; ++i)
            textures.pool.push_back(&MakeTexture(64, 64));
        GetRenderManager().RenderCameras(0);
        std::vector<int32_t> formats;
        for (const RenderTextureDescriptor& d : textures.temporaries)
            formats.push_back(d.colorFormat);
        return formats;
    }

    RecordingGfxDevice device;
    GfxDevice* previousDevice = nullptr;
    ScopedTableEdit<CameraRendering> realLoop{gCameraRendering, [](CameraRendering& loop) {
                                                  loop.cull = &Cull;
                                                  loop.render = &Render;
                                              }};
};

TEST_F(CameraDepthTexturesTest, TheModeDecidesWhichTexturesAForwardCameraRenders)
{
    Camera& camera = MakeCamera("Depth");
    EXPECT_EQ(FrameTemporaries(camera, 0), std::vector<int32_t>{}) << "no mode, no screen-space shadows";
    EXPECT_EQ(FrameTemporaries(camera, kDepthTextureDepth), std::vector<int32_t>{kRTFormatDepth});
    EXPECT_EQ(textures.temporaries[0].depthFormat, 2);
    EXPECT_EQ(textures.temporaries[0].width, -1) << "the camera's own size";
    ASSERT_EQ(textures.released.size(), 1u) << "back to the pool when the render ends";
    EXPECT_EQ(camera.GetDepthTexture(), nullptr);
    EXPECT_EQ(FrameTemporaries(camera, kDepthTextureDepthNormals), std::vector<int32_t>{}) << "no built-in depth-normals shader";

    GraphicsSettings& settings = MakeGraphicsSettings();
    Shader* shader = CreateObjectFromCode<Shader>();
    objects.push_back(shader->GetInstanceID());
    settings.GetBuiltinShaderSetting(kBuiltinShaderDepthNormals).m_Shader = shader->GetInstanceID();
    EXPECT_EQ(FrameTemporaries(camera, kDepthTextureDepthNormals), std::vector<int32_t>{kRTFormatARGB32}) << "only the depth-normals texture";
    EXPECT_EQ(FrameTemporaries(camera, kDepthTextureDepth | kDepthTextureDepthNormals), (std::vector<int32_t>{kRTFormatDepth, kRTFormatARGB32}));
    EXPECT_EQ(textures.released.size(), 2u);

    device.SetFormatSupported(GraphicsFormat(kDepthTextureFormat), kUsageRender, false);
    EXPECT_EQ(FrameTemporaries(camera, kDepthTextureDepth), std::vector<int32_t>{}) << "a device that cannot render depth textures";
}

TEST_F(CameraDepthTexturesTest, ADeferredCameraTakesDepthFromTheDeviceWhenItCanAndNeverDepthNormals)
{
    Camera& camera = MakeCamera("Deferred");
    GraphicsSettings& settings = MakeGraphicsSettings();
    Shader* shader = CreateObjectFromCode<Shader>();
    objects.push_back(shader->GetInstanceID());
    settings.GetBuiltinShaderSetting(kBuiltinShaderDepthNormals).m_Shader = shader->GetInstanceID();
    struct Case
    {
        bool deviceGivesDepth;
        int32_t mode;
        std::vector<int32_t> formats;
    } cases[] = {
        {true, kDepthTextureDepth, {}},
        {true, kDepthTextureDepthNormals, {}},
        {false, 0, {kRTFormatDepth}},
        {false, kDepthTextureDepthNormals, {kRTFormatDepth}},
    };
    for (const Case& k : cases)
    {
        device.Caps().gbufferDepthIsDepthTexture = k.deviceGivesDepth;
        camera.SetDepthTextureMode(k.mode);
        textures.temporaries.clear();
        for (int i = 0; i < 2; ++i)
            textures.pool.push_back(&MakeTexture(64, 64));
        CullResults results;
        results.parameters.renderingPath = kRenderPathDeferred;
        camera.PrepareDepthTextures(results, *results.GetOrCreateSharedRendererScene(), 0);
        std::vector<int32_t> formats;
        for (const RenderTextureDescriptor& d : textures.temporaries)
            formats.push_back(d.colorFormat);
        EXPECT_EQ(formats, k.formats) << "device depth " << k.deviceGivesDepth << ", mode " << k.mode;
        camera.ReleaseDepthTextures();
        textures.pool.clear();
    }
    device.Caps().gbufferDepthIsDepthTexture = false;
}

TEST_F(CameraDepthTexturesTest, OmniStereoCaptureAddsTheWorldPositionTextureWithAFallbackShader)
{
    constexpr int32_t kOmniStereoKeyword = 31, kFloatColor = 11;
    Camera& camera = MakeCamera("ODS");
    ScriptMapper* mapper = CreateObjectFromCode<ScriptMapper>();
    objects.push_back(mapper->GetInstanceID());
    SetGlobalManager(kScriptMapperSlot, mapper);
    Shader* diffuse = CreateObjectFromCode<Shader>();
    objects.push_back(diffuse->GetInstanceID());
    mapper->AddShader(diffuse, "Diffuse");
    ShaderStateContext& global = GetRenderPassContext();
    global.keywords.Enable(kOmniStereoKeyword);
    {
        ScopedLogCapture log;
        EXPECT_EQ(FrameTemporaries(camera, kDepthTextureDepth), (std::vector<int32_t>{kRTFormatDepth, kFloatColor}));
        EXPECT_EQ(log.Count("Unable to find ODSWorldTexture shader"), 1);
    }
    {
        ScopedLogCapture log;
        EXPECT_EQ(FrameTemporaries(camera, kDepthTextureDepth), (std::vector<int32_t>{kRTFormatDepth, kFloatColor}));
        EXPECT_EQ(log.Count("Unable to find ODSWorldTexture shader"), 0) << "the fallback is kept";
    }
    EXPECT_EQ(textures.released.size(), 2u) << "both go back to the pool";
    global.keywords.Disable(kOmniStereoKeyword);
    SetGlobalManager(kScriptMapperSlot, nullptr);
}

TEST_F(CameraDepthTexturesTest, CameraTexturesByKind)
{
    Camera& camera = MakeCamera("Kinds");
    EXPECT_EQ(camera.GetCameraTexture(3), nullptr);
    EXPECT_EQ(camera.GetCameraTexture(4), nullptr);
    EXPECT_EQ(camera.GetCameraTexture(2), camera.GetCurrentTarget());
    EXPECT_EQ(camera.GetCameraTexture(15), nullptr) << "no camera stack is current";
    Object& motion = MakeTexture(64, 64);
    {
        CameraStackScope stack(camera);
        stack.GetState().builtinTemporaries[15] = &motion;
        EXPECT_EQ(camera.GetCameraTexture(15), &motion) << "the current stack's temporary of that kind";
        EXPECT_EQ(camera.GetCameraTexture(14), nullptr);
        stack.GetState().builtinTemporaries[15] = nullptr;
    }
}
} // namespace
