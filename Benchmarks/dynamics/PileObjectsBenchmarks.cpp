// The pile as game objects (a Rigidbody and a BoxCollider each, over a static ground collider)
// stepped through the physics manager, against the same pile in a bare kit scene on one worker:
// what the engine adds around the kit (transform sync, write-back, reports) shows as the ratio.
// Bullet's world steps the same pile in the same run.
#include <benchmark/benchmark.h>
#include <vector>
#include "Benchmarks/physics/PileScenes.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/PhysicsGlue.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace pile_benchmarks
{
namespace
{
Transform& TransformOf(GameObject& go) { return *static_cast<Transform*>(go.QueryTransform()); }

// The engine starts the kit's one foundation; the bare scenes share it.
void StartEngine()
{
    if (!ObjectRegistryExists())
        StartObjectModelAsTheEngineDoes();
}
} // namespace

void BM_PileObjects_Vx(benchmark::State& state)
{
    StartEngine();
    if (GetPhysicsSDK() == nullptr)
    {
        state.SkipWithError("the kit did not start");
        return;
    }
    PhysicsManager* manager = CreateObjectFromCode<PhysicsManager>();
    GetManagerContext().managers[kPhysicsManagerSlot] = manager;
    const PhysicsSceneHandle handle = manager->GetDefaultPhysicsSceneHandle();
    std::vector<Vec3> end;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::vector<GameObject*> objects;
        const char* groundNames[] = {"Transform", "BoxCollider", nullptr};
        GameObject& ground = CreateGameObject("Ground", groundNames);
        TransformOf(ground).SetPosition(Vector3f(0.0f, -0.5f, 0.0f));
        ground.QueryComponent<BoxCollider>()->SetSize(Vector3f(100.0f, 1.0f, 100.0f));
        objects.push_back(&ground);
        const char* boxNames[] = {"Transform", "Rigidbody", "BoxCollider", nullptr};
        for (const Vec3& at : TheLayout().boxes)
        {
            GameObject& box = CreateGameObject("Box", boxNames);
            TransformOf(box).SetPosition(Vector3f(at.x, at.y, at.z));
            objects.push_back(&box);
        }
        manager->SyncTransforms();
        state.ResumeTiming();
        for (int i = 0; i < kSteps; ++i)
            manager->Simulate(handle, kStep);
        state.PauseTiming();
        end.clear();
        for (size_t i = 1; i < objects.size(); ++i)
        {
            const Vector3f p = TransformOf(*objects[i]).GetPosition();
            end.push_back({p.x, p.y, p.z});
        }
        for (size_t i = objects.size(); i-- > 0;)
            DestroyObjectHighLevel(objects[i]);
        state.ResumeTiming();
    }
    state.counters["top_drift_m"] = WorstDrift(end);
    GetManagerContext().managers[kPhysicsManagerSlot] = nullptr;
    DeleteObjectInternal(manager);
}

void BM_PileObjects_Base(benchmark::State& state)
{
    StartEngine();
    StepKitPile(state, 1);
}

void BM_PileObjectsBullet(benchmark::State& state) { StepBulletPile(state); }

BENCHMARK(BM_PileObjects_Vx)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PileObjects_Base)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PileObjectsBullet)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace pile_benchmarks
