#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureServices.h"
#include "Runtime/Shaders/ShaderLab/GrabPass.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"

namespace
{
// A camera rendering a 64 x 32 viewport at (8, 4), or none.
struct RenderingCamera : IRenderTextureCameras
{
    bool rendering = true;
    bool IsCurrentCameraRendering() override { return rendering; }
    RectInt GetCurrentCameraViewport(bool, int32_t, int32_t) override { return RectInt{8, 4, 64, 32}; }
    bool GetCurrentCameraScreenRect(RectInt& out) override
    {
        out = RectInt{8, 4, 64, 32};
        return rendering;
    }
    bool GetCurrentCameraNormalizedRect(float*) override { return false; }
    bool GetEyeViewport(int32_t, const float*, float*) override { return false; }
    void ReleaseTargetBuffers(RenderSurfaceBase*, RenderTexture&) override {}
    void ReleaseTargetTexture(RenderTexture&) override {}
    bool GetCurrentCameraIntermediate(int32_t& format, bool& hdr, bool& dynamic) override
    {
        format = 0, hdr = false, dynamic = false;
        return rendering;
    }
};

class GrabPassTest : public ShaderSystemTest
{
protected:
    RenderingCamera camera;
    ScopedSlotInstall<IRenderTextureCameras> cameraInstall{gRenderTextureCameras, &camera};
    ShaderStateContext context;

    void SetUp() override
    {
        ShaderSystemTest::SetUp();
        CreateRenderSurfaceOwners();
        device.Caps().renderTextureSupport = 2;
        device.Caps().maxRenderTextureSize = 4096;
        for (uint32_t& usage : device.Caps().formatUsage)
            usage |= 1u << kUsageRender;
        RenderBufferManager::Initialize();
        device.ClearLog();
    }
    void TearDown() override
    {
        ReleaseGrabPassTextures();
        GetRenderBufferManager()->CleanupTemporaries();
        RenderBufferManager::Destroy();
        DestroyRenderSurfaceOwners();
        ShaderSystemTest::TearDown();
    }
    uint32_t Apply(ShaderLabPass& pass) { return pass.ApplyPass(0, nullptr, context, nullptr, 0, nullptr, nullptr); }
    bool HasTexture(const char* name) const { return context.properties.FindPropertyIndex(Property(name), kShaderPropTexture) >= 0; }
};

struct GrabPassHolder
{
    ShaderLabPass* pass = VX_NEW(ShaderLabPass, kMemShader, kShaderLabPassGrab);
    ~GrabPassHolder() { pass->Release(); }
};
} // namespace

TEST_F(GrabPassTest, UnnamedGrabsCopyEveryTimeAndNamedOnesOncePerCamera)
{
    GrabPassHolder unnamed, named, sameName;
    named.pass->grabTextureName = sameName.pass->grabTextureName = Property("_Behind").index;
    EXPECT_EQ(Apply(*unnamed.pass), 0xFFFFFFFFu);
    EXPECT_EQ(Apply(*unnamed.pass), 0xFFFFFFFFu);
    EXPECT_EQ(device.Count("GrabIntoRenderTexture"), 2);
    EXPECT_TRUE(HasTexture("_GrabTexture"));

    Apply(*named.pass);
    Apply(*sameName.pass);
    EXPECT_EQ(device.Count("GrabIntoRenderTexture"), 3);
    EXPECT_TRUE(HasTexture("_Behind"));
    // On screen the camera's rectangle is copied.
    EXPECT_EQ(device.Table({"GrabIntoRenderTexture"}).back(), "GrabIntoRenderTexture(ptr, ptr, 8, 4, 64, 32)");

    // The next camera grabs afresh.
    ReleaseGrabPassTextures();
    Apply(*named.pass);
    EXPECT_EQ(device.Count("GrabIntoRenderTexture"), 4);
    EXPECT_EQ(device.Count("AddSetPassCallStat"), 5);
}

TEST_F(GrabPassTest, WithoutACameraRenderingAGrabDoesNothing)
{
    camera.rendering = false;
    GrabPassHolder grab;
    EXPECT_EQ(Apply(*grab.pass), 0xFFFFFFFFu);
    EXPECT_EQ(device.Count("GrabIntoRenderTexture"), 0);
    EXPECT_FALSE(HasTexture("_GrabTexture"));
}
