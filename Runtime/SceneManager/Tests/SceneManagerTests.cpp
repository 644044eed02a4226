#include <gtest/gtest.h>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Tests/Fixtures/NullServices.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Tests/Fixtures/WaitUntil.h"

namespace
{
void NoSleep(double) { Thread::Yield(); }

struct RecordingEvents : ISceneManagerEvents
{
    std::vector<std::pair<int32_t, int32_t>> loaded;
    std::vector<int32_t> unloaded;
    std::vector<std::pair<int32_t, int32_t>> activeChanges;
    void SceneLoaded(int32_t handle, int32_t mode) override { loaded.push_back({handle, mode}); }
    void SceneUnloaded(int32_t handle) override { unloaded.push_back(handle); }
    void ActiveSceneChanged(int32_t previous, int32_t current) override { activeChanges.push_back({previous, current}); }
};

// Hands out 2D physics scene handles from 5 and records which are destroyed.
struct RecordingPhysics2D : NullPhysics2D
{
    int32_t next = 5;
    std::vector<int32_t> destroyed;
    int32_t CreatePhysicsScene() override { return next++; }
    void DestroyPhysicsScene(int32_t handle) override { destroyed.push_back(handle); }
};

class SceneManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings = CreateObjectFromCode<BuildSettings>();
        settings->scenes.push_back(core::string("Assets/Scenes/Menu.scene", kMemString));
        settings->scenes.push_back(core::string("Assets/Scenes/Level1.scene", kMemString));
        settings->levelFileNames.push_back(core::string("nosuch/level0", kMemString));
        settings->levelFileNames.push_back(core::string("nosuch/level1", kMemString));
        SetGlobalManager(10, settings);
        CreateRuntimeSceneManager();
        GetPreloadManager().SetSleep(NoSleep);
        manager = GetRuntimeSceneManager();
    }
    void TearDown() override
    {
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        DestroyPreloadManager();
        DestroyRuntimeSceneManager();
        SetGlobalManager(10, nullptr);
        DeleteObjectInternal(settings);
    }
    RuntimeScene* LoadAndWait(const char* name, int32_t mode, int32_t localPhysics = 0)
    {
        SceneLoadParameters parameters;
        parameters.loadMode = mode;
        parameters.localPhysicsFlags = localPhysics;
        LoadSceneOperation* op = manager->LoadSceneAsyncNameIndex(core::string(name, kMemString), -1, parameters);
        EXPECT_NE(nullptr, op);
        if (op == nullptr)
            return nullptr;
        RuntimeScene* scene = op->GetScene();
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(op->IsDone());
        op->Release();
        return scene;
    }
    BuildSettings* settings = nullptr;
    RuntimeSceneManager* manager = nullptr;
    RecordingEvents events;
    ScopedSlotInstall<ISceneManagerEvents> eventsSlot{gSceneManagerEvents, &events};
};
} // namespace

TEST_F(SceneManagerTest, ResolvesNamesAndIndicesAgainstTheBuildList)
{
    const struct
    {
        const char* name;
        int32_t index;
        bool found;
        int32_t buildIndex;
    } cases[] = {
        {"menu", -1, true, 0},                       // last component, any case
        {"Assets/Scenes/Level1.scene", -1, true, 1}, // whole entry
        {"Scenes/Level1", -1, true, 1},              // without extension and "Assets/"
        {"Level2", -1, false, -1},
        {"", 1, true, 1},
        {"", 2, false, -1}, // index equal to the list size
    };
    for (const auto& c : cases)
    {
        ResolvedScene r = RuntimeSceneManager::ResolveSceneToLoad(core::string(c.name, kMemString), c.index);
        EXPECT_EQ(c.found, r.found) << c.name << " " << c.index;
        EXPECT_EQ(c.buildIndex, r.buildIndex) << c.name;
    }
    ResolvedScene r = RuntimeSceneManager::ResolveSceneToLoad(core::string("Level1", kMemString), -1);
    EXPECT_STREQ("sharedassets1.assets", r.sharedAssetsName.c_str());
    EXPECT_STREQ("nosuch/level1", r.levelFileName.c_str());
}

TEST_F(SceneManagerTest, MissingSceneFailsWithItsMessageAndChangesNothing)
{
    RuntimeScene* menu = LoadAndWait("Menu", kSceneLoadFirst);
    const struct
    {
        const char* name;
        int32_t index;
        const char* message;
    } cases[] = {
        {"Nowhere", -1, "Scene 'Nowhere' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings..."},
        {"", 5, "Scene with build index: 5 couldn't be loaded because it has not been added to the build settings.\nTo add a scene to the build settings use the menu File->Build Settings..."},
        {"", -1, "Cannot load scene: Invalid scene name (empty string) and invalid build index -1"},
    };
    for (const auto& c : cases)
    {
        ScopedLogCapture log;
        EXPECT_EQ(nullptr, manager->LoadSceneAsyncNameIndex(core::string(c.name, kMemString), c.index, SceneLoadParameters()));
        EXPECT_EQ(1, log.Count(c.message)) << c.name << " " << c.index;
    }
    EXPECT_EQ(1, manager->GetSceneCount());
    EXPECT_EQ(menu, manager->GetActiveScene());
    EXPECT_FALSE(GetPreloadManager().HasPendingOperations());
}

