#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "Runtime/GfxDevice/ScaledSurfaceRegistry.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Tests/Fixtures/NullServices.h"

namespace
{
using namespace gfxcmd;

// A threaded client whose render thread is not started: the test reads the ring itself.
struct UnstartedClient
{
    RecordingGfxDevice real;
    GfxDeviceClient client{&real, kGfxThreadingModeThreaded};
    ThreadedStreamBuffer& Stream() { return *client.GetCommandStream(); }
    uint32_t NextId() { return U32::Read(Stream()); }
    // The client's Quit at destruction needs a reader.
    ~UnstartedClient() { client.StartRenderThread(); }
};

std::vector<std::string> WithoutHandOver(const std::vector<std::string>& rows)
{
    std::vector<std::string> kept;
    for (const std::string& row : rows)
        if (row.rfind("AcquireThreadOwnership", 0) != 0 && row.rfind("ReleaseThreadOwnership", 0) != 0 && row.rfind("OnDeviceThreadChanged", 0) != 0 &&
            row.rfind("FinishCommands", 0) != 0)
            kept.push_back(row);
    return kept;
}

TEST(GfxCPUFence, NumbersSkipZeroAndCompareAcrossTheWrap)
{
    EXPECT_EQ(NextCPUFence(0), 1u);
    EXPECT_EQ(NextCPUFence(7), 8u);
    EXPECT_EQ(NextCPUFence(0xFFFFFFFEu), 0xFFFFFFFFu);
    EXPECT_EQ(NextCPUFence(0xFFFFFFFFu), 1u) << "0 is never a fence";

    struct Case
    {
        uint32_t fence, passed;
        bool reached;
    };
    const Case cases[] = {
        {5, 5, true},
        {4, 5, true},
        {6, 5, false},
        {0x80000001u, 0x7FFFFFFFu, false}, // issued after the counter passed 2147483647
        {0x7FFFFFFFu, 0x80000001u, true},
        {0xFFFFFFFFu, 1u, true}, // the counter wrapped past the fence
        {1u, 0xFFFFFFFFu, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPUFenceReached(c.fence, c.passed), c.reached) << c.fence << " vs " << c.passed;
}

TEST(GfxDeviceClient, DirectFencesAreZeroAndAlwaysPassed)
{
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, kGfxThreadingModeNonThreadedClient);
    EXPECT_FALSE(client.IsThreaded());
    EXPECT_EQ(client.InsertCPUFence(), 0u);
    EXPECT_TRUE(client.HasCPUFencePassed(12345));
    client.WaitOnCPUFence(99); // returns at once, nothing logged
    EXPECT_EQ(client.GetCommandStream(), nullptr);
}

std::vector<std::pair<const GfxDevice*, int32_t>> s_ClientEvents;

TEST(GfxDeviceClient, WithoutARenderThreadItsOwnEventCallbacksRunAndTheRealDevicesToo)
{
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, kGfxThreadingModeNonThreadedClient);
    s_ClientEvents.clear();
    client.AddDeviceEventCallback([](GfxDevice* device, int32_t phase) { s_ClientEvents.emplace_back(device, phase); });
    client.InvokeDeviceEventCallbacks();
    const std::vector<std::pair<const GfxDevice*, int32_t>> expected{{&client, 0}, {&client, 1}};
    EXPECT_EQ(s_ClientEvents, expected) << "both phases, as a device without a render thread runs them";
    EXPECT_EQ(real.Count("InvokeDeviceEventCallbacks"), 1) << "the real device's own list still runs";
}

TEST(GfxDeviceClient, TwoPresentsWithoutBeginFrameWaitOnce)
{
    UnstartedClient t;
    t.client.PresentFrame(-1);
    t.client.PresentFrameToDisplay(0);

    // 10098 with rec4(12): signal byte, three zero bytes, display, present counter.
    const uint32_t expected[2][4] = {{1, 0, 0xFFFFFFFFu, 1}, {0, 0, 0, 2}};
    GfxDeviceWorker& worker = *t.client.GetWorker();
    for (const auto& row : expected)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(t.Stream().GetReadDataPointer(16, 4));
        uint32_t words[4];
        std::memcpy(words, bytes, 16);
        EXPECT_EQ(words[0], 10098u);
        EXPECT_EQ(bytes[4], row[0]) << "signal flag";
        EXPECT_EQ(bytes[5] | bytes[6] | bytes[7], 0);
        EXPECT_EQ(words[2], row[2]) << "display";
        EXPECT_EQ(words[3], row[3]) << "present counter";
    }

    // The worker signals only for the first; BeginFrame takes that one signal and no other.
    ThreadedStreamBuffer replay(t.Stream().GetReadBuffer(), 32);
    EXPECT_EQ(worker.RunCommand(replay), 0);
    EXPECT_EQ(worker.RunCommand(replay), 0);
    EXPECT_EQ(t.real.Table({"PresentFrame", "PresentFrameToDisplay"}), (std::vector<std::string>{"PresentFrame(-1)", "PresentFrameToDisplay(0)", "PresentFrame(0)"}));
    t.client.BeginFrame();
    EXPECT_EQ(t.client.GetPresentWaits(), 1u);
    t.client.BeginFrame(); // nothing pending any more
    EXPECT_EQ(t.client.GetPresentWaits(), 1u) << "one wait for the two presents";
}

TEST(GfxDeviceClient, EqualStateDescriptionsShareOneRecordAndOneCommand)
{
    UnstartedClient t;
    GfxBlendState blend;
    blend.targets[0].srcColor = 5;
    DeviceBlendState* first = t.client.CreateBlendState(blend);
    DeviceBlendState* second = t.client.CreateBlendState(blend);
    blend.alphaToCoverage = 1;
    DeviceBlendState* other = t.client.CreateBlendState(blend);
    GfxRasterState raster;
    DeviceRasterState* r1 = t.client.CreateRasterState(raster);
    DeviceRasterState* r2 = t.client.CreateRasterState(raster);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, other);
    EXPECT_EQ(r1, r2);

    EXPECT_EQ(t.NextId(), CreateBlendState::kId);
    EXPECT_EQ(std::get<0>(ReadHead<CreateBlendState>(t.Stream())), static_cast<const void*>(first));
    EXPECT_EQ(t.NextId(), CreateBlendState::kId);
    EXPECT_EQ(std::get<0>(ReadHead<CreateBlendState>(t.Stream())), static_cast<const void*>(other));
    EXPECT_EQ(t.NextId(), CreateRasterState::kId);
    ReadHead<CreateRasterState>(t.Stream());
    EXPECT_EQ(t.Stream().GetReadPosition(), t.Stream().GetWritePosition()) << "nothing else was written";
}

TEST(GfxDeviceClient, DirectModeForwardsWithTheRealObjects)
{
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, kGfxThreadingModeNonThreadedClient);
    GfxDepthState depth;
    DeviceDepthState* record = client.CreateDepthState(depth);
    client.SetDepthState(record);
    ASSERT_EQ(real.Count("CreateDepthState"), 1);
    EXPECT_EQ(real.Count("SetDepthState"), 1);

    RenderSurfaceBase* color = client.AllocRenderSurface(true);
    EXPECT_NE(AsClientSurface(color)->real, nullptr);
    EXPECT_EQ(client.GetRenderSurfaceStructSize(true), 64u); // the device record (48 bytes with its alias fields), then the client's own
    client.DeallocRenderSurface(color);
    EXPECT_EQ(real.Count("DeallocRenderSurface"), 1);
}

TEST(GfxDeviceClient, RenderTargetsOfDifferentSizesAreReportedAndStillBound)
{
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, kGfxThreadingModeNonThreadedClient);
    RenderSurfaceBase* color = client.CreateRenderColorSurface(TextureID{}, 64, 32, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = client.CreateRenderDepthSurface(TextureID{}, 32, 32, 1, 1, 2, 0, 0);
    RenderTargetSetup setup{};
    setup.color[0] = color;
    setup.colorCount = 1;
    setup.depth = depth;
    ScopedLogCapture log;
    client.SetRenderTargets(setup);
    EXPECT_EQ(log.Count("Dimensions of color surface does not match dimensions of depth surface"), 1);
    EXPECT_EQ(client.GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(client.GetActiveRenderDepthSurface(), depth);
    EXPECT_EQ(client.GetCurrentTargetWidth(), 64);
    EXPECT_EQ(real.Count("SetRenderTargetsImpl"), 1);
    client.DestroyRenderSurface(&color);
    client.DestroyRenderSurface(&depth);
}

TEST(GfxDeviceClient, TheTargetSizeFallsBackToTheRealSurfaceAndFollowsTheDynamicScale)
{
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, kGfxThreadingModeNonThreadedClient);
    EXPECT_EQ(client.GetCurrentTargetWidth(), 0) << "no colour surface";
    RenderSurfaceBase* color = client.AllocRenderSurface(true);
    AsClientSurface(color)->real->width = 40;
    AsClientSurface(color)->real->height = 30;
    RenderTargetSetup setup{};
    setup.color[0] = color;
    setup.colorCount = 1;
    client.SetRenderTargets(setup);
    EXPECT_EQ(client.GetCurrentTargetWidth(), 40) << "the client record holds no size";
    EXPECT_EQ(client.GetCurrentTargetHeight(), 30);

    color->width = 33;
    color->height = 9;
    color->flags |= kSurfaceCreateDynamicScale;
    ScaledSurfaceRegistry& registry = GetScaledSurfaceRegistry();
    registry.SetScalesForTests(0.5f, 0.25f);
    EXPECT_EQ(client.GetCurrentTargetWidth(), 17) << "ceil(33 x 0.5)";
    EXPECT_EQ(client.GetCurrentTargetHeight(), 3) << "ceil(9 x 0.25)";
    registry.SetScalesForTests(1.0f, 1.0f);
    client.DeallocRenderSurface(color);
}

