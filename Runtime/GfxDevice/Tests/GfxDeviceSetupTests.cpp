// Threading modes, device creation and teardown, frame sync points and the dynamic VBO.
#include <sched.h>
#include <cstring>
#include <thread>
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Tests/Fixtures/NullServices.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/GraphicsJobs.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Misc/GfxDeviceCreation.h"
#include "Runtime/Misc/GfxDeviceFactory.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/threaded/ClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Misc/ShellServices.h"
#include "Runtime/Profiler/ProfilerMarkers.h"
#include "Tests/Fixtures/NoGraphicsRun.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
TEST(GfxThreadingMode, TheFirstRuleThatAppliesChoosesTheMode)
{
    struct Case
    {
        GfxThreadingInputs in;
        GfxThreadingMode mode;
    };
    // forceDirect, forceST, forceMT, interactive, disableMT, processors
    const Case cases[] = {
        {{true, true, true, true, false, 8}, kGfxThreadingModeDirect},
        {{false, true, true, true, false, 8}, kGfxThreadingModeNonThreadedClient},
        {{false, false, true, false, true, 1}, kGfxThreadingModeThreaded},
        {{false, false, false, false, false, 8}, kGfxThreadingModeNonThreadedClient}, // batch mode
        {{false, false, false, true, true, 8}, kGfxThreadingModeDirect},
        {{false, false, false, true, false, 2}, kGfxThreadingModeThreaded},
        {{false, false, false, true, false, 1}, kGfxThreadingModeDirect},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseGfxThreadingMode(c.in), c.mode) << &c - cases;
}

// On one allowed processor the device runs direct, as the job queue runs one worker.
TEST(GfxThreadingMode, TheProcessorCountIsOfTheProcessorsTheProcessMayRunOn)
{
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    int first = 0;
    while (!CPU_ISSET(first, &before))
        ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);
    const int32_t counted = ReadGfxThreadingInputs().processorCount;
    ASSERT_EQ(sched_setaffinity(0, sizeof(before), &before), 0);
    EXPECT_EQ(counted, 1);
}

TEST(GfxThreadingMode, TheModeIsAdjustedToTheGraphicsAPI)
{
    struct Case
    {
        int32_t mode, api, adjusted;
    };
    const Case cases[] = {
        {3, 8, 0},
        {5, 11, 0},
        {2, 17, 0}, // the OpenGL ES codes always run direct
        {4, 13, 4},
        {4, 23, 4},
        {4, 14, 3}, // kept by its api, but not one that runs native jobs
        {3, 2, 3},
        {4, 16, 3},
        {5, 16, 5}, // Metal keeps its mode, 4 becomes 3
        {1, 16, 1},
        {2, 4, 2},
        {4, 4, 3},
        {2, 1, 0},
        {2, 24, 0},
        {2, 9, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustGfxThreadingModeForRenderer(GfxThreadingMode(c.mode), c.api), c.adjusted) << c.mode << " on " << c.api;
}

TEST(GfxThreadingMode, RenderingAPIChoicesMapToAPICodes)
{
    EXPECT_EQ(GetRendererForRenderingAPI(2), 8);
    EXPECT_EQ(GetRendererForRenderingAPI(3), 11);
    EXPECT_EQ(GetRendererForRenderingAPI(4), 16);
    EXPECT_EQ(GetRendererForRenderingAPI(0), 4);
}

TEST(GfxFrameSyncPoint, TheBootOptionNamesThePointIgnoringCase)
{
    EXPECT_EQ(ParseFrameSyncPoint("end-of-frame"), 0);
    EXPECT_EQ(ParseFrameSyncPoint("After-Script-Update"), 1);
    EXPECT_EQ(ParseFrameSyncPoint("after-script-late-update"), 2);
    EXPECT_EQ(ParseFrameSyncPoint("WAIT-FOR-PRESENT"), 3);
    EXPECT_EQ(ParseFrameSyncPoint("soon"), -1);
    EXPECT_EQ(ParseFrameSyncPoint(nullptr), -1);

    RecordingGfxDevice device;
    GetBootConfig().SetValue("gfx-jobs-sync", "Wait-For-Present");
    ChooseFrameSyncPoint(device);
    EXPECT_EQ(device.GetFrameSyncPoint(), 3);
    GetBootConfig().SetValue("gfx-jobs-sync", "bogus");
    ChooseFrameSyncPoint(device);
    EXPECT_EQ(device.GetFrameSyncPoint(), 0) << "the device default stays";
    GetBootConfig().SetValue("gfx-jobs-sync", nullptr);
}

// A device installed as the global one for the test's scope.
struct GlobalDevice
{
    RecordingGfxDevice device;
    GlobalDevice()
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
    }
    ~GlobalDevice()
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
};

