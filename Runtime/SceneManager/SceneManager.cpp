#include "Runtime/SceneManager/SceneManager.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/PostLoadQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/GarbageCollectSharedAssets.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/PreloadManager/PreloadManager.h"

namespace
{
RuntimeSceneManager* s_SceneManager = nullptr;

// Destroys through the checked destruction; without it installed, non-game objects are
// deleted plainly and game objects are left (they cannot be torn down safely here).
void DestroyThroughHighLevel(Object* object)
{
    if (DestroyObjectHighLevelFunction* destroy = GetDestroyObjectHighLevelFunction())
        destroy(object, false);
    else if (!object->Is<GameObject>() && !object->Is<Vexal::Component>())
        DeleteObjectInternal(object);
}

RuntimeScene* NewScene()
{
    return VX_NEW(RuntimeScene, kMemSceneManager, kMemSceneManager);
}

core::string NameFromPath(const core::string& path)
{
    const char* text = path.c_str();
    const char* slash = std::strrchr(text, '/');
    const char* start = slash != nullptr ? slash + 1 : text;
    const char* dot = std::strrchr(start, '.');
    return core::string(start, dot != nullptr ? size_t(dot - start) : std::strlen(start), kMemSceneManager);
}

bool EqualsNoCase(const char* a, const char* b, size_t bLength)
{
    return std::strlen(a) == bLength && strncasecmp(a, b, bLength) == 0;
}

int32_t GetSceneIndex(const BuildSettings& settings, const core::string& name)
{
    const char* wanted = name.c_str();
    const bool hasSlash = std::strchr(wanted, '/') != nullptr;
    for (size_t i = 0; i < settings.scenes.size(); ++i)
    {
        if (!hasSlash)
        {
            core::string last = NameFromPath(settings.scenes[i]);
            if (EqualsNoCase(wanted, last.c_str(), last.size()))
                return int32_t(i);
        }
        else if (EqualsNoCase(wanted, settings.scenes[i].c_str(), settings.scenes[i].size()))
            return int32_t(i);
    }
    if (!hasSlash)
        return -1;
    for (size_t i = 0; i < settings.scenes.size(); ++i)
    {
        const char* entry = settings.scenes[i].c_str();
        const char* dot = std::strrchr(entry, '.');
        const char* slash = std::strrchr(entry, '/');
        size_t length = (dot != nullptr && (slash == nullptr || dot > slash)) ? size_t(dot - entry) : std::strlen(entry);
        if (EqualsNoCase(wanted, entry, length))
            return int32_t(i);
        if (strncasecmp(entry, "Assets/", 7) == 0 && length >= 7 && EqualsNoCase(wanted, entry + 7, length - 7))
            return int32_t(i);
    }
    return -1;
}

core::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string Format(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    return core::string(buffer, kMemString);
}
} // namespace

Slot<ISceneManagerEvents> gSceneManagerEvents("ISceneManagerEvents");

RuntimeScene::RuntimeScene(MemLabelId label) : ThreadSharedObject<RuntimeScene>(label), handle(GenerateInstanceID()) {}

RuntimeSceneManager::RuntimeSceneManager() : m_DontDestroyOnLoad(NewScene())
{
    m_DontDestroyOnLoad->path = "DontDestroyOnLoad";
    m_DontDestroyOnLoad->name = "DontDestroyOnLoad";
    m_DontDestroyOnLoad->loadState = kSceneLoaded;
    GlobalCallbacks::Get().sceneUnloaded.Register(&OnSceneUnloaded);
    GlobalCallbacks::Get().activeSceneChanged.Register(&OnActiveSceneChanged);
    GlobalCallbacks::Get().garbageCollection.Register(&MarkLevelManagers);
}

void RuntimeSceneManager::MarkLevelManagers(GarbageCollectorThreadState* state)
{
    if (s_SceneManager == nullptr || state == nullptr)
        return;
    for (RuntimeScene* scene : s_SceneManager->m_Scenes)
        for (int32_t id : scene->levelManagers)
            MarkInstanceID(id, *state);
}