// Load states are statistics of target use: kept only while frame statistics are collected.
TEST(GfxDeviceClient, LoadStatesFollowClearsDrawsAndUnbindsWhileStatsAreCollected)
{
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, kGfxThreadingModeNonThreadedClient);
    RenderSurfaceBase* first = client.CreateRenderColorSurface(TextureID{}, 8, 8, 1, 1, 2, 0, 0);
    RenderSurfaceBase* second = client.CreateRenderColorSurface(TextureID{}, 8, 8, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = client.CreateRenderDepthSurface(TextureID{}, 8, 8, 1, 1, 2, 0, 0);
    auto bind = [&](RenderSurfaceBase* color) {
        RenderTargetSetup setup{};
        setup.color[0] = color;
        setup.colorCount = 1;
        setup.depth = depth;
        client.SetRenderTargets(setup);
    };
    auto states = [&] { return std::vector<int32_t>{AsClientSurface(first)->loadState, AsClientSurface(second)->loadState, AsClientSurface(depth)->loadState}; };

    bind(first);
    client.Clear(1, ColorRGBAf{}, 1.0f, 0);
    EXPECT_EQ(states(), (std::vector<int32_t>{0, 0, 0})) << "no statistics, no states";

    client.BeginFrameStats();
    client.Clear(1, ColorRGBAf{}, 1.0f, 0);
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 0, 0})) << "a colour clear leaves the depth alone";
    client.Clear(4, ColorRGBAf{}, 1.0f, 0);
    EXPECT_EQ(states(), (std::vector<int32_t>{1, 0, 1})) << "the stencil bit clears the depth surface";
    client.BeforeDrawCall();
    EXPECT_EQ(states(), (std::vector<int32_t>{2, 0, 2}));
    bind(second);
    EXPECT_EQ(states(), (std::vector<int32_t>{3, 0, 2})) << "only the replaced surface counts as unbound after use";
    client.ClearLoadFlagsOnActiveTargets();
    EXPECT_EQ(states(), (std::vector<int32_t>{3, 0, 0}));
    client.EndFrameStats();
    client.BeforeDrawCall();
    EXPECT_EQ(states(), (std::vector<int32_t>{3, 0, 0}));
    EXPECT_EQ(real.Count("Clear"), 3) << "every clear still reaches the device";
    client.DestroyRenderSurface(&first);
    client.DestroyRenderSurface(&second);
    client.DestroyRenderSurface(&depth);
}

// A device that lost its state until it is handled.
struct LostStateDevice : RecordingGfxDevice
{
    bool valid = false, recovers = true;
    bool IsValidState() override { return valid; }
    bool HandleInvalidState() override
    {
        RecordingGfxDevice::HandleInvalidState();
        return recovers;
    }
};

TEST(GfxDeviceClient, AnInvalidStateIsHandledOutsideTheFrameWhichReopensOnlyOnRecovery)
{
    struct Case
    {
        bool valid, recovers, insideFrame;
        bool result;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {true, false, true, true, {}},
        {false, true, true, true, {"EndFrame()", "HandleInvalidState()", "BeginFrame()"}},
        {false, false, true, false, {"EndFrame()", "HandleInvalidState()"}},
        {false, true, false, true, {"HandleInvalidState()"}},
    };
    for (const Case& c : cases)
    {
        LostStateDevice real;
        real.valid = c.valid;
        real.recovers = c.recovers;
        GfxDeviceClient client(&real, kGfxThreadingModeNonThreadedClient);
        if (c.insideFrame)
            client.BeginFrame();
        real.ClearLog();
        EXPECT_EQ(client.HandleInvalidState(), c.result);
        EXPECT_EQ(real.Table({"BeginFrame", "EndFrame", "HandleInvalidState"}), c.calls) << c.valid << c.recovers << c.insideFrame;
    }
}

TEST(GfxDeviceClient, EndFrameOutsideAFrameDoesNothing)
{
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, kGfxThreadingModeNonThreadedClient);
    client.EndFrame();
    client.BeginFrame();
    client.EndFrame();
    client.EndFrame();
    EXPECT_EQ(real.Table({"BeginFrame", "EndFrame"}), (std::vector<std::string>{"BeginFrame()", "EndFrame()"}));
}

// ---- with the render thread ----

struct ThreadedClient
{
    RecordingGfxDevice real;
    GfxDeviceClient client{&real, kGfxThreadingModeThreaded};
    void Start() { client.StartRenderThread(); }
    // Everything sent so far has run once this returns.
    void Drain() { client.FinishCommands(); }
};

TEST(GfxDeviceClient, NestedOwnershipHandsTheDeviceOverOnce)
{
    ThreadedClient t;
    t.Start();
    t.Drain();
    t.real.ClearLog();
    t.client.AcquireThreadOwnership();
    t.client.AcquireThreadOwnership();
    EXPECT_FALSE(t.client.IsSerializing()) << "the main thread drives the real device";
    t.client.SetWireframe(true); // forwarded on this thread
    t.client.ReleaseThreadOwnership();
    EXPECT_FALSE(t.client.IsSerializing());
    t.client.ReleaseThreadOwnership();
    EXPECT_TRUE(t.client.IsSerializing());
    t.Drain();
    EXPECT_EQ(t.real.Table({"AcquireThreadOwnership", "ReleaseThreadOwnership", "SetWireframe"}),
              (std::vector<std::string>{"ReleaseThreadOwnership()", "AcquireThreadOwnership()", "SetWireframe(true)", "ReleaseThreadOwnership()",
                                        "AcquireThreadOwnership()"}))
        << "one hand-over each way";
}

TEST(GfxDeviceClient, FencesPassOnTheRenderThread)
{
    ThreadedClient t;
    t.Start();
    const uint32_t first = t.client.InsertCPUFence();
    const uint32_t second = t.client.InsertCPUFence();
    EXPECT_EQ(first, 1u);
    EXPECT_EQ(second, 2u);
    t.client.WaitOnCPUFence(second);
    EXPECT_TRUE(t.client.HasCPUFencePassed(first));
    EXPECT_TRUE(t.client.HasCPUFencePassed(second));
    EXPECT_FALSE(t.client.HasCPUFencePassed(3));
    ScopedLogCapture log;
    t.client.WaitOnCPUFence(3); // never handed out: no wait
    EXPECT_EQ(log.Count("CPU fence is invalid or very old!"), 1);
}

TEST(GfxDeviceClient, StoppingTheRenderThreadHandsTheDeviceBack)
{
    ThreadedClient t;
    t.Start();
    t.client.SetViewport(RectInt{1, 2, 3, 4});
    t.client.StopRenderThread();
    EXPECT_FALSE(t.client.IsThreaded());
    EXPECT_FALSE(t.client.IsSerializing());
    EXPECT_TRUE(IsRealGfxDeviceThread());
    t.client.SetViewport(RectInt{5, 6, 7, 8}); // now forwarded here
    EXPECT_EQ(t.real.Table({"SetViewport"}), (std::vector<std::string>{"SetViewport({1,2,3,4})", "SetViewport({5,6,7,8})"}));
    EXPECT_EQ(t.client.GetViewport(), (RectInt{5, 6, 7, 8}));
}

TEST(GfxDeviceClient, BufferWritesAreStagedAndCheckedOnTheRenderThread)
{
    ThreadedClient t;
    GfxBufferDesc desc;
    desc.size = 16;
    GfxBuffer* buffer = t.client.CreateBuffer(desc); // before the thread: the recording device is not shared
    t.Start();
    auto* staged = static_cast<uint8_t*>(t.client.BeginBufferWrite(buffer, 0, 0));
    ASSERT_NE(staged, nullptr);
    EXPECT_EQ(t.client.GetWriteStaging(buffer)->size, 16u) << "offset and size 0 stage the whole buffer";
    for (int i = 0; i < 16; ++i)
        staged[i] = uint8_t(i * 3);
    t.client.EndBufferWrite(buffer, 16);
    EXPECT_EQ(t.client.GetWriteStaging(buffer)->block, nullptr);
    t.client.BeginBufferWrite(buffer, 4, 4);
    t.client.EndBufferWrite(buffer, 0); // nothing sent, block freed
    t.Drain();
    EXPECT_EQ(t.real.Table({"BeginBufferWrite", "EndBufferWrite"}), (std::vector<std::string>{"BeginBufferWrite(ptr, 0, 16)", "EndBufferWrite(ptr, 16)"}));
    t.client.DeleteBuffer(buffer);
    t.Drain();
    EXPECT_EQ(t.real.Count("DeleteBuffer"), 1);
}

