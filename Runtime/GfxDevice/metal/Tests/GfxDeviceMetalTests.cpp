#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include "Runtime/GfxDevice/metal/Tests/MetalDeviceTestSupport.h"
#include "Runtime/Misc/GfxDeviceFactory.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Interfaces/IVRDeviceShim.h"
#include "Runtime/Misc/GfxDeviceCreation.h"
#include "Runtime/Threads/AtomicSemaphore.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/WaitUntil.h"

using namespace host::metal;

namespace
{
TEST_F(MetalDeviceTest, CreationNeedsASystemDeviceAndGivesTheMetalDevice)
{
    display.hasDevice = false;
    display.Make(DeviceProfile{});
    installed.emplace(gMetalMainDisplay, &display);
    EXPECT_EQ(CreateMetalGfxDevice(), nullptr);
    EXPECT_EQ(GetMetalDevice(), nullptr);

    display.hasDevice = true;
    DeviceProfile old;
    old.missingProperties = {"MTLHeapDescriptor.size", "MTLHeapDescriptor.storageMode"};
    ASSERT_TRUE(MakeDevice(old));
    EXPECT_EQ(metal->GetRenderer(), kGfxRendererMetal);
    EXPECT_EQ(GetMetalGfxDevice(), metal);
    EXPECT_EQ(GetMetalDevice(), &Gpu());
    EXPECT_EQ(metal->GetMaxBufferedFrames(), 4);
    EXPECT_EQ(metal->GetNativeGfxDevice(), &Gpu());
    // The setters exist on systems without heaps too, doing nothing.
    ClassInfo* heap = GetMetalClass(kMTLHeapDescriptor);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->AddedMethods().at("setSize:"), "v24@0:8Q16");
    EXPECT_EQ(heap->AddedMethods().at("setStorageMode:"), "v24@0:8Q16");
    EXPECT_NE(GetMetalClass(kMTLAttributeDescriptor), nullptr);
    EXPECT_EQ(GetGraphicsCaps().rendererName, "Apple A9 GPU");
    EXPECT_TRUE(ConsoleHas("Initializing Metal device caps: Apple A9 GPU\n"));
}

