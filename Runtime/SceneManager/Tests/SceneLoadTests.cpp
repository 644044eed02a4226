#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/PreloadManager/Tests/LoadingThreadGate.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/SceneManager/Tests/SceneFileFixture.h"
#include "Runtime/SceneManager/Tests/SceneTestObjects.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tests/Fixtures/WaitUntil.h"
#include <optional>
#include "Runtime/Logging/LogHooks.h"

// A per-scene manager class of the tests, bound to the first level-manager slot.
class SceneTestSettings : public LevelGameManager
{
    VX_DECLARE_OBJECT(SceneTestSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    SceneTestSettings(MemLabelId label, CreationMode mode) : LevelGameManager(label, mode) {}
    int32_t m_Value = 0;
};
template <class TransferFunction>
void SceneTestSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
}
VX_IMPLEMENT_OBJECT_OWN_RECORD(SceneTestSettings, "SceneTestSettings", 32201, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(SceneTestSettings)

// A component that hears which level was loaded.
class SceneTestListener : public Vexal::Component
{
    VX_DECLARE_OBJECT(SceneTestListener, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    SceneTestListener(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
};
template <class TransferFunction>
void SceneTestListener::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
VX_IMPLEMENT_OBJECT_OWN_RECORD(SceneTestListener, "SceneTestListener", 32202, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(SceneTestListener)

// An asset class the main thread finishes after loading, as a clip or a material.
class SceneTestClip : public NamedObject
{
    VX_DECLARE_OBJECT(SceneTestClip, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    SceneTestClip(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
};
template <class TransferFunction>
void SceneTestClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
VX_IMPLEMENT_OBJECT_WITH_RECORD(SceneTestClip, SceneTestClip, TypeRecords::AudioClip, "AudioClip", CLASS_AudioClip, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(SceneTestClip)

// A global manager class of the tests that counts its live objects.
class SceneTestGlobal : public GlobalGameManager
{
    VX_DECLARE_OBJECT(SceneTestGlobal, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    SceneTestGlobal(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode) { ++s_Live; }
    ~SceneTestGlobal() override { --s_Live; }
    static inline int s_Live = 0;
};
template <class TransferFunction>
void SceneTestGlobal::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}
VX_IMPLEMENT_OBJECT_OWN_RECORD(SceneTestGlobal, "SceneTestGlobal", 32203, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(SceneTestGlobal)

// An asset whose read follows its link at once, as a script's constructor that loads an object.
class SceneTestEagerLink : public NamedObject
{
    VX_DECLARE_OBJECT(SceneTestEagerLink, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    SceneTestEagerLink(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
    PPtr<Object> m_Link;
    Object* m_Followed = nullptr;
    bool m_Read = false;
};
template <class TransferFunction>
void SceneTestEagerLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Link);
    if constexpr (TransferFunction::IsReading())
    {
        m_Followed = m_Link.Dereference();
        m_Read = true;
    }
}
VX_IMPLEMENT_OBJECT_OWN_RECORD(SceneTestEagerLink, "SceneTestEagerLink", 32204, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(SceneTestEagerLink)

namespace
{
void NoSleep(double) { Thread::Yield(); }

std::vector<std::string> gLevelsHeard;
void HearLevel(void* receiver, int32_t, MessageData& data)
{
    Vexal::Component* listener = static_cast<Vexal::Component*>(receiver);
    gLevelsHeard.push_back(std::string(listener->GetGameObject().GetName()) + ":" + std::to_string(data.intValue));
}

// Stands in for the checked destruction: a game object goes with its hierarchy.
std::vector<int32_t> gDestroyed;
void FakeDestroy(Object* object, bool)
{
    gDestroyed.push_back(object->GetInstanceID());
    if (object->Is<GameObject>())
        DeleteGameObjectHierarchy(*static_cast<GameObject*>(object));
    else
        DeleteObjectInternal(object);
}

std::vector<std::string> gMessages;
bool CaptureConsole(int, const char* format, va_list args)
{
    char buffer[256];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    gMessages.push_back(buffer);
    return false;
}

GameObject* FindGameObject(const char* name)
{
    dynamic_array<Object*> found(kMemTempAlloc);
    FindObjectsOfType(GameObject::GetTypeStatic(), found, false);
    for (Object* o : found)
        if (std::strcmp(o->GetName(), name) == 0)
            return static_cast<GameObject*>(o);
    return nullptr;
}

class SceneLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        (void)TextAsset::GetTypeStatic();
        Transform::InstallGameObjectHierarchy();
        // Process-wide, as in the player: instance IDs of files never start over.
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        if (GetAsyncReadManager() == nullptr)
            AsyncReadManager::Create();
        InitPersistentManager();
        settings = CreateObjectFromCode<BuildSettings>();
        const char* names[] = {"Assets/Scenes/Menu.scene", "Assets/Scenes/Level1.scene", "Assets/Scenes/Arena.scene"};
        for (int i = 0; i < 3; ++i)
        {
            settings->scenes.push_back(core::string(names[i], kMemString));
            settings->levelFileNames.push_back(core::string(Path("level" + std::to_string(i)).c_str(), kMemString));
            GetPersistentManager().SetPathRemap(("sharedassets" + std::to_string(i) + ".assets").c_str(), Path("sharedassets" + std::to_string(i) + ".assets").c_str());
        }
        SetGlobalManager(kBuildSettingsSlot, settings);
        m_PreviousSlotClass = GetManagerContext().managerClasses[kFirstLevelManagerSlot];
        GetManagerContext().managerClasses[kFirstLevelManagerSlot] = SceneTestSettings::GetTypeStatic();
        CreateRuntimeSceneManager();
        GetPreloadManager().SetSleep(NoSleep);
        m_Destroy.emplace(gDestroyObjectHighLevel, &FakeDestroy);
        m_Console.emplace(gConsoleOutputHook, &CaptureConsole);
        gDestroyed.clear();
        gMessages.clear();
        manager = GetRuntimeSceneManager();
    }
    void TearDown() override
    {
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        DestroyPreloadManager();
        // What the scenes still hold goes the way a quit takes it.
        for (int i = 0; i < manager->GetSceneCount(); ++i)
            if (manager->GetSceneAt(i)->loadState == kSceneLoaded)
                manager->GetSceneAt(i)->loadState = kSceneUnloading;
        dynamic_array<int32_t> left(kMemTempAlloc);
        manager->CollectRootsForWorldUnload(left);
        manager->CollectDontDestroyOnLoadObjects(left);
        for (int32_t id : left)
            if (Object* o = Object::IDToPointer(id); o != nullptr && o->Is<GameObject>())
                DeleteGameObjectHierarchy(*static_cast<GameObject*>(o));
        for (int i = 0; i < manager->GetSceneCount(); ++i)
        {
            for (int32_t id : manager->GetSceneAt(i)->levelManagers)
                if (Object* o = Object::IDToPointer(id))
                    DeleteObjectInternal(o);
            for (int32_t id : manager->GetSceneAt(i)->objects)
                if (Object* o = Object::IDToPointer(id))
                    DeleteObjectInternal(o);
        }
        PersistentManager& pm = GetPersistentManager();
        for (int i = 0; i < 3; ++i)
        {
            const std::string shared = "sharedassets" + std::to_string(i) + ".assets";
            for (int64_t local = 1; local <= 3; ++local)
                if (Object* o = Object::IDToPointer(pm.GetInstanceIDFromPath(shared.c_str(), local)))
                    DeleteObjectInternal(o);
            pm.UnloadSerializedFile(shared.c_str(), true);
            pm.SetPathRemap(shared.c_str(), nullptr);
        }
        DestroyRuntimeSceneManager();
        m_Console.reset();
        m_Destroy.reset();
        for (int32_t slot = kFirstLevelManagerSlot; slot < kManagerSlotCount; ++slot)
            SetGlobalManager(slot, nullptr);
        GetManagerContext().managerClasses[kFirstLevelManagerSlot] = m_PreviousSlotClass;
        SetGlobalManager(kBuildSettingsSlot, nullptr);
        DeleteObjectInternal(settings);
    }

    std::string Path(const std::string& name) const { return folder.String() + "/" + name; }

    // Two root game objects, the first with a child.
    void WriteLevel(int index, const char* prefix, int managerCount = 0)
    {
        SceneFileBytes level;
        const std::string root = std::string(prefix) + "Root", child = std::string(prefix) + "Child", other = std::string(prefix) + "Other";
        level.Add(1, 1, GameObjectBytes(root.c_str(), {2, 20}));
        level.Add(2, 4, TransformBytes(1, {4}, 0));
        level.Add(3, 1, GameObjectBytes(child.c_str(), {4}));
        level.Add(4, 4, TransformBytes(3, {}, 2));
        level.Add(5, 1, GameObjectBytes(other.c_str(), {6}));
        level.Add(6, 4, TransformBytes(5, {}, 0));
        level.Add(7, 49, TextAssetBytes("Notes", "in the scene"));
        for (int i = 0; i < managerCount; ++i)
            level.Add(8 + i, 32201, StoredBytes().u32(uint32_t(100 + i)));
        level.Add(20, 32202, StoredBytes().pptr(0, 1)); // objects are listed in local ID order
        ASSERT_TRUE(level.WriteTo(Path("level" + std::to_string(index))));
    }

    RuntimeScene* Load(int buildIndex, int32_t mode)
    {
        SceneLoadParameters parameters;
        parameters.loadMode = mode;
        LoadSceneOperation* op = manager->LoadSceneAsyncNameIndex(core::string(kMemString), buildIndex, parameters);
        EXPECT_NE(nullptr, op);
        if (op == nullptr)
            return nullptr;
        RuntimeScene* scene = op->GetScene();
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        EXPECT_TRUE(op->IsDone());
        EXPECT_EQ(1.0f, op->GetProgress());
        op->Release();
        return scene;
    }

    static std::vector<std::string> RootNames(RuntimeScene& scene)
    {
        std::vector<std::string> names;
        for (TransformListNode* node = scene.roots.begin(); node != scene.roots.end(); node = node->GetNext())
            names.push_back(node->GetOwner()->GetGameObject().GetName());
        return names;
    }

    TemporaryFolder folder{"vx_scenes"};
    BuildSettings* settings = nullptr;
    RuntimeSceneManager* manager = nullptr;
    const RuntimeTypeInfo* m_PreviousSlotClass = nullptr;
    std::optional<ScopedSlotInstall<DestroyObjectHighLevelFunction>> m_Destroy;
    std::optional<ScopedSlotInstall<ConsoleOutputHook>> m_Console;
};
} // namespace

TEST_F(SceneLoadTest, FirstSceneWakesItsObjectsAsTheScenesOwnWithThePreloadList)
{
    WriteLevel(0, "Menu");
    // Shared assets: the preload data at local ID 1 lists the text asset at local ID 2.
    StoredBytes preload;
    preload.str("").u32(1).pptr(0, 2).align().u32(1).str("dep").align().u8(1);
    // Worked out by hand: name, one reference (file 0, path 2), one string, the flag.
    const uint8_t expected[] = {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0, 'd', 'e', 'p', 0, 1};
    ASSERT_EQ(std::vector<uint8_t>(expected, expected + sizeof(expected)), preload.bytes);
    SceneFileBytes shared;
    shared.Add(1, 150, preload);
    shared.Add(2, 49, TextAssetBytes("Preloaded", "text"));
    ASSERT_TRUE(shared.WriteTo(Path("sharedassets0.assets")));

    RuntimeScene* menu = Load(0, kSceneLoadFirst);
    ASSERT_NE(nullptr, menu);
    EXPECT_EQ(kSceneLoaded, menu->loadState);
    EXPECT_EQ(menu, manager->GetActiveScene());
    EXPECT_EQ((std::vector<std::string>{"MenuRoot", "MenuOther"}), RootNames(*menu));

    GameObject* child = FindGameObject("MenuChild");
    ASSERT_NE(nullptr, child);
    EXPECT_FALSE(child->IsPersistent());
    EXPECT_STREQ("MenuRoot", child->QueryComponent<Transform>()->GetParent()->GetGameObject().GetName());
    EXPECT_EQ(menu->handle, child->GetSceneHandle());

    // The text asset is the only object that is neither game object, component nor manager.
    ASSERT_EQ(1u, menu->objects.size());
    EXPECT_STREQ("Notes", Object::IDToPointer(menu->objects[0])->GetName());

    PersistentManager& pm = GetPersistentManager();
    Object* preloaded = Object::IDToPointer(pm.GetInstanceIDFromPath("sharedassets0.assets", 2));
    ASSERT_NE(nullptr, preloaded);
    EXPECT_STREQ("Preloaded", preloaded->GetName());
    PreloadData* data = dynamic_cast<PreloadData*>(Object::IDToPointer(pm.GetInstanceIDFromPath("sharedassets0.assets", 1)));
    ASSERT_NE(nullptr, data);
    ASSERT_EQ(1u, data->m_Dependencies.size());
    EXPECT_STREQ("dep", data->m_Dependencies[0].c_str());
    EXPECT_TRUE(data->m_ExplicitDataLayout);
    dynamic_array<int32_t> assets(kMemTempAlloc);
    data->GetAssetInstanceIDs(assets);
    EXPECT_EQ(1u, assets.size());
    EXPECT_EQ(preloaded->GetInstanceID(), assets[0]);

    // A default per-scene manager exists and is installed for the active scene.
    Object* settingsManager = menu->GetLevelManager(kFirstLevelManagerSlot);
    ASSERT_NE(nullptr, settingsManager);
    EXPECT_EQ(settingsManager, GetGlobalManagerPtr(kFirstLevelManagerSlot));
    EXPECT_STREQ("SceneTestSettings", settingsManager->GetName());
}

// A script link naming a game object of the file being read leaves that game object to the
// link checks: it goes with its refused transform, not loaded early and kept past them.
TEST_F(SceneLoadTest, AScriptLinkToAGameObjectLeavesItToTheLinkChecks)
{
    SceneFileBytes level;
    level.Add(1, 1, GameObjectBytes("Refused", {2}));
    level.Add(2, 4, TransformBytes(1, {0}, 0)); // a child entry that names nothing
    StoredBytes script;
    script.pptr(0, 0).u8(1).align().pptr(0, 1).str(""); // no game object, enabled, the script link, no name
    level.Add(3, 114, script);
    ASSERT_TRUE(level.WriteTo(Path("level0")));
    ScopedLogCapture log;
    ASSERT_NE(nullptr, Load(0, kSceneLoadFirst));
    EXPECT_EQ(nullptr, FindGameObject("Refused"));
    EXPECT_EQ(1, log.Count("The object of class 'Transform' with path ID 2 in '" + Path("level0") + "' is not loaded: a child entry names no readable transform."));
}

// An asset of the shared file that the preload list does not name (nothing in the scene
// uses it) is loaded with the file all the same; the main thread must finish it like the
// listed ones, or it stays in the loading table, out of the registry, and nothing ever frees it.
TEST_F(SceneLoadTest, AnUnlistedSharedAssetIsFinishedWithTheScene)
{
    WriteLevel(0, "Menu");
    WriteLevel(1, "Level");
    StoredBytes preload;
    preload.str("").u32(1).pptr(0, 2).align().u32(0).align().u8(1);
    SceneFileBytes shared;
    shared.Add(1, 150, preload);
    shared.Add(2, 83, StoredBytes().str("Listed"));
    shared.Add(3, 83, StoredBytes().str("Unlisted"));
    ASSERT_TRUE(shared.WriteTo(Path("sharedassets1.assets")));
    PersistentManager& pm = GetPersistentManager();

    Load(0, kSceneLoadFirst);
    ASSERT_NE(nullptr, Load(1, kSceneLoadSingle));
    EXPECT_EQ(0u, pm.GetLoadingTableSize());
    for (int64_t local : {2, 3})
    {
        Object* clip = Object::IDToPointer(pm.GetInstanceIDFromPath("sharedassets1.assets", local));
        ASSERT_NE(nullptr, clip) << local;
        EXPECT_STREQ(local == 2 ? "Listed" : "Unlisted", clip->GetName());
    }
}

TEST_F(SceneLoadTest, SceneWithoutSharedAssetsLoadsAdditivelyBesideTheActiveOne)
{
    WriteLevel(0, "Menu");
    WriteLevel(1, "Level");
    RuntimeScene* menu = Load(0, kSceneLoadFirst);
    RuntimeScene* level = Load(1, kSceneLoadAdditive);
    ASSERT_NE(nullptr, level);
    EXPECT_EQ(2, manager->GetSceneCount());
    EXPECT_EQ(menu, manager->GetActiveScene());
    EXPECT_EQ((std::vector<std::string>{"LevelRoot", "LevelOther"}), RootNames(*level));
    EXPECT_EQ((std::vector<std::string>{"MenuRoot", "MenuOther"}), RootNames(*menu));
    // The additive scene's managers are its own; the active scene's stay installed.
    EXPECT_EQ(menu->GetLevelManager(kFirstLevelManagerSlot), GetGlobalManagerPtr(kFirstLevelManagerSlot));
    EXPECT_NE(nullptr, level->GetLevelManager(kFirstLevelManagerSlot));
    EXPECT_TRUE(gDestroyed.empty());
}

TEST_F(SceneLoadTest, SingleLoadReplacesTheWorldButKeepsDontDestroyOnLoadObjects)
{
    WriteLevel(0, "Menu");
    WriteLevel(1, "Level");
    RuntimeScene* menu = Load(0, kSceneLoadFirst);
    const int32_t menuHandle = menu->handle;
    GameObject* kept = FindGameObject("MenuOther");
    ASSERT_NE(nullptr, kept);
    const int32_t keptID = kept->GetInstanceID();
    const uint32_t keptFlags = kept->GetHideFlags();
    ASSERT_TRUE(manager->DontDestroyOnLoad(kept));
    const int32_t menuRootID = FindGameObject("MenuRoot")->GetInstanceID();
    const int32_t menuChildID = FindGameObject("MenuChild")->GetInstanceID();
    {
        // Only roots move: a child is refused with the message and stays in its scene.
        ScopedLogCapture log;
        EXPECT_FALSE(manager->DontDestroyOnLoad(FindGameObject("MenuChild")));
        EXPECT_EQ(1, log.Count("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects."));
    }
    gMessages.clear();

    RuntimeScene* level = Load(1, kSceneLoadSingle);
    EXPECT_EQ(1, manager->GetSceneCount());
    EXPECT_EQ(level, manager->GetActiveScene());
    EXPECT_EQ(nullptr, manager->GetSceneByHandle(menuHandle));
    EXPECT_EQ(nullptr, FindGameObject("MenuRoot"));
    EXPECT_EQ(nullptr, FindGameObject("MenuChild"));
    // The root went with its child; the child alone was not destroyed a second time.
    EXPECT_EQ(1, std::count(gDestroyed.begin(), gDestroyed.end(), menuRootID));
    EXPECT_EQ(0, std::count(gDestroyed.begin(), gDestroyed.end(), menuChildID));

    ASSERT_EQ(kept, Object::IDToPointer(keptID));
    EXPECT_EQ(keptFlags, kept->GetHideFlags());
    EXPECT_EQ(&manager->GetDontDestroyOnLoadScene(), kept->QueryComponent<Transform>()->GetSceneField());
    EXPECT_EQ((std::vector<std::string>{"LevelRoot", "LevelOther"}), RootNames(*level));
    EXPECT_EQ(level->GetLevelManager(kFirstLevelManagerSlot), GetGlobalManagerPtr(kFirstLevelManagerSlot));

    int unloadTimes = 0;
    for (const std::string& m : gMessages)
        unloadTimes += m.rfind("UnloadTime: ", 0) == 0 && m.find(" ms\n") != std::string::npos;
    EXPECT_EQ(1, unloadTimes);
}

// The shared assets' clip that only the preload data names is read with that data, before the
// loads that hand such assets to the main thread: it is handed over all the same, so a scene that
// never reads it (here one whose file cannot be read) leaves it registered, to be freed with the
// rest, and nothing in the loading table.
TEST_F(SceneLoadTest, AnAssetReadWithThePreloadDataIsFinishedWhenTheSceneNeverReadsIt)
{
    std::ofstream(Path("level0")).close();
    StoredBytes preload;
    preload.str("").u32(1).pptr(0, 2).align().u32(0).align().u8(1);
    SceneFileBytes shared;
    shared.Add(1, 150, preload);
    shared.Add(2, 83, StoredBytes().str("Clip"));
    ASSERT_TRUE(shared.WriteTo(Path("sharedassets0.assets")));
    PersistentManager& pm = GetPersistentManager();
    // As in the player: the preload data's links are read along with it.
    pm.SetDemandLoad(true);
    ScopedLogCapture log;
    RuntimeScene* scene = Load(0, kSceneLoadFirst);
    pm.SetDemandLoad(false);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(0u, pm.GetLoadingTableSize());
    Object* clip = Object::IDToPointer(pm.GetInstanceIDFromPath("sharedassets0.assets", 2));
    ASSERT_NE(nullptr, clip);
    EXPECT_STREQ("Clip", clip->GetName());
}

// Objects refused for links that do not hold take the rest of the scene with them: it is never
// woken (its level managers are not even installed), so its own objects are destroyed at once,
// where nothing would ever unload them.
TEST_F(SceneLoadTest, ASceneThatLostObjectsIsNotWoken)
{
    SceneFileBytes level;
    level.Add(1, 1, GameObjectBytes("Refused", {2}));
    level.Add(2, 4, TransformBytes(1, {0}, 0)); // a child entry that names nothing
    level.Add(3, 1, GameObjectBytes("Kept", {4}));
    level.Add(4, 4, TransformBytes(3, {}, 0));
    level.Add(5, 32201, StoredBytes().u32(100));
    ASSERT_TRUE(level.WriteTo(Path("level0")));
    ScopedLogCapture log;
    RuntimeScene* scene = Load(0, kSceneLoadFirst);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(1, log.Count("The scene 'Menu' cannot be played as built: 2 of its objects were not loaded."));
    EXPECT_EQ(nullptr, FindGameObject("Refused"));
    EXPECT_EQ(nullptr, FindGameObject("Kept"));
    EXPECT_EQ(nullptr, scene->GetLevelManager(kFirstLevelManagerSlot));
    for (int32_t id : scene->objects)
        EXPECT_EQ(nullptr, Object::IDToPointer(id)) << id;
}

// A link to an asset of a class this build cannot make (abstract, or unknown to it) gives null
// and says why, rather than a half-made object.
TEST_F(SceneLoadTest, ALinkToAnObjectOfAClassThatCannotBeMadeIsNullAndNamesTheClass)
{
    const int32_t abstractClass = int32_t(Behaviour::GetTypeStatic()->persistentTypeID);
    const int32_t unknownClass = 987654; // stripped from this build, or never in it
    SceneFileBytes shared;
    shared.Add(1, abstractClass, StoredBytes().pptr(0, 0).u8(1).align());
    shared.Add(2, unknownClass, StoredBytes().u32(0));
    ASSERT_TRUE(shared.WriteTo(Path("sharedassets0.assets")));
    PersistentManager& pm = GetPersistentManager();
    for (int64_t local : {1, 2})
    {
        const int32_t classID = local == 1 ? abstractClass : unknownClass;
        ScopedLogCapture log;
        EXPECT_EQ(nullptr, PPtr<Object>(pm.GetInstanceIDFromPath("sharedassets0.assets", local)).Dereference()) << classID;
        EXPECT_EQ(1, log.Count("Could not produce class with ID " + std::to_string(classID) +
                               ".\nThis could be caused by a class being stripped from the build even though it is needed. Try disabling 'Strip Engine Code' in Player Settings."))
            << classID;
    }
}

// A link followed while its holder is being read is refused: the read under way cannot be nested.
TEST_F(SceneLoadTest, FollowingALinkWhileReadingIsRefusedAndTheHolderStillLoads)
{
    SceneFileBytes shared;
    shared.Add(1, 32204, StoredBytes().str("Eager").pptr(0, 2));
    shared.Add(2, 49, TextAssetBytes("Notes", "linked"));
    ASSERT_TRUE(shared.WriteTo(Path("sharedassets0.assets")));
    PersistentManager& pm = GetPersistentManager();
    ScopedLogCapture log;
    auto* eager = dynamic_cast<SceneTestEagerLink*>(PPtr<Object>(pm.GetInstanceIDFromPath("sharedassets0.assets", 1)).Dereference());
    ASSERT_NE(nullptr, eager);
    EXPECT_TRUE(eager->m_Read);
    EXPECT_EQ(nullptr, eager->m_Followed);
    EXPECT_EQ(1, log.Count("Recursive Serialization is not supported. You can't dereference a PPtr while loading. (Constructors of C# classes may not load objects either. See stacktrace.)"));
    // Once the read is over the same link is followed.
    auto* notes = dynamic_cast<TextAsset*>(eager->m_Link.Dereference());
    ASSERT_NE(nullptr, notes);
    EXPECT_STREQ("linked", notes->GetScript().c_str());
}

// Files up to version 15 store a class ID per object; a negative one names no class at all.
TEST_F(SceneLoadTest, AnObjectOfAnOldFileWithANegativeClassIDIsNullAndSaysSo)
{
    std::vector<uint8_t> m;
    auto u8 = [&](uint8_t v) { m.push_back(v); };
    auto le = [&](uint64_t v, int width) {
        for (int i = 0; i < width; ++i)
            m.push_back(uint8_t(v >> (8 * i)));
    };
    for (char c : std::string("X\n2"))
        u8(uint8_t(c));
    u8(0);
    le(9, 4); // target platform
    u8(0);    // no type trees
    le(1, 4); // one type: class -5, then its script hash and type hash
    le(uint32_t(-5), 4);
    m.insert(m.end(), 32, 0);
    le(1, 4); // one object, aligned to 4 from the metadata's start
    while (m.size() % 4)
        u8(0);
    le(1, 8);            // local ID
    le(0, 4);            // byte start
    le(4, 4);            // byte size
    le(uint32_t(-5), 4); // the type, by its stored class ID
    le(uint16_t(-5), 2); // class ID
    le(0xFFFF, 2);       // no script type
    u8(0);               // not stripped
    le(0, 4);            // no script types
    le(0, 4);            // no externals
    u8(0);               // user information
    const uint32_t dataOffset = uint32_t((20 + m.size() + 15) & ~size_t(15));
    std::vector<uint8_t> f;
    auto be = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            f.push_back(uint8_t(v >> s));
    };
    be(uint32_t(m.size()));
    be(dataOffset + 4);
    be(15);
    be(dataOffset);
    f.insert(f.end(), 4, 0);
    f.insert(f.end(), m.begin(), m.end());
    f.resize(dataOffset + 4, 0);
    {
        std::ofstream out(Path("sharedassets0.assets"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
        ASSERT_TRUE(out.good());
    }
    PersistentManager& pm = GetPersistentManager();
    ScopedLogCapture log;
    EXPECT_EQ(nullptr, PPtr<Object>(pm.GetInstanceIDFromPath("sharedassets0.assets", 1)).Dereference());
    EXPECT_EQ(1, log.Count("Could not produce class with NULL type."));
}

// A side file that is there but cannot be read whole is reported; the file itself still loads.
TEST_F(SceneLoadTest, AnUnreadableSideFileIsReportedAndTheAssetsStillLoad)
{
    SceneFileBytes shared;
    shared.Add(1, 49, TextAssetBytes("Notes", "beside a damaged side file"));
    ASSERT_TRUE(shared.WriteTo(Path("sharedassets0.assets")));
    // A folder in its place: it exists and gives no bytes; an entry makes its size non-zero on
    // every file system.
    ASSERT_TRUE(std::filesystem::create_directory(Path("sharedassets0.assets.res")));
    std::ofstream(Path("sharedassets0.assets.res/entry")) << "x";
    PersistentManager& pm = GetPersistentManager();
    ScopedLogCapture log;
    auto* notes = dynamic_cast<TextAsset*>(PPtr<Object>(pm.GetInstanceIDFromPath("sharedassets0.assets", 1)).Dereference());
    EXPECT_EQ(1, log.Count("Resource image couldn't be loaded completely"));
    ASSERT_NE(nullptr, notes);
    EXPECT_STREQ("beside a damaged side file", notes->GetScript().c_str());
}

// An asset read again from its file gets its stored values back; an object no file holds, or
// whose file is gone, is refused and named.
TEST_F(SceneLoadTest, ReloadingFromDiskRestoresStoredValuesAndRefusesWhatNoFileHolds)
{
    SceneFileBytes shared;
    shared.Add(1, 49, TextAssetBytes("Notes", "as stored"));
    ASSERT_TRUE(shared.WriteTo(Path("sharedassets0.assets")));
    PersistentManager& pm = GetPersistentManager();
    TextAsset* notes = dynamic_cast<TextAsset*>(PPtr<Object>(pm.GetInstanceIDFromPath("sharedassets0.assets", 1)).Dereference());
    ASSERT_NE(nullptr, notes);
    notes->SetScript(core::string("changed", kMemString));
    ScopedLogCapture log;
    EXPECT_TRUE(pm.ReloadFromDisk(*notes));
    EXPECT_STREQ("as stored", notes->GetScript().c_str());

    TextAsset* made = CreateObjectFromCode<TextAsset>();
    EXPECT_FALSE(pm.ReloadFromDisk(*made));
    EXPECT_EQ(1, log.Count("Trying to reload asset from disk that is not stored on disk"));
    DeleteObjectInternal(made);

    pm.UnloadSerializedFile("sharedassets0.assets", true);
    std::filesystem::remove(Path("sharedassets0.assets"));
    EXPECT_FALSE(pm.ReloadFromDisk(*notes));
    EXPECT_EQ(1, log.Count("Trying to reload asset but can't find object on disk"));
    EXPECT_STREQ("as stored", notes->GetScript().c_str());
}

// Damaged component entries name objects no load asks for: one of another file and a global
// manager of the level's own, which the scene's object list leaves out. Read only as link
// targets, they were left in the loading table of a scene that is refused and never reads them:
// the level's own goes with the refused objects, the other file's asset is finished as assets are.
TEST_F(SceneLoadTest, ARefusedSceneLeavesNothingOfItsLinkTargetsInTheLoadingTable)
{
    SceneFileBytes level;
    level.AddExternal("sharedassets2.assets");
    level.Add(1, 1, GameObjectBytes("Refused", {2}));
    level.Add(2, 4, TransformBytes(1, {0}, 0)); // a child entry that names nothing
    StoredBytes holder;
    holder.u32(3).pptr(0, 4).pptr(1, 1).pptr(0, 5).align().u32(0).str("Holder").u16(0).u8(1);
    level.Add(3, 1, holder);
    level.Add(4, 4, TransformBytes(3, {}, 0));
    level.Add(5, 32203, StoredBytes());
    ASSERT_TRUE(level.WriteTo(Path("level0")));
    SceneFileBytes other;
    other.Add(1, 32202, StoredBytes().pptr(0, 2));
    other.Add(2, 1, GameObjectBytes("Foreign", {1}));
    ASSERT_TRUE(other.WriteTo(Path("sharedassets2.assets")));
    PersistentManager& pm = GetPersistentManager();
    pm.SetDemandLoad(true);
    ScopedLogCapture log;
    RuntimeScene* scene = Load(0, kSceneLoadFirst);
    pm.SetDemandLoad(false);
    ASSERT_NE(nullptr, scene);
    EXPECT_EQ(1, log.Count("The scene 'Menu' cannot be played as built: 4 of its objects were not loaded."));
    EXPECT_EQ(0u, pm.GetLoadingTableSize());
    EXPECT_EQ(0, SceneTestGlobal::s_Live);
    EXPECT_EQ(nullptr, FindGameObject("Holder"));
    for (int64_t local : {1, 2})
        EXPECT_NE(nullptr, Object::IDToPointer(pm.GetInstanceIDFromPath("sharedassets2.assets", local))) << local;
}

// A scene file that is no file to read says so by name, where its bytes alone would only show
// an unknown error (or, for a directory, whatever the read buffer held).
TEST_F(SceneLoadTest, ASceneFileThatIsNoReadableFileIsNamedWithWhatIsWrong)
{
    struct Case
    {
        const char* why;
        void (*make)(const std::string& path);
    };
    const Case cases[] = {
        {"is empty", [](const std::string& path) { std::ofstream(path).close(); }},
        {"is a directory", [](const std::string& path) { std::filesystem::create_directory(path); }},
        {"is a link to nothing", [](const std::string& path) { std::filesystem::create_symlink(path + ".gone", path); }},
    };
    for (int index = 0; index < 3; ++index)
    {
        const Case& c = cases[index];
        const std::string path = Path("level" + std::to_string(index));
        c.make(path);
        ScopedLogCapture log;
        RuntimeScene* scene = Load(index, kSceneLoadAdditive);
        EXPECT_EQ(1, log.Count("Could not load '" + path + "': it " + c.why + ".")) << c.why;
        EXPECT_EQ(0, log.Count("Unknown error")) << c.why;
        EXPECT_EQ(0, log.Count("newer version")) << c.why;
        ASSERT_NE(nullptr, scene) << c.why;
        EXPECT_TRUE(RootNames(*scene).empty()) << c.why;
    }
}

TEST_F(SceneLoadTest, SecondManagerOfAClassIsReportedAndTheFirstStays)
{
    WriteLevel(0, "Menu", 2);
    ScopedLogCapture log;
    RuntimeScene* menu = Load(0, kSceneLoadFirst);
    EXPECT_EQ(1, log.Count("Multiple managers are loaded of type: SceneTestSettings"));
    SceneTestSettings* kept = dynamic_cast<SceneTestSettings*>(menu->GetLevelManager(kFirstLevelManagerSlot));
    ASSERT_NE(nullptr, kept);
    EXPECT_EQ(100, kept->m_Value);
}

TEST_F(SceneLoadTest, MainThreadJoinWaitsOneFrameAfterTheLoadedObjectsAreReady)
{
    WriteLevel(0, "Menu");
    SceneLoadParameters parameters;
    parameters.loadMode = kSceneLoadFirst;
    PreloadManager& preload = GetPreloadManager();
    // The frame that starts the loading thread must not find the load performed yet.
    LoadingThreadGate gate(preload);
    // The thread's upkeep runs right after it publishes the performed state.
    static Semaphore s_Published;
    preload.SetUpkeep([] {
        GetMemoryManager().ThreadEndFrame();
        s_Published.Signal();
    });
    LoadSceneOperation* op = manager->LoadSceneAsyncNameIndex(core::string(kMemString), 0, parameters);
    ASSERT_NE(nullptr, op);
    EXPECT_FALSE(preload.UpdatePreloadingSingleStep(0, 1000)); // starts the loading thread
    gate.Open();
    s_Published.Wait();
    ASSERT_TRUE(op->IsPerformed());
    // The first frame that finds the loaded objects ready only notes it.
    EXPECT_FALSE(preload.UpdatePreloadingSingleStep(0, 1000));
    EXPECT_FALSE(op->IsDone());
    EXPECT_EQ(kSceneLoading, op->GetScene()->loadState);
    // The next frame completes the load.
    EXPECT_TRUE(preload.UpdatePreloadingSingleStep(0, 1000));
    EXPECT_TRUE(op->IsDone());
    EXPECT_EQ(kSceneLoaded, op->GetScene()->loadState);
    op->Release();
}

TEST_F(SceneLoadTest, UnloadLevelObjectsSparesStoredAndDontUnloadObjects)
{
    GameObject* loose = CreateObjectFromCode<GameObject>();
    loose->SetName("Loose");
    GameObject* kept = CreateObjectFromCode<GameObject>();
    kept->SetName("Kept");
    kept->SetHideFlags(kHideFlagDontUnload);
    GameObject* stored = CreateObjectFromCode<GameObject>();
    stored->SetName("Stored");
    stored->SetIsPersistent(true);
    const int32_t looseID = loose->GetInstanceID();

    UnloadLevelObjects();
    EXPECT_EQ(nullptr, Object::IDToPointer(looseID));
    EXPECT_EQ(std::vector<int32_t>{looseID}, gDestroyed);
    EXPECT_EQ(kept, FindGameObject("Kept"));
    EXPECT_EQ(stored, FindGameObject("Stored"));
    DeleteObjectInternal(kept);
    DeleteObjectInternal(stored);
}

TEST(PreloadDataFormat, TypeTreeNamesTheAssetListAVectorOfData)
{
    PreloadData* data = CreateObjectFromCode<PreloadData>();
    TypeTree tree;
    BuildTypeTree(*data, tree);
    std::vector<std::string> fields;
    for (TypeTreeIterator it = tree.Root().FirstChild(); !it.IsNull(); it = it.NextSibling())
        fields.push_back(std::string(it.Name()) + ":" + it.Type());
    EXPECT_EQ((std::vector<std::string>{"m_Name:string", "m_Assets:vector", "m_Dependencies:vector", "m_ExplicitDataLayout:bool"}), fields);
    TypeTreeIterator assets = tree.Root().FirstChild().NextSibling();
    TypeTreeIterator array = assets.FirstChild();
    ASSERT_FALSE(array.IsNull());
    EXPECT_STREQ("Array", array.Type());
    EXPECT_STREQ("data", array.FirstChild().NextSibling().Name());
    DeleteObjectInternal(data);
}

TEST_F(SceneLoadTest, LevelWasLoadedReachesObjectsAfterASingleLoadOnly)
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    if (kLevelWasLoaded.messageIndex < 0) // numbered by engine start-up, which this executable may skip
        table.Initialize(Object::GetTypeStatic());
    table.RegisterHandler(SceneTestListener::GetTypeStatic(), kLevelWasLoaded, &HearLevel, &MessageParameterTypes::Int);
    table.Build();
    gLevelsHeard.clear();
    WriteLevel(0, "Menu");
    WriteLevel(2, "Arena");
    Load(0, kSceneLoadFirst);
    EXPECT_TRUE(gLevelsHeard.empty());
    Load(2, kSceneLoadSingle);
    EXPECT_EQ(std::vector<std::string>{"ArenaRoot:2"}, gLevelsHeard);
}

TEST_F(SceneLoadTest, MainThreadLoadsWhileTheLoadingThreadReadsTheSceneLeaveTheSceneToActivate)
{
    WriteLevel(0, "Menu");
    WriteLevel(1, "Level");
    StoredBytes preload;
    preload.str("").u32(1).pptr(0, 2).align().u32(0).align().u8(1);
    SceneFileBytes shared;
    shared.Add(1, 150, preload);
    shared.Add(2, 49, TextAssetBytes("Preloaded", "text"));
    ASSERT_TRUE(shared.WriteTo(Path("sharedassets0.assets")));
    ASSERT_TRUE(shared.WriteTo(Path("sharedassets1.assets")));
    // What the main thread keeps loading: an asset of a file the scenes do not read.
    SceneFileBytes other;
    other.Add(1, 49, TextAssetBytes("Logo", "main thread"));
    ASSERT_TRUE(other.WriteTo(Path("sharedassets2.assets")));
    PersistentManager& pm = GetPersistentManager();
    const int32_t logoID = pm.GetInstanceIDFromPath("sharedassets2.assets", 1);

    PreloadManager& loader = GetPreloadManager();
    constexpr int kLoads = 40;
    for (int round = 0; round < kLoads; ++round)
    {
        SceneLoadParameters parameters;
        parameters.loadMode = round == 0 ? kSceneLoadFirst : kSceneLoadSingle;
        LoadSceneOperation* op = manager->LoadSceneAsyncNameIndex(core::string(kMemString), round % 2, parameters);
        ASSERT_NE(nullptr, op);
        int frames = 0;
        bool logoLost = false;
        const bool done = WaitUntil([&] {
            if (op->IsDone())
                return true;
            Object* logo = pm.LoadObject(logoID);
            if ((logoLost = logo == nullptr))
                return true;
            EXPECT_STREQ("Logo", logo->GetName());
            DeleteObjectKeepFile(logo); // unloaded: read again next frame
            loader.UpdatePreloadingSingleStep(0, 1000);
            ++frames;
            return false;
        });
        ASSERT_FALSE(logoLost) << "round " << round << " frame " << frames;
        ASSERT_TRUE(done) << "round " << round << " stalled";
        RuntimeScene* scene = op->GetScene();
        EXPECT_EQ(kSceneLoaded, scene->loadState);
        EXPECT_EQ(scene, manager->GetActiveScene());
        const std::string prefix = round % 2 ? "Level" : "Menu";
        EXPECT_EQ((std::vector<std::string>{prefix + "Root", prefix + "Other"}), RootNames(*scene)) << "round " << round;
        op->Release();
    }
}
