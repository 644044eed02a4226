#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/TextureBindingQueries.h"
#include "Runtime/Graphics/TextureClasses/Tests/RenderTextureTestSupport.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
// Keeps the last render-target setup handed to the device.
struct SetupSpy : RecordingGfxDevice
{
    RenderTargetSetup last{};
    void SetRenderTargetsImpl(const RenderTargetSetup& s) override
    {
        last = s;
        RecordingGfxDevice::SetRenderTargetsImpl(s);
    }
};

class RenderTargetsTest : public RenderTextureTest
{
protected:
    FixedCameras cameras;
    ScopedSlotInstall<IRenderTextureCameras> installCameras{gRenderTextureCameras, &cameras};
    void SetUp() override
    {
        RenderTextureTest::SetUp();
        cameras.present = false;
    }
};
} // namespace

TEST_F(RenderTargetsTest, NullActivatesTheBackBufferWithoutFlip)
{
    device.SetInvertProjectionMatrix(true);
    device.ClearLog();
    SetActiveRenderTexture(nullptr, 3, -1, 0, 0);
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), device.GetBackBufferColorSurface());
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), device.GetBackBufferDepthSurface());
    EXPECT_EQ(device.GetActiveMipLevel(), 0);
    EXPECT_FALSE(device.GetInvertProjectionMatrix());
    EXPECT_EQ(GetActiveRenderTexture(0), nullptr);
}

TEST_F(RenderTargetsTest, ActivatingCreatesTheTextureSetsViewportAndFlip)
{
    RenderTexture* t = Make(64, 32);
    t->SetMipMap(true);
    device.ClearLog();
    SetActiveRenderTexture(t, 1, -1, 0, 0);
    ASSERT_TRUE(t->IsCreated());
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), t->GetColorSurface());
    EXPECT_EQ(GetActiveRenderTexture(0), t);
    EXPECT_EQ(device.GetActiveMipLevel(), 1);
    // Mip 1 of 64 x 32; flag bit 7 flips where texture coordinates start at the bottom.
    EXPECT_EQ(device.Table({"SetViewport", "SetInvertProjectionMatrix"}), (std::vector<std::string>{"SetViewport({0,0,32,16})", "SetInvertProjectionMatrix(true)"}));
    device.Caps().uvStartsAtTop = true;
    SetActiveRenderTexture(t, 99, -1, 0, 0);
    EXPECT_FALSE(device.GetInvertProjectionMatrix());
    EXPECT_EQ(device.GetActiveMipLevel(), 6) << "clamped to the last mip";

    // Creation fails: the back buffer becomes active.
    RenderTexture* broken = Make(64, 64);
    broken->SetWidth(0);
    ScopedLogCapture log;
    SetActiveRenderTexture(broken, 0, -1, 0, 0);
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), device.GetBackBufferColorSurface());
    EXPECT_EQ(log.Count("width & height must be larger than 0"), 1);
}

TEST_F(RenderTargetsTest, SwitchingAwayResolvesOnceAndNotWhileBound)
{
    RenderTexture* msaa = Make(32, 32, 4);
    RenderTexture* other = Make(32, 32);
    SetActiveRenderTexture(msaa, 0, -1, 0, 0);
    ASSERT_NE(msaa->GetResolveSurface(), nullptr);
    device.ClearLog();
    SetActiveRenderTexture(msaa, 0, -1, 0, 0);
    EXPECT_EQ(device.Count("ResolveColorSurface"), 0) << "still bound";
    SetActiveRenderTexture(msaa, 0, -1, 0, kSetActiveResolveBound);
    EXPECT_EQ(device.Count("ResolveColorSurface"), 1) << "asked to resolve while bound";
    device.ClearLog();
    SetActiveRenderTexture(other, 0, -1, 0, 0);
    SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
    EXPECT_EQ(device.Count("ResolveColorSurface"), 1);
    // The no-resolve setup flag passes through.
    SetActiveRenderTexture(msaa, 0, -1, 0, 0);
    device.ClearLog();
    SetActiveRenderTexture(other, 0, -1, 0, 1u << 5);
    EXPECT_EQ(device.Count("ResolveColorSurface"), 0);
}