TEST_F(MetalDeviceTest, CapsFollowTheProfile)
{
    struct Case
    {
        const char* name;
        std::set<int32_t> featureSets;
        bool apple, amd, intel, nvidia;
        int32_t textureSize, targets;
        bool astc;
    };
    const Case cases[] = {
        {"Apple A9 GPU", {1, 4, 5, 7}, true, false, false, false, 16384, 8, true},
        {"ApPlE a7", {5}, true, false, false, false, 8192, 4, false},
        {"aMd Radeon", {1, 5}, false, true, false, false, 8192, 8, true},
        {"Intel(R) Iris", {4}, false, false, true, false, 16384, 4, false},
        {"NVIDIA GeForce", {}, false, false, false, true, 16384, 4, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        DeviceProfile profile;
        profile.name = c.name;
        profile.featureSets = c.featureSets;
        display.Make(profile);
        GraphicsCaps caps;
        InitMetalGraphicsCaps(caps, Gpu(), 120000, 3000, 0);
        EXPECT_EQ(caps.metal.isVendorApple, c.apple);
        EXPECT_EQ(caps.metal.isVendorAMD, c.amd);
        EXPECT_EQ(caps.metal.isVendorIntel, c.intel);
        EXPECT_EQ(caps.metal.isVendorNVIDIA, c.nvidia);
        EXPECT_EQ(caps.maxTextureSize, c.textureSize);
        EXPECT_EQ(caps.maxRenderTextureSize, c.textureSize);
        EXPECT_EQ(caps.supportedRenderTargetCount, c.targets);
        const bool astc4x4 = (caps.formatUsage[GetGraphicsFormat(TextureFormat(48), false)] & 1u) != 0;
        EXPECT_EQ(astc4x4, c.astc);
        EXPECT_TRUE((caps.formatUsage[GetGraphicsFormat(TextureFormat(34), false)] & 1u) != 0) << "ETC is always there";
    }
    // 3000 MB rounds up to 4096, a quarter of it is video memory.
    GraphicsCaps caps;
    InitMetalGraphicsCaps(caps, Gpu(), 90000, 3000, 3);
    EXPECT_EQ(caps.videoMemoryMB, 1024.0f);
    EXPECT_FALSE(caps.metal.isSystem10);
    EXPECT_TRUE(caps.metal.hasComputePipelineDescriptor);
    EXPECT_FALSE(caps.hasMemorylessRenderTextures);
    EXPECT_EQ(caps.defaultFormat, GraphicsFormat(4)) << "the wide gamut needs family 3 v2";
}

TEST_F(MetalDeviceTest, CapsRulesOfOsVersionFeatureSetsAndFormatUsage)
{
    struct Case
    {
        const char* name;
        std::set<int32_t> featureSets;
        int32_t os;
        bool indices32, swapsStencil, explicitResolve, halfFloatTargets;
    };
    const Case cases[] = {
        {"Intel HD", {1, 4, 5, 7}, 101303, false, false, false, true},
        {"Intel HD", {1, 4, 5, 7}, 101304, true, false, false, true},
        {"Apple A7 GPU", {5}, 80099, true, true, true, false},
        {"Apple A8 GPU", {1, 5}, 80100, true, false, true, false},
        {"Apple A9 GPU", {1, 4, 5}, 120000, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.os));
        DeviceProfile profile;
        profile.name = c.name;
        profile.featureSets = c.featureSets;
        profile.sampleCounts = {1, 2, 4};
        display.Make(profile);
        GraphicsCaps caps;
        InitMetalGraphicsCaps(caps, Gpu(), c.os, 2048, 0);
        EXPECT_EQ(caps.has32BitIndexBuffers, c.indices32);
        EXPECT_EQ(caps.metal.swapsStencilFrontBack, c.swapsStencil);
        EXPECT_EQ(caps.metal.needsExplicitMSAAResolve, c.explicitResolve);
        // Render texture formats 26 and 27 render only on family 3 v2.
        for (int32_t rt : {26, 27})
            EXPECT_EQ((caps.formatUsage[GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(rt), false)] & 0x08u) != 0, c.halfFloatTargets) << rt;
        // 2 and 4 samples: 0x110 | 0x200 | 0x400; format 0 is set to that | 0x119, not added to.
        const uint32_t render7 = (GetGraphicsFormatDesc(GraphicsFormat(0)).flags & kGF_X) != 0 ? 0x80u : 0u;
        EXPECT_EQ(caps.formatUsage[0], 0x719u | render7);
        EXPECT_EQ(caps.formatUsage[52] & 0x1E10u, 0u);
        for (int32_t format : {41, 42, 44, 32})
            EXPECT_EQ(caps.formatUsage[format] & 0x10u, 0u) << format;
    }
}

TEST_F(MetalDeviceTest, SplittingVariableAtZeroLogsAndStaysOff)
{
    display.Make(DeviceProfile{});
    for (const char* value : {"0", "1"})
    {
        setenv("VEXAL_METAL_SPLITTING_CB_COMMITS", value, 1);
        GraphicsCaps caps;
        InitMetalGraphicsCaps(caps, Gpu(), 120000, 3000, 0);
        EXPECT_EQ(caps.metal.splitsCommandBuffers, value[0] == '1');
        EXPECT_TRUE(ConsoleHas(std::string("Metal command buffer splitting enabled: ") + value));
    }
    unsetenv("VEXAL_METAL_SPLITTING_CB_COMMITS");
    GraphicsCaps caps;
    InitMetalGraphicsCaps(caps, Gpu(), 120000, 3000, 0);
    EXPECT_FALSE(caps.metal.splitsCommandBuffers);
}

