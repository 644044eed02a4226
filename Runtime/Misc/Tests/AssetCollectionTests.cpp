#include <gtest/gtest.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AssetReferenceStorage.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/Tests/CoreModuleScripts.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include <optional>
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Tests/Fixtures/ChildProcessChecks.h"

// An asset that may reference one other object, and a component that holds one.
class CollectTestAsset : public NamedObject
{
    VX_DECLARE_OBJECT(CollectTestAsset, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    CollectTestAsset(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
    PPtr<Object> m_Other;
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(CollectTestAsset, "CollectTestAsset", 990001, kTypeFlagsNone);
template <class TransferFunction>
void CollectTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Other);
}
IMPLEMENT_OBJECT_SERIALIZE(CollectTestAsset)

// The same asset under a class of its own, for the leaf-class test: a class stays a leaf for
// the rest of the process, so the other tests must not share it.
class CollectTestLeafAsset : public CollectTestAsset
{
    VX_DECLARE_OBJECT(CollectTestLeafAsset, CollectTestAsset)
public:
    CollectTestLeafAsset(MemLabelId label, CreationMode mode) : CollectTestAsset(label, mode) {}
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(CollectTestLeafAsset, "CollectTestLeafAsset", 990003, kTypeFlagsNone);

class CollectTestHolder : public Vexal::Component
{
    VX_DECLARE_OBJECT(CollectTestHolder, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    CollectTestHolder(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    PPtr<Object> m_Asset;
};
VX_IMPLEMENT_OBJECT_OWN_RECORD(CollectTestHolder, "CollectTestHolder", 990002, kTypeFlagsNone);
template <class TransferFunction>
void CollectTestHolder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Asset);
}
IMPLEMENT_OBJECT_SERIALIZE(CollectTestHolder)

// The managed side a collection with managed references walks: the wrapper class, and a static
// field that holds a wrapper the way a script's field would.
namespace collectmanaged
{
using namespace vexrt;
#define VX_MEMBERS_EngineObject(F, S, M, X) F(void*, m_CachedPtr, FieldAttr::Private)
class EngineObject : public vexrt::Object
{
    VX_CLASS(EngineObject, vexrt::Object, "VexalEngine", "Object", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_HeldAssets(F, S, M, X) S(EngineObject*, s_Held, FieldAttr::Public)
class HeldAssets : public vexrt::Object
{
    VX_CLASS(HeldAssets, vexrt::Object, "CollectTests", "HeldAssets", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
} // namespace collectmanaged

namespace
{
std::vector<std::string>* s_Console = nullptr;
bool RecordConsole(int, const char* format, va_list args)
{
    char line[512];
    std::vsnprintf(line, sizeof(line), format, args);
    if (s_Console != nullptr)
        s_Console->push_back(line);
    return false;
}

class AssetCollectionTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Transform::InstallGameObjectHierarchy();
        s_Console = &console;
        m_Console.emplace(gConsoleOutputHook, &RecordConsole);
    }
    void TearDown() override
    {
        m_Console.reset();
        s_Console = nullptr;
        for (int32_t id : made)
            if (Object* o = Object::IDToPointer(id))
            {
                if (o->Is<GameObject>())
                    DestroyObjectHighLevel(o, true);
                else if (!o->Is<Vexal::Component>())
                    DeleteObjectInternal(o);
            }
    }

    // "Loaded from a file" is what the persistent bit says.
    CollectTestAsset& Asset(bool persistent, Object* other = nullptr)
    {
        CollectTestAsset* asset = CreateObjectFromCode<CollectTestAsset>();
        asset->SetIsPersistent(persistent);
        asset->m_Other = other;
        made.push_back(asset->GetInstanceID());
        return *asset;
    }
    CollectTestHolder& Holder(Object& asset)
    {
        const char* const names[] = {"Transform", nullptr};
        GameObject& go = CreateGameObject("Holder", names);
        made.push_back(go.GetInstanceID());
        CollectTestHolder* holder = static_cast<CollectTestHolder*>(AddComponentUnchecked(go, CollectTestHolder::GetTypeStatic()));
        holder->m_Asset = &asset;
        return *holder;
    }
    static bool Alive(const Object& o) { return Object::IDToPointer(o.GetInstanceID()) == &o; }
    static bool Alive(int32_t id) { return Object::IDToPointer(id) != nullptr; }

    std::vector<std::string> console;
    std::vector<int32_t> made;
    std::optional<ScopedSlotInstall<ConsoleOutputHook>> m_Console;
};

TEST_F(AssetCollectionTest, ReferencedAssetsSurviveAndTheRestIsFreed)
{
    // What earlier tests left unreferenced goes first, so the count below is this test's own.
    UnloadUnusedAssets(false, false);
    console.clear();
    CollectTestAsset& leaf = Asset(true);
    CollectTestAsset& middle = Asset(true, &leaf);
    CollectTestAsset& orphan = Asset(true);
    const int32_t orphanID = orphan.GetInstanceID();
    CollectTestHolder& holder = Holder(middle);

    UnloadUnusedAssets(false, false);
    EXPECT_TRUE(Alive(middle));
    EXPECT_TRUE(Alive(leaf));
    EXPECT_TRUE(Alive(holder));
    EXPECT_FALSE(Alive(orphanID));
    ASSERT_GE(console.size(), 2u);
    EXPECT_EQ(console[0].find("\nUnloading 1 unused Assets to reduce memory usage. Loaded Objects now: "), 0u) << console[0];
    EXPECT_EQ(console[1].find("Total: "), 0u);
    EXPECT_NE(console[1].find(" ms (FindLiveObjects: "), std::string::npos);
    EXPECT_NE(console[1].find(" ms  DeleteObjects: "), std::string::npos);

    // Nothing left to free: the summary still comes, with zero.
    console.clear();
    UnloadUnusedAssets(false, false);
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console[0].find("\nUnloading 0 unused Assets"), 0u);
}

// A subsystem that loads an object while the collection marks breaks its bookkeeping: the run
// says so and still completes, counting the newcomer among the loaded objects.
std::vector<int32_t>* s_LoadedWhileMarking = nullptr;
void LoadWhileMarking(GarbageCollectorThreadState*)
{
    CollectTestAsset* loaded = CreateObjectFromCode<CollectTestAsset>();
    loaded->SetIsPersistent(true);
    loaded->SetHideFlags(kHideFlagDontUnload);
    s_LoadedWhileMarking->push_back(loaded->GetInstanceID());
}

TEST_F(AssetCollectionTest, AnObjectLoadedWhileMarkingIsReported)
{
    UnloadUnusedAssets(false, false);
    const int32_t orphanID = Asset(true).GetInstanceID();
    console.clear();
    s_LoadedWhileMarking = &made;
    ScopedLogCapture log;
    GlobalCallbacks::Get().garbageCollection.Register(&LoadWhileMarking);
    UnloadUnusedAssets(false, false);
    GlobalCallbacks::Get().garbageCollection.Unregister(&LoadWhileMarking);
    s_LoadedWhileMarking = nullptr;
    EXPECT_EQ(log.Count("UnloadUnusedAssets incorrect caused some assets to load. This can easily cause deadlocks or crashes."), 1);
    EXPECT_FALSE(Alive(orphanID));
    ASSERT_FALSE(made.empty());
    EXPECT_TRUE(Alive(made.back()));
    // One freed, one loaded: the count before minus the count after is zero.
    auto summary = std::find_if(console.begin(), console.end(), [](const std::string& line) { return line.find("\nUnloading ") == 0; });
    ASSERT_TRUE(summary != console.end() && summary + 1 != console.end());
    EXPECT_EQ(summary->find("\nUnloading 0 unused Assets"), 0u) << *summary;
    EXPECT_NE(summary[1].find(" ms CreateObjectMapping: "), std::string::npos) << summary[1];
    EXPECT_NE(summary[1].find(" ms MarkObjects: "), std::string::npos);

    // Without a load there is no such error.
    UnloadUnusedAssets(false, false);
    EXPECT_EQ(log.Count("UnloadUnusedAssets incorrect"), 1);
}

TEST_F(AssetCollectionTest, RunTimeObjectsAreRootsOnlyWhenAsked)
{
    const int32_t runtimeAsset = Asset(false).GetInstanceID();
    const char* const names[] = {"Transform", nullptr};
    GameObject& go = CreateGameObject("Loose", names);
    made.push_back(go.GetInstanceID());

    UnloadUnusedAssets(false, true);
    EXPECT_TRUE(Alive(runtimeAsset));
    UnloadUnusedAssets(false, false);
    EXPECT_FALSE(Alive(runtimeAsset));
    // Run-time game objects and transforms are never collected.
    EXPECT_TRUE(Alive(go));
    EXPECT_TRUE(Alive(*go.QueryComponent<Transform>()));
}

TEST_F(AssetCollectionTest, DontUnloadFlagAndAssetReferencesKeepObjects)
{
    CollectTestAsset& pinned = Asset(true);
    pinned.SetHideFlags(kHideFlagDontUnload);
    CollectTestAsset& held = Asset(true, &pinned);
    const int32_t heldID = held.GetInstanceID();
    {
        AssetReference reference(heldID);
        AssetReference copy = reference;
        UnloadUnusedAssets(false, false);
        EXPECT_TRUE(Alive(heldID));
        EXPECT_EQ(GetAssetReferenceStorage().GetCount(heldID), 2u);
    }
    EXPECT_EQ(GetAssetReferenceStorage().GetCount(heldID), 0u);
    UnloadUnusedAssets(false, false);
    EXPECT_FALSE(Alive(heldID));
    EXPECT_TRUE(Alive(pinned));
}

// A loaded global manager is live through its slot alone.
TEST_F(AssetCollectionTest, GlobalManagersAreRoots)
{
    BuildSettings* settings = CreateObjectFromCode<BuildSettings>();
    settings->SetIsPersistent(true);
    const int32_t settingsID = settings->GetInstanceID();
    Object* saved = GetGlobalManagerPtr(kBuildSettingsSlot);
    SetGlobalManager(kBuildSettingsSlot, settings);
    UnloadUnusedAssets(false, false);
    const bool alive = Alive(settingsID);
    SetGlobalManager(kBuildSettingsSlot, saved);
    EXPECT_TRUE(alive);
    if (alive)
        DeleteObjectInternal(settings);
}

TEST_F(AssetCollectionTest, LeafClassesAreMarkedButNotWalked)
{
    CollectTestAsset& target = Asset(true);
    const int32_t targetID = target.GetInstanceID();
    CollectTestLeafAsset& leafHolder = *CreateObjectFromCode<CollectTestLeafAsset>();
    leafHolder.SetIsPersistent(true);
    leafHolder.m_Other = &target;
    made.push_back(leafHolder.GetInstanceID());
    Holder(leafHolder);
    RegisterLeafClass(CollectTestLeafAsset::GetTypeStatic());
    UnloadUnusedAssets(false, false);
    // The holder's asset lives, but what a leaf references is not followed.
    EXPECT_TRUE(Alive(leafHolder));
    EXPECT_FALSE(Alive(targetID));
}

// In a fresh process: the scripting manager started here is the only one.
TEST_F(AssetCollectionTest, AnAssetHeldOnlyByAManagedFieldLivesWhenManagedReferencesAreWalked)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto run = [this] {
        if (!IsScriptingRuntimeStarted())
            CHILD_CHECK(InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr));
        StartCoreModuleScripts();

