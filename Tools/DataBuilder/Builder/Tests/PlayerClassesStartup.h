#pragma once
// The scene classes set up as at player start-up, for the data tests that load what the tool
// wrote: every class with its message handlers, the transform hierarchy and the renderer scene.
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/SceneManager/Tests/SceneTestObjects.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

// Class start-up cannot run twice in one process (the transform systems and the renderer scene
// client register once), so the first case that needs it starts it and it stays, with what it
// makes on first use (the object model, the transform dispatches).
inline void StartSceneClassesAsThePlayerDoes()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    // As in the player, the classes register their animation bindings as they start: the start
    // a build makes, when one ran already.
    InitializeClassesForBuild();
    PostInitializeAllClasses();
    GetMessageHandlerTable().Build();
    Transform::InstallGameObjectHierarchy();
    CreateRendererScene();
}

// For the cases that load built Data: the classes as the player has them and the start-up nodes
// running; at the end every object the case made gone, every file it read unloaded (so the next
// case's root is read afresh though its files have the same relative names, "level0" or
// "globalgamemanagers.assets"), the built-in resources' remap taken away, and the nodes it
// started stopped.
class PlayerClassesTest : public testing::Test
{
protected:
    static constexpr const char* kBuiltinResourcesName = "library/vexal default resources";

    void SetUp() override
    {
        // Classes first, outside the scope: what they make on first use stays with them.
        StartSceneClassesAsThePlayerDoes();
        m_Nodes.emplace();
        dynamic_array<int32_t> ids(kMemTempAlloc);
        FindObjectIDsOfType(Object::GetTypeStatic(), ids, false);
        m_Before.insert(ids.begin(), ids.end());
        // What earlier cases read stays, but no longer as the objects of its file: a file of this
        // case's root by the same name gets objects of its own.
        PersistentManager& pm = GetPersistentManager();
        for (int32_t id : ids)
            if (Object* object = Object::IDToPointer(id); object != nullptr && object->IsPersistent())
                pm.MakeObjectUnpersistent(id, 0);
        UnloadEveryFile();
    }

    void TearDown() override
    {
        // A case that stopped early left its device in.
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
        for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
            if (Object* manager = GetGlobalManagerPtr(slot); manager != nullptr && !m_Before.count(manager->GetInstanceID()))
                SetGlobalManager(slot, nullptr);
        // Game objects first: each takes its components and children with it.
        for (const RuntimeTypeInfo* type : {GameObject::GetTypeStatic(), Object::GetTypeStatic()})
        {
            dynamic_array<int32_t> ids(kMemTempAlloc);
            FindObjectIDsOfType(type, ids, false);
            for (int32_t id : ids)
                if (!m_Before.count(id))
                    if (Object* object = Object::IDToPointer(id))
                        RemoveAndDeleteObject(*object);
        }
        UnloadEveryFile();
        // A present remap stays: the built-in name's goes with the case, so the next case maps it
        // to its own folder.
        GetPersistentManager().SetPathRemap(kBuiltinResourcesName, "");
        m_Nodes.reset();
    }

private:
    // Closed files keep the list of their objects made scene objects, which a later load of the
    // same path would skip: both go.
    static void UnloadEveryFile()
    {
        PersistentManager& pm = GetPersistentManager();
        for (int32_t index = 0; StreamEntry* entry = pm.GetStreamEntry(index); ++index)
        {
            pm.UnloadSerializedFile(pm.PathIDToPathName(index).c_str(), true);
            entry->Close(true);
        }
    }

    std::optional<ScopedRuntimeInitializations> m_Nodes;
    std::unordered_set<int32_t> m_Before;
};

// For the cases that load scenes through the scene manager: the preload manager's wait that
// only yields, and the high-level destruction that takes a game object's hierarchy with it.
inline void LoadWithoutSleeping(double) { Thread::Yield(); }
inline void DestroyLoadedHierarchy(Object* object, bool)
{
    if (object->Is<GameObject>())
        DeleteGameObjectHierarchy(*static_cast<GameObject*>(object));
    else
        DeleteObjectInternal(object);
}

// Builds root/GameData into root/Data, then loads its first scene file as the player would.
inline void BuildAndLoadFirstScene(const std::filesystem::path& root)
{
    DataBuildOptions options;
    options.sourceFolder = (root / "GameData").string();
    options.outputFolder = (root / "Data").string();
    std::string error;
    ASSERT_TRUE(BuildGameData(options, error)) << error;

    StartSceneClassesAsThePlayerDoes();
    const std::string data = (root / "Data").string();
    SetFileSystemCurrentDirectory(data.c_str());
    ASSERT_EQ(GetPersistentManager().LoadFileCompletely("level0"), 0);
}