TEST(GfxFrameSyncPoint, JobsAreFlushedOnlyAtTheChosenPointOrWhenForced)
{
    GlobalDevice g;
    g.device.SetFrameSyncPoint(kGfxSyncAfterScriptUpdate);
    g.device.ClearLog();
    FlushGfxJobsAtSyncPoint(kGfxSyncEndOfFrame);
    EXPECT_TRUE(g.device.Calls().empty());

    AddAllocatedGeometryJobs(3);
    FlushGfxJobsAtSyncPoint(kGfxSyncAfterScriptUpdate);
    EXPECT_EQ(g.device.Table({"WaitForPendingJobFences", "FinishGeometryJobs", "InvokeDeviceEventCallbacks", "InsertCPUFence"}),
              (std::vector<std::string>{"WaitForPendingJobFences()", "FinishGeometryJobs(3)", "InvokeDeviceEventCallbacks()", "InsertCPUFence()"}));

    g.device.ClearLog();
    FlushGfxJobsAtSyncPoint(kGfxSyncAlways);
    EXPECT_EQ(g.device.Table({"FinishGeometryJobs"}), (std::vector<std::string>{"FinishGeometryJobs(0)"})) << "the count was taken";

    g.device.ClearLog();
    FlushGfxJobs(g.device);
    EXPECT_EQ(g.device.Count("WaitForPendingJobFences"), 0);
    EXPECT_EQ(g.device.Count("InsertCPUFence"), 1);
}

struct FakeMeshServices : NullGfxMeshServices
{
    std::atomic<int> made{0};
    int vbo = 0;
    std::vector<DynamicVBO*> destroyed;
    DynamicVBO* CreateDynamicVBO(GfxDevice&) override
    {
        ++made;
        return reinterpret_cast<DynamicVBO*>(&vbo);
    }
    void DestroyDynamicVBO(DynamicVBO* v) override { destroyed.push_back(v); }
};

TEST(GfxThreadingMode, TheDeviceIdleMarkerIsRegisteredWithTheBootOptions)
{
    ScopedRuntimeInitializations runtime; // the player's start-up registers it
    const ProfilerMarker* found = nullptr;
    for (const ProfilerMarker* m = GetProfilerMarkerList(); m != nullptr; m = m->next)
        if (m->name != nullptr && std::strcmp(m->name, "RenderLoopDevice.Idle") == 0)
            found = m;
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->category, 0);
    EXPECT_EQ(found->flags, kProfilerMarkerFlagDefault);
}

TEST(GfxDynamicVBO, ConcurrentFirstUsesCreateOneBuffer)
{
    FakeMeshServices mesh;
    ScopedSlotInstall<IGfxMeshServices> install(gGfxMeshServices, &mesh);
    RecordingGfxDevice device;
    DynamicVBO* seen[4] = {};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&, i] { seen[i] = GetDynamicVBO(device); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mesh.made.load(), 1);
    for (DynamicVBO* v : seen)
        EXPECT_EQ(v, reinterpret_cast<DynamicVBO*>(&mesh.vbo));
    EXPECT_EQ(GetDynamicVBO(device), seen[0]);

    ScopedSlotInstall<IGfxMeshServices> none(gGfxMeshServices, nullptr);
    RecordingGfxDevice other;
    EXPECT_EQ(GetDynamicVBO(other), nullptr);
}

// Released early (the mesh side is about to stop), the buffer goes back once; the device makes
// a new one on its next use and gives that back when it goes.
TEST(GfxDynamicVBO, AReleasedBufferGoesBackOnceAndIsMadeAgain)
{
    FakeMeshServices mesh;
    ScopedSlotInstall<IGfxMeshServices> install(gGfxMeshServices, &mesh);
    DynamicVBO* const made = reinterpret_cast<DynamicVBO*>(&mesh.vbo);
    {
        RecordingGfxDevice device;
        ASSERT_EQ(GetDynamicVBO(device), made);
        device.ReleaseDynamicVBO();
        device.ReleaseDynamicVBO();
        EXPECT_EQ(mesh.destroyed, std::vector<DynamicVBO*>{made});
        EXPECT_EQ(GetDynamicVBO(device), made);
        EXPECT_EQ(mesh.made.load(), 2);
    }
    EXPECT_EQ(mesh.destroyed, (std::vector<DynamicVBO*>{made, made}));
}