TEST(GfxDeviceClient, SurfacesAreUsableBeforeTheRenderThreadMadeThem)
{
    ThreadedClient t;
    RenderSurfaceBase* surface = t.client.AllocRenderSurface(true);
    EXPECT_TRUE(t.client.CreateColorSurfacePlatform(surface, 0)) << "answered at once";
    EXPECT_EQ(AsClientSurface(surface)->real, nullptr);
    t.Start();
    t.Drain();
    EXPECT_NE(AsClientSurface(surface)->real, nullptr);
    EXPECT_EQ(t.real.Count("CreateColorSurfacePlatform"), 1);
    t.client.DeallocRenderSurface(surface);
    t.Drain();
    EXPECT_EQ(t.real.Count("DeallocRenderSurface"), 1);
}

TEST(GfxDeviceClient, RenderPassesWithoutNativeSupportAreSentAsTargetsAndClears)
{
    ThreadedClient t;
    RenderSurfaceBase* color = t.client.CreateRenderColorSurface(TextureID{3}, 8, 8, 1, 1, 2, 0, 0);
    t.Start();
    RenderPassSetup pass;
    RenderPassAttachment attachment{};
    attachment.surface = color;
    attachment.loadAction = kGfxLoadActionClear;
    attachment.storeAction = kGfxStoreActionStore;
    pass.attachments.push_back(attachment);
    SubPassDesc sub;
    sub.colors = {0};
    pass.subPasses.push_back(sub);
    t.client.BeginRenderPass(pass);
    EXPECT_EQ(t.client.GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(t.client.GetActiveRenderColorSurface(1), nullptr) << "beyond the sub-pass's colours";
    EXPECT_EQ(t.client.GetActiveRenderDepthSurface(), nullptr);
    EXPECT_EQ(t.client.GetActiveRenderTargetCount(), 1);
    t.client.EndRenderPass();
    t.Drain();
    EXPECT_EQ(t.real.Count("SetRenderTargetsImpl"), 1);
    EXPECT_EQ(t.real.Count("Clear"), 1);
    EXPECT_EQ(t.real.Count("BeginRenderPassImpl"), 0) << "the real device never sees the client's records";
    t.client.DestroyRenderSurface(&color);
}

// One random engine-like call sequence, run on any device.
struct SequenceObjects
{
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
    RenderSurfaceBase* color = nullptr;
    RenderSurfaceBase* depth = nullptr;
    DeviceBlendState* blend = nullptr;
    DeviceStencilState* stencil = nullptr;
    RenderSurfaceBase* backBuffer = nullptr;
};

SequenceObjects CreateSequenceObjects(GfxDevice& device)
{
    SequenceObjects o;
    GfxBufferDesc desc;
    desc.size = 64;
    o.vertices = device.CreateBuffer(desc);
    o.indices = device.CreateBuffer(desc);
    o.color = device.CreateRenderColorSurface(TextureID{7}, 16, 16, 1, 1, 2, 0, 0);
    o.depth = device.CreateRenderDepthSurface(TextureID{8}, 16, 16, 1, 1, 2, 0, 0);
    GfxBlendState blend;
    blend.targets[0].dstColor = 3;
    o.blend = device.CreateBlendState(blend);
    o.stencil = device.CreateStencilState(GfxStencilState{});
    o.backBuffer = device.GetBackBufferColorSurface();
    return o;
}

void RunRandomCalls(GfxDevice& device, const SequenceObjects& o, uint32_t seed, int count)
{
    std::mt19937 random(seed);
    auto value = [&](int range) { return int32_t(random() % uint32_t(range)); };
    for (int i = 0; i < count; ++i)
    {
        switch (value(16))
        {
            case 0: device.SetWorldMatrix(Translation(float(value(9)), 1, 2)); break;
            case 1: device.SetViewMatrix(Translation(0, float(value(5)), 0)); break;
            case 2: device.SetProjectionMatrix(Counting()); break;
            case 3: device.SetViewport(RectInt{value(4), value(4), 16, 16}); break;
            case 4: value(2) ? device.SetScissorRect(RectInt{1, 1, value(8), 3}) : device.DisableScissor(); break;
            case 5: device.Clear(uint32_t(value(8)), ColorRGBAf{0.25f, 0.5f, 0.75f, 1}, 1.0f, uint32_t(value(3))); break;
            case 6: device.SetWireframe(value(2) != 0); break;
            case 7:
            {
                GfxBuffer* streams[2] = {o.vertices, o.indices};
                const uint32_t strides[2] = {12, 16};
                GfxDrawArgs draws[2];
                draws[0].indexCount = uint32_t(value(30));
                draws[1].vertexCount = 3;
                device.DrawBuffers(o.indices, kGfxIndexFormat16, streams, strides, 1 + value(2), draws, 1 + value(2), nullptr);
                break;
            }
            case 8: device.DrawNullGeometry(value(4), value(10), 1); break;
            case 9: device.SetBlendState(o.blend); break;
            case 10: device.SetStencilState(o.stencil, value(255)); break;
            case 11:
            {
                RenderTargetSetup setup{};
                setup.color[0] = value(2) ? o.color : o.backBuffer;
                setup.depth = o.depth;
                setup.colorCount = 1;
                device.SetRenderTargets(setup);
                break;
            }
            case 12:
            {
                const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, uint8_t(value(200))};
                device.UpdateBuffer(o.vertices, bytes, 8);
                break;
            }
            case 13:
                device.BeginFrame();
                device.EndFrame();
                device.PresentFrame(-1);
                break;
            case 14:
                device.ImmediateBegin(value(3), 1);
                device.ImmediateVertex(1, 2, float(value(4)));
                device.ImmediateEnd();
                break;
            case 15:
            {
                GfxTextureParam textures[2] = {{0, 1, 0, uint32_t(value(9))}, {1, 2, 0, 4}};
                device.SetTextures(1, 1 + value(2), textures);
                // A slot without a command: the client takes the device over for it.
                device.SetDrawBufferEnabled(value(4), value(2) != 0);
                break;
            }
        }
    }
}

TEST(GfxDeviceClient, RandomSequencesReachTheDeviceAsInADirectRun)
{
    for (uint32_t seed : {1u, 2u, 3u})
    {
        RecordingGfxDevice direct;
        const SequenceObjects directObjects = CreateSequenceObjects(direct);
        direct.ClearLog();
        RunRandomCalls(direct, directObjects, seed, 400);

        ThreadedClient t;
        const SequenceObjects clientObjects = CreateSequenceObjects(t.client);
        t.Start();
        t.Drain();
        t.real.ClearLog();
        RunRandomCalls(t.client, clientObjects, seed, 400);
        t.Drain();
        EXPECT_EQ(WithoutHandOver(t.real.Table()), WithoutHandOver(direct.Table())) << "seed " << seed;
        EXPECT_GT(direct.Calls().size(), 400u);
        for (RenderSurfaceBase* surface : {clientObjects.color, clientObjects.depth})
            t.client.DestroyRenderSurface(&surface);
        t.Drain();
        for (RenderSurfaceBase* surface : {directObjects.color, directObjects.depth})
            direct.DestroyRenderSurface(&surface);
    }
}

// Keeps what each draw was given, streams and ranges included.
struct DrawKeepingDevice : RecordingGfxDevice
{
    struct Draw
    {
        std::vector<GfxBuffer*> buffers;
        std::vector<uint32_t> strides;
        std::vector<uint32_t> indexCounts;
    };
    std::vector<Draw> draws;
    void DrawBuffers(GfxBuffer* indexBuffer, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                     const GfxDrawArgs* args, int32_t drawCount, VertexDeclaration* declaration) override
    {
        RecordingGfxDevice::DrawBuffers(indexBuffer, indexFormat, vertexBuffers, strides, streamCount, args, drawCount, declaration);
        Draw& d = draws.emplace_back();
        d.buffers.assign(vertexBuffers, vertexBuffers + streamCount);
        d.strides.assign(strides, strides + streamCount);
        for (int32_t i = 0; i < drawCount; ++i)
            d.indexCounts.push_back(args[i].indexCount);
    }
};