void RuntimeSceneManager::OnSceneUnloaded(int32_t handle)
{
    if (ISceneManagerEvents* events = gSceneManagerEvents.Get())
        events->SceneUnloaded(handle);
}

void RuntimeSceneManager::OnActiveSceneChanged(int32_t previous, int32_t current)
{
    if (ISceneManagerEvents* events = gSceneManagerEvents.Get())
        events->ActiveSceneChanged(previous, current);
}

Object* RuntimeScene::GetLevelManager(int32_t slot) const
{
    if (slot < kFirstLevelManagerSlot || slot >= kManagerSlotCount)
        return nullptr;
    return Object::IDToPointer(levelManagers[slot - kFirstLevelManagerSlot]);
}

RuntimeSceneManager::~RuntimeSceneManager()
{
    GlobalCallbacks::Get().sceneUnloaded.Unregister(&OnSceneUnloaded);
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&OnActiveSceneChanged);
    GlobalCallbacks::Get().garbageCollection.Unregister(&MarkLevelManagers);
    for (RuntimeScene* scene : m_Loading)
        scene->Release();
    for (RuntimeScene* scene : m_Scenes)
    {
        DetachSceneRoots(*scene);
        scene->Release();
    }
    DetachSceneRoots(*m_DontDestroyOnLoad);
    m_DontDestroyOnLoad->Release();
}

RuntimeScene* RuntimeSceneManager::GetSceneByHandle(int32_t handle)
{
    for (RuntimeScene* scene : m_Scenes)
        if (scene->handle == handle)
            return scene;
    return m_DontDestroyOnLoad->handle == handle ? m_DontDestroyOnLoad : nullptr;
}

RuntimeScene* RuntimeSceneManager::GetActiveScene()
{
    if (m_Active != nullptr)
        return m_Active;
    return m_Integrating.empty() ? nullptr : m_Integrating.back();
}

ResolvedScene RuntimeSceneManager::ResolveSceneToLoad(const core::string& name, int32_t buildIndex)
{
    ResolvedScene result;
    BuildSettings* settings = GetBuildSettingsPtr();
    if (settings == nullptr)
        return result;
    int32_t index = buildIndex;
    if (buildIndex == -1)
        index = GetSceneIndex(*settings, name);
    if (index < 0 || index >= settings->GetSceneCount() || size_t(index) >= settings->levelFileNames.size())
        return result;
    result.scenePath = settings->scenes[index];
    result.levelFileName = settings->levelFileNames[index];
    result.buildIndex = index;
    if (!result.scenePath.empty() || !result.levelFileName.empty())
    {
        result.sharedAssetsName = Format("sharedassets%d.assets", index);
        result.found = true;
    }
    return result;
}

LoadSceneOperation* RuntimeSceneManager::LoadSceneAsyncNameIndex(const core::string& name, int32_t buildIndex, SceneLoadParameters parameters)
{
    ResolvedScene resolved = ResolveSceneToLoad(name, buildIndex);
    if (!resolved.found)
    {
        if (buildIndex >= 0)
            ErrorString(Format("Scene with build index: %d couldn't be loaded because it has not been added to the build settings.\nTo add a scene to the build settings use the menu File->Build Settings...", buildIndex).c_str());
        else if (!name.empty())
            ErrorString(Format("Scene '%s' couldn't be loaded because it has not been added to the build settings or the AssetBundle has not been loaded.\nTo add a scene to the build settings use the menu File->Build Settings...", name.c_str()).c_str());
        else
            ErrorString(Format("Cannot load scene: Invalid scene name (empty string) and invalid build index %d", buildIndex).c_str());
        return nullptr;
    }
    return LoadScene(resolved.scenePath, resolved.levelFileName, resolved.sharedAssetsName, resolved.buildIndex, parameters);
}

