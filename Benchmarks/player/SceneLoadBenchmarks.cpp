// Loading a scene of 10k game objects with three components each (through the preload
// manager's loading thread and the scene's main-thread join) against loading the same
// file with the persistent manager alone.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/SceneManager/Tests/SceneFileFixture.h"
#include "Runtime/SceneManager/Tests/SceneTestObjects.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/TemporaryFolder.h"

class BenchSceneComponent : public Vexal::Component
{
    VX_DECLARE_OBJECT(BenchSceneComponent, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    BenchSceneComponent(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    int32_t m_Value = 0;
};
template <class TransferFunction>
void BenchSceneComponent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Value);
}
VX_IMPLEMENT_OBJECT_OWN_RECORD(BenchSceneComponent, "BenchSceneComponent", 32301, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(BenchSceneComponent)

namespace
{
constexpr int kGameObjects = 10000;
constexpr int kObjectsPerGameObject = 4; // the game object and its three components

void DestroyForBenchmark(Object* object, bool)
{
    if (object->Is<GameObject>())
        DeleteGameObjectHierarchy(*static_cast<GameObject*>(object));
    else
        DeleteObjectInternal(object);
}

struct BenchScene
{
    TemporaryFolder folder{"vx_bench_scene"};
    std::string path = folder.String() + "/level0";

    BenchScene()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        Transform::InstallGameObjectHierarchy();
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        if (GetAsyncReadManager() == nullptr)
            AsyncReadManager::Create();
        InitPersistentManager();
        CreateRuntimeSceneManager();
        static ScopedSlotInstall<DestroyObjectHighLevelFunction> destroy(gDestroyObjectHighLevel, &DestroyForBenchmark);
        // A loaded scene that stays, so each benchmark scene may be unloaded again.
        GetRuntimeSceneManager()->CreateEmptyScene();

        SceneFileBytes level;
        for (int i = 0; i < kGameObjects; ++i)
        {
            const int64_t base = int64_t(i) * kObjectsPerGameObject + 1;
            level.Add(base, 1, GameObjectBytes(("Object" + std::to_string(i)).c_str(), {base + 1, base + 2, base + 3}));
            level.Add(base + 1, 4, TransformBytes(base, {}, 0));
            level.Add(base + 2, 32301, StoredBytes().pptr(0, base).u32(uint32_t(i)));
            level.Add(base + 3, 32301, StoredBytes().pptr(0, base).u32(uint32_t(2 * i)));
        }
        level.WriteTo(path);
    }
};

BenchScene& GetBenchScene()
{
    static BenchScene scene;
    return scene;
}

void DeleteLoadedGameObjects()
{
    dynamic_array<int32_t> ids(kMemTempAlloc);
    FindObjectIDsOfType(GameObject::GetTypeStatic(), ids, false);
    for (int32_t id : ids)
        if (Object* object = Object::IDToPointer(id))
            DeleteGameObjectHierarchy(*static_cast<GameObject*>(object));
}

void BM_LoadScene10kObjects_Vx(benchmark::State& state)
{
    BenchScene& bench = GetBenchScene();
    RuntimeSceneManager& scenes = *GetRuntimeSceneManager();
    const core::string path(bench.path.c_str(), kMemString);
    SceneLoadParameters parameters;
    parameters.loadMode = kSceneLoadAdditive;
    for (auto _ : state)
    {
        RuntimeScene* scene = scenes.LoadSceneSynchronous(core::string(kMemString), path, core::string(kMemString), -1, parameters);
        benchmark::DoNotOptimize(scene);
        state.PauseTiming();
        if (scene->loadState != kSceneLoaded || scene->roots.empty())
            state.SkipWithError("the scene did not load");
        scenes.UnloadScene(scene, true);
        DeleteLoadedGameObjects();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGameObjects * kObjectsPerGameObject);
}
BENCHMARK(BM_LoadScene10kObjects_Vx)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadScene10kObjects_Base(benchmark::State& state)
{
    BenchScene& bench = GetBenchScene();
    PersistentManager& pm = GetPersistentManager();
    for (auto _ : state)
    {
        int result = pm.LoadFileCompletely(bench.path.c_str());
        benchmark::DoNotOptimize(result);
        state.PauseTiming();
        DeleteLoadedGameObjects();
        pm.UnloadSerializedFile(bench.path.c_str(), true);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kGameObjects * kObjectsPerGameObject);
}
BENCHMARK(BM_LoadScene10kObjects_Base)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