TEST_F(MetalDeviceTest, TheFifthPresentWaitsForAFrameToComplete)
{
    ASSERT_TRUE(MakeDevice());
    Gpu().Worker().Hold();
    for (int32_t frame = 0; frame < 4; ++frame)
    {
        EnsureCommandBuffer(metal->GetContext());
        metal->PresentFrame(0);
    }
    EXPECT_EQ(MetalFrameCounter.load(), 4);
    EXPECT_EQ(display.presents, 4);
    EXPECT_EQ(GetMetalFrameSemaphore().GetCount(), 0);
    std::atomic<bool> returned{false};
    std::thread fifth([&] {
        metal->PresentFrame(0);
        returned = true;
    });
    // The fifth has taken its place among the waiters: it is blocked, not merely slow.
    EXPECT_TRUE(WaitUntil([] { return GetMetalFrameSemaphore().GetCount() == -1; }));
    EXPECT_FALSE(returned.load());
    EXPECT_EQ(MetalCompletedFrame.load(), 0);
    Gpu().Worker().Release();
    fifth.join();
    EXPECT_TRUE(returned.load());
    EXPECT_EQ(MetalFrameCounter.load(), 5);
    Gpu().Worker().Drain();
    EXPECT_EQ(MetalCompletedFrame.load(), 4) << "frame 4 (the fifth's) completed last";
}

TEST_F(MetalDeviceTest, AFailedFrameStillCompletesAndIsReportedOncePerText)
{
    ASSERT_TRUE(MakeDevice());
    // A text of this run's own: the process reports each distinct text once.
    static int32_t s_Run = 0;
    const std::string hang = "GPU hang " + std::to_string(++s_Run);
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        Gpu().Worker().FailNextBuffer(hang);
        EnsureCommandBuffer(metal->GetContext());
        metal->PresentFrame(0);
        Gpu().Worker().Drain();
    }
    EXPECT_EQ(MetalCompletedFrame.load(), 2);
    EXPECT_EQ(GetMetalFrameSemaphore().GetCount(), 4) << "every permit came back";
    const std::vector<std::string> texts = ConsoleTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "Metal: command buffer failed: " + hang + "\n"), 1);
}

TEST_F(MetalDeviceTest, EarlyComputeRecordedAfterRenderWorkRunsFirst)
{
    ASSERT_TRUE(MakeDevice());
    MetalCommandContext& context = metal->GetContext();
    Ref<Buffer> target = Ref<Buffer>::Adopt(Gpu().newBufferWithLength(16, 0));
    Ref<BlitCommandEncoder> blit = Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(context));
    blit->fillBuffer(target.Get(), 0, 16, 1);
    blit->endEncoding();
    ComputeCommandEncoder* compute = GetEarlyComputeEncoder(context);
    ASSERT_NE(compute, nullptr);
    compute->dispatchThreadgroups({1, 1, 1}, {8, 1, 1});
    std::vector<int> order;
    std::mutex orderLock;
    context.earlyCommandBuffer->addCompletedHandler([&](CommandBuffer&) { std::lock_guard<std::mutex> l(orderLock); order.push_back(0); });
    context.currentCommandBuffer->addCompletedHandler([&](CommandBuffer&) { std::lock_guard<std::mutex> l(orderLock); order.push_back(1); });
    Ref<CommandBuffer> current = context.currentCommandBuffer;
    Ref<CommandBuffer> early = context.earlyCommandBuffer;
    metal->FlushCommandsAndWait(WaitCompleted);
    EXPECT_FALSE(context.currentCommandBuffer);
    EXPECT_FALSE(context.earlyCommandBuffer);
    EXPECT_EQ(order, (std::vector<int>{0, 1}));
    EXPECT_EQ(current->status(), kStatusCompleted) << current->error();
    EXPECT_EQ(early->status(), kStatusCompleted) << early->error();
    EXPECT_EQ(early->RecordedCommands().back().name, "dispatchThreadgroups");
}

struct ActiveVRDevice : IVRDeviceShim
{
    bool AllowPauseChange(int32_t, int32_t) override { return true; }
    void SetPaused(bool) override {}
    bool PresentFrame() override { return false; }
    bool LoadsFirstScene() override { return false; }
    void LoadFirstScene() override {}
    bool IsActive() const override { return true; }
};

