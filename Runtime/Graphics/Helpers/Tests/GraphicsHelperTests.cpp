#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Helpers/MemorylessDepth.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/Tests/MeshDeviceTestSupport.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
RenderSurfaceBase Surface(uint32_t flags, uint8_t load, uint8_t store, bool color = true);

class GraphicsHelperTest : public MeshDeviceTest
{
protected:
    RenderSurfaceBase target = Surface(0, 0, 0);
    void SetUp() override
    {
        MeshDeviceTest::SetUp();
        target.width = target.scaledWidth = 64;
        target.height = target.scaledHeight = 32;
        RenderTargetSetup setup = {};
        setup.colorCount = 1;
        setup.color[0] = &target;
        device.SetRenderTargets(setup);
        device.SetViewport(RectInt{0, 0, device.GetCurrentTargetWidth(), device.GetCurrentTargetHeight()});
        device.Caps().hasScissoredClear = true;
        device.Caps().forceClearByDrawing = false;
        device.ClearLog();
    }
};

RenderSurfaceBase Surface(uint32_t flags, uint8_t load, uint8_t store, bool color)
{
    RenderSurfaceBase s = {};
    s.flags = flags;
    s.loadAction = load;
    s.storeAction = store;
    s.isColor = color;
    return s;
}
} // namespace

TEST_F(GraphicsHelperTest, AViewportCoveringTheTargetClearsWithTheDevice)
{
    device.Caps().hasScissoredClear = false; // even where clears ignore the scissor
    GraphicsHelper::Clear(kClearTargetColor | kClearTargetDepth, ColorRGBAf(1, 0, 0, 1), 1.0f, 0, nullptr);
    EXPECT_EQ(device.Table({"Clear", "SetScissorRect", "DisableScissor", "ImmediateBegin"}),
              (std::vector<std::string>{"Clear(3, (1,0,0,1), 1, 0)"}));
}

TEST_F(GraphicsHelperTest, ASmallerViewportClearsScissoredAndRestoresTheScissor)
{
    const int32_t w = device.GetCurrentTargetWidth(), h = device.GetCurrentTargetHeight();
    device.SetViewport(RectInt{2, 3, w / 2, h / 2});
    device.ClearLog();
    GraphicsHelper::Clear(kClearTargetColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0, nullptr);
    const std::string viewport = "{2,3," + std::to_string(w / 2) + "," + std::to_string(h / 2) + "}";
    EXPECT_EQ(device.Table({"Clear", "SetScissorRect", "DisableScissor"}),
              (std::vector<std::string>{"SetScissorRect(" + viewport + ")", "Clear(1, (0,1,0,1), 1, 0)", "DisableScissor()"}));

    device.SetScissorRect(RectInt{1, 1, 4, 4});
    device.ClearLog();
    GraphicsHelper::Clear(kClearTargetColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0, nullptr);
    EXPECT_EQ(device.Table({"SetScissorRect", "DisableScissor"}),
              (std::vector<std::string>{"SetScissorRect(" + viewport + ")", "SetScissorRect({1,1,4,4})"}));

    // Where clears ignore the scissor the quad is drawn: without a clear shader, nothing is.
    device.Caps().hasScissoredClear = false;
    device.ClearLog();
    GraphicsHelper::Clear(kClearTargetColor, ColorRGBAf(0, 1, 0, 1), 1.0f, 0, nullptr);
    EXPECT_EQ(device.Table({"Clear", "ImmediateBegin"}), std::vector<std::string>{});
}

TEST_F(GraphicsHelperTest, SinglePassStereoClearsOneEyeByDrawing)
{
    // Only both eyes at once (eye 3) clear with the device; one eye draws the quad, which
    // without a clear shader draws nothing.
    for (const int32_t eye : {0, 1, 3})
    {
        device.SetSinglePassStereo(2);
        device.SetActiveStereoEye(eye);
        device.ClearLog();
        GraphicsHelper::Clear(kClearTargetColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0, nullptr);
        EXPECT_EQ(device.Count("Clear"), eye == 3 ? 1 : 0) << eye;
    }
    device.SetSinglePassStereo(0);
    device.SetActiveStereoEye(0);
}

