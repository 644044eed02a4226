#include "Runtime/SceneManager/SceneManager.h"
#include <cstdio>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/PostLoadQueue.h"

namespace
{
RuntimeSceneManager* s_SceneManager = nullptr;
SceneObjectDestroyFunction* s_DestroyFunction = nullptr;
ISceneManagerEvents* s_Events = nullptr;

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

void SetSceneObjectDestroyFunction(SceneObjectDestroyFunction* function) { s_DestroyFunction = function; }
void SetSceneManagerEvents(ISceneManagerEvents* events) { s_Events = events; }

RuntimeScene::RuntimeScene(MemLabelId label) : ThreadSharedObject<RuntimeScene>(label), handle(GenerateInstanceID()) {}

RuntimeSceneManager::RuntimeSceneManager() : m_DontDestroyOnLoad(NewScene())
{
    m_DontDestroyOnLoad->path = "DontDestroyOnLoad";
    m_DontDestroyOnLoad->name = "DontDestroyOnLoad";
    m_DontDestroyOnLoad->loadState = kSceneLoaded;
}

RuntimeSceneManager::~RuntimeSceneManager()
{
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
                                                   int32_t buildIndex, SceneLoadParameters parameters, RuntimeScene** outScene)
{
    RuntimeScene* scene = NewScene();
    scene->path = scenePath;
    scene->name = NameFromPath(scenePath);
    scene->sharedAssetsName = sharedAssetsName;
    scene->buildIndex = buildIndex;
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

RuntimeScene* RuntimeSceneManager::CreateEmptyScene()
{
    RuntimeScene* scene = NewScene();
    scene->loadState = kSceneLoaded;
    m_Scenes.push_back(scene);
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
    if (s_Events != nullptr)
        s_Events->SceneLoaded(popped->handle, mode);
}

bool RuntimeSceneManager::SetActiveScene(RuntimeScene* scene)
{
    if (scene == nullptr || scene->loadState != kSceneLoaded || scene == m_Active)
        return false;
    RuntimeScene* previous = m_Active;
    m_Active = scene;
    if (s_Events != nullptr)
        s_Events->ActiveSceneChanged(previous != nullptr ? previous->handle : 0, scene->handle);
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
        if (s_DestroyFunction != nullptr && root->GetGameObjectPtr() != nullptr)
            s_DestroyFunction(root->GetGameObjectPtr());
        // The destroy unlinks the root; without one (or when it refused) detach it ourselves.
        if (!scene->roots.empty() && scene->roots.begin()->GetOwner() == root)
            RemoveRootFromScene(*root);
    }
    if (deleteSceneObjects && s_DestroyFunction != nullptr)
        for (int32_t id : scene->objects)
            if (Object* object = Object::IDToPointer(id))
                s_DestroyFunction(object);
    scene->objects.clear();
    if (s_Events != nullptr)
        s_Events->SceneUnloaded(scene->handle);
    for (int32_t& id : scene->levelManagers)
        id = 0;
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
            if (s_Events != nullptr)
                s_Events->SceneUnloaded(scene->handle);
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
            for (int32_t& id : scene->levelManagers)
                id = 0;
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
    // Physics scenes are not created per scene here, so nothing needs re-activation.
    (void)gameObject;
    (void)newScene;
    (void)oldScene;
}

RuntimeSceneManager* GetRuntimeSceneManager() { return s_SceneManager; }

void CreateRuntimeSceneManager()
{
    if (s_SceneManager == nullptr)
    {
        s_SceneManager = VX_NEW(RuntimeSceneManager, kMemSceneManager);
        SetITransformSceneHooks(s_SceneManager);
    }
}

void DestroyRuntimeSceneManager()
{
    if (s_SceneManager == nullptr)
        return;
    if (GetITransformSceneHooks() == s_SceneManager)
        SetITransformSceneHooks(nullptr);
    VX_DELETE(s_SceneManager, kMemSceneManager);
    s_SceneManager = nullptr;
}

LoadSceneOperation::LoadSceneOperation(RuntimeScene* scene, const core::string& levelFile, int32_t mode, bool mustCompleteNextFrame)
    : LoadOperation(kMemFile), m_Scene(scene), m_LoadMode(mode), m_MustCompleteNextFrame(mustCompleteNextFrame)
{
    m_Scene->AddRef();
    m_LevelFile = levelFile;
}

LoadSceneOperation::~LoadSceneOperation()
{
    m_Scene->Release();
}

void LoadSceneOperation::Perform()
{
    if (HasPersistentManager() && !m_LevelFile.empty())
    {
        PersistentManager& persistent = GetPersistentManager();
        dynamic_array<int64_t> localIDs(kMemFile);
        persistent.ListFileObjects(m_LevelFile.c_str(), localIDs);
        m_LoadedIDs.resize_initialized(localIDs.size());
        if (!localIDs.empty())
            persistent.LoadFileObjects(m_LevelFile.c_str(), localIDs.data(), m_LoadedIDs.data(), int32_t(localIDs.size()), 0, nullptr, kLockNone);
    }
    m_Progress = 0.9f;
    m_Performed.store(true, std::memory_order_release);
}

bool LoadSceneOperation::IntegrateTimeSliced(int)
{
    if (!m_Performed.load(std::memory_order_acquire))
        return true;
    // Never integrate in the frame in which the loaded objects were found ready.
    if (!m_IntegrationDelayed)
    {
        m_IntegrationDelayed = true;
        return false;
    }
    return true;
}

void LoadSceneOperation::IntegrateMainThread()
{
    RuntimeSceneManager& manager = *GetRuntimeSceneManager();
    manager.PushIntegratingScene(m_Scene);
    m_Queues.Destroy();
    if (m_LoadMode != kSceneLoadAdditive)
        manager.UnloadAllScenesForSingleLoad();
    if (HasPersistentManager() && !m_LoadedIDs.empty())
    {
        PostLoadQueue queue(kMemFile);
        GetPersistentManager().TakeLoadedIntoQueue(m_LoadedIDs.data(), int32_t(m_LoadedIDs.size()), queue);
        queue.RegisterAllObjects();
        queue.InitAfterLoadAll(0);
    }
    manager.FinishSceneLoad(m_Scene, m_LoadMode);
    m_Progress = 1.0f;
}
