// The player's whole life (start-up, frames, application state, shut-down) runs in a
// child process of its own: it creates and destroys process-wide state that the other
// tests of this executable share.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include "Runtime/Application/PlayerLoop.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/CheckGPUSupported.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/CursorState.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Misc/ShellServices.h"
#include "Runtime/Misc/Tests/CoreModuleScripts.h"
#include "Runtime/Misc/Tests/DetachRecorder.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Misc/GfxDeviceCreation.h"
#include "Tests/Fixtures/ChildProcessChecks.h"
#include "Tests/Fixtures/NoGraphicsRun.h"
#include "Tests/Fixtures/WaitUntil.h"

namespace fs = std::filesystem;

// The managed application class, with the calls the player makes into it.
namespace lifecyclemanaged
{
using namespace vexrt;
std::string s_Calls;
bool s_AllowQuit = true;

#define VX_MEMBERS_Application(F, S, M, X) \
    M("Internal_ApplicationWantsToQuit", &Application::WantsToQuit, MethodAttr::Public | MethodAttr::Static) \
    M("Internal_ApplicationQuit", &Application::Quit, MethodAttr::Public | MethodAttr::Static) \
    M("InvokeFocusChanged", &Application::FocusChanged, MethodAttr::Public | MethodAttr::Static) \
    M("CallLowMemory", &Application::LowMemory, MethodAttr::Public | MethodAttr::Static)
class Application : public vexrt::Object
{
    VX_CLASS(Application, vexrt::Object, "VexalEngine", "Application", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static bool WantsToQuit()
    {
        s_Calls += "wants-to-quit ";
        return s_AllowQuit;
    }
    static void Quit() { s_Calls += "quit "; }
    static void FocusChanged(bool focused) { s_Calls += focused ? "focus " : "unfocus "; }
    static void LowMemory() { s_Calls += "low-memory "; }
};
}

namespace
{
const char* kProject = R"({
    "bootConfig": { "wait-for-native-debugger": "false" },
    "globalManagers": [
        { "class": "TimeManager", "fields": { "Fixed Timestep": 0.0125 } },
        { "class": "BuildSettings", "fields": { "scenes": ["Levels/First"], "m_Version": "2018.4.10f1" } },
        { "class": "PlayerSettings" },
        { "class": "InputManager" },
        { "class": "RuntimeInitializeOnLoadManager" }
    ],
    "scenes": ["levels/first.json"]
})";

const char* kScene = R"({
    "objects": [ {
        "name": "Root",
        "components": [ { "class": "Transform" } ],
        "children": [ { "name": "Child", "components": [ { "class": "Transform" } ] } ]
    } ]
})";

// The child's verdict: each failed check is printed, the exit code counts them.
#define LIFE_CHECK(condition) CHILD_CHECK(condition)
[[noreturn]] void EndChild()
{
    EndChildProcess();
}

int s_Counts[12];
enum Count
{
    kPaused,
    kLowMemory,
    kPlayerQuit,
    kEndOfFrame,
    kResetInput,
    kPrefsSynced,
    kManagersLoaded,
    kGfxInited,
    kInputShutDown,
    kLogWritten,
    kGraphicsStarts,
    kCapsReady
};

// Console lines go to standard error, where the parent reads them.
bool ConsoleToStderr(int, const char* format, va_list args)
{
    s_Counts[kGraphicsStarts] += std::strncmp(format, "Initialize engine version: ", 27) == 0;
    std::vfprintf(stderr, format, args);
    return false;
}

void CountLogWrite(LogType, const char*, va_list) { ++s_Counts[kLogWritten]; }
void CountPaused(bool paused)
{
    if (paused)
        ++s_Counts[kPaused];
}

class CountFrames : public EndOfFrameCallback
{
public:
    void Invoke() override
    {
        ++s_Counts[kEndOfFrame];
        RegisterEndOfFrameCallback(VX_NEW(CountFrames, kMemThread), false);
    }
};

