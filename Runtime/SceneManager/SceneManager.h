#pragma once
// The scenes of the running player: build-list resolution, background scene loads,
// single and additive loading, the active scene, unloading and "DontDestroyOnLoad".
#include <cstdint>
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/SceneManager/LoadSceneOperation.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/Slot.h"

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
    // The per-scene manager of a level-manager slot (20 to 23), null when absent.
    Object* GetLevelManager(int32_t slot) const;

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
    int32_t physicsScene2D = 0; // the default 2D physics scene unless loaded with local 2D physics
    dynamic_array<int32_t> objects{kMemSceneManager};
    // Which cameras see the scene's renderers: every scene of the player is in the main stage
    // (bit 63) unless it is given a mask of its own.
    uint64_t cullingMask = uint64_t(1) << 63;
};

// Bits of SceneLoadParameters::localPhysicsFlags.
inline constexpr int32_t kLocalPhysics2D = 1;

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

// The managed side's scene events; absent until the scripting bridge installs it.
class ISceneManagerEvents
{
public:
    virtual ~ISceneManagerEvents() = default;
    virtual void SceneLoaded(int32_t handle, int32_t mode) = 0;
    virtual void SceneUnloaded(int32_t handle) = 0;
    virtual void ActiveSceneChanged(int32_t previous, int32_t current) = 0;
};
extern Slot<ISceneManagerEvents> gSceneManagerEvents;

class PostLoadQueue;
struct GarbageCollectorThreadState;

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
                                  int32_t buildIndex, SceneLoadParameters parameters, RuntimeScene** outScene = nullptr, const uint8_t* guid = nullptr);
    // Loads and integrates before returning; the caller holds no operation.
    RuntimeScene* LoadSceneSynchronous(const core::string& scenePath, const core::string& levelFileName, const core::string& sharedAssetsName,
                                       int32_t buildIndex, SceneLoadParameters parameters, const uint8_t* guid = nullptr);
    RuntimeScene* CreateEmptyScene();
    bool UnloadScene(RuntimeScene* scene, bool deleteSceneObjects);
    void UnloadAllScenesForSingleLoad();
    bool DontDestroyOnLoad(Object* object);
    bool SetActiveScene(RuntimeScene* scene);
    void PushIntegratingScene(RuntimeScene* scene) { m_Integrating.push_back(scene); }
    void FinishSceneLoad(RuntimeScene* scene, int32_t mode);
    void CleanupLoadingScenes();
    void DetachSceneRoots(RuntimeScene& scene);
    void RegisterLevelManagers(RuntimeScene& scene, PostLoadQueue& awakeQueue);
    void InstallLevelManagers(RuntimeScene& scene);
    // Every loaded game object that is not stored in a file and may be unloaded.
    void CollectRootsForWorldUnload(dynamic_array<int32_t>& out);
    void CollectScenesInUse(dynamic_array<RuntimeScene*>& out);
    // The game objects and components under the "DontDestroyOnLoad" scene's roots.
    void CollectDontDestroyOnLoadObjects(dynamic_array<int32_t>& out);

    // Transform hooks.
    RuntimeScene* GetLoadingOrActiveScene() override { return m_Integrating.empty() ? m_Active : m_Integrating.back(); }
    int32_t GetSceneHandle(RuntimeScene* scene) override { return scene != nullptr ? scene->handle : 0; }
    void AddRootToScene(RuntimeScene& scene, Transform& root) override;
    void RemoveRootFromScene(Transform& root) override;
    void NotifyGameObjectSceneChange(GameObject& gameObject, RuntimeScene* newScene, RuntimeScene* oldScene) override;

private:
    bool CanUnloadScene(RuntimeScene* scene);
    void UnloadSceneContents(RuntimeScene* scene, bool deleteSceneObjects);
    void RemoveFromList(dynamic_array<RuntimeScene*>& list, RuntimeScene* scene);
    void DestroyLevelManagers(RuntimeScene& scene);
    static void OnSceneUnloaded(int32_t handle);
    static void OnActiveSceneChanged(int32_t previous, int32_t current);
    static void MarkLevelManagers(GarbageCollectorThreadState* state);

    dynamic_array<RuntimeScene*> m_Scenes{kMemDynamicArray};
    dynamic_array<RuntimeScene*> m_Loading{kMemDynamicArray};
    RuntimeScene* m_Active = nullptr;
    dynamic_array<RuntimeScene*> m_Integrating{kMemDynamicArray};
    RuntimeScene* m_DontDestroyOnLoad;
};

RuntimeSceneManager* GetRuntimeSceneManager();
void CreateRuntimeSceneManager();
void DestroyRuntimeSceneManager();
// The culling mask of the scene of that handle; all bits when no scene has it.
uint64_t GetSceneCullingMask(int32_t sceneHandle);
// The culling mask of the scene that holds the object (null: none).
uint64_t GetSceneCullingMask(const GameObject* gameObject);

// Destroys the game objects of the loaded scenes (not those kept with hide flag 4 nor
// those stored in files) before a level replaces them.
void UnloadLevelObjects();
// Monotonic nanoseconds for the unload time; the steady clock unless tests install their own.
typedef int64_t UnloadClockFunction();
extern Slot<UnloadClockFunction> gUnloadLevelObjectsClock;
