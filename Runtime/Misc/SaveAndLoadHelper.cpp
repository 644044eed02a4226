#include "Runtime/Misc/SaveAndLoadHelper.h"
#include <algorithm>
#include <iterator>
#include <cstdlib>
#include "Runtime/Application/PlayerLoopCallbacks.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/EngineVersion.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/PostLoadQueue.h"
#include "Runtime/File/SerializedFile.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/IRendererScene.h"
#include "Runtime/Misc/IScreenManager.h"
#include "Runtime/GfxDevice/IShaders.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/SendMessageToEveryone.h"
#include "Runtime/Misc/ShellServices.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ExecutionOrderTable.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/TransferProgram.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BootConfig.h"

namespace
{
bool s_EngineGraphicsInitialized = false;
bool s_NativeDebuggerOffered = false;
bool s_ManagedDebuggerOffered = false;

// Hide-flag value 4: the object is kept out of the scene tear-down pass.
constexpr uint32_t kHideFlagDontSave = 4;
constexpr int32_t kLevelResetDelayedCalls = 16;

void NothingPerIteration() {}

void ShowDebugAlert(const char* text)
{
    if (auto alert = GetShellServices().showDebugAlert)
        alert(text, &NothingPerIteration);
}

void CollectIDs(const RuntimeTypeInfo* type, dynamic_array<int32_t>& ids)
{
    ids.clear();
    FindObjectIDsOfType(type, ids, false);
}

bool IsRootGameObject(GameObject& gameObject, bool noTransformCounts)
{
    Transform* transform = gameObject.QueryComponent<Transform>();
    if (transform == nullptr)
        return noTransformCounts;
    return transform->GetParent() == nullptr;
}

void DestroyHighLevel(Object* object) { DestroyObjectHighLevel(object); }

void SendToEveryone(const EngineMessage& message, bool hasArgument, bool argument)
{
    MessageData data = hasArgument ? MessageData::Bool(argument) : MessageData();
    SendMessageToEveryone(message, data);
}
bool s_SendingToEveryone = false;

bool IsGameManagerObject(Object& object) { return object.Is(&TypeRecords::GameManager); }

// Objects go in ID order, not by hierarchy, and a later deletion may still message a game
// object (a child transform tells its parent's): unlink each object from its game object or
// components first, so nothing reaches a freed one.
void UnlinkBeforeDelete(Object& object)
{
    if (object.Is<GameObject>())
    {
        GameObject& gameObject = static_cast<GameObject&>(object);
        for (int i = 0; i < gameObject.GetComponentCount(); ++i)
            if (Vexal::Component* component = gameObject.GetComponentPtrAtIndex(i))
                component->SetGameObjectInternal(nullptr);
        return;
    }
    if (!object.Is<Vexal::Component>())
        return;
    Vexal::Component& component = static_cast<Vexal::Component&>(object);
    if (GameObject* gameObject = component.GetGameObjectPtr())
        gameObject->DetachComponentQuietly(&component);
}

// The classes whose destructor does nothing but free memory, decided class by class (the list
// and the reasons are in docs/ENGINE.md). At shut-down they are unregistered like every other
// object, and their memory is left to the process's exit. Exact classes only: a derived class
// may add a destructor of its own.
constexpr const char* kClassesFreeingOnlyMemory[] = {"TextAsset", "MonoScript", "PreloadData", "PhysicsMaterial2D", "AnimationClip", "AnimatorController"};

struct ClassesFreeingOnlyMemory
{
    const RuntimeTypeInfo* types[std::size(kClassesFreeingOnlyMemory)] = {};
    ClassesFreeingOnlyMemory()
    {
        for (size_t i = 0; i < std::size(kClassesFreeingOnlyMemory); ++i)
            types[i] = FindTypeByName(kClassesFreeingOnlyMemory[i]);
    }
    bool Has(const Object& object) const { return std::find(std::begin(types), std::end(types), object.GetRuntimeType()) != std::end(types); }
};

// Deletes every object the filter accepts; IDs are re-collected so deletions that take
// other objects along are skipped.
template <class Filter>
void DeleteObjects(const ClassesFreeingOnlyMemory& memoryOnly, Filter filter)
{
    dynamic_array<int32_t> ids(kMemDynamicArray);
    CollectIDs(Object::GetTypeStatic(), ids);
    for (int32_t id : ids)
    {
        Object* object = Object::IDToPointer(id);
        if (object == nullptr || !filter(*object))
            continue;
        UnlinkBeforeDelete(*object);
        if (memoryOnly.Has(*object))
            UnregisterObjectLeavingMemoryToExit(object);
        else
            DeleteObjectInternal(object);
    }
}
}