        CollectTestAsset& reached = Asset(true);
        CollectTestAsset& held = Asset(true, &reached);
        const int32_t looseID = Asset(true).GetInstanceID();
        ScriptingObjectPtr wrapper = Scripting::InstantiateScriptingWrapperForClass(GetCoreModuleScriptingClasses().object, &held);
        CHILD_CHECK(wrapper != nullptr);
        collectmanaged::HeldAssets::s_Held = static_cast<collectmanaged::EngineObject*>(wrapper);

        UnloadUnusedAssets(true, false);
        // What the held asset references is followed too.
        CHILD_CHECK(Alive(held) && Alive(reached));
        CHILD_CHECK(!Alive(looseID));
        const int32_t heldID = held.GetInstanceID(), reachedID = reached.GetInstanceID();
        UnloadUnusedAssets(false, false);
        CHILD_CHECK(!Alive(heldID) && !Alive(reachedID));
        EndChildProcess();
    };
    EXPECT_EXIT(run(), testing::ExitedWithCode(0), "");
}

// ---- built-in resources and the resource manager ----

class FakeFont : public NamedObject
{
    VX_DECLARE_OBJECT(FakeFont, NamedObject)
public:
    FakeFont(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
};
VX_IMPLEMENT_OBJECT_WITH_RECORD(FakeFont, FakeFont, TypeRecords::Font, "Font", CLASS_Font, kTypeFlagsNone);
class FakeMaterial : public NamedObject
{
    VX_DECLARE_OBJECT(FakeMaterial, NamedObject)
public:
    FakeMaterial(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
};
VX_IMPLEMENT_OBJECT_WITH_RECORD(FakeMaterial, FakeMaterial, TypeRecords::Material, "Material", CLASS_Material, kTypeFlagsNone);
class FakeTexture2D : public NamedObject
{
    VX_DECLARE_OBJECT(FakeTexture2D, NamedObject)
public:
    FakeTexture2D(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}
};
VX_IMPLEMENT_OBJECT_WITH_RECORD(FakeTexture2D, FakeTexture2D, TypeRecords::Texture2D, "Texture2D", CLASS_Texture2D, kTypeFlagsNone);

// A persistent manager over one file whose objects are made on demand from a class table.
class FakeResourceFile : public IPersistentManager
{
public:
    std::map<int64_t, const RuntimeTypeInfo*> classOfFileID;
    std::map<int32_t, int64_t> fileIDOfInstance;
    std::vector<int32_t> loads;