// The draw's head, vertex streams and ranges sit where placing them one by one puts them, whether
// the recording had to grow for the draw or had room for all of it, at either alignment of its id.
TEST(GfxDeviceClient, DrawBuffersIsItsHeadThenItsStreamsThenItsRanges)
{
    DrawKeepingDevice real;
    GfxDeviceClient client(&real, kGfxThreadingModeThreaded);
    client.StartRenderThread();
    // Every value distinct, so that one put in another's place shows; nothing is executed.
    GfxBuffer* const buffer = reinterpret_cast<GfxBuffer*>(uintptr_t(0x1122334455667788ull));
    GfxBuffer* const indices = reinterpret_cast<GfxBuffer*>(uintptr_t(0x0102030405060708ull));
    auto* const declaration = reinterpret_cast<VertexDeclaration*>(uintptr_t(0x90a0b0c0d0e0f000ull));
    GfxBuffer* const streams[1] = {buffer};
    const uint32_t strides[1] = {24};
    const uint32_t drawWords[8] = {3, 12, 36, 5, 7, 9, 1, 11};
    GfxDrawArgs draw;
    std::memcpy(&draw, drawWords, sizeof(draw));
    ASSERT_TRUE(client.BeginRecording());
    client.DrawBuffers(indices, kGfxIndexFormat32, streams, strides, 1, &draw, 1, declaration); // grows the empty recording
    client.DisableScissor();                                                                    // moves the next id to 4 mod 8
    client.DrawBuffers(indices, kGfxIndexFormat32, streams, strides, 1, &draw, 1, declaration);
    const ThreadedStreamBuffer& recorded = *client.GetCurrentStream();

    // Worked out from the item placement: id, padding to 8, the 32-byte head, one 16-byte stream
    // (8-aligned), one 32-byte range; then the 4-byte DisableScissor; then the same draw with no
    // padding after its id.
    std::vector<int> expected;
    auto word = [&](uint32_t w) {
        for (int i = 0; i < 4; ++i)
            expected.push_back(int((w >> (8 * i)) & 0xFF));
    };
    auto pad = [&](int n) { expected.insert(expected.end(), n, -1); };
    auto drawBytes = [&](bool padded) {
        word(10131);
        if (padded)
            pad(4);
        word(0x05060708), word(0x01020304);                          // index buffer
        word(uint32_t(kGfxIndexFormat32)), word(1), word(1), pad(4); // format, streams, ranges
        word(0xd0e0f000), word(0x90a0b0c0);                          // declaration
        word(0x55667788), word(0x11223344), word(24), pad(4);
        for (uint32_t v : drawWords)
            word(v);
    };
    drawBytes(true);
    word(10031);
    drawBytes(false);
    ASSERT_EQ(recorded.GetRecordedSize(), expected.size());
    EXPECT_EQ(expected.size(), 88u + 4u + 84u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(recorded.GetReadBuffer());
    for (size_t i = 0; i < expected.size(); ++i)
        if (expected[i] >= 0)
        {
            EXPECT_EQ(int(bytes[i]), expected[i]) << "byte " << i;
        }
    GfxDisplayList* list = nullptr;
    client.EndRecording(&list, nullptr);
    if (list != nullptr)
        list->Release();
    client.FinishCommands();
}

// The client writes its world matrix on a path of its own: the id, then the sixteen words where
// they lie in memory with no padding at either alignment of the id, bit for bit (a signalling NaN
// stays one), and the copy the client answers GetWorldMatrix from is the same matrix.
TEST(GfxDeviceClient, SetWorldMatrixIsItsIdThenTheMatrixWordForWord)
{
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, kGfxThreadingModeThreaded);
    client.StartRenderThread();
    const uint32_t words[16] = {0x3F800000, 0x7FA00001, 0x40400000, 0x80000000, 0x40A00000, 0x40C00000, 0x40E00000, 0x41000000,
                                0x41100000, 0x41200000, 0x41300000, 0x41400000, 0xC1500000, 0x00000001, 0x41700000, 0x3F800000};
    Matrix4x4f matrix;
    std::memcpy(matrix.m_Data, words, 64);
    ASSERT_TRUE(client.BeginRecording());
    client.SetWorldMatrix(matrix); // at 0: the matrix starts at 4
    client.DisableScissor();
    client.SetWorldMatrix(matrix); // at 72: the matrix starts at 76
    const ThreadedStreamBuffer& recorded = *client.GetCurrentStream();
    std::vector<uint32_t> expected;
    for (int copy = 0; copy < 2; ++copy)
    {
        expected.push_back(10017);
        expected.insert(expected.end(), words, words + 16);
        if (copy == 0)
            expected.push_back(10031);
    }
    ASSERT_EQ(recorded.GetRecordedSize(), 68u + 4u + 68u);
    std::vector<uint32_t> written(expected.size());
    std::memcpy(written.data(), recorded.GetReadBuffer(), written.size() * 4);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(std::memcmp(client.GetWorldMatrix().m_Data, words, 64), 0);
    GfxDisplayList* list = nullptr;
    client.EndRecording(&list, nullptr);
    if (list != nullptr)
        list->Release();
    client.FinishCommands();
}

// Draws of every size from 84 to 216 bytes, over several passes of the ring: the ring's end cuts
// them everywhere, and each still arrives whole, whether either side took it in one run or value
// by value.
TEST(GfxDeviceClient, DrawsCrossingTheRingsEndArriveWhole)
{
    struct CheckingDevice : RecordingGfxDevice
    {
        uint32_t draws = 0;
        uint32_t wrong = 0;
        void DrawBuffers(GfxBuffer*, int32_t indexFormat, GfxBuffer* const* vertexBuffers, const uint32_t* strides, int32_t streamCount,
                         const GfxDrawArgs* args, int32_t drawCount, VertexDeclaration*) override
        {
            const uint32_t i = draws++;
            bool ok = indexFormat == kGfxIndexFormat16 && streamCount == int32_t(1 + i % 3) && drawCount == int32_t(1 + i % 4);
            for (int32_t s = 0; ok && s < streamCount; ++s)
                ok = vertexBuffers[s] == reinterpret_cast<GfxBuffer*>(uintptr_t(0x1000 + s)) && strides[s] == i + uint32_t(s);
            for (int32_t d = 0; ok && d < drawCount; ++d)
                ok = args[d].indexCount == i * 4 + uint32_t(d) && args[d].spare == ~i;
            wrong += ok ? 0 : 1;
        }
    } real;
    constexpr uint32_t kDraws = 250000; // about 37 MB: four passes of the 8 MiB ring
    {
        GfxDeviceClient client(&real, kGfxThreadingModeThreaded);
        client.StartRenderThread();
        GfxBuffer* const buffers[3] = {reinterpret_cast<GfxBuffer*>(uintptr_t(0x1000)), reinterpret_cast<GfxBuffer*>(uintptr_t(0x1001)),
                                       reinterpret_cast<GfxBuffer*>(uintptr_t(0x1002))};
        uint32_t strides[3];
        GfxDrawArgs args[4];
        for (uint32_t i = 0; i < kDraws; ++i)
        {
            for (uint32_t s = 0; s < 3; ++s)
                strides[s] = i + s;
            for (uint32_t d = 0; d < 4; ++d)
            {
                args[d].indexCount = i * 4 + d;
                args[d].spare = ~i;
            }
            if (i % 5 == 0)
                client.DisableScissor(); // moves the next id to the other alignment
            client.DrawBuffers(nullptr, kGfxIndexFormat16, buffers, strides, int32_t(1 + i % 3), args, int32_t(1 + i % 4), nullptr);
        }
        client.FinishCommands();
    }
    EXPECT_EQ(real.draws, kDraws);
    EXPECT_EQ(real.wrong, 0u);
}

// World matrices over several passes of the ring, at both alignments of their id: the ring's end
// cuts them everywhere, each arrives whole whether the client wrote it in one run or value by
// value, and the copy the client keeps is the last one sent.
TEST(GfxDeviceClient, WorldMatricesCrossingTheRingsEndArriveWhole)
{
    struct CheckingDevice : RecordingGfxDevice
    {
        uint32_t matrices = 0;
        uint32_t wrong = 0;
        void SetWorldMatrix(const Matrix4x4f& matrix) override
        {
            const uint32_t i = matrices++;
            bool ok = true;
            for (int w = 0; w < 16; ++w)
            {
                uint32_t word;
                std::memcpy(&word, &matrix.m_Data[w], 4);
                ok = ok && word == i * 16 + uint32_t(w);
            }
            wrong += ok ? 0 : 1;
        }
    } real;
    constexpr uint32_t kMatrices = 500000; // 68 bytes each: four passes of the 8 MiB ring
    Matrix4x4f matrix;
    {
        GfxDeviceClient client(&real, kGfxThreadingModeThreaded);
        client.StartRenderThread();
        for (uint32_t i = 0; i < kMatrices; ++i)
        {
            for (uint32_t w = 0; w < 16; ++w)
            {
                const uint32_t word = i * 16 + w;
                std::memcpy(&matrix.m_Data[w], &word, 4);
            }
            if (i % 7 == 0)
                client.DisableScissor(); // moves the next id to the other alignment
            client.SetWorldMatrix(matrix);
        }
        EXPECT_EQ(std::memcmp(client.GetWorldMatrix().m_Data, matrix.m_Data, 64), 0);
        client.FinishCommands();
    }
    EXPECT_EQ(real.matrices, kMatrices);
    EXPECT_EQ(real.wrong, 0u);
}

// A client writing into a fixed buffer that a command outruns: the overrun is reported, the
// commands already in the buffer stay whole for the device, and nothing lands past the end.
TEST(GfxDeviceClient, ADrawPastTheEndOfAFixedStreamLeavesTheCommandsBeforeItWhole)
{
    UnstartedClient t;
    ThreadedStreamBuffer& stream = t.Stream();
    const uint32_t ringSize = stream.GetBufferSize();
    stream.Create(ThreadedStreamBuffer::kModeReadOnly, 128);
    t.client.SetWorldMatrix(Counting()); // 68 bytes
    // Head and stream fit (to byte 120); the 256 bytes of ranges are longer than the buffer.
    GfxBuffer* const buffers[1] = {reinterpret_cast<GfxBuffer*>(uintptr_t(0x40))};
    const uint32_t strides[1] = {12};
    GfxDrawArgs ranges[8];
    for (GfxDrawArgs& range : ranges)
        range.indexCount = 0xEEEEEEEEu;
    {
        ScopedLogCapture log;
        t.client.DrawBuffers(nullptr, kGfxIndexFormat16, buffers, strides, 1, ranges, 8, nullptr);
        t.client.SetWorldMatrix(Counting());
        EXPECT_EQ(log.Count("access past the end of a fixed buffer"), 1);
    }
    const char* const recorded = stream.GetReadBuffer();
    uint32_t id;
    std::memcpy(&id, recorded, 4);
    EXPECT_EQ(id, SetWorldMatrix::kId);
    EXPECT_EQ(std::memcmp(recorded + 4, Counting().GetPtr(), 64), 0) << "the matrix before the draw";
    std::memcpy(&id, recorded + 68, 4);
    EXPECT_EQ(id, DrawBuffers::kId);

    ThreadedStreamBuffer replay(recorded, 68);
    EXPECT_EQ(t.client.GetWorker()->RunCommand(replay), 0);
    EXPECT_EQ(std::memcmp(t.real.GetWorldMatrix().GetPtr(), Counting().GetPtr(), 64), 0);
    stream.Create(ThreadedStreamBuffer::kModeThreaded, ringSize); // the ring again, for the client's Quit
}