TEST_F(SceneManagerTest, AdditiveLoadJoinsTheActiveScene)
{
    RuntimeScene* menu = LoadAndWait("Menu", kSceneLoadFirst);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(kSceneLoaded, menu->loadState);
    EXPECT_EQ(menu, manager->GetActiveScene());

    RuntimeScene* level = LoadAndWait("Level1", kSceneLoadAdditive);
    ASSERT_NE(nullptr, level);
    EXPECT_EQ(2, manager->GetSceneCount());
    EXPECT_EQ(kSceneLoaded, level->loadState);
    EXPECT_EQ(menu, manager->GetActiveScene()); // the active scene stays
    ASSERT_EQ(2u, events.loaded.size());
    EXPECT_EQ(kSceneLoadAdditive, events.loaded[1].second);
    EXPECT_EQ(level, manager->GetSceneByHandle(level->handle));
}

TEST_F(SceneManagerTest, SingleLoadReplacesTheLoadedScenes)
{
    RuntimeScene* menu = LoadAndWait("Menu", kSceneLoadFirst);
    const int32_t menuHandle = menu->handle;
    RuntimeScene* level = LoadAndWait("Level1", kSceneLoadSingle);
    EXPECT_EQ(1, manager->GetSceneCount());
    EXPECT_EQ(level, manager->GetSceneAt(0));
    EXPECT_EQ(level, manager->GetActiveScene());
    EXPECT_EQ(nullptr, manager->GetSceneByHandle(menuHandle));
    EXPECT_EQ(std::vector<int32_t>{menuHandle}, events.unloaded);
}

TEST_F(SceneManagerTest, HeldActivationKeepsTheSceneLoadingUntilReleased)
{
    LoadAndWait("Menu", kSceneLoadFirst);
    SceneLoadParameters parameters;
    parameters.loadMode = kSceneLoadAdditive;
    LoadSceneOperation* op = manager->LoadSceneAsyncNameIndex(core::string("Level1", kMemString), -1, parameters);
    ASSERT_NE(nullptr, op);
    op->SetAllowSceneActivation(false);
    ASSERT_TRUE(WaitUntil([&] {
        GetPreloadManager().UpdatePreloading();
        return op->GetProgress() >= 0.9f;
    }));
    for (int frame = 0; frame < 3; ++frame)
        GetPreloadManager().UpdatePreloading();
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(kSceneLoading, op->GetScene()->loadState);

    op->SetAllowSceneActivation(true);
    EXPECT_TRUE(WaitUntil([&] {
        GetPreloadManager().UpdatePreloading();
        return op->IsDone();
    }));
    EXPECT_EQ(kSceneLoaded, op->GetScene()->loadState);
    op->Release();
}

TEST_F(SceneManagerTest, UnloadingTheActiveSceneActivatesTheNextAndTheLastIsRefused)
{
    RuntimeScene* menu = LoadAndWait("Menu", kSceneLoadFirst);
    RuntimeScene* level = LoadAndWait("Level1", kSceneLoadAdditive);
    const int32_t menuHandle = menu->handle;
    EXPECT_TRUE(manager->UnloadScene(menu, true));
    EXPECT_EQ(level, manager->GetActiveScene());
    EXPECT_EQ(1, manager->GetSceneCount());
    EXPECT_EQ(std::vector<int32_t>{menuHandle}, events.unloaded);
    EXPECT_EQ(menuHandle, events.activeChanges.back().first);

    ScopedLogCapture log;
    EXPECT_FALSE(manager->UnloadScene(level, true)); // the last loaded scene stays
    EXPECT_EQ(1, log.Count("Unloading the last loaded scene Assets/Scenes/Level1.scene(build index: 1), is not supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene."));
    EXPECT_EQ(1, manager->GetSceneCount());
    EXPECT_EQ(kSceneLoaded, level->loadState);
}

TEST_F(SceneManagerTest, LocalTwoDimensionalPhysicsGetsAPhysicsSceneOfItsOwn)
{
    RecordingPhysics2D physics;
    ScopedSlotInstall<IPhysics2D> physicsSlot{gIPhysics2D, &physics};
    RuntimeScene* menu = LoadAndWait("Menu", kSceneLoadFirst);
    RuntimeScene* level = LoadAndWait("Level1", kSceneLoadAdditive, kLocalPhysics2D);
    ASSERT_NE(nullptr, level);
    EXPECT_EQ(0, menu->physicsScene2D) << "the default scene";
    EXPECT_EQ(5, level->physicsScene2D);
    EXPECT_TRUE(manager->UnloadScene(level, true));
    EXPECT_EQ(std::vector<int32_t>{5}, physics.destroyed);
}
