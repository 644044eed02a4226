#pragma once
// The scenes of the running player: build-list resolution, background scene loads,
// single and additive loading, the active scene, unloading and "DontDestroyOnLoad".
#include <cstdint>
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/SharedObject.h"

class Object;
class GameObject;

enum SceneLoadState : int32_t
{
    kSceneNotLoaded = 0,
    kSceneLoading = 1,
    kSceneLoaded = 2,
    kSceneUnloading = 3,
};

enum SceneLoadMode : int32_t
{
    kSceneLoadSingle = 0,
    kSceneLoadAdditive = 1,
    kSceneLoadFirst = 2,
};

struct RuntimeScene : ThreadSharedObject<RuntimeScene>
{
    explicit RuntimeScene(MemLabelId label);

    int32_t GetBuildIndex() const { return buildIndex; }
    int32_t GetHandle() const { return handle; }

    int32_t handle = 0;
    core::string path{kMemSceneManager};
    core::string name{kMemSceneManager};
    core::string sharedAssetsName{kMemSceneManager};
    uint8_t guid[16] = {};
    int32_t buildIndex = -1;
    int32_t loadState = kSceneNotLoaded;
    int32_t levelManagers[4] = {};
    TransformListNode roots;
    int64_t orderMark = INT64_MIN;
    int32_t physicsScene3D = -1;
    int32_t physicsScene2D = -1;
    dynamic_array<int32_t> objects{kMemSceneManager};
};

struct SceneLoadParameters
{
    int32_t loadMode = kSceneLoadSingle;
    int32_t localPhysicsFlags = 0;
    bool mustCompleteNextFrame = false;
};

struct ResolvedScene
{
    bool found = false;
    core::string scenePath{kMemSceneManager};
    core::string levelFileName{kMemSceneManager};
    core::string sharedAssetsName{kMemSceneManager};
    int32_t buildIndex = -1;
};

// Destroys one game object the validating way; null until the destruction rules install it.
typedef void SceneObjectDestroyFunction(Object* object);
void SetSceneObjectDestroyFunction(SceneObjectDestroyFunction* function);

// The managed side's scene events; null until the scripting bridge installs it.
class ISceneManagerEvents
{
public:
    virtual ~ISceneManagerEvents() = default;
    virtual void SceneLoaded(int32_t handle, int32_t mode) = 0;
    virtual void SceneUnloaded(int32_t handle) = 0;
    virtual void ActiveSceneChanged(int32_t previous, int32_t current) = 0;
};
void SetSceneManagerEvents(ISceneManagerEvents* events);

class LoadSceneOperation;

class RuntimeSceneManager : public ITransformSceneHooks
{
public:
    RuntimeSceneManager();
    virtual ~RuntimeSceneManager();

    virtual RuntimeScene* GetSceneByHandle(int32_t handle);
    virtual void MergeScenes(RuntimeScene* source, RuntimeScene* destination);

    RuntimeScene* GetActiveScene() override;
    int GetSceneCount() const { return int(m_Scenes.size()); }
    RuntimeScene* GetSceneAt(int index) { return m_Scenes[index]; }
    RuntimeScene& GetDontDestroyOnLoadScene() { return *m_DontDestroyOnLoad; }

    static ResolvedScene ResolveSceneToLoad(const core::string& name, int32_t buildIndex);
    LoadSceneOperation* LoadSceneAsyncNameIndex(const core::string& name, int32_t buildIndex, SceneLoadParameters parameters);
    LoadSceneOperation* LoadScene(const core::string& scenePath, const core::string& levelFileName, const core::string& sharedAssetsName,
                                  int32_t buildIndex, SceneLoadParameters parameters, RuntimeScene** outScene = nullptr);
    RuntimeScene* CreateEmptyScene();
    bool UnloadScene(RuntimeScene* scene, bool deleteSceneObjects);
    void UnloadAllScenesForSingleLoad();
    bool DontDestroyOnLoad(Object* object);
    bool SetActiveScene(RuntimeScene* scene);
    void PushIntegratingScene(RuntimeScene* scene) { m_Integrating.push_back(scene); }
    void FinishSceneLoad(RuntimeScene* scene, int32_t mode);
    void CleanupLoadingScenes();
    void DetachSceneRoots(RuntimeScene& scene);

    // Transform hooks.
    RuntimeScene* GetLoadingOrActiveScene() override { return GetActiveScene(); }
    int32_t GetSceneHandle(RuntimeScene* scene) override { return scene != nullptr ? scene->handle : 0; }
    void AddRootToScene(RuntimeScene& scene, Transform& root) override;
    void RemoveRootFromScene(Transform& root) override;
    void NotifyGameObjectSceneChange(GameObject& gameObject, RuntimeScene* newScene, RuntimeScene* oldScene) override;

private:
    bool CanUnloadScene(RuntimeScene* scene);
    void UnloadSceneContents(RuntimeScene* scene, bool deleteSceneObjects);
    void RemoveFromList(dynamic_array<RuntimeScene*>& list, RuntimeScene* scene);

    dynamic_array<RuntimeScene*> m_Scenes{kMemDynamicArray};
    dynamic_array<RuntimeScene*> m_Loading{kMemDynamicArray};
    RuntimeScene* m_Active = nullptr;
    dynamic_array<RuntimeScene*> m_Integrating{kMemDynamicArray};
    RuntimeScene* m_DontDestroyOnLoad;
};

RuntimeSceneManager* GetRuntimeSceneManager();
void CreateRuntimeSceneManager();
void DestroyRuntimeSceneManager();

// Loads one scene file on the loading thread and joins it to the scenes on the main thread.
class LoadSceneOperation : public LoadOperation
{
public:
    LoadSceneOperation(RuntimeScene* scene, const core::string& levelFile, int32_t mode, bool mustCompleteNextFrame);
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }
    void Perform() override;
    bool IntegrateTimeSliced(int budgetMs) override;
    void IntegrateMainThread() override;

    RuntimeScene* GetScene() const { return m_Scene; }

private:
    RuntimeScene* m_Scene;
    core::string m_LevelFile{kMemFile};
    dynamic_array<int32_t> m_LoadedIDs{kMemFile};
    int32_t m_LoadMode;
    bool m_AllowSceneActivation = true;
    bool m_MustCompleteNextFrame;
    bool m_IntegrationDelayed = false;
    std::atomic<bool> m_Performed{false};
};