TEST_F(MetalDeviceTest, AQueueChangeCommitsTheOpenBufferAndInvalidatesState)
{
    ASSERT_TRUE(MakeDevice());
    MetalCommandContext& context = metal->GetContext();
    // The back buffer's texture, so the pass renders to it.
    TextureDescriptor d;
    d.width = 16;
    d.height = 8;
    Ref<Texture> backBuffer = Ref<Texture>::Adopt(Gpu().newTextureWithDescriptor(d));
    display.color.textureID = metal->RegisterSurfaceTexture(nullptr, backBuffer.Get());
    metal->SetBackBufferColorDepthSurface(&display.color, &display.depth);

    EnsureCommandBuffer(context);
    Ref<CommandBuffer> before = context.currentCommandBuffer;
    ASSERT_EQ(&before->commandQueue(), display.mainQueue.Get());
    metal->SetStencilState(nullptr, 5);
    ActiveVRDevice vr;
    ScopedSlotInstall<IVRDeviceShim> active(gIVRDevice, &vr);
    Ref<RenderPassDescriptor> pass = Ref<RenderPassDescriptor>::Adopt(new RenderPassDescriptor());
    pass->colorAttachments[0].texture = backBuffer;
    pass->colorAttachments[0].loadAction = kLoadActionClear;
    pass->colorAttachments[0].storeAction = kStoreActionStore;
    BeginRenderEncoder(context, pass.Get());
    EXPECT_TRUE(context.renderingToBackBuffer);
    EXPECT_GE(before->status(), uint32_t(kStatusCommitted)) << "the open buffer was committed";
    EXPECT_EQ(metal->GetStencilRef(), -1) << "and the cached state forgotten";
    ASSERT_TRUE(context.currentCommandBuffer);
    EXPECT_EQ(&context.currentCommandBuffer->commandQueue(), display.drawableQueue.Get());
    EndRenderEncoder(context);
    metal->FlushCommandsAndWait(WaitCompleted);
}

TEST_F(MetalDeviceTest, SplittingCommitsRightAfterTheOpenRenderEncoderEnds)
{
    setenv("VEXAL_METAL_SPLITTING_CB_COMMITS", "1", 1);
    const bool made = MakeDevice();
    unsetenv("VEXAL_METAL_SPLITTING_CB_COMMITS");
    ASSERT_TRUE(made);
    MetalCommandContext& context = metal->GetContext();
    Ref<RenderPassDescriptor> pass = Ref<RenderPassDescriptor>::Adopt(new RenderPassDescriptor());
    BeginRenderEncoder(context, pass.Get());
    Ref<CommandBuffer> first = context.currentCommandBuffer;
    metal->CommitIfSplitting();
    EXPECT_EQ(first->status(), uint32_t(kStatusNotEnqueued)) << "not while the encoder is open";
    EndRenderEncoder(context);
    EXPECT_GE(first->status(), uint32_t(kStatusCommitted));
    ASSERT_TRUE(context.currentCommandBuffer);
    EXPECT_FALSE(context.currentCommandBuffer == first) << "a new buffer is current afterwards";
    metal->FlushCommandsAndWait(WaitCompleted);
}

TEST_F(MetalDeviceTest, BackBufferSurfacesClampTheirSamples)
{
    DeviceProfile profile;
    profile.sampleCounts = {1, 4};
    ASSERT_TRUE(MakeDevice(profile));
    struct Case
    {
        uint8_t asked, got;
    };
    for (const Case c : {Case{8, 4}, Case{2, 4}, Case{0, 1}, Case{4, 4}, Case{1, 1}})
    {
        RenderSurfaceBase description{};
        description.width = 32;
        description.height = 16;
        description.samples = c.asked;
        RenderSurfaceBase* surface = metal->SetupBackBufferSurface(nullptr, true, 2, TextureID{7}, 0, kSurfaceCreateMipmap, description);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->samples, c.got) << int(c.asked);
        EXPECT_EQ(surface->mipCount, 6);
        EXPECT_EQ(surface->textureID.m_ID, 7);
        metal->DeallocRenderSurface(surface);
    }
    RenderSurfaceBase description{};
    RenderSurfaceBase* memoryless = metal->SetupBackBufferSurface(nullptr, false, 2, TextureID{8}, 0, kSurfaceCreateMemoryless, description);
    EXPECT_EQ(memoryless->loadAction, 2);
    EXPECT_EQ(memoryless->storeAction, 3);
    metal->DeallocRenderSurface(memoryless);
}