TEST_F(GraphicsHelperTest, ViewportCoverageFollowsTheMipLevel)
{
    RenderSurfaceBase color = Surface(0, 0, 0);
    color.width = color.scaledWidth = 64;
    color.height = color.scaledHeight = 32;
    RenderSurfaceBase* colors[1] = {&color};
    SetRenderTargetsFromSurfaces(device, 1, colors, nullptr, 2, -1, 0, 0);
    device.SetViewport(RectInt{0, 0, std::max(1, device.GetCurrentTargetWidth() >> 2), std::max(1, device.GetCurrentTargetHeight() >> 2)});
    EXPECT_TRUE(ViewportCoversTarget(device));
    device.SetViewport(RectInt{0, 0, device.GetCurrentTargetWidth(), device.GetCurrentTargetHeight()});
    EXPECT_FALSE(ViewportCoversTarget(device));
}

TEST_F(GraphicsHelperTest, TheBlitQuadSpansTheUnitSquareWithTheSourceRectangle)
{
    ResolveStaticVertexFormats();
    ASSERT_TRUE(WriteBlitQuad(device, true, 0.25f, 0.5f, 0.5f, 0.25f));
    const GfxSharedGeometryRange& range = GetThreadSharedGeometry().vertex;
    const std::vector<float> v = Values<float>(range.buffer, range.writeOffset, 20);
    EXPECT_EQ(v, (std::vector<float>{0, 0, 0.1f, 0.25f, 0.75f, 0, 1, 0.1f, 0.25f, 0.5f, 1, 1, 0.1f, 0.75f, 0.5f, 1, 0, 0.1f, 0.75f, 0.75f}));
    ASSERT_TRUE(WriteBlitQuad(device, false, 0, 0, 1, 1));
    const std::vector<float> plain = Values<float>(range.buffer, range.writeOffset, 5);
    EXPECT_EQ(plain, (std::vector<float>{0, 0, 0.1f, 0, 0}));
    device.ClearLog();
    DrawBlitQuad(device, kBlitQuadChannels);
    EXPECT_EQ(device.Count("DrawBuffers"), 1);
    ClearStaticVertexFormats();
}

TEST_F(GraphicsHelperTest, MemorylessSurfacesNeverLoadOrStoreAndWarnOnce)
{
    ExecuteRuntimeInitializations(); // the log-once record
    ClearLogMessagesOnce();
    RenderSurfaceBase memoryless = Surface(kSurfaceCreateMemoryless, kGfxLoadActionLoad, kGfxStoreActionStore);
    RenderSurfaceBase depth = Surface(kSurfaceCreateMemoryless, kGfxLoadActionClear, kGfxStoreActionStore, false);
    RenderSurfaceBase* colors[1] = {&memoryless};
    MeshLog log;
    SetRenderTargetsFromSurfaces(device, 1, colors, &depth, 0, -1, 0, 0);
    SetRenderTargetsFromSurfaces(device, 1, colors, &depth, 0, -1, 0, 0);
    EXPECT_EQ(log.Count("Ignoring color surface load action as it is memoryless"), 1);
    EXPECT_EQ(log.Count("Ignoring color surface store action as it is memoryless"), 1);
    EXPECT_EQ(log.Count("Ignoring depth surface store action as it is memoryless"), 1);
    EXPECT_EQ(log.Count("Ignoring depth surface load action"), 0); // a clear is left as it is

    RenderTargetSetup setup = {};
    setup.colorCount = 1;
    setup.color[0] = &memoryless;
    setup.depth = &depth;
    ResolveMemorylessSurfaceActions(setup);
    EXPECT_EQ(setup.colorLoadAction[0], kGfxLoadActionDontCare);
    EXPECT_EQ(setup.colorStoreAction[0], kGfxStoreActionDontCare);
    EXPECT_EQ(setup.depthLoadAction, kGfxLoadActionDontCare);

    // A surface with storage: a one-shot don't-care applies to one bind only.
    RenderSurfaceBase stored = Surface(0, kGfxLoadActionDontCare, kGfxStoreActionStore);
    RenderSurfaceBase storedDepth = Surface(0, kGfxLoadActionClear, kGfxStoreActionStore, false);
    colors[0] = &stored;
    SetRenderTargetsFromSurfaces(device, 1, colors, &storedDepth, 0, -1, 0, 0);
    EXPECT_EQ(stored.loadAction, kGfxLoadActionLoad);
    EXPECT_EQ(storedDepth.loadAction, kGfxLoadActionLoad);
    EXPECT_EQ(memoryless.loadAction, kGfxLoadActionLoad); // memoryless surfaces keep theirs
}

