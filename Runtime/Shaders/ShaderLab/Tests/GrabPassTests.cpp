#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureServices.h"
#include "Runtime/Shaders/ShaderLab/GrabPass.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"

namespace
{
// A camera rendering a 64 x 32 viewport at (8, 4) unless told otherwise, or none.
struct RenderingCamera : IRenderTextureCameras
{
    bool rendering = true;
    RectInt rect{8, 4, 64, 32};
    bool IsCurrentCameraRendering() override { return rendering; }
    RectInt GetCurrentCameraViewport(bool, int32_t, int32_t) override { return rect; }
    bool GetCurrentCameraScreenRect(RectInt& out) override
    {
        out = rect;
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
    uint32_t Apply(ShaderLabPass& pass, GrabPassList* list = nullptr) { return pass.ApplyPass(0, nullptr, context, nullptr, 0, list, nullptr, nullptr); }
    static bool HasTexture(const ShaderStateContext& in, const char* name) { return in.properties.FindPropertyIndex(Property(name), kShaderPropTexture) >= 0; }
    bool HasTexture(const char* name) const { return HasTexture(context, name); }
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

TEST_F(GrabPassTest, APreparedListTakesEachNameOnceAndCopiesOnlyWhenItsPassesApply)
{
    const bool ownGlobal = ShaderStateContext::GetGlobal() == nullptr;
    if (ownGlobal)
        ShaderStateContext::CreateGlobal();
    GrabPassHolder unnamed, named, sameName, elsewhere;
    named.pass->grabTextureName = sameName.pass->grabTextureName = Property("_Behind").index;
    elsewhere.pass->grabTextureName = Property("_Elsewhere").index;
    GrabPassList list;
    EXPECT_TRUE(PrepareGrabPassTexture(list, *unnamed.pass));
    EXPECT_TRUE(PrepareGrabPassTexture(list, *named.pass));
    EXPECT_TRUE(PrepareGrabPassTexture(list, *sameName.pass)) << "the name is already taken";
    ASSERT_EQ(list.GetRecords().size(), 2u);
    EXPECT_EQ(device.Count("GrabIntoRenderTexture"), 0) << "nothing is copied before the draws";
    const GrabPassList::Record* shared = list.Find(Property("_GrabTexture").index);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->flags, uint32_t(kGrabRecordUnnamed));
    EXPECT_EQ(shared->rect.x, 8);
    EXPECT_EQ(shared->rect.width, 64);
    // Published globally, so the draws' copies of the global context already name them.
    EXPECT_TRUE(HasTexture(*ShaderStateContext::GetGlobal(), "_GrabTexture"));
    EXPECT_TRUE(HasTexture(*ShaderStateContext::GetGlobal(), "_Behind"));

    EXPECT_EQ(Apply(*unnamed.pass, &list), 0xFFFFFFFFu);
    Apply(*unnamed.pass, &list);
    EXPECT_EQ(device.Count("GrabIntoRenderTexture"), 2) << "an unnamed grab copies at every application";
    Apply(*named.pass, &list);
    Apply(*sameName.pass, &list);
    EXPECT_EQ(device.Count("GrabIntoRenderTexture"), 3) << "a named one once";
    EXPECT_EQ(list.Find(Property("_Behind").index)->flags, uint32_t(kGrabRecordCopied));
    EXPECT_EQ(device.Table({"GrabIntoRenderTexture"}).back(), "GrabIntoRenderTexture(ptr, ptr, 8, 4, 64, 32)");
    EXPECT_TRUE(HasTexture("_GrabTexture"));
    EXPECT_TRUE(HasTexture("_Behind"));
    // A name the list was not given neither copies nor grabs on its own.
    Apply(*elsewhere.pass, &list);
    EXPECT_EQ(device.Count("GrabIntoRenderTexture"), 3);
    EXPECT_FALSE(HasTexture("_Elsewhere"));
    if (ownGlobal)
        ShaderStateContext::DestroyGlobal();
}

// A grab of its own inside a loop (a command buffer's draw) takes a new shared texture; the one
// the loop's record holds stays out of the pool until the camera ends, so nobody else is handed
// the texture the loop's next grab will fill.
TEST_F(GrabPassTest, AGrabWithoutTheListLeavesThePreparedSharedTextureToTheLoop)
{
    const bool ownGlobal = ShaderStateContext::GetGlobal() == nullptr;
    if (ownGlobal)
        ShaderStateContext::CreateGlobal();
    GrabPassHolder unnamed;
    GrabPassList list;
    ASSERT_TRUE(PrepareGrabPassTexture(list, *unnamed.pass));
    RenderTexture* const prepared = list.Find(Property("_GrabTexture").index)->texture;
    ASSERT_NE(prepared, nullptr);
    const RenderTextureDescriptor description = prepared->GetDescriptor();

    camera.rect = RectInt{0, 0, 32, 16}; // the grab of its own takes another description
    Apply(*unnamed.pass);
    EXPECT_EQ(device.Count("GrabIntoRenderTexture"), 1);
    RenderBufferManager::Textures& pool = GetRenderBufferManager()->GetTextures();
    RenderTexture* const other = pool.GetTempBuffer(description);
    EXPECT_NE(other, prepared);
    pool.ReleaseTempBuffer(other);

    Apply(*unnamed.pass, &list);
    EXPECT_EQ(device.Count("GrabIntoRenderTexture"), 2);
    ReleaseGrabPassTextures();
    EXPECT_EQ(pool.GetTempBuffer(description), prepared) << "back in the pool once the camera ends";
    pool.ReleaseTempBuffer(prepared);
    if (ownGlobal)
        ShaderStateContext::DestroyGlobal();
}

TEST_F(GrabPassTest, WithoutACameraRenderingNothingIsPrepared)
{
    camera.rendering = false;
    GrabPassHolder grab;
    GrabPassList list;
    EXPECT_FALSE(PrepareGrabPassTexture(list, *grab.pass));
    EXPECT_TRUE(list.GetRecords().empty());
}