LoadSceneOperation* RuntimeSceneManager::LoadScene(const core::string& scenePath, const core::string& levelFileName, const core::string& sharedAssetsName,
                                                   int32_t buildIndex, SceneLoadParameters parameters, RuntimeScene** outScene, const uint8_t* guid)
{
    RuntimeScene* scene = NewScene();
    if (guid != nullptr)
        std::memcpy(scene->guid, guid, sizeof(scene->guid));
    scene->path = scenePath;
    scene->name = NameFromPath(scenePath);
    scene->sharedAssetsName = sharedAssetsName;
    scene->buildIndex = buildIndex;
    if ((parameters.localPhysicsFlags & kLocalPhysics2D) != 0)
        if (IPhysics2D* physics = GetIPhysics2D())
            scene->physicsScene2D = physics->CreatePhysicsScene();
    m_Scenes.push_back(scene);

    LoadSceneOperation* operation = VX_NEW(LoadSceneOperation, kMemFile, scene, levelFileName, parameters.loadMode, parameters.mustCompleteNextFrame);
    scene->loadState = kSceneLoading;
    scene->AddRef();
    m_Loading.push_back(scene);
    GetPreloadManager().AddOperation(operation);
    if (parameters.loadMode == kSceneLoadSingle)
        CreateUnloadUnusedAssetsOperation(true, false)->Release();
    if (outScene != nullptr)
        *outScene = scene;
    return operation;
}

RuntimeScene* RuntimeSceneManager::LoadSceneSynchronous(const core::string& scenePath, const core::string& levelFileName, const core::string& sharedAssetsName,
                                                        int32_t buildIndex, SceneLoadParameters parameters, const uint8_t* guid)
{
    parameters.mustCompleteNextFrame = true;
    RuntimeScene* scene = nullptr;
    LoadSceneOperation* operation = LoadScene(scenePath, levelFileName, sharedAssetsName, buildIndex, parameters, &scene, guid);
    GetPreloadManager().WaitForAllAsyncOperationsToComplete();
    operation->Release();
    return scene;
}

RuntimeScene* RuntimeSceneManager::CreateEmptyScene()
{
    RuntimeScene* scene = NewScene();
    scene->loadState = kSceneLoaded;
    m_Scenes.push_back(scene);
    PostLoadQueue none(kMemTempAlloc);
    RegisterLevelManagers(*scene, none);
    SetActiveScene(scene);
    return scene;
}

void RuntimeSceneManager::RemoveFromList(dynamic_array<RuntimeScene*>& list, RuntimeScene* scene)
{
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == scene)
        {
            list.erase(list.begin() + i);
            scene->Release();
            return;
        }
}

void RuntimeSceneManager::FinishSceneLoad(RuntimeScene* scene, int32_t mode)
{
    (void)scene;
    RuntimeScene* popped = m_Integrating.back();
    m_Integrating.pop_back();
    popped->loadState = kSceneLoaded;
    RemoveFromList(m_Loading, popped);
    if (m_Active == nullptr)
        SetActiveScene(popped);
    if (ISceneManagerEvents* events = gSceneManagerEvents.Get())
        events->SceneLoaded(popped->handle, mode);
}

bool RuntimeSceneManager::SetActiveScene(RuntimeScene* scene)
{
    if (scene == nullptr || scene->loadState != kSceneLoaded || scene == m_Active)
        return false;
    RuntimeScene* previous = m_Active;
    m_Active = scene;
    InstallLevelManagers(*scene);
    GlobalCallbacks::Get().activeSceneChanged.Invoke(previous != nullptr ? previous->handle : 0, scene->handle);
    return true;
}

bool RuntimeSceneManager::CanUnloadScene(RuntimeScene* scene)
{
    bool listed = false;
    int loaded = 0;
    for (RuntimeScene* s : m_Scenes)
    {
        listed = listed || s == scene;
        loaded += s->loadState == kSceneLoaded;
    }
    if (!listed || scene->loadState == kSceneLoading || scene->loadState == kSceneUnloading)
        return false;
    if (scene->loadState == kSceneLoaded && loaded == 1)
    {
        WarningString(Format("Unloading the last loaded scene %s(build index: %d), is not supported. Please use SceneManager.LoadScene()/EditorSceneManager.OpenScene() to switch to another scene.",
                             scene->path.c_str(), scene->buildIndex)
                          .c_str());
        return false;
    }
    return true;
}