// Answers every program request with a program of its own.
class ProgramDevice : public RecordingGfxDevice
{
public:
    GpuProgram* CreateGpuProgram(int32_t type, const char* source, void* extra) override
    {
        RecordingGfxDevice::CreateGpuProgram(type, source, extra);
        return reinterpret_cast<GpuProgram*>(&programs[type]);
    }
    int programs[4] = {};
};

TEST(GfxGpuProgramRequests, TheRenderThreadServesEveryRequestInQueueOrder)
{
    ProgramDevice device;
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    GpuProgram* first = reinterpret_cast<GpuProgram*>(&device);
    GpuProgram* second = first;
    GpuProgramCreateRequest* a = PostGpuProgramCreateRequest(*queue, 1, "vertex", nullptr, &first);
    GpuProgramCreateRequest* b = PostGpuProgramCreateRequest(*queue, 2, "fragment", nullptr, &second);
    EXPECT_EQ(first, nullptr) << "the slot starts empty";
    std::thread worker([&] { ProcessGpuProgramRequests(*queue, device); });
    a->done.Wait();
    b->done.Wait();
    worker.join();
    EXPECT_EQ(first, reinterpret_cast<GpuProgram*>(&device.programs[1]));
    EXPECT_EQ(second, reinterpret_cast<GpuProgram*>(&device.programs[2]));
    EXPECT_EQ(device.Table({"CreateGpuProgram"}), (std::vector<std::string>{"CreateGpuProgram(1, \"vertex\", null)", "CreateGpuProgram(2, \"fragment\", null)"}));
    EXPECT_TRUE(queue->IsEmpty());
    DestroyGpuProgramCreateRequest(a);
    DestroyGpuProgramCreateRequest(b);
    DestroyLockFreeQueue(queue, kMemThread);
}

int s_BeforeCreation = 0, s_CapsReady = 0;
void CountBeforeCreation() { ++s_BeforeCreation; }
void CountCapsReady() { ++s_CapsReady; }

// The back ends as the platform installs them: each request is recorded with its device kind,
// and a device is made only while `fails` is false.
std::vector<std::string> s_Console;

struct FakeGLESBackEnd : IGfxDeviceFactory
{
    static inline std::vector<int32_t> asked;
    static inline bool fails = false;
    static inline size_t linesBeforeAsked = 0; // console lines printed when the back end was asked
    static GfxDevice* Create(int32_t api)
    {
        asked.push_back(api);
        linesBeforeAsked = s_Console.size();
        return fails ? nullptr : VX_NEW(NullGfxDevice, kMemGfxDevice);
    }
    GfxDevice* CreateGLES(int32_t kind) override { return Create(kind); }
    GfxDevice* CreateMetal() override { return Create(kGfxRendererMetal); }
} s_FakeBackEnds;

int s_ShellInited = 0;
bool RecordConsole(int, const char* format, va_list args)
{
    char buffer[256];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    s_Console.push_back(buffer);
    return false;
}

