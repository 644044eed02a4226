#include "Runtime/SceneManager/LoadSceneOperation.h"
#include <chrono>
#include <string>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Misc/RunOnLoadManager.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/MonoBehaviour.h"

namespace
{

template <class T>
void PushToQueue(BlockRingQueue<T>* queue, const T& value)
{
    if (queue == nullptr)
        return;
    typename BlockRingQueue<T>::Block* block = queue->GetWriteBlock();
    uint64_t position = block->writePosition.load(std::memory_order_relaxed);
    if (position == block->elements.size())
    {
        // A full block is never moved; the next one doubles.
        if (!queue->AddBlock(block->elements.size() * 2))
            return;
        block = queue->GetWriteBlock();
        position = 0;
    }
    block->elements[position] = value;
    block->writePosition.store(position + 1, std::memory_order_release);
}

// The next unread entry, or null; `read` counts the entries read over all blocks.
template <class T>
const T* PeekQueue(BlockRingQueue<T>* queue, uint64_t read)
{
    if (queue == nullptr)
        return nullptr;
    typename BlockRingQueue<T>::Block* block = queue->GetReadBlock();
    while (block != nullptr && read >= block->elements.size())
    {
        read -= block->elements.size();
        block = block->next.load(std::memory_order_acquire);
    }
    if (block == nullptr || read >= block->writePosition.load(std::memory_order_acquire))
        return nullptr;
    return &block->elements[read];
}

int64_t NowNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool IsOfNamedClass(const RuntimeTypeInfo* type, const RuntimeTypeInfo& record) { return type != nullptr && type->IsDerivedFrom(&record); }

bool IsSceneObjectListClass(const RuntimeTypeInfo* type)
{
    return type != nullptr && !type->IsDerivedFrom(GameObject::GetTypeStatic()) && !type->IsDerivedFrom(Vexal::Component::GetTypeStatic()) &&
           !type->IsDerivedFrom(LevelGameManager::GetTypeStatic());
}

void InvokeLoadingProgress(bool value) { GetPreloadManager().loadingProgress.Invoke(value); }
} // namespace

SceneLoadTimingCallbacks& GetSceneLoadTimingCallbacks()
{
    static SceneLoadTimingCallbacks s_Callbacks;
    return s_Callbacks;
}

Slot<ISceneLoadHooks> gSceneLoadHooks("ISceneLoadHooks");

bool NeedsMainThreadIntegration(const RuntimeTypeInfo* type)
{
    if (IsOfNamedClass(type, TypeRecords::Sprite))
        return false;
    return IsOfNamedClass(type, TypeRecords::Material) || IsOfNamedClass(type, TypeRecords::AnimationClip) || IsOfNamedClass(type, TypeRecords::Texture) ||
           IsOfNamedClass(type, TypeRecords::AudioClip) || IsOfNamedClass(type, TypeRecords::Mesh);
}

LoadSceneOperation::LoadSceneOperation(RuntimeScene* scene, const core::string& levelFile, int32_t mode, bool mustCompleteNextFrame)
    : LoadOperation(kMemFile), m_Scene(scene), m_AwakeQueue(VX_NEW(PostLoadQueue, kMemFile, kMemFile)), m_LoadMode(mode), m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    m_Scene->AddRef();
    m_LevelFile = levelFile;
}

LoadSceneOperation::~LoadSceneOperation()
{
    VX_DELETE(m_AwakeQueue, kMemFile);
    m_Scene->Release();
}

void LoadSceneOperation::ReportTimings(float performMs, float integrateMainThreadMs, float integrateTimeSlicedMs, float totalMs)
{
    SceneLoadTimings timings{m_Scene->buildIndex, performMs, integrateMainThreadMs, integrateTimeSlicedMs, totalMs};
    GetSceneLoadTimingCallbacks().Invoke(timings, m_Scene->name.c_str());
}

void LoadSceneOperation::PushInstanceID(int32_t instanceID)
{
    if (m_HandedOver.insert(instanceID).second)
        PushToQueue(m_Queues.instanceIDs, instanceID);
}

void LoadSceneOperation::PushUploadEntry(uint64_t upload, uint64_t expectedValue, int32_t instanceID)
{
    PushToQueue(m_Queues.entries, LoadedObjectEntry{upload, expectedValue, instanceID});
}

void LoadSceneOperation::ClassifyLoadedObject(void* self, Object* object)
{
    if (object != nullptr && NeedsMainThreadIntegration(object->GetRuntimeType()))
        static_cast<LoadSceneOperation*>(self)->PushInstanceID(object->GetInstanceID());
}