TEST_F(MetalDeviceTest, PendingWorkCommitsWithoutANewFrame)
{
    ASSERT_TRUE(MakeDevice());
    MetalCommandContext& context = metal->GetContext();
    EnsureCommandBuffer(context);
    Ref<CommandBuffer> first = context.currentCommandBuffer;
    metal->SubmitPendingWork();
    EXPECT_FALSE(context.currentCommandBuffer);
    EXPECT_EQ(MetalFrameCounter.load(), 0);
    first->waitUntilCompleted();
    EXPECT_EQ(GetMetalFrameSemaphore().GetCount(), 4);
    metal->FinishCommands(); // commits nothing, starts a buffer, does not wait
    EXPECT_TRUE(context.currentCommandBuffer);
    const int32_t references = context.currentCommandBuffer->RetainCount();
    struct Shell
    {
        CommandBuffer* Current(int32_t) { return VexalCurrentMTLCommandBuffer(); }
    } shell;
    // The shell's reference is autoreleased: the pool around the call gives it back.
    EXPECT_EQ(RunInAutoreleasePool(&shell, &Shell::Current, 0), context.currentCommandBuffer.Get());
    EXPECT_EQ(context.currentCommandBuffer->RetainCount(), references);
}
struct MetalOnlyFactory : IGfxDeviceFactory
{
    GfxDevice* CreateGLES(int32_t) override { return nullptr; }
    GfxDevice* CreateMetal() override { return CreateMetalGfxDevice(); }
};

TEST_F(MetalDeviceTest, BehindTheThreadedClientTheDeviceRunsOnTheRenderThread)
{
    display.Make(DeviceProfile{});
    installed.emplace(gMetalMainDisplay, &display);
    MetalOnlyFactory factory;
    ScopedSlotInstall<IGfxDeviceFactory> backEnds(gGfxDeviceFactory, &factory);
    const GfxThreadingMode before = GetGfxThreadingMode();
    SetGfxThreadingMode(kGfxThreadingModeThreaded);
    GfxDevice* client = CreateGfxDeviceForRenderer(kGfxRendererMetal, false);
    ASSERT_NE(dynamic_cast<GfxDeviceClient*>(client), nullptr);
    ASSERT_NE(GetMetalGfxDevice(), nullptr);
    EXPECT_EQ(GetUncheckedRealGfxDevice(), GetMetalGfxDevice());
    client->PresentFrame(0);
    client->FinishCommands();
    EXPECT_EQ(display.presents.load(), 1);
    EXPECT_NE(display.presentThread, std::this_thread::get_id()) << "presented on the render thread";
    EXPECT_EQ(MetalFrameCounter.load(), 1);
    GfxDevice* real = GetUncheckedRealGfxDevice();
    VX_DELETE(client, kMemGfxDevice);
    VX_DELETE(real, kMemGfxDevice);
    SetRealGfxDevice(nullptr);
    SetGfxThreadingMode(before);
    EXPECT_EQ(GetMetalGfxDevice(), nullptr);
}
} // namespace

namespace
{
uint64_t s_TimingNow = 0;
uint64_t TimingClock() { return s_TimingNow; }

uint32_t WordOf(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, 4);
    return word;
}
} // namespace

