// Render surfaces, render targets, render passes with their load/store decisions, resolves.
#include <cstring>
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/ScaledSurfaceRegistry.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"

namespace
{
class RenderPassTest : public testing::Test
{
protected:
    RecordingGfxDevice device;
    std::vector<RenderSurfaceBase*> made;

    RenderSurfaceBase* Color(int32_t w = 64, int32_t h = 32, int32_t samples = 1)
    {
        made.push_back(device.CreateRenderColorSurface(TextureID{100 + int32_t(made.size())}, w, h, samples, 1, 2, 8, 0));
        return made.back();
    }
    RenderSurfaceBase* Depth(int32_t w = 64, int32_t h = 32, int32_t samples = 1)
    {
        made.push_back(device.CreateRenderDepthSurface(TextureID{100 + int32_t(made.size())}, w, h, samples, 1, 2, 90, 0));
        return made.back();
    }
    static RenderPassAttachment Attach(RenderSurfaceBase* s, int32_t load, int32_t store)
    {
        RenderPassAttachment a;
        std::memset(&a, 0, sizeof(a));
        a.surface = s;
        a.loadAction = load;
        a.storeAction = store;
        a.target = RenderPassAttachment::PackTarget(-1, 0, 0);
        return a;
    }
    void TearDown() override
    {
        if (device.GetCurrentSubPass() != -1)
            device.EndRenderPass();
        for (RenderSurfaceBase*& s : made)
            device.DestroyRenderSurface(&s);
    }
};

struct Decision
{
    std::vector<int32_t> colorLoad, colorStore;
    int32_t depthLoad = 0, depthStore = 0;
};

TEST_F(RenderPassTest, LoadAndStoreActionsAreDecidedPerSubPass)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> attachments; // load, store; the last is depth when depthIndex says so
        std::vector<SubPassDesc> subPasses;
        int32_t depthIndex;
        std::vector<Decision> expected;
    };
    const Case cases[] = {
        {"clear and don't-care over two sub-passes", {{1, 3}}, {{{}, {0}, 0}, {{}, {0}, 0}}, -1, {{{1}, {0}}, {{0}, {3}}}},
        {"don't-care load only at the first use", {{2, 0}}, {{{}, {0}, 0}, {{}, {0}, 0}}, -1, {{{2}, {0}}, {{0}, {0}}}},
        {"read as input keeps the store", {{1, 3}, {1, 3}}, {{{}, {0}, 0}, {{0}, {1}, 0}}, -1, {{{1}, {0}}, {{1}, {3}}}},
        {"resolve stores until the pass ends", {{0, 1}}, {{{}, {0}, 0}, {{}, {0}, 0}}, -1, {{{0}, {0}}, {{0}, {0}}}},
        {"depth cleared then loaded, stored then not", {{0, 0}, {1, 3}}, {{{}, {0}, 0}, {{}, {0}, 0}}, 1, {{{0}, {0}, 1, 0}, {{0}, {0}, 0, 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RenderPassSetup setup;
        for (size_t i = 0; i < c.attachments.size(); ++i)
            setup.attachments.push_back(Attach(int32_t(i) == c.depthIndex ? Depth() : Color(), c.attachments[i].first, c.attachments[i].second));
        setup.subPasses = c.subPasses;
        setup.depthAttachmentIndex = c.depthIndex;
        device.BeginRenderPass(setup);
        ASSERT_EQ(device.GetSubPassStates().size(), c.expected.size());
        for (size_t j = 0; j < c.expected.size(); ++j)
        {
            const SubPassState& s = device.GetSubPassStates()[j];
            EXPECT_EQ(s.colorLoadActions, c.expected[j].colorLoad) << "sub-pass " << j;
            EXPECT_EQ(s.colorStoreActions, c.expected[j].colorStore) << "sub-pass " << j;
            if (c.depthIndex != -1)
            {
                EXPECT_EQ(s.depthLoadAction, c.expected[j].depthLoad) << "sub-pass " << j;
                EXPECT_EQ(s.depthStoreAction, c.expected[j].depthStore) << "sub-pass " << j;
            }
        }
        device.EndRenderPass();
    }
}

TEST_F(RenderPassTest, EachSubPassBindsItsTargetsAndClearsOnce)
{
    RenderSurfaceBase* color = Color();
    RenderSurfaceBase* depth = Depth();
    RenderPassSetup setup;
    setup.attachments = {Attach(color, 1, 0), Attach(depth, 1, 0)};
    const ColorRGBAf red(1, 0, 0, 1);
    std::memcpy(setup.attachments[0].clearValue, &red, sizeof(red));
    const float clearDepth = 0.5f;
    const uint32_t stencil = 7;
    std::memcpy(setup.attachments[1].clearValue, &clearDepth, 4);
    std::memcpy(setup.attachments[1].clearValue + 4, &stencil, 4);
    setup.attachments[0].target = RenderPassAttachment::PackTarget(3, 2, 5);
    setup.subPasses = {{{}, {0}, 0}, {{}, {0}, 1}};
    setup.depthAttachmentIndex = 1;

    device.BeginRenderPass(setup);
    EXPECT_EQ(device.Table({"Clear"}), (std::vector<std::string>{"Clear(7, (1,0,0,1), 0.5, 7)"}));
    EXPECT_EQ(device.GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(device.GetActiveRenderDepthSurface(), depth);
    EXPECT_EQ(device.GetActiveCubeFace(), 3);
    EXPECT_EQ(device.GetActiveMipLevel(), 2);
    EXPECT_EQ(device.GetActiveDepthSlice(), 5);

    device.ClearLog();
    device.NextSubPass();
    EXPECT_EQ(device.Count("Clear"), 0) << "loaded after the first use";
    EXPECT_EQ(device.Count("SetRenderTargetsImpl"), 1);
}

TEST_F(RenderPassTest, SeveralClearedColoursClearOnceWithTheLastOnesColour)
{
    RenderPassSetup setup;
    setup.attachments = {Attach(Color(), 1, 0), Attach(Color(), 0, 0), Attach(Color(), 1, 0)};
    const ColorRGBAf red(1, 0, 0, 1), blue(0, 0, 1, 1);
    std::memcpy(setup.attachments[0].clearValue, &red, sizeof(red));
    std::memcpy(setup.attachments[2].clearValue, &blue, sizeof(blue));
    setup.subPasses = {{{}, {0, 1, 2}, 0}};

    device.BeginRenderPass(setup);
    EXPECT_EQ(device.Table({"Clear"}), (std::vector<std::string>{"Clear(1, (0,0,1,1), 0, 0)"})) << "one clear, colour only";
}

// Keeps every setup a render pass binds, so its flags and actions can be read back.
struct SetupKeepingDevice : RecordingGfxDevice
{
    std::vector<RenderTargetSetup> bound;
    void SetRenderTargetsImpl(const RenderTargetSetup& setup) override
    {
        bound.push_back(setup);
        RecordingGfxDevice::SetRenderTargetsImpl(setup);
    }
};

TEST(RenderPassBinding, SubPassesAreBoundAsRenderPassTargetsWithReadOnlyDepthMarked)
{
    SetupKeepingDevice device;
    RenderSurfaceBase* color = device.CreateRenderColorSurface(TextureID{1}, 16, 16, 1, 1, 2, 8, 0);
    RenderSurfaceBase* depth = device.CreateRenderDepthSurface(TextureID{2}, 16, 16, 1, 1, 2, 90, 0);
    RenderPassSetup setup;
    RenderPassAttachment a;
    std::memset(&a, 0, sizeof(a));
    a.target = RenderPassAttachment::PackTarget(-1, 0, 0);
    a.surface = color;
    a.loadAction = kGfxLoadActionClear;
    a.storeAction = kGfxStoreActionDontCare;
    setup.attachments.push_back(a);
    a.surface = depth;
    a.loadAction = kGfxLoadActionDontCare;
    setup.attachments.push_back(a);
    setup.subPasses = {{{}, {0}, 0}, {{}, {0}, 1}};
    setup.depthAttachmentIndex = 1;

    device.BeginRenderPass(setup);
    device.NextSubPass();
    device.EndRenderPass();
    ASSERT_EQ(device.bound.size(), 2u);
    EXPECT_EQ(device.bound[0].flags, 0x20u);
    EXPECT_EQ(device.bound[1].flags, 0x20u | 0x40u) << "the second sub-pass reads depth only";
    EXPECT_EQ(device.bound[0].colorCount, 1u);
    EXPECT_EQ(device.bound[0].colorLoadAction[0], kGfxLoadActionClear);
    EXPECT_EQ(device.bound[0].colorStoreAction[0], kGfxStoreActionStore);
    EXPECT_EQ(device.bound[1].colorLoadAction[0], kGfxLoadActionLoad);
    EXPECT_EQ(device.bound[1].colorStoreAction[0], kGfxStoreActionDontCare);
    EXPECT_EQ(device.bound[0].depthLoadAction, kGfxLoadActionDontCare);
    EXPECT_EQ(device.bound[1].depthLoadAction, kGfxLoadActionLoad);
    EXPECT_EQ(device.bound[1].depthStoreAction, kGfxStoreActionDontCare);
    device.DestroyRenderSurface(&color);
    device.DestroyRenderSurface(&depth);
}

TEST_F(RenderPassTest, PackedTargetsKeepSignedFaceAndSlice)
{
    RenderPassAttachment a = Attach(nullptr, 0, 0);
    a.target = RenderPassAttachment::PackTarget(-1, 255, -3);
    EXPECT_EQ(a.CubeFace(), -1);
    EXPECT_EQ(a.MipLevel(), 255);
    EXPECT_EQ(a.DepthSlice(), -3);
}

TEST_F(RenderPassTest, InvalidPassesAreRefusedWithTheirMessage)
{
    struct Case
    {
        const char* message;
        std::function<void(RenderPassSetup&)> spoil;
    };
    const Case cases[] = {
        {"BeginRenderPass: No attachments specified", [](RenderPassSetup& s) { s.attachments.clear(); }},
        {"BeginRenderPass: No subpasses specified", [](RenderPassSetup& s) { s.subPasses.clear(); }},
        {"BeginRenderPass: Attachment surface == NULL", [](RenderPassSetup& s) { s.attachments[1].surface = nullptr; }},
        {"BeginRenderPass: Attachment resolutions must match: (64x32) vs (16x16) in attachment 1",
         [this](RenderPassSetup& s) { s.attachments[1].surface = Color(16, 16); }},
        {"BeginRenderPass: Attachment AA sample counts must match", [this](RenderPassSetup& s) { s.attachments[1].surface = Color(64, 32, 4); }},
        {"BeginRenderPass: Cannot use color surface as depth attachment", [](RenderPassSetup& s) { s.depthAttachmentIndex = 0; }},
        {"BeginRenderPass: Cannot use depth surface as color attachment", [](RenderPassSetup& s) { s.subPasses[0].colors.push_back(2); }},
        {"BeginRenderPass: Color attachment index 3 is outside the 3 attachments", [](RenderPassSetup& s) { s.subPasses[0].colors.push_back(3); }},
        {"BeginRenderPass: Color attachment index -1 is outside the 3 attachments", [](RenderPassSetup& s) { s.subPasses[0].colors.push_back(-1); }},
        {"BeginRenderPass: Input attachment index 9 is outside the 3 attachments", [](RenderPassSetup& s) { s.subPasses[0].inputs.push_back(9); }},
        {"BeginRenderPass: Depth attachment index 5 is outside the 3 attachments", [](RenderPassSetup& s) { s.depthAttachmentIndex = 5; }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        RenderPassSetup setup;
        setup.attachments = {Attach(Color(), 0, 0), Attach(Color(), 0, 0), Attach(Depth(), 0, 0)};
        setup.subPasses = {{{}, {0, 1}, 0}};
        setup.depthAttachmentIndex = 2;
        c.spoil(setup);
        ScopedLogCapture capture;
        device.ClearLog();
        device.BeginRenderPass(setup);
        EXPECT_EQ(capture.Count(c.message), 1);
        EXPECT_EQ(device.GetCurrentSubPass(), -1);
        EXPECT_EQ(device.Count("SetRenderTargetsImpl"), 0);
    }
}

TEST_F(RenderPassTest, AZeroSizedAttachmentSkipsTheSizeCheck)
{
    ScopedLogCapture capture;
    RenderPassSetup setup;
    setup.attachments = {Attach(Color(), 0, 0), Attach(Color(0, 0, 4), 0, 0)};
    setup.subPasses = {{{}, {0}, 0}};
    device.BeginRenderPass(setup);
    EXPECT_EQ(device.GetCurrentSubPass(), 0);
    EXPECT_TRUE(capture.lines.empty());
}

TEST_F(RenderPassTest, SubPassStepsOutsideOrPastThePassAreReported)
{
    ScopedLogCapture capture;
    device.NextSubPass();
    device.EndRenderPass();
    EXPECT_EQ(capture.Count("NextSubPass: Not inside a renderpass"), 1);
    EXPECT_EQ(capture.Count("EndRenderPass: Not inside a renderpass"), 1);

    RenderPassSetup setup;
    setup.attachments = {Attach(Color(), 0, 0)};
    setup.subPasses = {{{}, {0}, 0}};
    device.BeginRenderPass(setup);
    device.NextSubPass();
    device.NextSubPass();
    EXPECT_EQ(capture.Count("NextSubPass: Already at the last subpass"), 2);
    device.EndRenderPass();
    EXPECT_EQ(device.GetCurrentSubPass(), -1);
    EXPECT_EQ(capture.Count("EndRenderPass: Not inside a renderpass"), 1);
}

TEST_F(RenderPassTest, ResolvesHappenAtTheEndOnlyForResolvableSurfaces)
{
    RenderSurfaceBase* single = Color();
    RenderSurfaceBase* target = Color();
    single->resolveSurface = target;
    RenderSurfaceBase* unresolved = Color(64, 32, 4);
    RenderSurfaceBase* multi = Color(64, 32, 4);
    multi->resolveSurface = target;
    RenderSurfaceBase* multiDepth = Depth(64, 32, 4);
    multiDepth->resolveSurface = target;

    ScopedLogCapture capture;
    RenderPassSetup setup;
    setup.attachments = {Attach(single, 0, 1), Attach(Color(64, 32, 4), 0, 0), Attach(unresolved, 0, 2), Attach(multi, 0, 2), Attach(multiDepth, 0, 1)};
    setup.subPasses = {{{}, {1, 2, 3}, 0}};
    setup.depthAttachmentIndex = 4;
    // Sample counts must match in one pass: the one-sample surface goes through a second pass.
    device.BeginRenderPass(setup);
    EXPECT_EQ(capture.Count("Attachment AA sample counts must match"), 1);
    setup.attachments.erase(setup.attachments.begin());
    setup.subPasses = {{{}, {0, 1, 2}, 0}};
    setup.depthAttachmentIndex = 3;
    device.BeginRenderPass(setup);
    device.ClearLog();
    device.EndRenderPass();
    EXPECT_EQ(capture.Count("Error: Attempting to resolve render surface with no resolve target specified."), 1);
    EXPECT_EQ(device.Table({"ResolveColorSurface", "ResolveDepthIntoTexture"}),
              (std::vector<std::string>{"ResolveColorSurface(ptr, ptr)", "ResolveDepthIntoTexture(ptr, ptr)"}));

    setup.attachments = {Attach(single, 0, 1)};
    setup.subPasses = {{{}, {0}, 0}};
    setup.depthAttachmentIndex = -1;
    device.BeginRenderPass(setup);
    device.EndRenderPass();
    EXPECT_EQ(capture.Count("Error: Attempting to resolve a render surface that isn't antialiased."), 1);
}

TEST_F(RenderPassTest, RenderTargetsRefuseSurfacesOfTheWrongKind)
{
    ScopedLogCapture capture;
    RenderTargetSetup rt;
    std::memset(&rt, 0, sizeof(rt));
    rt.colorCount = 1;
    rt.color[0] = Depth();
    rt.cubemapFace = 2;
    device.SetRenderTargets(rt);
    EXPECT_EQ(capture.Count("SetRenderTargets: Cannot set a depth surface as a color render target"), 1);
    rt.color[0] = Color();
    rt.depth = Color();
    device.SetRenderTargets(rt);
    EXPECT_EQ(capture.Count("SetRenderTargets: Cannot set a color surface as a depth render target"), 1);
    EXPECT_EQ(device.GetActiveCubeFace(), -1) << "refused set-ups change nothing";
    rt.depth = Depth();
    device.SetRenderTargets(rt);
    EXPECT_EQ(device.GetActiveCubeFace(), 2);
    EXPECT_EQ(device.Count("SetRenderTargetsImpl"), 1);
}

// A back end whose platform surface creation fails.
class FailingSurfaceDevice : public RecordingGfxDevice
{
public:
    bool CreateColorSurfacePlatform(RenderSurfaceBase*, int32_t) override { return false; }
};

TEST_F(RenderPassTest, CreatedSurfacesRecordTheirDescriptionAndFlags)
{
    RenderSurfaceBase* memoryless = device.CreateRenderColorSurface(TextureID{5}, 100, 60, 1, 1, 2, 8, 0x2000 | 0x2);
    EXPECT_EQ(memoryless->storeAction, kGfxStoreActionDontCare);
    EXPECT_EQ(memoryless->loadAction, kGfxLoadActionDontCare);
    EXPECT_EQ(memoryless->mipCount, 7) << "1 + floor(log2(100))";
    EXPECT_EQ(memoryless->scaledWidth, 100);
    EXPECT_EQ(memoryless->isColor, 1);
    made.push_back(memoryless);

    RenderSurfaceBase* volume = device.CreateRenderColorSurface(TextureID{6}, 4, 4, 1, 64, 3, 8, 0x2);
    EXPECT_EQ(volume->mipCount, 7) << "the depth of a 3D surface counts";
    made.push_back(volume);

    FailingSurfaceDevice failing;
    RenderSurfaceBase* failed = failing.CreateRenderColorSurface(TextureID{7}, 8, 8, 1, 1, 2, 8, 0);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->flags & 0x40u, 0x40u);
    failing.DestroyRenderSurface(&failed);
    EXPECT_EQ(failed, nullptr);
}

TEST_F(RenderPassTest, SizesPastSixteenBitsAreRefusedNotTruncated)
{
    const int32_t sizes[][3] = {{65536, 8, 1}, {8, 70000, 1}, {8, 8, 65536}, {-1, 8, 1}};
    for (const auto& size : sizes)
    {
        ScopedLogCapture log;
        const int before = device.Count("CreateColorSurfacePlatform");
        RenderSurfaceBase* s = device.CreateRenderColorSurface(TextureID{9}, size[0], size[1], 1, size[2], 3, 8, 0);
        made.push_back(s);
        EXPECT_EQ(log.Count("is out of range (at most 65535 in each direction)"), 1) << size[0] << "x" << size[1] << "x" << size[2];
        EXPECT_EQ(s->flags & 0x40u, 0x40u) << "marked as failed";
        EXPECT_EQ(device.Count("CreateColorSurfacePlatform"), before) << "no platform surface of a wrong size";
        EXPECT_EQ(s->width, 0);
        EXPECT_EQ(s->depth, 0);
    }
    ScopedLogCapture log;
    RenderSurfaceBase* largest = device.CreateRenderColorSurface(TextureID{10}, 65535, 1, 1, 1, 2, 8, 0);
    made.push_back(largest);
    EXPECT_EQ(largest->width, 65535);
    EXPECT_EQ(log.lines.size(), 0u);
}

TEST_F(RenderPassTest, BackBufferRecordsAreNeverDestroyed)
{
    RenderSurfaceBase* back = device.GetBackBufferColorSurface();
    RenderSurfaceBase* handle = back;
    device.DestroyRenderSurface(&handle);
    EXPECT_EQ(handle, back);
    EXPECT_EQ(device.Count("DestroyRenderSurfacePlatform"), 0);
    EXPECT_TRUE(device.IsRenderingToBackBuffer());
}

TEST_F(RenderPassTest, ScalableSurfacesFollowTheRegistryScale)
{
    SetGfxDevice(&device);
    ScaledSurfaceRegistry& registry = GetScaledSurfaceRegistry();
    registry.SetScalesForTests(0.5f, 0.25f);
    RenderSurfaceBase* scaled = device.CreateRenderColorSurface(TextureID{9}, 64, 64, 1, 1, 2, 8, 0x100);
    RenderSurfaceBase* plain = device.CreateRenderColorSurface(TextureID{10}, 64, 64, 1, 1, 2, 8, 0x140);
    EXPECT_TRUE(registry.IsRegistered(scaled));
    EXPECT_FALSE(registry.IsRegistered(plain));
    EXPECT_EQ(device.Table({"ScaleRenderSurface"}), (std::vector<std::string>{"ScaleRenderSurface(ptr, 0.5, 0.25)"}));
    device.ClearLog();
    EXPECT_TRUE(registry.UnregisterScaledSurface(scaled, true));
    EXPECT_EQ(device.Table({"ScaleRenderSurface"}), (std::vector<std::string>{"ScaleRenderSurface(ptr, 1, 1)"}));
    EXPECT_FALSE(registry.UnregisterScaledSurface(scaled, false));
    registry.SetScalesForTests(1.0f, 1.0f);
    device.DestroyRenderSurface(&scaled);
    device.DestroyRenderSurface(&plain);
    SetGfxDevice(nullptr);
    DestroyScaledSurfaceRegistry();
}

// The texture side as the device sees it: which texture each global property was given.
struct GlobalTextureRecorder : IGfxTextureServices
{
    std::vector<std::pair<int32_t, int32_t>> set; // property id, texture id
    void ReloadAllTextures() override {}
    void SetGlobalTextureByID(int32_t property, TextureID texture) override { set.emplace_back(property, texture.m_ID); }
    int32_t GetQualityVSyncCount() override { return 2; }
    void ForgetGlobalShaderTexture(TextureID) override {}
};

TEST_F(RenderPassTest, InputAttachmentsBecomeTheFramebufferInputTextures)
{
    GlobalTextureRecorder textures;
    ScopedSlotInstall<IGfxTextureServices> install(gGfxTextureServices, &textures);
    RenderSurfaceBase* albedo = Color();
    RenderSurfaceBase* normals = Color();
    RenderSurfaceBase* lit = Color();
    RenderPassSetup setup;
    setup.attachments = {Attach(albedo, 0, 0), Attach(normals, 0, 0), Attach(lit, 0, 0)};
    setup.subPasses = {{{}, {0, 1}, 0}, {{1, 0}, {2}, 0}};
    device.BeginRenderPass(setup);
    EXPECT_TRUE(textures.set.empty()) << "the first sub-pass reads nothing";
    device.NextSubPass();
    const int32_t input0 = ResolveFastPropertyName("_VexalFBInput0").index;
    const int32_t input1 = ResolveFastPropertyName("_VexalFBInput1").index;
    EXPECT_EQ(textures.set, (std::vector<std::pair<int32_t, int32_t>>{{input0, normals->textureID.m_ID}, {input1, albedo->textureID.m_ID}}));
}

TEST_F(RenderPassTest, TheScaleRegistryHandsItsFirstFrameToTheDevice)
{
    struct TimingDevice : RecordingGfxDevice
    {
        std::vector<ScaledSurfaceFrameRecord> frames;
        void SubmitFrameTimingData(const GfxFrameTimingRecord* record) override { frames.push_back(*reinterpret_cast<const ScaledSurfaceFrameRecord*>(record)); }
    } timing;
    GlobalTextureRecorder textures; // its quality level asks for a vSync count of 2
    ScopedSlotInstall<IGfxTextureServices> install(gGfxTextureServices, &textures);
    ScaledSurfaceRegistry registry(&timing);
    ASSERT_EQ(timing.frames.size(), 1u);
    EXPECT_EQ(timing.frames[0].widthScale, 1.0f);
    EXPECT_EQ(timing.frames[0].heightScale, 1.0f);
    EXPECT_EQ(timing.frames[0].vSyncCount, 2);
}

TEST_F(RenderPassTest, FlippedRectanglesMeasureFromTheOtherEdge)
{
    RenderSurfaceBase* s = Color(64, 100);
    RectInt r{0, 10, 20, 30};
    GfxDevice::FlipRectForSurface(s, r);
    EXPECT_EQ(r, (RectInt{0, 10, 20, 30})) << "not flipped, not a back buffer";
    s->flags |= 0x8000;
    GfxDevice::FlipRectForSurface(s, r);
    EXPECT_EQ(r, (RectInt{0, 60, 20, 30}));
    RectInt beyond{0, 90, 20, 30};
    GfxDevice::FlipRectForSurface(s, beyond);
    EXPECT_EQ(beyond, (RectInt{0, 0, 20, 10}));
}

TEST_F(RenderPassTest, TheSupportedDepthFormatIsTheFirstCandidateTheCapsAllow)
{
    for (int f : {90, 92, 94})
        device.SetFormatSupported(GraphicsFormat(f), kUsageRender, false);
    EXPECT_EQ(GetSupportedDepthFormat(0), 0);
    EXPECT_EQ(GetSupportedDepthFormat(1), 94);
    device.SetFormatSupported(GraphicsFormat(92), kUsageRender, true);
    EXPECT_EQ(GetSupportedDepthFormat(1), 92);
    EXPECT_EQ(GetSupportedDepthFormat(2), 92);
    device.SetFormatSupported(GraphicsFormat(90), kUsageRender, true);
    EXPECT_EQ(GetSupportedDepthFormat(1), 90);
}
} // namespace