void RuntimeSceneManager::UnloadSceneContents(RuntimeScene* scene, bool deleteSceneObjects)
{
    scene->loadState = kSceneUnloading;
    if (scene == m_Active)
    {
        for (RuntimeScene* other : m_Scenes)
            if (other != scene && other->loadState == kSceneLoaded)
            {
                SetActiveScene(other);
                break;
            }
        if (m_Active == scene)
            m_Active = nullptr;
    }
    while (!scene->roots.empty())
    {
        Transform* root = scene->roots.begin()->GetOwner();
        if (root->GetGameObjectPtr() != nullptr)
            DestroyThroughHighLevel(root->GetGameObjectPtr());
        // The destroy unlinks the root; when it refused (or none is installed) detach it here.
        if (!scene->roots.empty() && scene->roots.begin()->GetOwner() == root)
            RemoveRootFromScene(*root);
    }
    if (deleteSceneObjects)
        for (int32_t id : scene->objects)
            if (Object* object = Object::IDToPointer(id))
                DeleteObjectInternal(object);
    scene->objects.clear();
    GlobalCallbacks::Get().sceneUnloaded.Invoke(scene->handle);
    DestroyLevelManagers(*scene);
    if (IPhysics2D* physics = GetIPhysics2D(); physics != nullptr && scene->physicsScene2D != -1 && scene->physicsScene2D != physics->GetDefaultPhysicsScene())
    {
        physics->DestroyPhysicsScene(scene->physicsScene2D);
        scene->physicsScene2D = physics->GetDefaultPhysicsScene();
    }
    scene->loadState = kSceneNotLoaded;
}

bool RuntimeSceneManager::UnloadScene(RuntimeScene* scene, bool deleteSceneObjects)
{
    if (scene == nullptr || !CanUnloadScene(scene))
        return false;
    UnloadSceneContents(scene, deleteSceneObjects);
    RemoveFromList(m_Scenes, scene);
    return true;
}

void RuntimeSceneManager::UnloadAllScenesForSingleLoad()
{
    for (RuntimeScene* scene : m_Scenes)
        if (scene->loadState == kSceneLoaded || scene->loadState == kSceneUnloading)
        {
            scene->loadState = kSceneUnloading;
            GlobalCallbacks::Get().sceneUnloaded.Invoke(scene->handle);
        }
    dynamic_array<RuntimeScene*> kept(kMemDynamicArray);
    for (RuntimeScene* scene : m_Scenes)
    {
        if (scene->loadState == kSceneLoading)
        {
            kept.push_back(scene);
            continue;
        }
        if (scene->loadState == kSceneUnloading)
        {
            DestroyLevelManagers(*scene);
            DetachSceneRoots(*scene);
        }
        scene->Release();
    }
    m_Scenes.swap(kept);
    m_Active = nullptr;
}

void RuntimeSceneManager::CleanupLoadingScenes()
{
    for (RuntimeScene* scene : m_Loading)
    {
        scene->Release();
        UnloadSceneContents(scene, false);
        RemoveFromList(m_Scenes, scene);
    }
    m_Loading.clear();
}

void RuntimeSceneManager::MergeScenes(RuntimeScene* source, RuntimeScene* destination)
{
    if (source == nullptr || destination == nullptr || source == destination)
        return;
    for (TransformListNode* node = source->roots.begin(); node != source->roots.end(); node = node->GetNext())
    {
        Transform* root = node->GetOwner();
        root->SetSceneField(destination);
        if (root->GetGameObjectPtr() != nullptr)
            NotifyGameObjectSceneChange(*root->GetGameObjectPtr(), destination, source);
    }
    destination->roots.append(source->roots);
    GlobalCallbacks::Get().scenesMerged.Invoke(source->handle, destination->handle);
    UnloadScene(source, false);
}