void LoadSceneOperation::Perform()
{
    if (ISceneLoadHooks* hooks = gSceneLoadHooks.Get())
        hooks->BeginSceneLoad();
    if (!HasPersistentManager())
    {
        m_Progress = 0.9f;
        m_Performed.store(true, std::memory_order_release);
        return;
    }
    PersistentManager& persistent = GetPersistentManager();
    const char* levelPath = m_LevelFile.c_str();
    const char* sharedPath = m_Scene->sharedAssetsName.c_str();
    const bool hasShared = !m_Scene->sharedAssetsName.empty();

    // The preload list: the PreloadData at local file ID 1 of the shared-assets file.
    dynamic_array<int32_t> preload(kMemTempAlloc);
    dynamic_array<int64_t> sharedIDs(kMemTempAlloc);
    if (hasShared)
    {
        persistent.ListFileObjects(sharedPath, sharedIDs);
        if (!sharedIDs.empty())
        {
            const int32_t preloadID = persistent.GetInstanceIDFromPath(sharedPath, 1);
            Object* object;
            {
                ObjectRegistryLock registry;
                object = FindObjectInMap(preloadID);
            }
            if (object == nullptr)
            {
                persistent.LoadObjectsThreaded(&preloadID, 1, nullptr, false, kLockNone);
                object = persistent.FindLoadingObject(preloadID);
            }
            if (object != nullptr && object->Is<PreloadData>())
                static_cast<PreloadData*>(object)->GetAssetInstanceIDs(preload);
        }
    }

    // Which level objects form the scene's object list; global managers stay out.
    dynamic_array<int64_t> listed(kMemTempAlloc);
    dynamic_array<const RuntimeTypeInfo*> types(kMemTempAlloc);
    persistent.ListFileObjects(levelPath, listed, &types);
    dynamic_array<int64_t> levelIDs(kMemTempAlloc);
    dynamic_array<const RuntimeTypeInfo*> levelTypes(kMemTempAlloc);
    for (size_t i = 0; i < listed.size(); ++i)
    {
        if (types[i] != nullptr && types[i]->IsDerivedFrom(GlobalGameManager::GetTypeStatic()))
            continue;
        levelIDs.push_back(listed[i]);
        levelTypes.push_back(types[i]);
    }

    LoadProgress progress;
    progress.output = &m_Progress;
    progress.weight = 0.9f;
    progress.total = float(preload.size() + levelIDs.size());
    progress.callbacks.push_back({&LoadSceneOperation::ClassifyLoadedObject, this});
    persistent.LoadObjectsThreaded(preload.data(), int32_t(preload.size()), &progress, true, kLockNone);

    dynamic_array<int32_t> taken(kMemTempAlloc);
    taken.insert(taken.end(), preload.begin(), preload.end());
    if (hasShared && !sharedIDs.empty())
    {
        dynamic_array<int32_t> sharedInstanceIDs(kMemTempAlloc);
        sharedInstanceIDs.resize_initialized(sharedIDs.size());
        // Classified as the preload list is: an asset no preload entry names (one the scene
        // does not use) would otherwise stay in the loading table, never registered or freed.
        LoadProgress classify;
        classify.callbacks.push_back({&LoadSceneOperation::ClassifyLoadedObject, this});
        persistent.LoadFileObjects(sharedPath, sharedIDs.data(), sharedInstanceIDs.data(), int32_t(sharedIDs.size()), 0, &classify, kLockNone);
        for (int64_t localID : sharedIDs)
            taken.push_back(persistent.GetInstanceIDFromPath(sharedPath, localID));
    }
    // Objects the main thread finishes one by one stay in the loading table for it. One read
    // earlier as a reference (of the preload data, say) was passed over by the loads above and
    // is handed over here: else only a later read of it would take it out of the table, and in
    // a scene that never reads it, it would stay there unregistered for good.
    for (int32_t& id : taken)
        if (Object* object = persistent.FindLoadingObject(id); object == nullptr || NeedsMainThreadIntegration(object->GetRuntimeType()))
        {
            if (object != nullptr)
                PushInstanceID(id);
            id = 0;
        }

    {
        // Level objects are the scene's own: loaded as fresh, non-persistent objects.
        PersistentManagerLockScope lock(persistent, kLockFiles, kLockNone);
        dynamic_array<int32_t> levelInstanceIDs(kMemTempAlloc);
        levelInstanceIDs.resize_initialized(levelIDs.size());
        if (!levelIDs.empty())
            persistent.LoadFileObjects(levelPath, levelIDs.data(), levelInstanceIDs.data(), int32_t(levelIDs.size()), 1, &progress, kLockFiles);
        for (size_t i = 0; i < levelIDs.size(); ++i)
        {
            if (IsSceneObjectListClass(levelTypes[i]))
                m_Scene->objects.push_back(levelInstanceIDs[i]);
            taken.push_back(NeedsMainThreadIntegration(levelTypes[i]) ? 0 : levelInstanceIDs[i]);
        }
        persistent.TakeLoadedIntoQueue(taken.data(), int32_t(taken.size()), *m_AwakeQueue, kLockNone);
        // Objects read only as link targets (of damaged entries, mostly) are taken by nothing
        // above, and a scene that is refused never reads them: the level's own and the damaged
        // go with the scene's damaged objects, assets of other files to the main thread.
        dynamic_array<int32_t> strays(kMemTempAlloc);
        persistent.TakeStrayLoaded(persistent.InsertPathName(levelPath, 1), m_HandedOver, *m_AwakeQueue, strays, kLockFiles);
        for (int32_t id : strays)
            PushInstanceID(id);
    }

    // Script hosts of scriptable-object scripts belong to the scene's object list.
    Object* lightmapSettings = nullptr;
    for (int bucket = 0; bucket < kPostLoadBucketCount; ++bucket)
        for (const PostLoadQueue::Entry& entry : m_AwakeQueue->GetBucketEntries(bucket))
        {
            if (entry.type->IsDerivedFrom(MonoBehaviour::GetTypeStatic()) && static_cast<MonoBehaviour*>(entry.object)->IsScriptableObjectHost())
                m_Scene->objects.push_back(entry.instanceID);
            if (lightmapSettings == nullptr && IsOfNamedClass(entry.type, TypeRecords::LightmapSettings))
                lightmapSettings = entry.object;
        }
    if (ISceneLoadHooks* hooks = gSceneLoadHooks.Get())
        hooks->SceneLightingLoaded(m_Scene->handle, lightmapSettings);

    // The loaded objects stay; the files close unless kept open.
    if (!persistent.IsPathKept(levelPath))
        persistent.UnloadSerializedFile(levelPath, false);
    if (hasShared && !persistent.IsPathKept(sharedPath))
        persistent.UnloadSerializedFile(sharedPath, false);
    m_Progress = 0.9f;
    m_Performed.store(true, std::memory_order_release);
}