TEST_F(RenderTargetsTest, LoadAndStoreActionsAreTakenFromTheSurfaces)
{
    RenderTexture* t = Make(16, 16);
    ASSERT_TRUE(t->Create());
    t->GetColorSurface()->loadAction = kGfxLoadActionClear;
    t->GetColorSurface()->storeAction = kGfxStoreActionResolve;
    SetupSpy spy;
    SetGfxDevice(&spy);
    RenderSurfaceBase* color = t->GetColorSurface();
    SetActiveRenderTextureMRT(1, &color, t->GetDepthSurface(), &t, 0, -1, 0, kSetActiveDontLoadDepth | (1u << 4));
    EXPECT_EQ(spy.last.colorLoadAction[0], kGfxLoadActionClear);
    EXPECT_EQ(spy.last.colorStoreAction[0], kGfxStoreActionResolve);
    EXPECT_EQ(spy.last.depthLoadAction, kGfxLoadActionDontCare);
    EXPECT_EQ(spy.last.flags, kSetupDontLoadDepth | (1u << 4));
    EXPECT_EQ(color->loadAction, 0) << "taken out of a surface with storage";
    SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
    SetGfxDevice(&device);
}

TEST_F(RenderTargetsTest, ViewportUnderACameraAndTheScreen)
{
    RenderTexture* t = Make(64, 64);
    // Stereo with no rendering camera: the texture's own size.
    SetRenderBufferStereoMode(1);
    device.ClearLog();
    SetActiveRenderTexture(t, 0, -1, 0, 0);
    EXPECT_EQ(device.Table({"SetViewport"}), (std::vector<std::string>{"SetViewport({0,0,64,64})"}));
    SetRenderBufferStereoMode(0);
    // The back buffer under a rendering camera gets the camera's pixel rectangle.
    cameras.present = cameras.rendering = true;
    cameras.screen = RectInt{10, 20, 300, 200};
    device.ClearLog();
    SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
    EXPECT_EQ(device.Table({"SetViewport"}), (std::vector<std::string>{"SetViewport({10,20,300,200})"}));
    // Without a camera the screen's size.
    cameras.present = false;
    struct Screen : ScreenManager
    {
        int32_t GetWidth() override { return 640; }
        int32_t GetHeight() override { return 480; }
    } screen;
    ScopedSlotInstall<ScreenManager> installScreen{gScreenManagerInstance, &screen};
    device.ClearLog();
    SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
    SetActiveRenderTexture(nullptr, 0, -1, 0, kSetActiveKeepViewport);
    EXPECT_EQ(device.Table({"SetViewport"}), (std::vector<std::string>{"SetViewport({0,0,640,480})"}));
}

TEST_F(RenderTargetsTest, SetRenderTargetChecks)
{
    RenderTexture* t = Make(16, 16);
    const RenderBuffer color = GetColorBuffer(t);
    const RenderBuffer depth = GetDepthBuffer(t);
    const RenderBuffer screenColor{0, device.GetBackBufferColorSurface()};
    const RenderBuffer screenDepth{0, device.GetBackBufferDepthSurface()};
    const RenderBuffer none{};
    struct Case
    {
        std::vector<RenderBuffer> colors;
        RenderBuffer depth;
        std::string message;
    };
    const Case cases[] = {
        {{}, none, "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array."},
        {{color}, none, "Graphics.SetRenderTarget called with bad depth RenderBuffer."},
        {{none}, depth, "Graphics.SetRenderTarget called with bad color RenderBuffer."},
        {{color, screenColor}, depth, "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers."},
        {{screenColor}, depth, "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture"},
        {{color}, screenDepth, "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture"},
        {{color}, depth, ""},
        {{screenColor}, screenDepth, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::string(SetRenderTargetBuffers(c.colors.data(), int32_t(c.colors.size()), c.depth, 0, -1, 0).c_str()), c.message) << c.message;
    SetRenderTargetBuffers(&color, 1, depth, 0, -1, 0);
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), t->GetColorSurface());

    // A memoryless colour surface whose load action is 0 names its index.
    t->GetColorSurface()->flags |= kSurfaceCreateMemoryless;
    t->GetColorSurface()->loadAction = 0;
    t->GetColorSurface()->storeAction = 2;
    EXPECT_STREQ(SetRenderTargetBuffers(&color, 1, depth, 0, -1, 0).c_str(), "Memoryless color RenderBuffer with index 0 can't be used with load/store action.");
    EXPECT_EQ(t->GetColorSurface()->storeAction, 0) << "the actions were taken out first";
}

TEST_F(RenderTargetsTest, AKeptBufferOfAReleasedTextureIsBad)
{
    RenderTexture* t = Make(16, 16);
    const RenderBuffer color = GetColorBuffer(t);
    const RenderBuffer depth = GetDepthBuffer(t);
    t->Release();
    const RenderBuffer screenDepth{0, device.GetBackBufferDepthSurface()};
    EXPECT_STREQ(SetRenderTargetBuffers(&color, 1, screenDepth, 0, -1, 0).c_str(), "Graphics.SetRenderTarget called with bad color RenderBuffer.");
    const RenderBuffer screenColor{0, device.GetBackBufferColorSurface()};
    EXPECT_STREQ(SetRenderTargetBuffers(&screenColor, 1, depth, 0, -1, 0).c_str(), "Graphics.SetRenderTarget called with bad depth RenderBuffer.");
    EXPECT_EQ(GetColorBuffer(nullptr).surface, nullptr);
}