// Times in 100 ns ticks: frame A runs 1000..21000 with 1 ms + 3 ms of GPU time and presents at
// 30000; frame B runs 40000..45000 without GPU time and presents at 50000. A frame's slot takes
// its present time when the previous frame presents.
TEST(FrameTimingManagerMetalTest, TheLastTwoFramesWithDataAreCapturedNewestFirst)
{
    FrameTimingManagerMetal timing(&TimingClock);
    const GfxFrameTimingRecord a{{WordOf(1.0f), WordOf(0.5f), 2}}, b{{WordOf(0.75f), WordOf(0.25f), 1}};
    auto frame = [&](uint64_t start, double gpu, const GfxFrameTimingRecord* data, uint64_t end, uint64_t present) {
        s_TimingNow = start;
        timing.BeginFrame();
        if (gpu > 0)
        {
            timing.AddGpuTime(gpu * 0.25);
            timing.AddGpuTime(gpu * 0.75);
        }
        timing.SubmitFrameData(data);
        s_TimingNow = end;
        timing.EndFrame();
        s_TimingNow = present;
        timing.PresentFrame();
    };

    // Off, nothing is kept.
    frame(1000, 0.004, &a, 21000, 30000);
    EXPECT_EQ(timing.UpdateTimings(0), 0u);
    EXPECT_EQ(timing.GetFrameCounter(), 0u);

    timing.SetTimingStatsEnabled(true);
    frame(1000, 0.004, &a, 21000, 30000);
    ASSERT_EQ(timing.UpdateTimings(0), 1u) << "the slot before has no frame data yet";
    EXPECT_EQ(timing.GetFrameCounter(), 3u);
    const MetalFrameTimingRecord& first = timing.GetCaptured(0);
    EXPECT_EQ(first.presentTime, 0u);
    EXPECT_DOUBLE_EQ(first.cpuFrameTimeMs, 2.0);
    EXPECT_EQ(first.frameCompleteTime, 21000u);
    EXPECT_DOUBLE_EQ(first.gpuFrameTimeMs, 4.0);
    EXPECT_EQ(first.frameData[0], WordOf(0.5f));
    EXPECT_EQ(first.frameData[1], WordOf(1.0f));
    EXPECT_EQ(first.frameData[2], 2u);

    frame(40000, 0, &b, 45000, 50000);
    ASSERT_EQ(timing.UpdateTimings(0), 2u);
    EXPECT_EQ(timing.GetFrameCounter(), 4u);
    const MetalFrameTimingRecord& newest = timing.GetCaptured(0);
    EXPECT_EQ(newest.presentTime, 30000u);
    EXPECT_DOUBLE_EQ(newest.cpuFrameTimeMs, 0.5);
    EXPECT_DOUBLE_EQ(newest.gpuFrameTimeMs, 0.0);
    EXPECT_EQ(newest.frameData[1], WordOf(0.75f));
    EXPECT_DOUBLE_EQ(timing.GetCaptured(1).cpuFrameTimeMs, 2.0);
}

// The device's frame timing is the base's manager: the display's refresh rate, frame data
// through SubmitFrameTimingData, the GPU time of each command buffer once the stats are on.
TEST_F(MetalDeviceTest, FrameTimingFollowsTheDevicesFramesAndCommandBuffers)
{
    display.refreshRate = 120.0f;
    ASSERT_TRUE(MakeDevice());
    FrameTimingManagerMetal* timing = metal->GetFrameTiming();
    ASSERT_NE(timing, nullptr);
    EXPECT_EQ(metal->GetFrameTimingManager(), timing);
    EXPECT_EQ(timing->GetDisplayRefreshRate(), 120.0f);
    timing->SetTimingStatsEnabled(true);
    const GfxFrameTimingRecord data{{WordOf(1.0f), WordOf(1.0f), 0}};
    for (int32_t i = 0; i < 2; ++i)
    {
        metal->BeginFrame();
        metal->SubmitFrameTimingData(&data);
        EnsureCommandBuffer(metal->GetContext());
        metal->EndFrame();
        metal->PresentFrame(0);
    }
    Gpu().Worker().Drain();
    EXPECT_EQ(timing->UpdateTimings(0), 2u);
    EXPECT_GE(timing->GetCaptured(0).cpuFrameTimeMs, 0.0);
    EXPECT_GT(timing->GetCaptured(0).frameCompleteTime, 0u);
    EXPECT_LE(timing->GetCaptured(0).frameCompleteTime, MetalTimingNow()) << "the wall clock's ticks since 1970";
    EXPECT_EQ(timing->GetCaptured(0).frameData[1], WordOf(1.0f));
}