    int32_t GetInstanceIDFromPathAndFileID(const char* path, int64_t localID) override
    {
        if (std::string(path) != kDefaultResourcesPath)
            return 0;
        int32_t id = int32_t(100000 + localID);
        fileIDOfInstance[id] = localID;
        return id;
    }
    Object* LoadObject(int32_t instanceID) override
    {
        auto file = fileIDOfInstance.find(instanceID);
        if (file == fileIDOfInstance.end())
            return nullptr;
        auto klass = classOfFileID.find(file->second);
        if (klass == classOfFileID.end())
            return nullptr;
        loads.push_back(instanceID);
        Object* object = Object::Produce(Object::GetTypeStatic(), klass->second, instanceID, kMemBaseObject, CreationMode::Default);
        object->SetIsPersistent(true);
        return object;
    }
    Object* FindOrLoadObjectThreaded(int32_t id) override { return LoadObject(id); }
    Object* FindLoadedOnLoadingThread(int32_t id) override { return FindObjectInMap(id); }
    bool IsObjectAvailable(int32_t id) override { return fileIDOfInstance.count(id) != 0; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    void InstanceIDToSerializedID(int32_t, SerializedObjectIdentifier&) override {}
    void SerializedIDToInstanceID(const SerializedObjectIdentifier&, int32_t& out) override { out = 0; }
    void LoadObjectsThreaded(const int32_t*, int32_t) override {}
    int32_t LoadFileCompletely(const char*) override { return 1; }
};

class ResourceLookupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        installed.emplace(gPersistentManager, &file);
    }
    void TearDown() override
    {
        GetBuiltinResourceManager().UnloadAll();
        installed.reset();
    }
    FakeResourceFile file;
    std::optional<ScopedSlotInstall<IPersistentManager>> installed;
};

TEST_F(ResourceLookupTest, BuiltinResourcesByNameAndClass)
{
    file.classOfFileID = {{10100, FakeFont::GetTypeStatic()}, {10102, FakeMaterial::GetTypeStatic()}, {10103, FakeTexture2D::GetTypeStatic()}, {10001, FakeTexture2D::GetTypeStatic()}, {10401, FakeFont::GetTypeStatic()}};
    BuiltinResourceManager& manager = GetBuiltinResourceManager();
    ScopedLogCapture log;

    // Before the table is built only the early names may be asked for, and they are looked up.
    EXPECT_EQ(manager.GetResource(FakeFont::GetTypeStatic(), "Arial.ttf"), nullptr);
    EXPECT_TRUE(log.lines.empty());

    InitializeBuiltinResources();
    EXPECT_EQ(manager.GetResources().size(), 62u);
    Object* font = manager.GetResource(FakeFont::GetTypeStatic(), "Arial.ttf");
    Object* material = manager.GetResource(FakeMaterial::GetTypeStatic(), "Arial.ttf");
    Object* texture = manager.GetResource(FakeTexture2D::GetTypeStatic(), "Arial.ttf");
    ASSERT_NE(font, nullptr);
    ASSERT_NE(material, nullptr);
    ASSERT_NE(texture, nullptr);
    EXPECT_NE(font, material);
    EXPECT_NE(material, texture);
    EXPECT_EQ(manager.GetResource(FakeFont::GetTypeStatic(), "Arial.ttf"), font); // loaded once
    EXPECT_EQ(manager.GetResourceInstanceID(FakeFont::GetTypeStatic(), "Arial.ttf"), 110100);
    EXPECT_EQ(manager.GetResourceInstanceID(FakeFont::GetTypeStatic(), "Nope"), 0);

    // Stored as a font where a texture was expected: refused with the message.
    EXPECT_EQ(manager.GetResource(FakeTexture2D::GetTypeStatic(), "EscToExit_back.png"), nullptr);
    EXPECT_EQ(log.Count("The resource EscToExit_back.png could not be loaded from the resource file!"), 1);
    EXPECT_EQ(manager.GetResource(FakeFont::GetTypeStatic(), "Missing.png"), nullptr);
    EXPECT_EQ(log.Count("The resource Missing.png could not be loaded from the resource file!"), 1);

    manager.DestroyResource(FakeFont::GetTypeStatic(), "Arial.ttf");
    EXPECT_EQ(FindObjectInMap(110100), nullptr);
}

TEST_F(ResourceLookupTest, ResourcePathsAndDependencies)
{
    ResourceManager* resources = CreateObjectFromCode<ResourceManager>();
    file.classOfFileID = {{1, FakeTexture2D::GetTypeStatic()}, {2, FakeTexture2D::GetTypeStatic()}, {3, FakeTexture2D::GetTypeStatic()}};
    const int32_t a = file.GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, 1);
    const int32_t b = file.GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, 2);
    const int32_t c = file.GetInstanceIDFromPathAndFileID(kDefaultResourcesPath, 3);