TEST_F(RenderTargetsTest, GrabClampsItsRectangle)
{
    RenderTexture* t = Make(64, 32);
    int32_t x = -10, y = 5, w = 100, h = 100;
    ClampGrabRectangle(*t, x, y, w, h);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{0, 5, 64, 32}));
    device.ClearLog();
    GrabPixels(*t, -10, -4, 100, 20);
    ASSERT_TRUE(t->IsCreated());
    EXPECT_EQ(device.Table({"GrabIntoRenderTexture"}), (std::vector<std::string>{"GrabIntoRenderTexture(ptr, ptr, 0, 0, 64, 16)"}));
    EXPECT_EQ(device.GetFrameStats().grabPixels, 1u);
    t->GetColorSurface()->flags |= kSurfaceCreateMemoryless;
    ScopedLogCapture log;
    GrabPixels(*t, 0, 0, 8, 8);
    EXPECT_EQ(log.Count("Cannot grab pixels into RenderTexture from memoryless texture. Remove memoryless flag from Texture."), 1);
    EXPECT_EQ(device.Count("GrabIntoRenderTexture"), 1);
}

TEST_F(RenderTargetsTest, GenerateMipsChecks)
{
    RenderTexture* t = Make(32, 32);
    ScopedLogCapture log;
    GenerateMips(*t);
    EXPECT_EQ(log.Count("RenderTexture.GenerateMips failed: render texture is not rendered into yet, or does not have a color surface."), 1);
    ASSERT_TRUE(t->Create());
    GenerateMips(*t);
    EXPECT_EQ(log.Count("RenderTexture.GenerateMips failed: render texture does not have mip maps (set useMipMap to true)."), 1);
    t->Release();
    t->SetMipMap(true);
    ASSERT_TRUE(t->Create());
    GenerateMips(*t);
    EXPECT_EQ(log.Count("RenderTexture.GenerateMips failed:  mipmaps for this render texture are generated automatically"), 1);
    t->Release();
    t->SetAutoGenerateMips(false);
    ASSERT_TRUE(t->Create());
    device.ClearLog();
    GenerateMips(*t);
    EXPECT_EQ(device.Table({"GenerateMips"}), (std::vector<std::string>{"GenerateMips(" + Tex(t->GetTextureID()) + ")"}));
}

TEST_F(RenderTargetsTest, DiscardAndResolveReachTheDevice)
{
    RenderTexture* t = Make(16, 16, 2);
    DiscardContents(*t, true, true);
    EXPECT_EQ(device.Count("DiscardContents"), 0) << "not created";
    ASSERT_TRUE(t->Create());
    DiscardContents(*t, true, false);
    EXPECT_EQ(device.Count("DiscardContents"), 2) << "colour and resolve";
    DiscardContents(*t, false, true);
    EXPECT_EQ(device.Count("DiscardContents"), 3);
    ResolveAntiAliasedSurface(*t);
    EXPECT_EQ(device.Count("ResolveColorSurface"), 1);

    // Vertical texel size: positive when upright where coordinates start at the bottom.
    CorrectVerticalTexelSize(*t, false);
    EXPECT_LT(t->GetTexelSize().y, 0.0f);
    CorrectVerticalTexelSize(*t, true);
    EXPECT_GT(t->GetTexelSize().y, 0.0f);
}

TEST_F(RenderTargetsTest, SetTexturePropertyBindsWithUnitScaleAndNoOffset)
{
    ScopedSlotInstall<ITextureQueries> installQueries{gTextureQueries, &GetTextureBindingQueries()};
    RenderTexture* t = Make(16, 8);
    ShaderPropertySheet sheet(kMemShader);
    const FastTexturePropertyName name(ResolveFastPropertyName("_MainTex"));
    sheet.SetTextureScaleOffset(name, Vector2f(2, 3), Vector2f(0.5f, 0.25f));

    SetTextureProperty(*t, name, sheet);
    const TexturePropertyValue& value = sheet.GetValueAt<TexturePropertyValue>(sheet.FindTexturePropertyOffset(name.name));
    EXPECT_EQ(value.textureID, t->GetTextureID());
    EXPECT_NE(value.textureID.m_ID, 0);
    EXPECT_EQ(value.dimension, kTexDim2D);
    const Vector4f st = sheet.GetTextureScaleAndOffsetAt(value.companions[kTextureCompanionScaleOffset]);
    EXPECT_EQ(st.x, 1.0f);
    EXPECT_EQ(st.y, 1.0f);
    EXPECT_EQ(st.z, 0.0f);
    EXPECT_EQ(st.w, 0.0f);
}