bool LoadSceneOperation::DrainLoadedQueues(int budgetMs)
{
    const int64_t start = NowNanoseconds();
    auto withinBudget = [&] { return (NowNanoseconds() - start) / 1000000 < budgetMs; };
    PersistentManager* persistent = HasPersistentManager() ? &GetPersistentManager() : nullptr;
    while (withinBudget())
    {
        const LoadedObjectEntry* entry = PeekQueue(m_Queues.entries, m_EntriesRead);
        if (entry == nullptr)
            break;
        ISceneLoadHooks* hooks = gSceneLoadHooks.Get();
        if ((hooks != nullptr && !hooks->IsUploadComplete(entry->first, entry->second)) || persistent == nullptr || !persistent->TryLockLoadingTable())
            return false;
        persistent->IntegrateOneObject(entry->instanceID);
        ++m_EntriesRead;
    }
    while (withinBudget())
    {
        const int32_t* id = PeekQueue(m_Queues.instanceIDs, m_IDsRead);
        if (id == nullptr)
            break;
        if (persistent == nullptr || !persistent->TryLockLoadingTable())
            return false;
        persistent->IntegrateOneObject(*id);
        ++m_IDsRead;
    }
    return PeekQueue(m_Queues.entries, m_EntriesRead) == nullptr && PeekQueue(m_Queues.instanceIDs, m_IDsRead) == nullptr;
}

bool LoadSceneOperation::IntegrateTimeSliced(int budgetMs)
{
    const bool performed = m_Performed.load(std::memory_order_acquire);
    if (!DrainLoadedQueues(budgetMs))
        return false;
    if (!performed)
        return true;
    // Never integrate in the frame in which the queues were found drained after loading.
    if (!m_IntegrationDelayed)
    {
        m_IntegrationDelayed = true;
        return false;
    }
    return true;
}