TEST(PackStageParameters, StagesPointIntoTheGrownBuffer)
{
    GpuProgram* programs[6] = {reinterpret_cast<GpuProgram*>(1), nullptr, reinterpret_cast<GpuProgram*>(3), nullptr, nullptr, nullptr};
    const GpuProgramParameters* parameters[6] = {reinterpret_cast<const GpuProgramParameters*>(1), nullptr,
                                                 reinterpret_cast<const GpuProgramParameters*>(3), nullptr, nullptr, nullptr};
    std::vector<uint8_t> buffer;
    GpuProgram* outPrograms[6];
    const GpuProgramParameters* outParameters[6];
    const uint8_t* values[6];
    PackStageParameters(buffer, outPrograms, outParameters, values, programs, parameters, nullptr, nullptr,
                        [](const GpuProgram& program, const GpuProgramParameters&, const ShaderPropertySheet*, const ShaderPropertySheet*,
                           std::vector<uint8_t>& out) { out.insert(out.end(), 1000, uint8_t(reinterpret_cast<uintptr_t>(&program))); });
    ASSERT_EQ(buffer.size(), 2000u);
    EXPECT_EQ(values[0], buffer.data());
    EXPECT_EQ(values[2], buffer.data() + 1000);
    EXPECT_EQ(values[1], nullptr);
    EXPECT_EQ(outPrograms[2], programs[2]);
    EXPECT_EQ(outParameters[1], nullptr);
    EXPECT_EQ(buffer[1500], 3);
}

TEST(MemorylessDepth, TheModeAndTheSwitchDecide)
{
    ExecuteRuntimeInitializations();
    Object* saved = GetGlobalManagerPtr(kPlayerSettingsSlot);
    PlayerSettings* settings = CreateObjectFromCode<PlayerSettings>();
    SetGlobalManager(kPlayerSettingsSlot, settings);
    settings->framebufferDepthMemorylessMode = PlayerSettings::kMemorylessNever;
    SetMemorylessDepthSwitch(true);
    EXPECT_FALSE(UseMemorylessFramebufferDepth());

    settings->framebufferDepthMemorylessMode = PlayerSettings::kMemorylessAutomatic;
    EXPECT_TRUE(UseMemorylessFramebufferDepth());
    SetMemorylessDepthSwitch(false); // a grab needed the depth
    EXPECT_FALSE(UseMemorylessFramebufferDepth());
    GlobalCallbacks::Get().sceneUnloaded.Invoke(1);
    EXPECT_TRUE(UseMemorylessFramebufferDepth());

    settings->framebufferDepthMemorylessMode = PlayerSettings::kMemorylessAlways;
    SetMemorylessDepthSwitch(false);
    EXPECT_TRUE(UseMemorylessFramebufferDepth());
    EXPECT_TRUE(IsMemorylessFramebufferDepthForced());
    SetGlobalManager(kPlayerSettingsSlot, saved);
    DeleteObjectInternal(settings);
}