TEST_F(RenderTargetsTest, TheOwnerOfAnActiveDepthSurfaceAlone)
{
    RenderTexture* t = Make(16, 16);
    ASSERT_TRUE(t->Create());
    SetActiveRenderTextureMRT(1, nullptr, t->GetDepthSurface(), nullptr, 0, -1, 0, 0);
    EXPECT_EQ(GetActiveRenderTexture(0), t) << "the back buffer's colour has no owner";
    SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
}

TEST_F(RenderTargetsTest, DontLoadColourMarksEveryColourAction)
{
    RenderTexture* t = Make(16, 16);
    ASSERT_TRUE(t->Create());
    t->GetColorSurface()->loadAction = kGfxLoadActionClear;
    SetupSpy spy;
    SetGfxDevice(&spy);
    SetActiveRenderTexture(t, 0, -1, 0, kSetActiveDontLoadColor);
    EXPECT_EQ(spy.last.colorLoadAction[0], kGfxLoadActionDontCare);
    EXPECT_EQ(spy.last.flags, uint32_t(kSetupDontLoadColor));
    SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
    SetGfxDevice(&device);
}

TEST_F(RenderTargetsTest, SideBySideEyeViewportsRoundToNearestPixels)
{
    struct EyeCameras : FixedCameras
    {
        bool GetEyeViewport(int32_t eye, const float*, float* out) override
        {
            // Left and right halves, a little inset.
            const float rect[2][4] = {{0.004f, 0.0f, 0.496f, 1.0f}, {0.506f, 0.0f, 0.496f, 1.0f}};
            std::copy(rect[eye], rect[eye] + 4, out);
            return true;
        }
    } eyes;
    ScopedSlotInstall<IRenderTextureCameras> installEyes{gRenderTextureCameras, &eyes};
    eyes.present = false;
    device.SetSinglePassStereo(1);
    ASSERT_EQ(device.GetSinglePassStereo(), 1);
    RenderTexture* t = Make(100, 50);
    device.ClearLog();
    SetActiveRenderTexture(t, 0, -1, 0, 0);
    // 0.4 rounds down to 0, 49.6 up to 50 and 50.6 up to 51.
    EXPECT_EQ(device.Table({"SetStereoEyeViewport"}),
              (std::vector<std::string>{"SetStereoEyeViewport(0, {0,0,50,50})", "SetStereoEyeViewport(1, {51,0,50,50})"}));
    device.SetSinglePassStereo(0);
    SetActiveRenderTexture(nullptr, 0, -1, 0, 0);
}

TEST_F(RenderTargetsTest, SurfaceOperationsTakeTheirSurfacesInOrder)
{
    struct Spy : RecordingGfxDevice
    {
        RenderSurfaceBase *from = nullptr, *to = nullptr;
        int depthMarks = 0;
        void ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination) override { from = source, to = destination; }
        void MarkDepthSurfaceUsed(RenderSurfaceBase*, bool, bool stencil, int32_t, int32_t, int32_t, float) override { depthMarks += stencil ? 1 : 0; }
    } spy;
    SetGfxDevice(&spy);
    RenderTexture* source = Make(16, 16, 2);
    RenderTexture* target = Make(16, 16);
    ASSERT_TRUE(source->Create());
    ASSERT_TRUE(target->Create());
    ResolveAntiAliasedSurface(*source, *target);
    EXPECT_EQ(spy.from, source->GetColorSurface());
    EXPECT_EQ(spy.to, target->GetColorSurface());
    // The stencil half alone still reaches the depth surface.
    MarkSurfacesUsed(*target, kSurfacePartStencil, 0, 1, 0, 1.0f);
    EXPECT_EQ(spy.depthMarks, 1);
    // Where texture coordinates start at the top the texel height keeps its sign.
    spy.Caps().uvStartsAtTop = true;
    const float before = target->GetTexelSize().y;
    CorrectVerticalTexelSize(*target, before < 0);
    EXPECT_EQ(target->GetTexelSize().y, before);
    SetGfxDevice(&device);
}

TEST_F(RenderTargetsTest, AMemorylessDepthBufferNeedsItsActions)
{
    RenderTexture* t = Make(16, 16);
    ASSERT_TRUE(t->Create());
    const RenderBuffer color = GetColorBuffer(t), depth = GetDepthBuffer(t);
    depth.surface->flags |= kSurfaceCreateMemoryless;
    depth.surface->loadAction = kGfxLoadActionDontCare;
    depth.surface->storeAction = 0;
    EXPECT_STREQ(SetRenderTargetBuffers(&color, 1, depth, 0, -1, 0).c_str(), "Memoryless depth RenderBuffer can't be used with load/store action.");
    EXPECT_EQ(depth.surface->loadAction, 0) << "taken out before the check";
}