SendMessageToEveryoneFunction* GetSendMessageToEveryone() { return gSendMessageToEveryoneHook.Resolve(s_SendingToEveryone ? &SendToEveryone : nullptr); }

Slot<const RenderBufferManagerSteps> gRenderBufferManagerSteps("RenderBufferManagerSteps");
Slot<void()> gApplyCurrentQualityLevel("ApplyCurrentQualityLevel");
Slot<void()> gCleanupTextRendering("CleanupTextRendering");
Slot<void()> gPhysicsAfterLevelLoad("PhysicsAfterLevelLoad");

void ResetDebuggerWaitsForTests()
{
    s_NativeDebuggerOffered = false;
    s_ManagedDebuggerOffered = false;
}

void GiveChanceToAttachNativeDebugger()
{
    if (s_NativeDebuggerOffered || !gBootWaitForNativeDebugger())
        return;
    ShowDebugAlert("You can attach a native debugger now if you want");
    s_NativeDebuggerOffered = true;
}

void GiveChanceToAttachManagedDebugger()
{
    if (s_ManagedDebuggerOffered)
        return;
    if (std::getenv("VEXAL_GIVE_CHANCE_TO_ATTACH_DEBUGGER") == nullptr && !gBootWaitForManagedDebugger())
        return;
    ShowDebugAlert("You can attach a managed debugger now if you want");
    s_ManagedDebuggerOffered = true;
}

bool InitializeEngineNoGraphics()
{
    RecordMainThread();
    if (GetJobQueue() == nullptr)
        InitializeJobSystem();
    StartBatchDeleteThread();
    // The process start registered the classes (RegisterAllClasses); this numbers them into subtree ranges.
    InitializeObjectModel();
    AssignTypeIndices();
    // Objects stored under a class's former or alternate IDs read as that class.
    BuildFormerClassIDTable();
    CreateExecutionOrderTable();
    InstallExecutionOrderHooks();
    RegisterPostLoadBuckets();
    BuildFieldTransferTables();
    // Rebuilt whenever the scripting manager loads classes; also starts the JSON tables.
    InitializeScriptFieldTransfers();
    if (GetAsyncReadManager() == nullptr)
        AsyncReadManager::Create();
    GetMessageHandlerTable().Initialize(Object::GetTypeStatic());
    GetManagerContext().InitializeClasses();
    // Destruction, unloading and messages to all objects go through their owners' paths.
    InstallDestroyObjectHighLevel();
    InstallUnloadUnusedAssets();
    s_SendingToEveryone = true;
    ModuleRegistry& modules = GetModuleRegistry();
    RegisterAllModules(modules);
    modules.initializeCallbacks.Invoke();
    if (IScreenManager* screen = gScreenManager.Get())
        screen->Create();
    InitializeAllClasses();
    // The render texture class installs the pool's step as it initializes.
    if (auto step = GetRenderBufferManagerSteps().create)
        step();
    RegisterPlayerLoopCallbacks();
    return true;
}

bool InitializeEngineGraphics()
{
    if (s_EngineGraphicsInitialized)
        return true;
    PrintfConsole("Initialize engine version: %s\n", GetFullEngineVersionString());
    PostInitializeAllClasses();
    GetMessageHandlerTable().Build();
    InitializeBuiltinResources();
    // A device that draws nothing loads the error shader when something first asks for it.
    if (IShaders* shaders = gShaders.Get(); shaders != nullptr && !GfxDeviceDrawsNothing())
        shaders->LoadErrorShader();
    s_EngineGraphicsInitialized = true;
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->SetSRGBWrite(GetActiveColorSpace() == 1);
    GlobalCallbacks::Get().engineGraphicsReady.Invoke();
    return true;
}

bool IsEngineGraphicsInitialized() { return s_EngineGraphicsInitialized; }