// More vertex streams than the render thread keeps on its stack still reach the device whole.
TEST(GfxDeviceClient, DrawsWithManyStreamsArriveWhole)
{
    for (const int32_t count : {1, 8, 9, 13})
    {
        DrawKeepingDevice real;
        GfxDeviceClient client(&real, kGfxThreadingModeThreaded);
        client.StartRenderThread();
        std::vector<GfxBuffer*> streams;
        std::vector<uint32_t> strides;
        for (int32_t i = 0; i < count; ++i)
        {
            streams.push_back(reinterpret_cast<GfxBuffer*>(uintptr_t(0x1000 + 16 * i)));
            strides.push_back(uint32_t(4 * (i + 1)));
        }
        GfxDrawArgs draws[2];
        draws[0].indexCount = 6;
        draws[1].indexCount = 9;
        client.DrawBuffers(nullptr, kGfxIndexFormat16, streams.data(), strides.data(), count, draws, 2, nullptr);
        client.FinishCommands();
        ASSERT_EQ(real.draws.size(), 1u) << count;
        EXPECT_EQ(real.draws[0].buffers, streams) << count;
        EXPECT_EQ(real.draws[0].strides, strides) << count;
        EXPECT_EQ(real.draws[0].indexCounts, (std::vector<uint32_t>{6, 9})) << count;
    }
}

// ---- the render thread's reading ----

struct RecordedStream
{
    ThreadedStreamBuffer stream{kMemGfxThread};
    RecordedStream() { stream.Create(ThreadedStreamBuffer::kModeGrowable, 0); }
    void Word(uint32_t word) { U32::Write(stream, word); }
};

TEST(GfxDeviceWorker, AnUnknownIdStopsTheStreamBeforeItsPayloadRuns)
{
    struct Case
    {
        uint32_t id;
        const char* message;
    };
    const Case cases[] = {
        {10000, "Gfx command not handled: 10000 (Last command: 10017)"},
        {10216, "Gfx command not handled: 10216 (Last command: 10017)"},
        {10050, "Gfx command not handled: 10050 (Last command: 10017)"}, // reserved
        {10193, "Gfx command not handled: 10193 (Last command: 10017)"},
    };
    for (const Case& c : cases)
    {
        RecordedStream recorded;
        WriteCommand<SetWorldMatrix>(recorded.stream, Counting());
        recorded.Word(c.id);
        // What follows would be a draw if it were read as commands.
        WriteCommand<DrawNullGeometry>(recorded.stream, 1u, 2u, 3u);
        ThreadedStreamBuffer replay(recorded.stream.GetReadBuffer(), recorded.stream.GetRecordedSize());
        RecordingGfxDevice device;
        GfxDeviceWorker worker(&replay);
        worker.SetRealDevice(&device);
        ScopedLogCapture log;
        worker.RunCommandStream(replay);
        EXPECT_EQ(log.Count(c.message), 1) << c.id;
        EXPECT_EQ(device.Count("SetWorldMatrix"), 1);
        EXPECT_EQ(device.Count("DrawNullGeometry"), 0) << "the payload is never executed";
        EXPECT_EQ(worker.GetLastCommand(), c.id);
    }
}

// The common draw is read and run apart from the other commands; what it leaves behind for the
// next command's report and the arguments it passes are those of any other command, at either
// alignment of its id.
TEST(GfxDeviceWorker, AnUnknownIdAfterADrawOfOneStreamAndOneRangeNamesTheDraw)
{
    GfxBuffer* const buffer = reinterpret_cast<GfxBuffer*>(uintptr_t(0x1122334455667788ull));
    for (bool shifted : {false, true})
    {
        RecordedStream recorded;
        if (shifted)
            WriteCommand<DisableScissor>(recorded.stream);
        WriteHead<DrawBuffers>(recorded.stream, ClientDrawBuffersHead{nullptr, kGfxIndexFormat16, 1, 1, 0, nullptr});
        recorded.stream.WriteValueType(ClientVertexStream{buffer, 24, 0});
        GfxDrawArgs range;
        range.indexCount = 36;
        recorded.stream.WriteValueType(range);
        recorded.Word(10000);
        WriteCommand<DrawNullGeometry>(recorded.stream, 1u, 2u, 3u);
        ThreadedStreamBuffer replay(recorded.stream.GetReadBuffer(), recorded.stream.GetRecordedSize());
        DrawKeepingDevice device;
        GfxDeviceWorker worker(&replay);
        worker.SetRealDevice(&device);
        ScopedLogCapture log;
        worker.RunCommandStream(replay);
        EXPECT_EQ(log.Count("Gfx command not handled: 10000 (Last command: 10131)"), 1) << shifted;
        ASSERT_EQ(device.draws.size(), 1u) << shifted;
        EXPECT_EQ(device.draws[0].buffers, std::vector<GfxBuffer*>{buffer});
        EXPECT_EQ(device.draws[0].strides, std::vector<uint32_t>{24});
        EXPECT_EQ(device.draws[0].indexCounts, std::vector<uint32_t>{36});
        EXPECT_EQ(device.Count("DrawNullGeometry"), 0);
    }
}

TEST(GfxDeviceWorker, TheFirstCommandReportsNoPreviousCommand)
{
    RecordedStream recorded;
    recorded.Word(10130);
    ThreadedStreamBuffer replay(recorded.stream.GetReadBuffer(), recorded.stream.GetRecordedSize());
    RecordingGfxDevice device;
    GfxDeviceWorker worker(&replay);
    worker.SetRealDevice(&device);
    ScopedLogCapture log;
    worker.RunCommandStream(replay);
    EXPECT_EQ(log.Count("Gfx command not handled: 10130 (Last command: 0)"), 1);
}

TEST(GfxDeviceWorker, EndOfNestedStreamEndsTheStreamWithoutASignal)
{
    RecordedStream recorded;
    WriteCommand<DrawNullGeometry>(recorded.stream, 4u, 5u, 6u);
    WriteCommand<EndOfNestedStream>(recorded.stream);
    WriteCommand<DrawNullGeometry>(recorded.stream, 7u, 8u, 9u);
    ThreadedStreamBuffer replay(recorded.stream.GetReadBuffer(), recorded.stream.GetRecordedSize());
    RecordingGfxDevice device;
    GfxDeviceWorker worker(&replay);
    worker.SetRealDevice(&device);
    worker.RunCommandStream(replay);
    EXPECT_EQ(device.Table({"DrawNullGeometry"}), (std::vector<std::string>{"DrawNullGeometry(4, 5, 6)"}));
}

// The render thread hands the lines it has read back to memory as it goes; what it reads must
// still arrive whole, across many passes of the ring and at ring ends that cut a line.
TEST(GfxDeviceWorker, CommandsCrossManyPassesOfTheRingIntact)
{
    constexpr uint32_t kDraws = 12000; // about five passes of the smallest ring
    for (const uint32_t ringSize : {65536u, 65536u + 36u})
    {
        ThreadedStreamBuffer ring(kMemGfxThread);
        ring.Create(ThreadedStreamBuffer::kModeThreaded, ringSize);
        RecordingGfxDevice device;
        GfxDeviceWorker worker(&ring);
        worker.SetRealDevice(&device);
        std::thread reader([&] { worker.RunCommandStream(ring); });
        std::vector<std::string> expected;
        for (uint32_t i = 0; i < kDraws; ++i)
        {
            // Matrices of 64 bytes between the 16-byte draws move every command across line ends.
            if (i % 3 == 0)
                WriteCommand<SetWorldMatrix>(ring, Counting());
            WriteCommand<DrawNullGeometry>(ring, i, i * 7u, i ^ 0x5a5au);
            expected.push_back("DrawNullGeometry(" + std::to_string(i) + ", " + std::to_string(i * 7u) + ", " + std::to_string(i ^ 0x5a5au) + ")");
        }
        WriteCommand<EndOfNestedStream>(ring);
        ring.WriteSubmitData();
        ring.WakeConsumer();
        reader.join();
        EXPECT_EQ(device.Table({"DrawNullGeometry"}), expected) << ringSize;
        EXPECT_EQ(device.Count("SetWorldMatrix"), int(kDraws + 2) / 3) << ringSize;
    }
}