    ResourceContainer& container = resources->GetContainer();
    container.push_back(StringPPtrPair(core::string("levels/hero"), PPtr<Object>(b)));
    container.push_back(StringPPtrPair(core::string("atlas"), PPtr<Object>(c)));
    container.push_back(StringPPtrPair(core::string("levels/hero"), PPtr<Object>(a)));
    // a -> b -> a: a cycle is visited once per pass.
    ResourceManager_Dependency depA, depB;
    depA.m_Object = a;
    depA.m_Dependencies.push_back(PPtr<Object>(b));
    depB.m_Object = b;
    depB.m_Dependencies.push_back(PPtr<Object>(a));
    depB.m_Dependencies.push_back(PPtr<Object>(c));
    resources->GetDependentAssets().push_back(depB);
    resources->GetDependentAssets().push_back(depA);
    resources->SortTables();

    ResourceManager::range range = resources->GetPathRange(NormalizeResourcePath("Levels\\HERO").c_str());
    ASSERT_EQ(range.second - range.first, 2);
    EXPECT_EQ(range.first[0].second.GetInstanceID(), b); // stored order among equal paths
    EXPECT_EQ(range.first[1].second.GetInstanceID(), a);
    EXPECT_EQ(resources->GetPathRange("nothing").first, resources->GetPathRange("nothing").second);

    resources->PreloadDependencies(a);
    EXPECT_EQ(file.loads, (std::vector<int32_t>{b, a, c}));
    for (int32_t id : {a, b, c})
        DeleteObjectInternal(FindObjectInMap(id));
    DeleteObjectInternal(resources);
}
}