void StartProcess()
{
    // The child process ends inside its test: the fakes stay for its whole life.
    static ScopedSlotInstall<ConsoleOutputHook> console(gConsoleOutputHook, &ConsoleToStderr);
    static const ShellServices services{.resetInput = [] { ++s_Counts[kResetInput]; },
                                        .shutdownInputBackends = [] { ++s_Counts[kInputShutDown]; },
                                        .syncPlayerPrefs = [] { ++s_Counts[kPrefsSynced]; }};
    static const ShellNotices notices{.gfxInited = [] { ++s_Counts[kGfxInited]; }};
    static ScopedSlotInstall<const ShellServices> servicesInstall(gShellServices, &services);
    static ScopedSlotInstall<const ShellNotices> noticesInstall(gShellNotices, &notices);
    static ScopedNoGraphicsRun noGraphics;
    RuntimeInitialize();
    RuntimeInitialize();
    LIFE_CHECK(IsRuntimeInitialized());
}

// The data tool runs as its own process, the way the build runs it; it sits next to
// this executable.
bool BuildData(const fs::path& root, std::string& error)
{
    fs::create_directories(root / "GameData/levels");
    std::ofstream(root / "GameData/project.json") << kProject;
    std::ofstream(root / "GameData/levels/first.json") << kScene;
    const std::string tool = (fs::read_symlink("/proc/self/exe").parent_path() / "vxdata").string();
    const std::string source = (root / "GameData").string();
    const std::string output = (root / "App/Data").string();
    const char* argv[] = {tool.c_str(), "--quiet", source.c_str(), output.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
    {
        error = "cannot run " + tool;
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    {
        error = tool + " failed";
        return false;
    }
    return true;
}

// Both start-up halves over the data tool's Data folder, with the null device between them.
void StartEngine(const std::string& bundle)
{
    const std::string data = bundle + "/Data";
    LIFE_CHECK(PlayerInitEngineNoGraphics(core::string(data.c_str()), core::string(bundle.c_str())));
    LIFE_CHECK(InitializeGfxDevice(4) != nullptr);
    LIFE_CHECK(PlayerInitEngineGraphics());
}

// Whether the batch-delete thread still ran when the modules cleaned up.
bool s_BatchDeletingAtModuleCleanup = true;

// The start-up moments in the order they came, a letter each.
std::string s_StartupMarkers;

void RunWholeLife(const std::string& bundle)
{
    const std::string data = bundle + "/Data";
    StartProcess();
    GlobalCallbacks::Get().afterGlobalManagersLoaded.Register([] { ++s_Counts[kManagersLoaded]; });
    GlobalCallbacks& markers = GlobalCallbacks::Get();
    markers.willInitializeGfxDevice.Register([] { s_StartupMarkers += 'w'; });
    markers.didInitializeGfx.Register([] { s_StartupMarkers += 'g'; });
    markers.didInitializeEngineGraphics.Register([] { s_StartupMarkers += 'e'; });
    markers.beforeFirstSceneLoad.Register([] { s_StartupMarkers += 'f'; });

    // The early managers come from the settings file; the rest wait for graphics.
    LIFE_CHECK(PlayerInitEngineNoGraphics(core::string(data.c_str()), core::string(bundle.c_str())));
    LIFE_CHECK(s_Counts[kManagersLoaded] == 1);
    LIFE_CHECK(GetJobQueue() != nullptr);
    LIFE_CHECK(HasPersistentManager());
    LIFE_CHECK(GetPersistentManager().RemapPathName("library/vexal default resources") == core::string((bundle + "/Data/vexal default resources").c_str()));
    for (int32_t slot : {kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot, kRuntimeInitializeOnLoadManagerSlot})
        LIFE_CHECK(HasGlobalManager(slot));
    LIFE_CHECK(!HasGlobalManager(kTimeManagerSlot));
    LIFE_CHECK(!HasGlobalManager(kGraphicsSettingsSlot) && !HasGlobalManager(kQualitySettingsSlot));

    GlobalCallbacks::Get().graphicsCapsInitialized.Register([] { ++s_Counts[kCapsReady]; });
    LIFE_CHECK(InitializeGfxDevice(4) != nullptr);
    LIFE_CHECK(s_Counts[kGfxInited] == 1);
    // The device completed the capabilities and answers for them from now on.
    LIFE_CHECK(s_Counts[kCapsReady] == 1);
    LIFE_CHECK(GetCurrentGfxDeviceRenderer() == kGfxRendererNull && gGfxDeviceQueries.IsInstalled());
    LIFE_CHECK(CheckGPUSupported().empty());
    LIFE_CHECK(GetCursorStatePtr() == nullptr);
    LIFE_CHECK(PlayerInitEngineGraphics());
    LIFE_CHECK(InitializeEngineGraphics());
    LIFE_CHECK(s_Counts[kGraphicsStarts] == 1); // the second call did nothing
    // The graphics half resolved the built-in table and handed the settings' cursor over.
    LIFE_CHECK(GetBuiltinResourceManager().IsInitialized());
    LIFE_CHECK(GetBuiltinResourceManager().GetResourceInstanceID(&TypeRecords::Shader, "Internal-ErrorShader.shader") != 0);
    LIFE_CHECK(GetCursorStatePtr() != nullptr);
    LIFE_CHECK(GetTimeManagerPtr() != nullptr && GetTimeManager().GetFixedTime().deltaTime == 0.0125f);

    LIFE_CHECK(LoadFirstScene(false) == nullptr);
    // Each once, in order: the device is asked for, the engine's graphics end inside the player's
    // graphics start-up, which ends before the first scene. (This data has no script assemblies.)
    LIFE_CHECK(s_StartupMarkers == "wgef");
    RuntimeSceneManager& scenes = *GetRuntimeSceneManager();
    RuntimeScene* active = scenes.GetActiveScene();
    LIFE_CHECK(active != nullptr && active->buildIndex == 0 && active->loadState == kSceneLoaded);
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindObjectIDsOfType(GameObject::GetTypeStatic(), ids, false);
    bool foundRoot = false;
    for (int32_t id : ids)
        if (Object* object = Object::IDToPointer(id))
        {
            const char* name = object->GetName();
            foundRoot |= name != nullptr && std::string(name) == "Root";
        }
    LIFE_CHECK(foundRoot);

    GlobalCallbacks::Get().playerPaused.Register(&CountPaused);
    GlobalCallbacks::Get().lowMemory.Register([] { ++s_Counts[kLowMemory]; });
    GlobalCallbacks::Get().playerQuit.Register([] { ++s_Counts[kPlayerQuit]; });
    RegisterEndOfFrameCallback(VX_NEW(CountFrames, kMemThread), false);

    const int32_t startFrame = GetTimeManager().GetFrameCount();
    for (int frame = 0; frame < 5; ++frame)
        PlayerLoop();
    LIFE_CHECK(GetTimeManager().GetFrameCount() == startFrame + 5);
    LIFE_CHECK(s_Counts[kEndOfFrame] == 5);

    // Resign active, one frame paused, then back.
    SetPlayerFocus(false, false);
    SetPlayerPause(kPlayerPaused, true);
    SetPlayerUnpaused(false);
    PlayerLoop();
    LIFE_CHECK(GetPlayerPauseState() == kPlayerPaused);
    LIFE_CHECK(s_Counts[kPaused] == 1);
    LIFE_CHECK(s_Counts[kResetInput] == 1);
    SetPlayerUnpaused(true);
    SetPlayerPause(kPlayerRunning, true);
    SetPlayerFocus(true, false);
    HandleLowMemory();
    PlayerLoop();
    LIFE_CHECK(GetPlayerPauseState() == kPlayerRunning);
    LIFE_CHECK(s_Counts[kLowMemory] == 1);
    LIFE_CHECK(s_Counts[kEndOfFrame] == 7);

    // A destroyed game object is freed on the batch-delete thread; its destructor must not
    // outlive the modules it calls into.
    const char* const transformOnly[] = {"Transform", nullptr};
    DestroyObjectHighLevel(&CreateGameObject("Queued", transformOnly));
    LIFE_CHECK(IsBatchDeleteThreadRunning());
    GetModuleRegistry().cleanupCallbacks.Register([] { s_BatchDeletingAtModuleCleanup = IsBatchDeleteThreadRunning(); });
    LIFE_CHECK(PlayerShutdown(true));
    LIFE_CHECK(!s_BatchDeletingAtModuleCleanup);
    LIFE_CHECK(GetPlayerPauseState() == kPlayerPaused);
    LIFE_CHECK(s_Counts[kPlayerQuit] == 1);
    LIFE_CHECK(s_Counts[kPrefsSynced] == 1);
    LIFE_CHECK(s_Counts[kInputShutDown] == 1);
    LIFE_CHECK(!GetBuiltinResourceManager().IsInitialized());
    LIFE_CHECK(!HasPersistentManager());
    LIFE_CHECK(GetJobQueue() == nullptr);
    LIFE_CHECK(!HasGlobalManager(kPlayerSettingsSlot) && !HasGlobalManager(kTimeManagerSlot));
    LIFE_CHECK(GetRegisteredObjectCount() == 0);
    GetGraphicsCaps().rendererName = "A GPU";
    DestroyGfxDevice();
    LIFE_CHECK(!gGfxDeviceQueries.IsInstalled());
    LIFE_CHECK(GetGraphicsCaps().rendererName.empty());
    AddLogWriter(&CountLogWrite);
    PrintToLogWriters(LogType_Log, "before the clean-up");
    LIFE_CHECK(s_Counts[kLogWritten] == 1);
    RuntimeCleanup();
    LIFE_CHECK(!IsRuntimeInitialized());
    // The log writers went with the runtime.
    PrintToLogWriters(LogType_Log, "after the clean-up");
    LIFE_CHECK(s_Counts[kLogWritten] == 1);
    RuntimeCleanup();
    EndChild();
}

// The asynchronous first load hands its operation over and completes in the frames that
// follow; the frames run while it loads.
void RunAsynchronousFirstLoad(const std::string& bundle)
{
    const std::string data = bundle + "/Data";
    StartProcess();
    StartEngine(bundle);

    AsyncOperation* operation = LoadFirstScene(true);
    LIFE_CHECK(operation != nullptr);
    if (operation == nullptr)
        EndChild();
    // Frames run while the loading thread works; the deadline only guards against a hang.
    int frames = 0;
    LIFE_CHECK(WaitUntil([&] {
        if (operation->IsDone())
            return true;
        PlayerLoop();
        ++frames;
        return false;
    }));
    LIFE_CHECK(frames >= 1); // joined by the frames' preload update, not by the call
    RuntimeScene* active = GetRuntimeSceneManager()->GetActiveScene();
    LIFE_CHECK(active != nullptr && active->buildIndex == 0 && active->loadState == kSceneLoaded);
    operation->Release();
    LIFE_CHECK(PlayerShutdown(true));
    DestroyGfxDevice();
    RuntimeCleanup();
    EndChild();
}

// A script that refuses the quit keeps the player running unless the quit is forced.
void RunRefusedQuit(const std::string& bundle)
{
    using lifecyclemanaged::s_Calls;
    const std::string data = bundle + "/Data";
    StartProcess();
    // The process's services with the focus reset noted in the call list.
    static ShellServices services = GetShellServices();
    services.resetInput = [] { s_Calls += "reset-input "; };
    static ScopedSlotInstall<const ShellServices> resetInput(gShellServices, &services);
    LIFE_CHECK(InitializeScriptingRuntime(data.c_str(), data.c_str(), 0, nullptr));
    LIFE_CHECK(PlayerInitEngineNoGraphics(core::string(data.c_str()), core::string(bundle.c_str())));
    InputManager* input = GetInputManagerPtr();
    LIFE_CHECK(input != nullptr);
    if (input == nullptr)
        EndChild();
    // The scripting manager over the one assembly the player calls into.
    StartCoreModuleScripts();

    SetPlayerFocus(false, false);
    SetPlayerFocus(true, false);
    HandleLowMemory();
    LIFE_CHECK(s_Calls == "reset-input unfocus focus low-memory ");

    s_Calls.clear();
    lifecyclemanaged::s_AllowQuit = false;
    LIFE_CHECK(!PlayerShutdown(false));
    LIFE_CHECK(GetPlayerPauseState() == kPlayerRunning);
    LIFE_CHECK(!input->GetQuitRequested() && !input->GetExitRequested());
    LIFE_CHECK(s_Calls == "wants-to-quit ");
    LIFE_CHECK(HasPersistentManager());

    s_Calls.clear();
    LIFE_CHECK(PlayerShutdown(true));
    LIFE_CHECK(s_Calls == "wants-to-quit quit ");
    LIFE_CHECK(GetPlayerPauseState() == kPlayerPaused);
    LIFE_CHECK(!IsScriptingRuntimeStarted());
    RuntimeCleanup();
    EndChild();
}

// A GPU whose driver is too old for its device ends the graphics half of start-up.
void RunOnAnOldDriver(const std::string& bundle)
{
    const std::string data = bundle + "/Data";
    StartProcess();
    LIFE_CHECK(PlayerInitEngineNoGraphics(core::string(data.c_str()), core::string(bundle.c_str())));
    LIFE_CHECK(InitializeGfxDevice(4) != nullptr);
    static ScopedTableEdit<GfxDeviceQueries> desktop(gGfxDeviceQueries, [](GfxDeviceQueries& q) { q.renderer = [] { return int32_t(kGfxRendererOpenGLCore); }; });
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.rendererName = "Old GPU";
    caps.gles.glMajorVersion = 3;
    caps.gles.glMinorVersion = 1;
    LIFE_CHECK(!PlayerInitEngineGraphics());
    EndChild();
}

// Start-up over a data folder whose first settings file is replaced by `damage`.
void StartOverDamagedData(const std::string& bundle, void (*damage)(const fs::path& managers))
{
    const std::string data = bundle + "/Data";
    StartProcess();
    GlobalCallbacks::Get().afterGlobalManagersLoaded.Register([] { ++s_Counts[kManagersLoaded]; });
    damage(fs::path(data) / "globalgamemanagers");
    LIFE_CHECK(!PlayerInitEngineNoGraphics(core::string(data.c_str()), core::string(bundle.c_str())));
    // The engine half came up before the settings were looked for.
    LIFE_CHECK(GetJobQueue() != nullptr);
    LIFE_CHECK(HasPersistentManager());
    LIFE_CHECK(!HasGlobalManager(kPlayerSettingsSlot));
    LIFE_CHECK(s_Counts[kManagersLoaded] == 0);
    EndChild();
}

// The engine's object tear-down: plain scene roots go before hidden ones, every other object
// before the managers, objects kept out of the scene (hide flags 4) only in the second pass,
// and nothing is left registered afterwards.
std::string s_TornDown;
int32_t s_AssetID = 0, s_KeptID = 0;
void RunObjectTearDown(const std::string& bundle)
{
    const std::string data = bundle + "/Data";
    StartProcess();
    LIFE_CHECK(PlayerInitEngineNoGraphics(core::string(data.c_str()), core::string(bundle.c_str())));
    const char* const transformOnly[] = {"Transform", nullptr};
    // Several of each, interleaved: the order of the registry cannot give the answer.
    for (int i = 0; i < 4; ++i)
    {
        CreateGameObjectWithHideFlags("Hidden", true, 4, transformOnly);
        CreateGameObject("Plain", transformOnly);
    }
    TextAsset* asset = CreateObjectFromCode<TextAsset>();
    asset->SetScript(core::string("left to the exit"));
    s_AssetID = asset->GetInstanceID();
    TextAsset* kept = CreateObjectFromCode<TextAsset>();
    kept->SetHideFlags(4);
    s_KeptID = kept->GetInstanceID();
    const size_t leftBefore = CountObjectsLeftToProcessExit();
    static ScopedSlotInstall<GameObjectDestroyHook> hook(gGameObjectDestroyHook, [](GameObject& gameObject) { s_TornDown += std::string(gameObject.GetName()) + " "; });
    GlobalCallbacks::Get().afterCleanupNonManagerObjects.Register([] {
        s_TornDown += Object::IDToPointer(s_AssetID) ? "asset " : "";
        s_TornDown += Object::IDToPointer(s_KeptID) ? "kept " : "";
        s_TornDown += HasGlobalManager(kPlayerSettingsSlot) && HasGlobalManager(kBuildSettingsSlot) ? "managers " : "";
    });

    // Every manager but the player settings is detached from its file before it goes.
    const int32_t playerSettingsID = GetGlobalManagerPtr(kPlayerSettingsSlot)->GetInstanceID();
    const int32_t buildSettingsID = GetGlobalManagerPtr(kBuildSettingsSlot)->GetInstanceID();
    DetachRecorder files;
    {
        ScopedSlotInstall<IPersistentManager> installed(gPersistentManager, &files);
        CleanupAllObjects();
    }
    auto detached = [&](int32_t id) { return std::count(files.detached.begin(), files.detached.end(), std::make_pair(id, int32_t(0))) == 1; };
    LIFE_CHECK(detached(buildSettingsID));
    LIFE_CHECK(!detached(playerSettingsID));
    LIFE_CHECK(s_TornDown == "Plain Plain Plain Plain Hidden Hidden Hidden Hidden kept managers ");
    LIFE_CHECK(GetRegisteredObjectCount() == 0);
    // The text assets' destructors only free memory: unregistered like the rest, their memory is
    // left to the exit, untouched and still held; every other object was destroyed.
    LIFE_CHECK(CountObjectsLeftToProcessExit() == leftBefore + 2);
    LIFE_CHECK(IsObjectLeftToProcessExit(asset) && IsObjectLeftToProcessExit(kept));
    LIFE_CHECK(asset->GetScript() == core::string("left to the exit"));
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        LIFE_CHECK(!HasGlobalManager(slot));
    EndChild();
}

class PlayerLifecycle : public testing::Test
{
protected:
    void SetUp() override
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        std::string error;
        ASSERT_TRUE(BuildData(temp.Path(), error)) << error;
    }
    std::string Bundle() const { return (temp.Path() / "App").string(); }

    TemporaryFolder temp{"vx_player_life"};
};

TEST_F(PlayerLifecycle, StartsRunsFramesChangesStateAndShutsDown)
{
    EXPECT_EXIT(RunWholeLife(Bundle()), testing::ExitedWithCode(0), "Initialize engine version: ");
}

TEST_F(PlayerLifecycle, TheObjectTearDownGoesByRootsHideFlagsAndManagers)
{
    EXPECT_EXIT(RunObjectTearDown(Bundle()), testing::ExitedWithCode(0), "");
}

TEST_F(PlayerLifecycle, AnAsynchronousFirstSceneCompletesOverTheFollowingFrames)
{
    EXPECT_EXIT(RunAsynchronousFirstLoad(Bundle()), testing::ExitedWithCode(0), "");
}

TEST_F(PlayerLifecycle, AScriptCanRefuseAQuitThatIsNotForced)
{
    EXPECT_EXIT(RunRefusedQuit(Bundle()), testing::ExitedWithCode(0), "");
}

TEST_F(PlayerLifecycle, AMissingSettingsFileStopsStartUpWithTheDataFolderNamed)
{
    EXPECT_EXIT(StartOverDamagedData(Bundle(), [](const fs::path& managers) { fs::remove(managers); }), testing::ExitedWithCode(0),
                "No GlobalGameManagers file was found at .*/App/Data, quitting player!");
}

TEST_F(PlayerLifecycle, AFolderInPlaceOfTheSettingsFileStopsStartUp)
{
    EXPECT_EXIT(StartOverDamagedData(Bundle(), [](const fs::path& managers) {
                    fs::remove(managers);
                    fs::create_directory(managers);
                }),
                testing::ExitedWithCode(0), "No GlobalGameManagers file was found at .*/App/Data, quitting player!");
}

TEST_F(PlayerLifecycle, AnUnsupportedGPUStopsTheGraphicsStartUpWithTheReason)
{
    EXPECT_EXIT(RunOnAnOldDriver(Bundle()), testing::ExitedWithCode(0),
                "PlayerInitEngineGraphics: GPU not supported; OpenGL 3.2 is required. Your GPU \\(Old GPU\\) or OpenGL drivers only supports OpenGL 3.1");
}

TEST_F(PlayerLifecycle, UnreadableSettingsStopStartUpWithTheReason)
{
    EXPECT_EXIT(StartOverDamagedData(Bundle(), [](const fs::path& managers) { std::ofstream(managers, std::ios::trunc) << "not a serialized file"; }),
                testing::ExitedWithCode(0), "PlayerInitEngineNoGraphics settings: Failed to load PlayerSettings \\(internal index #0\\)");
}
}