TEST(GfxDeviceCreation, TheOpenGLESChoiceRunsDirectAndWiresTheDeviceHooks)
{
    ASSERT_FALSE(IsGfxDeviceCreated());
    s_BeforeCreation = s_CapsReady = 0;
    FakeGLESBackEnd::asked.clear();
    FakeGLESBackEnd::fails = false;
    ScopedSlotInstall<IGfxDeviceFactory> gles(gGfxDeviceFactory, &s_FakeBackEnds);
    GlobalCallbacks::Get().willInitializeGfxDevice.Register(&CountBeforeCreation);
    GlobalCallbacks::Get().graphicsCapsInitialized.Register(&CountCapsReady);

    GfxDevice* device = InitializeGfxDevice(2);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(FakeGLESBackEnd::asked, std::vector<int32_t>{kGfxRendererOpenGLES20});
    EXPECT_EQ(&GetRealGfxDevice(), device);
    EXPECT_TRUE(IsRealGfxDeviceThread());
    EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeDirect) << "the OpenGL ES codes run direct";
    EXPECT_EQ(s_BeforeCreation, 1);
    EXPECT_EQ(s_CapsReady, 1);
    EXPECT_TRUE(gGfxDeviceQueries.IsInstalled());
    EXPECT_TRUE(GetPlayerLoopCallbacks().afterScriptUpdate.IsInstalled());
    EXPECT_TRUE(GetPlayerLoopCallbacks().afterScriptLateUpdate.IsInstalled());
    EXPECT_NE(GetRenderSurfaceOwners(), nullptr);
    EXPECT_EQ(InitializeGfxDevice(3), device) << "a second call keeps the device";

    DestroyGfxDevice();
    EXPECT_FALSE(IsGfxDeviceCreated());
    EXPECT_EQ(GetUncheckedRealGfxDevice(), nullptr);
    EXPECT_FALSE(gGfxDeviceQueries.IsInstalled());
    EXPECT_FALSE(GetPlayerLoopCallbacks().afterScriptUpdate.IsInstalled());
    EXPECT_EQ(GetRenderSurfaceOwners(), nullptr);
    DestroyGfxDevice(); // nothing left to destroy
    GlobalCallbacks::Get().willInitializeGfxDevice.Unregister(&CountBeforeCreation);
    GlobalCallbacks::Get().graphicsCapsInitialized.Unregister(&CountCapsReady);
}