TEST(GfxDeviceWorker, EndBufferWriteOutsideTheBufferIsRefused)
{
    struct Case
    {
        uint64_t offset, size;
        bool written;
    };
    const Case cases[] = {{16, 0, true}, {12, 4, true}, {13, 4, false}, {17, 0, false}};
    for (const Case& c : cases)
    {
        RecordingGfxDevice device;
        GfxBufferDesc desc;
        desc.size = 16;
        GfxBuffer* buffer = device.CreateBuffer(desc);
        device.ClearLog();
        const uint8_t bytes[4] = {9, 8, 7, 6};
        RecordedStream recorded;
        WriteHead<EndBufferWrite>(recorded.stream, ClientBufferWriteArgs{buffer, c.offset, c.size});
        WriteBufferData(recorded.stream, bytes, uint32_t(c.size), false);
        WriteCommand<EndOfNestedStream>(recorded.stream);
        ThreadedStreamBuffer replay(recorded.stream.GetReadBuffer(), recorded.stream.GetRecordedSize());
        GfxDeviceWorker worker(&replay);
        worker.SetRealDevice(&device);
        ScopedLogCapture log;
        worker.RunCommandStream(replay);
        EXPECT_EQ(device.Count("EndBufferWrite"), c.written ? 1 : 0) << c.offset << "+" << c.size;
        EXPECT_EQ(log.Count("Illegal offset/size in BeginBufferWrite()"), c.written ? 0 : 1);
        device.DeleteBuffer(buffer);
    }
}
// ---- textures: uploads, copies, sampling settings and sparse textures ----

// Expected bytes: -1 marks padding whose content carries no meaning.
using TextureLayout = std::vector<int>;
void PushWords(TextureLayout& layout, std::initializer_list<uint32_t> words)
{
    for (uint32_t word : words)
        for (int i = 0; i < 4; ++i)
            layout.push_back(int((word >> (8 * i)) & 0xFF));
}
void PushPointer(TextureLayout& layout, const void* p)
{
    const uint64_t v = reinterpret_cast<uintptr_t>(p);
    PushWords(layout, {uint32_t(v), uint32_t(v >> 32)});
}

const uint8_t kPixels[6] = {11, 12, 13, 14, 15, 16};

GfxTextureUpload Upload(int32_t dimension, uint32_t flags)
{
    GfxTextureUpload u;
    u.dimension = dimension;
    u.data = kPixels;
    u.size = sizeof(kPixels);
    u.width = 4, u.height = 2, u.format = 8, u.mipCount = 1, u.uploadFlags = flags, u.usage = 3;
    return u;
}

TEST(TextureCommands, UploadsAreTheirRecordThenThePixelsInPlaceOrByPointer)
{
    struct Case
    {
        const char* what;
        std::function<void(GfxDevice&)> call;
        TextureLayout expected;
    };
    std::vector<Case> cases;
    {
        // 10082, rec4(36): texture, dimension, size, width, height, format, mips, flags, usage;
        // then the six bytes in place, padded to 8.
        TextureLayout l;
        PushWords(l, {10082, 5, 2, 6, 4, 2, 8, 1, 0, 3});
        l.insert(l.end(), {11, 12, 13, 14, 15, 16, -1, -1});
        cases.push_back({"2D copied", [](GfxDevice& d) { d.UploadTexture2D(TextureID{5}, Upload(2, 0)); }, l});
    }
    {
        // The flags' bit 0: the pointer at 40, already 8-aligned.
        TextureLayout l;
        PushWords(l, {10082, 5, 2, 6, 4, 2, 8, 1, 1, 3});
        PushPointer(l, kPixels);
        cases.push_back({"2D by pointer", [](GfxDevice& d) { d.UploadTexture2D(TextureID{5}, Upload(2, 1)); }, l});
    }
    {
        // 10085, rec4(32): texture, size, width, height, depth, format, mips, flags; the
        // record ends at 36, so 4 bytes of padding go before the pointer.
        TextureLayout l;
        PushWords(l, {10085, 9, 6, 4, 2, 1, 8, 1, 1});
        l.insert(l.end(), {-1, -1, -1, -1});
        PushPointer(l, kPixels);
        cases.push_back({"3D by pointer", [](GfxDevice& d) { d.UploadTexture3D(TextureID{9}, Upload(3, 1)); }, l});
    }
    {
        // 10086, rec8(40) from 8: texture at 0, slice size (u64) at 8, width, height, slices,
        // format, mips, flags at 16..36; then two slices of three bytes in place.
        TextureLayout l;
        PushWords(l, {10086});
        l.insert(l.end(), {-1, -1, -1, -1});
        PushWords(l, {7});
        l.insert(l.end(), {-1, -1, -1, -1});
        PushWords(l, {3, 0, 4, 2, 2, 8, 1, 0});
        l.insert(l.end(), {11, 12, 13, 14, 15, 16, -1, -1});
        GfxTextureUpload u = Upload(5, 0);
        u.elementSize = 3, u.depth = 2;
        cases.push_back({"2D array copied", [u](GfxDevice& d) { d.UploadTexture2DArray(TextureID{7}, u); }, l});
    }
    {
        // 10091, pair32: source low, destination high.
        TextureLayout l;
        PushWords(l, {10091, 3, 4});
        cases.push_back({"CopyTexture", [](GfxDevice& d) { d.CopyTexture(TextureID{3}, TextureID{4}); }, l});
    }
    {
        // 10034: the texture, then the 40-byte settings with the call's dimension.
        GfxTextureSettings s;
        s.dimension = 99, s.filterMode = 2, s.wrapU = 1, s.anisoLevel = 4, s.mipBias = 0.5f, s.hasMips = 1;
        TextureLayout l;
        PushWords(l, {10034, 6, 4, 2, 1, 0, 0, 4, 0x3F000000});
        l.insert(l.end(), {1, -1, -1, -1});
        PushWords(l, {0, 2});
        cases.push_back({"SetTextureParams", [s](GfxDevice& d) { d.SetTextureParams(TextureID{6}, 4, &s); }, l});
    }
    for (const Case& c : cases)
    {
        UnstartedClient t;
        c.call(t.client);
        ThreadedStreamBuffer& ring = t.Stream();
        ASSERT_EQ(ring.GetWritePosition(), c.expected.size()) << c.what;
        const uint8_t* bytes = reinterpret_cast<const uint8_t*>(ring.GetReadBuffer());
        for (size_t i = 0; i < c.expected.size(); ++i)
            if (c.expected[i] >= 0)
            {
                EXPECT_EQ(int(bytes[i]), c.expected[i]) << c.what << ", byte " << i;
            }
    }
}

// Answers sparse creation with tiles of its own, so the answer's way back shows.
struct SparseDevice : RecordingGfxDevice
{
    GfxSparseTextureInfo CreateSparseTexture(TextureID texture, int32_t width, int32_t height, int32_t format, int32_t mipCount) override
    {
        RecordingGfxDevice::CreateSparseTexture(texture, width, height, format, mipCount);
        return GfxSparseTextureInfo{32, 16};
    }
};

TEST(TextureCommands, EveryTextureCallReachesTheDeviceAsInADirectRunWithItsBytes)
{
    // Larger than half the ring: streamed in chunks.
    static std::vector<uint8_t> large(GfxDeviceClient::kCommandStreamSize / 2 + 4);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = uint8_t(i * 7);
    auto calls = [](GfxDevice& d) -> GfxSparseTextureInfo {
        d.UploadTexture2D(TextureID{1}, Upload(2, 0));
        d.UploadTexture2D(TextureID{2}, Upload(2, 1));
        GfxTextureUpload big = Upload(2, 0);
        big.data = large.data(), big.size = large.size(), big.width = 1024;
        d.UploadTexture2D(TextureID{3}, big);
        GfxTextureUpload none = Upload(2, 0);
        none.data = nullptr, none.size = 0;
        d.UploadTexture2D(TextureID{4}, none);
        GfxTextureUpload cube = Upload(4, 0);
        cube.width = cube.height = 1, cube.size = 6, cube.elementSize = 1;
        d.UploadTextureCube(TextureID{5}, cube);
        // Volume, array and region records have no word for the usage.
        GfxTextureUpload volume = Upload(3, 1);
        volume.depth = 3, volume.usage = 0;
        d.UploadTexture3D(TextureID{6}, volume);
        GfxTextureUpload array = Upload(5, 0);
        array.elementSize = 2, array.depth = 3, array.usage = 0;
        d.UploadTexture2DArray(TextureID{7}, array);
        GfxTextureUpload cubes = Upload(6, 0);
        cubes.width = cubes.height = 1, cubes.elementSize = 1, cubes.depth = 1;
        d.UploadTextureCubeArray(TextureID{8}, cubes);
        // Slices that would need more bytes than the caller has: the real device sees it as given.
        GfxTextureUpload shortArray = Upload(5, 0);
        shortArray.elementSize = 4, shortArray.depth = 2;
        d.UploadTexture2DArray(TextureID{9}, shortArray);
        GfxTextureUpload region = Upload(2, 0);
        region.mip = 1, region.width = 3, region.height = 2, region.usage = 0;
        d.UploadTextureSubData2D(TextureID{1}, region, RectInt{1, 0, 3, 2});
        GfxTextureSettings settings;
        settings.dimension = 2, settings.wrapV = 2, settings.mipBias = -1.0f;
        d.SetTextureParams(TextureID{1}, 2, &settings);
        d.CopyTexture(TextureID{1}, TextureID{2});
        d.CopyTextureElement(TextureID{5}, 3, TextureID{6}, 1);
        GfxTextureRegion part;
        part.sourceX = 1, part.width = 2, part.height = 1, part.destinationY = 5;
        d.CopyTextureRegion(TextureID{1}, TextureID{2}, part);
        const GfxSparseTextureInfo tiles = d.CreateSparseTexture(TextureID{10}, 256, 128, 8, 3);
        d.UploadSparseTextureTile(TextureID{10}, 1, 2, 0, kPixels, 6);
        d.UploadSparseTextureTile(TextureID{10}, 0, 0, 1, nullptr, 0);
        return tiles;
    };

    SparseDevice direct;
    direct.KeepUploadBytes(true);
    const GfxSparseTextureInfo directTiles = calls(direct);

    SparseDevice real;
    real.KeepUploadBytes(true);
    GfxDeviceClient client(&real, kGfxThreadingModeThreaded);
    client.StartRenderThread();
    client.FinishCommands();
    real.ClearLog();
    const GfxSparseTextureInfo clientTiles = calls(client);
    client.FinishCommands();

    EXPECT_EQ(WithoutHandOver(real.Table()), WithoutHandOver(direct.Table()));
    EXPECT_EQ(clientTiles.tileWidth, 32);
    EXPECT_EQ(clientTiles.tileHeight, 16);
    EXPECT_EQ(directTiles.tileWidth, 32);
    for (int32_t id : {1, 2, 3, 5, 6, 7, 8})
        EXPECT_EQ(real.UploadedBytes(TextureID{id}), direct.UploadedBytes(TextureID{id})) << "texture " << id;
    EXPECT_EQ(real.UploadedBytes(TextureID{3}), large);
    EXPECT_TRUE(real.UploadedBytes(TextureID{4}).empty());
    // One hand-over, for the array short of its slices: this thread takes the device, then the
    // render thread takes it back.
    EXPECT_EQ(real.Count("AcquireThreadOwnership"), 2);
}
// ---- compute buffers ----