void LoadSceneOperation::AwakeSceneObjects()
{
    RuntimeSceneManager& manager = *GetRuntimeSceneManager();
    manager.RegisterLevelManagers(*m_Scene, *m_AwakeQueue);
    if (m_LoadMode != kSceneLoadAdditive)
        manager.InstallLevelManagers(*m_Scene);
    GlobalCallbacks::Get().sceneObjectsAboutToWake.Invoke(m_Scene->handle, m_AwakeQueue, m_LoadMode);
    m_AwakeQueue->InitAfterLoadAll(kInitAfterLoadForgetActivity);
    GlobalCallbacks::Get().sceneObjectsWoken.Invoke(m_Scene->handle, m_AwakeQueue, m_LoadMode);
}

bool LoadSceneOperation::RegisterSceneObjects()
{
    m_AwakeQueue->RegisterAllObjects();
    if (m_AwakeQueue->GetRefusedCount() == 0)
        return true;
    core::string message("The scene '");
    message += m_Scene->name;
    message += "' cannot be played as built: ";
    message += std::to_string(m_AwakeQueue->GetRefusedCount()).c_str();
    message += " of its objects were not loaded.";
    ErrorString(message.c_str());
    // Nothing of it wakes, so nothing of it would ever be unloaded: its own objects go now.
    m_AwakeQueue->DestroyUnstored();
    GlobalCallbacks::Get().sceneObjectsRefused.Invoke();
    return false;
}

void LoadSceneOperation::IntegrateSingleLoad()
{
    RuntimeSceneManager& manager = *GetRuntimeSceneManager();
    if (ISceneLoadHooks* hooks = gSceneLoadHooks.Get())
        hooks->ReleaseKeyboardFocus();

    // Survivors keep the do-not-unload mark through the world unload, then lose it again.
    dynamic_array<int32_t> survivors(kMemTempAlloc);
    manager.CollectDontDestroyOnLoadObjects(survivors);
    dynamic_array<int32_t> marked(kMemTempAlloc);
    for (int32_t id : survivors)
        if (Object* object = Object::IDToPointer(id); object != nullptr && (object->GetHideFlags() & kHideFlagDontUnload) == 0)
        {
            object->SetHideFlags(object->GetHideFlags() | kHideFlagDontUnload);
            marked.push_back(id);
        }

    InvokeLoadingProgress(true);
    if (ISceneLoadHooks* hooks = gSceneLoadHooks.Get())
        hooks->PrepareWorldChange();
    UnloadLevelObjects();
    for (int32_t id : marked)
        if (Object* object = Object::IDToPointer(id))
            object->SetHideFlags(object->GetHideFlags() & ~kHideFlagDontUnload);

    if (ISceneLoadHooks* hooks = gSceneLoadHooks.Get())
        hooks->ResetInputState();
    if (!RegisterSceneObjects())
        return;
    AwakeSceneObjects();
    ResetEngineStateAfterLevelLoad();

    InvokeLoadingProgress(true);
    if (m_LoadMode != kSceneLoadFirst)
    {
        MessageData argument = MessageData::Int(m_Scene->buildIndex);
        SendMessageToEveryone(kLevelWasLoaded, argument);
    }
    GlobalCallbacks::Get().levelLoaded.Invoke();
    if (TimeManager* time = GetTimeManagerPtr())
        time->NotifySceneLoaded();
}

void LoadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager& manager = *GetRuntimeSceneManager();
    manager.PushIntegratingScene(m_Scene);
    // Realtime GI waits for the scene's GI data before it solves again.
    if (IEnlighten* enlighten = GetIEnlighten())
        enlighten->SetSceneDataPending();
    m_Queues.Destroy();
    InvokeLoadingProgress(true);
    switch (m_LoadMode)
    {
        case kSceneLoadAdditive:
            if (RegisterSceneObjects())
                AwakeSceneObjects();
            InvokeLoadingProgress(true);
            break;
        case kSceneLoadFirst:
            IntegrateSingleLoad();
            InvokeLoadingProgress(true);
            if (Object* physics = GetGlobalManagerPtr(kPhysicsManagerSlot))
                physics->InitAfterLoad(kInitAfterLoadDefault);
            break;
        default:
            IntegrateSingleLoad();
            break;
    }
    InvokeLoadingProgress(true);
    manager.FinishSceneLoad(m_Scene, m_LoadMode);
    if (m_LoadMode == kSceneLoadFirst)
        if (RuntimeInitializeOnLoadManager* runOnLoad = GetRuntimeInitializeOnLoadManager())
            ExecuteInitializeOnLoad(*runOnLoad, false);
    // Emptied: the woken objects are the scene's now.
    VX_DELETE(m_AwakeQueue, kMemFile);
    m_AwakeQueue = VX_NEW(PostLoadQueue, kMemFile, kMemFile);
    m_Progress = 1.0f;
}