bool RuntimeSceneManager::DontDestroyOnLoad(Object* object)
{
    GameObject* gameObject = nullptr;
    if (object != nullptr && object->Is(GameObject::GetTypeStatic()))
        gameObject = static_cast<GameObject*>(object);
    else if (object != nullptr && object->Is(Vexal::Component::GetTypeStatic()))
        gameObject = static_cast<Vexal::Component*>(object)->GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    Transform* transform = gameObject->QueryComponent<Transform>();
    if (transform != nullptr && transform->GetParent() == nullptr)
    {
        RuntimeScene* old = transform->GetSceneField();
        if (old == m_DontDestroyOnLoad)
            return true;
        transform->GetSceneRootNode().RemoveFromList();
        m_DontDestroyOnLoad->roots.push_back(transform->GetSceneRootNode());
        transform->SetSceneField(m_DontDestroyOnLoad);
        NotifyGameObjectSceneChange(*gameObject, m_DontDestroyOnLoad, old);
        return true;
    }
    WarningString("DontDestroyOnLoad only work for root GameObjects or components on root GameObjects.");
    return false;
}

void RuntimeSceneManager::DetachSceneRoots(RuntimeScene& scene)
{
    while (!scene.roots.empty())
    {
        TransformListNode* node = scene.roots.begin();
        node->GetOwner()->SetSceneField(nullptr);
        node->RemoveFromList();
    }
}

void RuntimeSceneManager::AddRootToScene(RuntimeScene& scene, Transform& root)
{
    if (root.GetSceneRootNode().IsInList())
        return;
    scene.roots.push_back(root.GetSceneRootNode());
    root.SetSceneField(&scene);
}

void RuntimeSceneManager::RemoveRootFromScene(Transform& root)
{
    root.GetSceneRootNode().RemoveFromList();
    root.SetSceneField(nullptr);
}

void RuntimeSceneManager::NotifyGameObjectSceneChange(GameObject& gameObject, RuntimeScene* newScene, RuntimeScene* oldScene)
{
    if (newScene == oldScene)
        return;
    GlobalCallbacks::Get().gameObjectSceneChanged.Invoke(&gameObject, newScene != nullptr ? newScene->handle : 0);
    // Components move to the new scene's physics scene by re-activation.
    // Outside any scene a game object is in the default 2D physics scene.
    const int32_t old3D = oldScene != nullptr ? oldScene->physicsScene3D : -1, old2D = oldScene != nullptr ? oldScene->physicsScene2D : 0;
    const int32_t new3D = newScene != nullptr ? newScene->physicsScene3D : -1, new2D = newScene != nullptr ? newScene->physicsScene2D : 0;
    if ((old3D != new3D || old2D != new2D) && gameObject.IsActiveInHierarchy())
    {
        gameObject.Deactivate(DeactivateNormal);
        gameObject.Activate();
    }
    const int64_t oldMark = oldScene != nullptr ? oldScene->orderMark : INT64_MIN, newMark = newScene != nullptr ? newScene->orderMark : INT64_MIN;
    if (oldMark != newMark)
        GlobalCallbacks::Get().rootOrderChanged.Invoke(&gameObject);
}