// Keeps what is written to compute buffers and answers reads with a pattern of the arguments.
struct ComputeBufferDevice : RecordingGfxDevice
{
    std::vector<uint8_t> written;
    void SetComputeBufferData(uint32_t id, const void* data, uint32_t size, uint32_t offset) override
    {
        RecordingGfxDevice::SetComputeBufferData(id, data, size, offset);
        written.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    }
    void GetComputeBufferData(uint32_t id, void* out, uint32_t size, uint32_t offset) override
    {
        RecordingGfxDevice::GetComputeBufferData(id, out, size, offset);
        for (uint32_t i = 0; i < size; ++i)
            static_cast<uint8_t*>(out)[i] = uint8_t(id + offset + i);
    }
};

TEST(GfxDeviceClient, ComputeBufferCallsTravelByIdAndReadsWaitForTheirBytes)
{
    auto calls = [](GfxDevice& d, std::vector<uint8_t>& read) {
        const uint8_t bytes[5] = {9, 8, 7, 6, 5};
        d.SetComputeBufferData(4, bytes, 5, 12);
        d.SetComputeBufferCounterValue(4, 77);
        d.CopyComputeBufferCount(4, 5, 16);
        read.assign(6, 0);
        d.GetComputeBufferData(5, read.data(), 6, 2);
    };
    ComputeBufferDevice direct;
    std::vector<uint8_t> directRead;
    calls(direct, directRead);

    ComputeBufferDevice real;
    GfxDeviceClient client(&real, kGfxThreadingModeThreaded);
    client.StartRenderThread();
    client.FinishCommands();
    real.ClearLog();
    std::vector<uint8_t> clientRead;
    calls(client, clientRead);
    // The read is answered before the call returns, through the render thread.
    EXPECT_EQ(clientRead, (std::vector<uint8_t>{7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(clientRead, directRead);
    client.FinishCommands();
    EXPECT_EQ(WithoutHandOver(real.Table()), WithoutHandOver(direct.Table()));
    EXPECT_EQ(real.written, (std::vector<uint8_t>{9, 8, 7, 6, 5}));
    EXPECT_EQ(real.Count("AcquireThreadOwnership"), 0) << "every call was sent, none took the device over";
}

// ---- references handed to the render thread, surface operations ----

struct ReleaseProbe : GfxSharedObject
{
    explicit ReleaseProbe(uint64_t* thread) : GfxSharedObject(kMemGfxDevice), releasedOn(thread) {}
    ~ReleaseProbe() override { *releasedOn = uint64_t(GetCurrentThreadID()); }
    uint64_t* releasedOn;
};
ReleaseProbe* MakeProbe(uint64_t* thread) { return new (VX_MALLOC(kMemGfxDevice, sizeof(ReleaseProbe))) ReleaseProbe(thread); }

TEST(GfxDeviceClient, AReleasedReferenceIsDroppedByTheRenderThreadAfterWhatCameBefore)
{
    uint64_t releasedOn = 0;
    ReleaseProbe* probe = MakeProbe(&releasedOn);
    probe->refCount.fetch_add(1); // a second holder
    ThreadedClient t;
    t.client.ReleaseSharedObject(probe);
    t.client.ReleaseSharedObject(probe);
    EXPECT_EQ(releasedOn, 0u) << "nothing is dropped before the render thread reads the commands";
    t.Start();
    t.Drain();
    EXPECT_NE(releasedOn, 0u);
    EXPECT_NE(releasedOn, uint64_t(GetCurrentThreadID())) << "dropped on the render thread";
    EXPECT_EQ(t.real.Count("ReleaseSharedObject"), 0) << "no device call";
    EXPECT_EQ(t.real.Count("AcquireThreadOwnership"), 1) << "only the render thread's own start";

    // A recording that hands a reference over is played once and not kept.
    releasedOn = 0;
    ASSERT_TRUE(t.client.BeginRecording());
    t.client.ReleaseSharedObject(MakeProbe(&releasedOn));
    GfxDisplayList* list = nullptr;
    EXPECT_FALSE(t.client.EndRecording(&list, nullptr));
    EXPECT_EQ(list, nullptr);
    t.Drain();
    EXPECT_NE(releasedOn, 0u);
}

// Keeps the surface each load or store action was set on.
struct SurfaceActionDevice : RecordingGfxDevice
{
    std::vector<RenderSurfaceBase*> surfaces;
    void SetSurfaceLoadAction(RenderSurfaceBase* surface, int32_t action) override
    {
        RecordingGfxDevice::SetSurfaceLoadAction(surface, action);
        surfaces.push_back(surface);
    }
    void SetSurfaceStoreAction(RenderSurfaceBase* surface, int32_t action) override
    {
        RecordingGfxDevice::SetSurfaceStoreAction(surface, action);
        surfaces.push_back(surface);
    }
    void ResolveDepthIntoTexture(RenderSurfaceBase* source, RenderSurfaceBase* destination) override
    {
        RecordingGfxDevice::ResolveDepthIntoTexture(source, destination);
        surfaces.insert(surfaces.end(), {source, destination});
    }
    void AliasRenderSurfacePlatform(RenderSurfaceBase* surface, TextureID oldTexture) override
    {
        RecordingGfxDevice::AliasRenderSurfacePlatform(surface, oldTexture);
        surfaces.push_back(surface);
        aliasedWidth = surface->width;
    }
    void SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name) override
    {
        RecordingGfxDevice::SetRenderSurfaceName(surface, name);
        surfaces.push_back(surface);
    }
    void GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int32_t x, int32_t y, int32_t width, int32_t height) override
    {
        RecordingGfxDevice::GrabIntoRenderTexture(color, depth, x, y, width, height);
        surfaces.insert(surfaces.end(), {color, depth});
    }
    void UpdateSurfaceRegion(RenderSurfaceBase* surface, const RectInt& region) override
    {
        RecordingGfxDevice::UpdateSurfaceRegion(surface, region);
        surfaces.push_back(surface);
    }
    void MarkColorSurfaceUnused(RenderSurfaceBase* surface, int32_t value) override
    {
        RecordingGfxDevice::MarkColorSurfaceUnused(surface, value);
        surfaces.push_back(surface);
    }
    int32_t aliasedWidth = 0;
};

TEST(GfxDeviceClient, SurfaceOperationsReachTheRealSurfaceInBothModes)
{
    for (int32_t mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SurfaceActionDevice real;
        GfxDeviceClient client(&real, mode);
        client.StartRenderThread();
        RenderSurfaceBase* surface = client.AllocRenderSurface(true);
        client.FinishCommands();
        real.ClearLog();
        client.SetSurfaceLoadAction(surface, 2);
        client.SetSurfaceStoreAction(surface, 1);
        client.ScaleRenderSurface(surface, 0.5f, 0.25f);
        client.PrepareSurfaceForUse(surface, 4);
        client.FinishCommands();
        EXPECT_EQ(WithoutHandOver(real.Table()), (std::vector<std::string>{"SetSurfaceLoadAction(ptr, 2)", "SetSurfaceStoreAction(ptr, 1)",
                                                                           "ScaleRenderSurface(ptr, 0.5, 0.25)", "PrepareSurfaceForUse(ptr, 4)"}))
            << "mode " << mode;
        EXPECT_EQ(real.surfaces, (std::vector<RenderSurfaceBase*>{AsClientSurface(surface)->real, AsClientSurface(surface)->real})) << "mode " << mode;
        EXPECT_EQ(real.Count("AcquireThreadOwnership"), 0) << "mode " << mode;
        client.DeallocRenderSurface(surface);
    }
}

// What the client keeps in its own surface records, before the render thread has seen them.
TEST(GfxDeviceClient, SurfaceRecordsStartDescribedAndCarryTheirClientFields)
{
    UnstartedClient u;
    for (bool isColor : {true, false})
    {
        const ClientRenderSurface& s = *AsClientSurface(u.client.AllocRenderSurface(isColor));
        EXPECT_EQ(s.head.samples, 1) << isColor;
        EXPECT_EQ(s.head.mipCount, 1) << isColor;
        EXPECT_EQ(s.head.dimension, 2u) << isColor;
        EXPECT_EQ(s.head.isColor, isColor ? 1 : 0);
        EXPECT_EQ(s.head.isBackBuffer, 0);
        EXPECT_EQ(s.head.width, 0);
        EXPECT_EQ(s.loadState, kClientSurfaceUntouched);
        EXPECT_EQ(s.real, nullptr) << "made by the render thread later";
        u.client.DeallocRenderSurface(const_cast<RenderSurfaceBase*>(&s.head));
    }

    RenderSurfaceBase* source = u.client.AllocRenderSurface(true);
    RenderSurfaceBase* copy = u.client.AllocRenderSurface(false);
    source->width = 40, source->loadAction = kGfxLoadActionLoad;
    AsClientSurface(source)->aliasValue = 7;
    AsClientSurface(source)->loadState = kClientSurfaceCleared;
    u.client.CopyRenderSurfaceDesc(copy, source);
    EXPECT_EQ(copy->width, 40);
    EXPECT_EQ(copy->isColor, 1);
    EXPECT_EQ(AsClientSurface(copy)->aliasValue, 7);
    EXPECT_EQ(AsClientSurface(copy)->loadState, kClientSurfaceCleared);

    AsClientSurface(source)->loadState = kClientSurfaceDrawn;
    u.client.DiscardContents(source);
    EXPECT_EQ(source->loadAction, kGfxLoadActionDontCare);
    EXPECT_EQ(AsClientSurface(source)->loadState, kClientSurfaceUntouched);

    RenderSurfaceBase* alias = u.client.AllocViewRenderSurface();
    AsClientSurface(alias)->loadState = kClientSurfaceUnboundAfterUse;
    AsClientSurface(alias)->aliasValue = 3;
    u.client.InitRenderSurfaceAlias(copy, &alias);
    EXPECT_EQ(alias->width, 40);
    EXPECT_EQ(AsClientSurface(alias)->loadState, kClientSurfaceUntouched);
    EXPECT_EQ(AsClientSurface(alias)->aliasValue, 0);
    u.client.FreeRenderSurfaceAlias(&alias);
    EXPECT_EQ(alias, nullptr);
    u.client.DeallocRenderSurface(source);
    u.client.DeallocRenderSurface(copy);
}

// Reports each poll of the GPU sync records, the one trace a wait for pending job fences leaves.
struct PollCountingMeshServices : NullGfxMeshServices
{
    int polls = 0;
    bool HasGpuSyncRecordQueue() override { return true; }
    int32_t PollGpuSyncRecordQueue() override { return ++polls, 0; }
};

TEST(GfxDeviceClient, DeletingATextureWaitsForPendingJobFencesBeforeItIsSent)
{
    PollCountingMeshServices mesh;
    ScopedSlotInstall<IGfxMeshServices> install(gGfxMeshServices, &mesh);
    UnstartedClient u;
    TextureID texture;
    texture.m_ID = 5;
    u.client.DeleteTexture(texture);
    EXPECT_EQ(mesh.polls, 1) << "on the main thread, before the render thread ran anything";
    EXPECT_EQ(u.NextId(), DeleteTexture::kId);
    EXPECT_EQ(U32::Read(u.Stream()), 5u);
}

// The real device works on its own records: a client record handed to it would be read as one
// of the back end's, past its end.
TEST(GfxDeviceClient, ResolvesGrabsAliasesAndNamesReachTheRealRecords)
{
    for (int32_t mode : {kGfxThreadingModeNonThreadedClient, kGfxThreadingModeThreaded})
    {
        SurfaceActionDevice real;
        GfxDeviceClient client(&real, mode);
        client.StartRenderThread();
        RenderSurfaceBase* color = client.AllocRenderSurface(true);
        RenderSurfaceBase* depth = client.AllocRenderSurface(false);
        client.FinishCommands();
        real.ClearLog();
        color->width = 48; // the description travels with the alias
        client.ResolveDepthIntoTexture(depth, color);
        client.AliasRenderSurfacePlatform(color, TextureID{5});
        client.SetRenderSurfaceName(color, "grab");
        client.GrabIntoRenderTexture(color, nullptr, 1, 2, 3, 4);
        client.FinishCommands();
        EXPECT_EQ(WithoutHandOver(real.Table()),
                  (std::vector<std::string>{"ResolveDepthIntoTexture(ptr, ptr)", "AliasRenderSurfacePlatform(ptr, tex5)", "SetRenderSurfaceName(ptr, \"grab\")",
                                            "GrabIntoRenderTexture(ptr, null, 1, 2, 3, 4)"}))
            << "mode " << mode;
        RenderSurfaceBase* realColor = AsClientSurface(color)->real;
        RenderSurfaceBase* realDepth = AsClientSurface(depth)->real;
        EXPECT_EQ(real.surfaces, (std::vector<RenderSurfaceBase*>{realDepth, realColor, realColor, realColor, realColor, nullptr})) << "mode " << mode;
        EXPECT_EQ(real.aliasedWidth, 48) << "mode " << mode;
        EXPECT_EQ(real.Count("AcquireThreadOwnership"), 0) << "sent, not handed over; mode " << mode;

        // These carry no command: the device is handed over for them, still with the real record.
        real.surfaces.clear();
        client.UpdateSurfaceRegion(color, RectInt{0, 0, 2, 2});
        client.MarkColorSurfaceUnused(color, 0);
        client.FinishCommands();
        EXPECT_EQ(real.surfaces, (std::vector<RenderSurfaceBase*>{realColor, realColor})) << "mode " << mode;
        client.DeallocRenderSurface(color);
        client.DeallocRenderSurface(depth);
    }
}

// Keeps the bindings it is given, as words.
struct BindingDevice : RecordingGfxDevice
{
    std::vector<uint32_t> words;
    void SetTextures(int32_t stage, int32_t count, const GfxTextureParam* textures) override
    {
        words.push_back(uint32_t(stage));
        for (int32_t i = 0; i < count; ++i)
            words.insert(words.end(), {uint32_t(textures[i].unit), uint32_t(textures[i].samplerIndex), textures[i].multisampled, textures[i].textureID});
    }
    void SetSamplers(int32_t stage, int32_t count, const GfxSamplerParam* samplers) override
    {
        words.push_back(uint32_t(stage) | 0x100);
        for (int32_t i = 0; i < count; ++i)
            words.insert(words.end(), {uint32_t(samplers[i].bindPoint), samplers[i].sampler});
    }
};

TEST(GfxDeviceClient, TextureAndSamplerBindingsArriveWhole)
{
    BindingDevice real;
    GfxDeviceClient client(&real, kGfxThreadingModeThreaded);
    client.StartRenderThread();
    const GfxTextureParam textures[2] = {{3, 1, 0, 41}, {4, 2, 1, 42}};
    const GfxSamplerParam samplers[3] = {{0, 7}, {1, 8}, {5, 9}};
    client.SetTextures(2, 2, textures);
    client.SetSamplers(1, 3, samplers);
    client.SetTextures(5, 0, nullptr);
    client.FinishCommands();
    EXPECT_EQ(real.words, (std::vector<uint32_t>{2, 3, 1, 0, 41, 4, 2, 1, 42, 0x101, 0, 7, 1, 8, 5, 9, 5}));
    EXPECT_EQ(real.Count("AcquireThreadOwnership"), 1) << "only the render thread's own start";
}

TEST(GfxDeviceClient, ConstantBufferUpdatesAndSwitchesArriveWhole)
{
    auto calls = [](GfxDevice& d) {
        const uint8_t bytes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        d.UpdateConstantBuffer(0x1234, bytes, 12);
        d.UpdateConstantBuffer(0x99, nullptr, 0);
        const uint64_t oldKeys[2] = {1, 2}, newKeys[2] = {3, 0x500000004ull};
        d.SetConstantBuffers(oldKeys, newKeys, 2, 7);
    };
    RecordingGfxDevice direct;
    calls(direct);
    ThreadedClient t;
    t.Start();
    t.Drain();
    t.real.ClearLog();
    calls(t.client);
    t.Drain();
    EXPECT_EQ(WithoutHandOver(t.real.Table()), WithoutHandOver(direct.Table()));
    EXPECT_EQ(t.real.ConstantBufferBytes(0x1234), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
    ASSERT_EQ(t.real.ConstantBufferSwitches().size(), 1u);
    EXPECT_EQ(t.real.ConstantBufferSwitches()[0].oldKeys, (std::vector<uint64_t>{1, 2}));
    EXPECT_EQ(t.real.ConstantBufferSwitches()[0].newKeys, (std::vector<uint64_t>{3, 0x500000004ull}));
    EXPECT_EQ(t.real.ConstantBufferSwitches()[0].arraySize, 7u);
    EXPECT_EQ(t.real.Count("AcquireThreadOwnership"), 0);
}

} // namespace