void CleanupAllObjects()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeCleanupAllObjects.Invoke();

    dynamic_array<int32_t> ids(kMemDynamicArray);
    // Scene roots first, leaving hidden objects for the second pass.
    CollectIDs(GameObject::GetTypeStatic(), ids);
    for (int32_t id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id));
        if (gameObject != nullptr && !gameObject->IsPersistent() && gameObject->GetHideFlags() != kHideFlagDontSave && IsRootGameObject(*gameObject, true))
            DestroyHighLevel(gameObject);
    }
    CollectIDs(GameObject::GetTypeStatic(), ids);
    for (int32_t id : ids)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(id));
        if (gameObject != nullptr && !gameObject->IsPersistent() && IsRootGameObject(*gameObject, false))
            DestroyHighLevel(gameObject);
    }

    // Behaviours still outside the update lists get their disable callbacks, by class key.
    CollectIDs(MonoBehaviour::GetTypeStatic(), ids);
    auto key = [](int32_t id) {
        Object* object = Object::IDToPointer(id);
        return object != nullptr ? GetTypeQueueIndex(object->GetRuntimeType()) : kExecutionOrderQueueUnassigned;
    };
    std::stable_sort(ids.begin(), ids.end(), [&](int32_t a, int32_t b) { return key(a) < key(b); });
    for (int32_t id : ids)
    {
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(Object::IDToPointer(id));
        if (behaviour != nullptr && !behaviour->IsAddedToManager())
            behaviour->GetManagedReference().DisableInstance(*behaviour);
    }

    LockObjectRegistry();
    if (auto step = gCleanupTextRendering.Get())
        step();
    if (auto step = GetRenderBufferManagerSteps().releaseAllTemporaries)
        step();

    const ClassesFreeingOnlyMemory memoryOnly;
    DeleteObjects(memoryOnly, [](Object& object) { return !IsGameManagerObject(object) && object.GetHideFlags() != kHideFlagDontSave; });
    callbacks.afterCleanupNonManagerObjects.Invoke();
    DeleteObjects(memoryOnly, [](Object& object) { return !IsGameManagerObject(object); });

    // Player settings (slot 0) go last, with everything else that is left.
    IPersistentManager* persistent = GetIPersistentManager();
    for (int32_t slot = kManagerSlotCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetGlobalManagerPtr(slot);
        if (manager == nullptr)
            continue;
        if (persistent != nullptr)
            persistent->MakeObjectUnpersistent(manager->GetInstanceID(), 0);
        DeleteObjectInternal(manager);
        SetGlobalManager(slot, nullptr);
    }
    DeleteObjects(memoryOnly, [](Object&) { return true; });
    SetGlobalManager(kPlayerSettingsSlot, nullptr);

    UnlockObjectRegistry();
    callbacks.afterCleanupAllObjects.Invoke();
}

bool CleanupEngineGraphics()
{
    if (!s_EngineGraphicsInitialized)
        return true;
    if (IShaders* shaders = gShaders.Get())
        shaders->ReleaseErrorShader();
    GetBuiltinResourceManager().UnloadAll();
    s_EngineGraphicsInitialized = false;
    return true;
}

void CleanupEngine()
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->FinishCommands();
    CleanupAllObjects();
    // Destructors still queued on the batch-delete thread run now, while the classes, scripting
    // tables and modules they call into are alive; later deletions free on this thread.
    StopBatchDeleteThread();
    CleanupScriptFieldTransfers();
    DestroyExecutionOrderTable();
    GetMessageHandlerTable().Cleanup();
    CleanupAllClasses();
    ClearFormerClassIDTable();
    ModuleRegistry& modules = GetModuleRegistry();
    RegisterAllModules(modules);
    modules.cleanupCallbacks.Invoke();
    if (auto step = GetRenderBufferManagerSteps().destroy)
        step();
    CleanupEngineGraphics();
    UninstallUnloadUnusedAssets();
    if (IScreenManager* screen = gScreenManager.Get())
        screen->Destroy();
    StopJobQueues();
    s_SendingToEveryone = false;
}

void ResetEngineStateAfterLevelLoad()
{
    GlobalCallbacks::Get().afterLevelLoad.Invoke();
    if (auto collect = GetRenderBufferManagerSteps().garbageCollect)
        collect(0);
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->InvalidateState();
    ClearLogMessagesOnce();
    if (IsScriptingRuntimeStarted())
        ScriptingGCCollect();
    if (IRendererScene* renderers = gRendererScene.Get())
        renderers->ResetAfterLevelLoad();
    if (auto step = gPhysicsAfterLevelLoad.Get(); step && HasGlobalManager(kPhysicsManagerSlot))
        step();
    if (DelayedCallManager* delayed = GetDelayedCallManagerPtr())
        delayed->Update(kLevelResetDelayedCalls);
    if (auto step = gApplyCurrentQualityLevel.Get())
        step();
}
