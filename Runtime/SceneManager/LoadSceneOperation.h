#pragma once
// Loads one scene file and its shared assets on the loading thread, then wakes the scene's
// objects on the main thread and joins them to (or puts them in place of) the loaded scenes.
#include <atomic>
#include <cstdint>
#include <unordered_set>
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/File/PostLoadQueue.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class Object;
struct RuntimeScene;

struct SceneLoadTimings
{
    int32_t buildIndex;
    float performMs;
    float integrateMainThreadMs;
    float integrateTimeSlicedMs;
    float totalMs;
};
// Told the times of every finished scene load, with the scene's name.
typedef CallbackArrayBase<const SceneLoadTimings&, const char*> SceneLoadTimingCallbacks;
SceneLoadTimingCallbacks& GetSceneLoadTimingCallbacks();

// What a scene load needs of lighting, audio, the shell's input and keyboard; every
// call is optional. Absent until an owner installs it.
class ISceneLoadHooks
{
public:
    virtual ~ISceneLoadHooks() = default;
    // Loading thread.
    virtual void BeginSceneLoad() {}
    virtual void SceneLightingLoaded(int32_t sceneHandle, Object* lightmapSettings) {}
    // Main thread: whether an asynchronous upload reached its expected completion value.
    virtual bool IsUploadComplete(uint64_t upload, uint64_t expectedValue) { return true; }
    // Main thread, single loads only.
    virtual void ReleaseKeyboardFocus() {}
    virtual void PrepareWorldChange() {}
    virtual void ResetInputState() {}
};
extern Slot<ISceneLoadHooks> gSceneLoadHooks;

class LoadSceneOperation : public LoadOperation
{
public:
    LoadSceneOperation(RuntimeScene* scene, const core::string& levelFile, int32_t mode, bool mustCompleteNextFrame);
    ~LoadSceneOperation() override;

    bool GetAllowSceneActivation() override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }
    void ReportTimings(float performMs, float integrateMainThreadMs, float integrateTimeSlicedMs, float totalMs) override;
    void Perform() override;
    bool IntegrateTimeSliced(int budgetMs) override;
    void IntegrateMainThread() override;
    core::string GetDebugName() override { return m_LevelFile; }

    // Loading thread: the loaded objects that must finish loading on the main thread, each
    // handed over once.
    void PushInstanceID(int32_t instanceID);
    void PushUploadEntry(uint64_t upload, uint64_t expectedValue, int32_t instanceID);

    RuntimeScene* GetScene() const { return m_Scene; }
    // The loading-thread half has finished.
    bool IsPerformed() const { return m_Performed.load(std::memory_order_acquire); }
    int32_t GetLoadMode() const { return m_LoadMode; }

private:
    void AwakeSceneObjects();
    void IntegrateSingleLoad();
    // Registers the loaded objects; a scene refused some of them says so to whoever listens
    // and answers false: it lost objects it is built from, so none of it wakes and its own
    // objects are destroyed.
    bool RegisterSceneObjects();
    bool DrainLoadedQueues(int budgetMs);
    static void ClassifyLoadedObject(void* self, Object* object);

    RuntimeScene* m_Scene;
    core::string m_LevelFile{kMemFile};
    PostLoadQueue* m_AwakeQueue;
    int32_t m_LoadMode;
    bool m_AllowSceneActivation = true;
    bool m_MustCompleteNextFrame;
    bool m_IntegrationDelayed = false;
    std::atomic<bool> m_Performed{false};
    std::unordered_set<int32_t> m_HandedOver; // the loading thread's alone
    // Read positions of the two queues (the main thread alone reads).
    uint64_t m_IDsRead = 0;
    uint64_t m_EntriesRead = 0;
};

// Whether the main thread must finish loading objects of this class (asynchronously
// uploaded or decoded assets).
bool NeedsMainThreadIntegration(const RuntimeTypeInfo* type);