void RuntimeSceneManager::RegisterLevelManagers(RuntimeScene& scene, PostLoadQueue& awakeQueue)
{
    for (int32_t& id : scene.levelManagers)
        id = 0;
    for (int32_t slot = kFirstLevelManagerSlot; slot < kManagerSlotCount; ++slot)
    {
        const RuntimeTypeInfo* type = GetManagerSlotClass(slot);
        if (type == nullptr)
            continue;
        int32_t& stored = scene.levelManagers[slot - kFirstLevelManagerSlot];
        for (int bucket = 0; bucket < kPostLoadBucketCount; ++bucket)
            for (const PostLoadQueue::Entry& entry : awakeQueue.GetBucketEntries(bucket))
            {
                if (entry.type != type)
                    continue;
                if (stored != 0)
                    ErrorString(Format("Multiple managers are loaded of type: %s", type->className).c_str());
                else if (entry.object->Is<LevelGameManager>())
                    stored = entry.instanceID;
            }
        if (stored != 0)
            continue;
        if (Object* created = Object::Produce(type, type, 0, kMemBaseObject, CreationMode::Default))
        {
            created->ResetToDefaults();
            created->InitAfterLoad(kInitAfterLoadDefault);
            created->SetName(type->className);
            stored = created->GetInstanceID();
        }
    }
}

void RuntimeSceneManager::InstallLevelManagers(RuntimeScene& scene)
{
    for (int32_t slot = kFirstLevelManagerSlot; slot < kManagerSlotCount; ++slot)
        if (Object* manager = scene.GetLevelManager(slot))
            SetGlobalManager(slot, manager);
}

void RuntimeSceneManager::DestroyLevelManagers(RuntimeScene& scene)
{
    for (int32_t& id : scene.levelManagers)
    {
        if (Object* manager = Object::IDToPointer(id))
            DestroyThroughHighLevel(manager);
        id = 0;
    }
}

void RuntimeSceneManager::CollectRootsForWorldUnload(dynamic_array<int32_t>& out)
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    FindObjectsOfType(GameObject::GetTypeStatic(), gameObjects, false);
    for (Object* object : gameObjects)
        if (!object->IsPersistent() && (object->GetHideFlags() & kHideFlagDontUnload) == 0)
            out.push_back(object->GetInstanceID());
}

void RuntimeSceneManager::CollectScenesInUse(dynamic_array<RuntimeScene*>& out)
{
    for (RuntimeScene* scene : m_Scenes)
        if (scene->loadState != kSceneNotLoaded)
            out.push_back(scene);
}

namespace
{
void CollectHierarchy(Transform& transform, dynamic_array<int32_t>& out)
{
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        out.push_back(gameObject->GetInstanceID());
        for (int i = 0; i < gameObject->GetComponentCount(); ++i)
            if (Vexal::Component* component = gameObject->GetComponentPtrAtIndex(i))
                out.push_back(component->GetInstanceID());
    }
    for (size_t i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChild(int(i)))
            CollectHierarchy(*child, out);
}
} // namespace

void RuntimeSceneManager::CollectDontDestroyOnLoadObjects(dynamic_array<int32_t>& out)
{
    for (TransformListNode* node = m_DontDestroyOnLoad->roots.begin(); node != m_DontDestroyOnLoad->roots.end(); node = node->GetNext())
        CollectHierarchy(*node->GetOwner(), out);
}

RuntimeSceneManager* GetRuntimeSceneManager() { return s_SceneManager; }

uint64_t GetSceneCullingMask(int32_t sceneHandle)
{
    const RuntimeScene* scene = s_SceneManager != nullptr ? s_SceneManager->GetSceneByHandle(sceneHandle) : nullptr;
    // Outside every scene an object is seen by every camera, and an overlay canvas draws nowhere.
    return scene != nullptr ? scene->cullingMask : ~uint64_t(0);
}

uint64_t GetSceneCullingMask(const GameObject* gameObject) { return GetSceneCullingMask(gameObject != nullptr ? gameObject->GetSceneHandle() : -1); }

void CreateRuntimeSceneManager()
{
    if (s_SceneManager == nullptr)
    {
        s_SceneManager = VX_NEW(RuntimeSceneManager, kMemSceneManager);
        gTransformSceneHooks.Install(s_SceneManager);
    }
}

void DestroyRuntimeSceneManager()
{
    if (s_SceneManager == nullptr)
        return;
    gTransformSceneHooks.Uninstall(s_SceneManager);
    VX_DELETE(s_SceneManager, kMemSceneManager);
    s_SceneManager = nullptr;
}
