// Feeds arbitrary bytes to the player as a whole scene file: loaded additively beside an empty
// first scene, its objects checked, registered and woken as a level load does, the 2D world
// synced to their transforms and stepped once, then the scene unloaded with its objects and the
// level's leftovers swept. Damaged links must be refused, never followed.
#include <cstdint>
#include <cstdio>
#include <string>
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/SceneManager/Tests/SceneFileFixture.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/FuzzInput.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/File/VirtualFileSystem.h"

namespace
{
void NoSleep(double) { Thread::Yield(); }

std::string LevelPath(int index) { return FuzzScratchFolder() + "/level" + std::to_string(index); }

RuntimeScene* Load(int buildIndex, int32_t mode)
{
    SceneLoadParameters parameters;
    parameters.loadMode = mode;
    LoadSceneOperation* op = GetRuntimeSceneManager()->LoadSceneAsyncNameIndex(core::string(kMemString), buildIndex, parameters);
    if (op == nullptr)
        return nullptr;
    RuntimeScene* scene = op->GetScene();
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    op->Release();
    return scene;
}

void StartOnce()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterBuild();
    RecordMainThread();
    GetMemoryManager().InitializeMainThread();
    SilenceFuzzLog();
    StartObjectModelAsTheEngineDoes();
    Transform::InstallGameObjectHierarchy();
    InstallDestroyObjectHighLevel();
    CreateFileSystem();
    AsyncReadManager::Create();
    InitPersistentManager();
    BuildSettings* settings = CreateObjectFromCode<BuildSettings>();
    for (int i = 0; i < 2; ++i)
    {
        settings->scenes.push_back(core::string(("Assets/Scenes/Fuzz" + std::to_string(i) + ".scene").c_str(), kMemString));
        settings->levelFileNames.push_back(core::string(LevelPath(i).c_str(), kMemString));
    }
    SetGlobalManager(kBuildSettingsSlot, settings);
    GetManagerContext().managers[kPhysics2DSettingsSlot] = CreateObjectFromCode<Physics2DSettings>();
    CreatePhysicsManager2D();
    GetPhysicsManager2D()->Initialize();
    CreateRuntimeSceneManager();
    GetPreloadManager().SetSleep(NoSleep);
    // The first scene stays loaded, so the fuzzed one can be unloaded on its own.
    SceneFileBytes empty;
    empty.WriteTo(LevelPath(0));
    Load(0, kSceneLoadFirst);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartOnce();
    FILE* file = std::fopen(LevelPath(1).c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    RuntimeScene* scene = Load(1, kSceneLoadAdditive);
    PhysicsManager2D* physics = GetPhysicsManager2D();
    physics->SyncTransforms();
    physics->FixedUpdate();
    if (scene != nullptr)
        GetRuntimeSceneManager()->UnloadScene(scene, true);
    UnloadLevelObjects();
    return 0;
}