TEST(GfxDeviceCreation, ADeviceThatCannotBeMadeIsNoDeviceAndTheModeIsRestored)
{
    ScopedSlotInstall<IGfxDeviceFactory> gles(gGfxDeviceFactory, &s_FakeBackEnds);
    struct Case
    {
        int32_t renderingAPI;
        bool backEndFails;
        int32_t asked; // the code the OpenGL ES back end was asked for, 0 for none
    };
    const Case cases[] = {
        {2, true, kGfxRendererOpenGLES20}, // the GL context cannot be made
        {3, true, kGfxRendererOpenGLES3x},
        {4, true, kGfxRendererMetal}, // a Metal device that cannot start is refused
        {7, false, 0},                // an unknown choice maps to code 4, which makes nothing
    };
    s_ShellInited = 0;
    static const ShellNotices notices{.gfxInited = [] { ++s_ShellInited; }};
    ScopedSlotInstall<const ShellNotices> shell(gShellNotices, &notices);
    for (const Case& c : cases)
    {
        FakeGLESBackEnd::asked.clear();
        FakeGLESBackEnd::fails = c.backEndFails;
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        EXPECT_EQ(InitializeGfxDevice(c.renderingAPI), nullptr) << c.renderingAPI;
        EXPECT_EQ(FakeGLESBackEnd::asked, c.asked != 0 ? std::vector<int32_t>{c.asked} : std::vector<int32_t>{});
        EXPECT_FALSE(IsGfxDeviceCreated());
        EXPECT_EQ(GetUncheckedRealGfxDevice(), nullptr);
        EXPECT_EQ(GetGfxThreadingMode(), ChooseGfxThreadingMode()) << "the mode from before the adjustment";
    }
    EXPECT_EQ(s_ShellInited, 0) << "the shell hears of no graphics";
    FakeGLESBackEnd::fails = false;
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST(GfxDeviceCreation, WithoutBackEndsInstalledNothingIsMade)
{
    // A player linked without the platform's back ends: every choice is refused, none falls
    // back to the device that draws nothing.
    ASSERT_FALSE(gGfxDeviceFactory.IsInstalled());
    for (const int32_t renderingAPI : {2, 3, 4})
    {
        SetGfxThreadingMode(kGfxThreadingModeDirect);
        EXPECT_EQ(InitializeGfxDevice(renderingAPI), nullptr) << renderingAPI;
        EXPECT_FALSE(IsGfxDeviceCreated());
        EXPECT_EQ(GetUncheckedRealGfxDevice(), nullptr);
    }
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST(GfxDeviceCreation, ARunWithoutGraphicsGetsTheNullDeviceThroughTheClient)
{
    ScopedNoGraphicsRun noGraphics;
    // The shell's choice 4 (API code 16) keeps the chosen mode: a client mode in a test run.
    const GfxThreadingMode expected = AdjustGfxThreadingModeForRenderer(ChooseGfxThreadingMode(), kGfxRendererMetal);
    GfxDevice* device = InitializeGfxDevice(4);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), expected);
    auto* client = dynamic_cast<GfxDeviceClient*>(device);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(&GetRealGfxDevice(), client->GetRealDevice());
    EXPECT_EQ(client->IsThreaded(), expected != kGfxThreadingModeNonThreadedClient);
    EXPECT_EQ(IsRealGfxDeviceThread(), !client->IsThreaded()) << "a render thread owns the real device once the client is returned";
    client->SetWireframe(true);
    client->FinishCommands();
    EXPECT_TRUE(client->GetWireframe());
    DestroyGfxDevice();
    EXPECT_EQ(GetUncheckedRealGfxDevice(), nullptr) << "the real device goes with its client";
    EXPECT_TRUE(IsRealGfxDeviceThread());
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST(GfxDeviceCreation, ClientModesPutTheClientInFrontOfTheRealDevice)
{
    ScopedNoGraphicsRun noGraphics;
    ScopedSlotInstall<IGfxDeviceFactory> gles(gGfxDeviceFactory, &s_FakeBackEnds);
    ScopedSlotInstall<ConsoleOutputHook> console(gConsoleOutputHook, &RecordConsole);
    struct Case
    {
        GfxThreadingMode mode;
        int32_t api;
        bool client, threaded;
    };
    const Case cases[] = {
        {kGfxThreadingModeNonThreadedClient, 4, true, false},
        {kGfxThreadingModeThreaded, 4, true, true},
        {kGfxThreadingModeJobs, 16, true, true},
        {kGfxThreadingModeThreaded, 11, false, false}, // OpenGL ES runs direct
        {kGfxThreadingModeDirect, 4, false, false},
    };
    for (const Case& c : cases)
    {
        s_Console.clear();
        SetGfxThreadingMode(c.mode);
        GfxDevice* device = CreateGfxDeviceForRenderer(c.api, false);
        ASSERT_NE(device, nullptr);
        auto* client = dynamic_cast<GfxDeviceClient*>(device);
        EXPECT_EQ(client != nullptr, c.client) << c.mode << " on " << c.api;
        const std::vector<std::string> printed =
            c.client ? std::vector<std::string>{std::string("GfxDevice: creating device client; threaded=") + (c.threaded ? "1" : "0") + "\n"} : std::vector<std::string>{};
        EXPECT_EQ(s_Console, printed);
        if (client != nullptr)
        {
            EXPECT_EQ(client->IsThreaded(), c.threaded);
            EXPECT_FALSE(client->IsNoSync());
            EXPECT_EQ(client->GetRealDevice(), GetUncheckedRealGfxDevice());
            EXPECT_EQ(client->GetWorker()->GetRealDevice(), GetUncheckedRealGfxDevice());
            client->SetViewport(RectInt{0, 0, 8, 8});
            client->FinishCommands(); // a round trip through the render thread when there is one
            EXPECT_EQ(client->GetViewport(), (RectInt{0, 0, 8, 8}));
        }
        else
            EXPECT_EQ(GetGfxThreadingMode(), kGfxThreadingModeDirect);
        GfxDevice* real = GetUncheckedRealGfxDevice();
        VX_DELETE(device, kMemGfxDevice);
        if (real != device)
            VX_DELETE(real, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
    }
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

TEST(GfxDeviceCreation, AClientIsMadeBeforeItsRealDeviceAndUndoneWhenThatFails)
{
    ScopedSlotInstall<IGfxDeviceFactory> gles(gGfxDeviceFactory, &s_FakeBackEnds);
    ScopedSlotInstall<ConsoleOutputHook> console(gConsoleOutputHook, &RecordConsole);
    for (const bool fails : {false, true})
    {
        s_Console.clear();
        FakeGLESBackEnd::asked.clear();
        FakeGLESBackEnd::fails = fails;
        SetGfxThreadingMode(kGfxThreadingModeNonThreadedClient);
        GfxDevice* device = CreateGfxDevice(kGfxRendererOpenGLES3x, false);
        EXPECT_EQ(FakeGLESBackEnd::asked, std::vector<int32_t>{kGfxRendererOpenGLES3x});
        EXPECT_EQ(FakeGLESBackEnd::linesBeforeAsked, 1u) << "the client's line comes before the real device";
        EXPECT_EQ(s_Console, std::vector<std::string>{"GfxDevice: creating device client; threaded=0\n"});
        EXPECT_TRUE(IsRealGfxDeviceThread());
        if (fails)
        {
            // The client built for it is destroyed; the sanitizer build sees a leak otherwise.
            EXPECT_EQ(device, nullptr);
            EXPECT_EQ(GetUncheckedRealGfxDevice(), nullptr);
            continue;
        }
        ASSERT_NE(dynamic_cast<GfxDeviceClient*>(device), nullptr);
        GfxDevice* real = GetUncheckedRealGfxDevice();
        EXPECT_EQ(static_cast<GfxDeviceClient*>(device)->GetRealDevice(), real);
        VX_DELETE(device, kMemGfxDevice);
        VX_DELETE(real, kMemGfxDevice);
        SetRealGfxDevice(nullptr);
    }
    FakeGLESBackEnd::fails = false;
    SetGfxThreadingMode(kGfxThreadingModeDirect);
}

// A real device whose state the client must mirror once attached.
class BufferedDevice : public RecordingGfxDevice
{
public:
    BufferedDevice()
    {
        m_Renderer = kGfxRendererOpenGLES3x;
        m_MaxBufferedFrames = 3;
        m_DefaultSurfaceFormat = 7;
    }
    uint64_t GetFrameIndex() override { return 41; }
    RenderSurfaceBase* GetBackBufferColorSurface() override { return &color; }
    RenderSurfaceBase* GetBackBufferDepthSurface() override { return &depth; }
    RenderSurfaceBase color{}, depth{};
};

TEST(GfxDeviceClientSetUp, AttachingTakesTheRealDevicesStateAndDetachingResetsIt)
{
    GfxDeviceClient client(kGfxThreadingModeNonThreadedClient, false);
    EXPECT_EQ(client.GetRealDevice(), nullptr);
    EXPECT_EQ(client.GetRenderer(), kGfxRendererNull);
    EXPECT_EQ(client.GetMaxBufferedFrames(), 1);

    BufferedDevice real;
    real.color.width = 640;
    real.depth.width = 320;
    client.AttachRealDevice(&real);
    EXPECT_EQ(client.GetRealDevice(), &real);
    EXPECT_EQ(client.GetRenderer(), kGfxRendererOpenGLES3x);
    EXPECT_EQ(client.GetMaxBufferedFrames(), 3);
    EXPECT_EQ(client.GetDefaultSurfaceFormat(), 7);
    EXPECT_EQ(client.GetFrameIndex(), 41u);
    RenderSurfaceBase* color = client.GetBackBufferColorSurface();
    RenderSurfaceBase* depth = client.GetBackBufferDepthSurface();
    ASSERT_NE(color, &real.color) << "the client keeps records of its own";
    EXPECT_EQ(AsClientSurface(color)->real, &real.color);
    EXPECT_EQ(AsClientSurface(depth)->real, &real.depth);
    EXPECT_EQ(color->width, 640);
    EXPECT_EQ(depth->width, 320);
    EXPECT_EQ(color->isBackBuffer, 1);

    client.AttachRealDevice(nullptr);
    EXPECT_EQ(client.GetRealDevice(), nullptr);
    EXPECT_EQ(client.GetRenderer(), kGfxRendererNull);
    EXPECT_EQ(client.GetMaxBufferedFrames(), 1);
    EXPECT_EQ(client.GetFrameIndex(), 0u);
}

TEST(GfxDeviceClientSetUp, ANoSyncClientLeavesItsWorkerToWhoeverGaveIt)
{
    auto* worker = VX_NEW(GfxDeviceWorker, kMemGfxThread, nullptr);
    {
        GfxDeviceClient client(kGfxThreadingModeNonThreadedClient, true, worker);
        EXPECT_TRUE(client.IsNoSync());
        EXPECT_EQ(client.GetWorker(), worker);
    }
    // Still ours: a deleted worker would be a use after free under the sanitizers.
    EXPECT_EQ(worker->GetRealDevice(), nullptr);
    VX_DELETE(worker, kMemGfxThread);
}
} // namespace
