// The falling-boxes scene as game objects (Rigidbody2D and BoxCollider2D over a static ground
// collider) stepped through the manager, beside the bare solver and the reference engine; and
// rays into the settled pile against the reference engine's first-hit segment query.
#include <vector>
#include "Benchmarks/physics2d/FallingBoxesScene.h"
#include "Modules/Physics2D/Manager/PhysicsManager2D.h"
#include "Modules/Physics2D/Manager/PhysicsQuery2D.h"
#include "Modules/Physics2D/Public/BoxCollider2D.h"
#include "Modules/Physics2D/Public/Physics2DSettings.h"
#include "Modules/Physics2D/Public/PhysicsMaterial2D.h"
#include "Modules/Physics2D/Public/Rigidbody2D.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
constexpr int kRays = 10000;

// The object model, settings with the scene's gravity and friction, and a started manager.
struct ComponentWorld
{
    Physics2DSettings* settings = nullptr;
    PhysicsMaterial2D* material = nullptr;

    ComponentWorld()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        settings = CreateObjectFromCode<Physics2DSettings>();
        GetManagerContext().managers[kPhysics2DSettingsSlot] = settings;
        material = CreateObjectFromCode<PhysicsMaterial2D>();
        material->SetFriction(kFriction);
        settings->SetDefaultMaterial(material);
        settings->SetGravity(Vector2f(0.0f, kGravity));
        CreatePhysicsManager2D();
        GetPhysicsManager2D()->Initialize();
    }
    ~ComponentWorld()
    {
        GetPhysicsManager2D()->Cleanup();
        DestroyPhysicsManager2D();
        GetManagerContext().managers[kPhysics2DSettingsSlot] = nullptr;
        DeleteObjectInternal(settings);
        DeleteObjectInternal(material);
    }
    PhysicsScene2D& Scene() { return *GetPhysicsManager2D()->FindPhysicsScene(GetPhysicsManager2D()->GetDefaultPhysicsScene()); }
};

// The scene as game objects, destroyed with the object.
struct ComponentScene
{
    std::vector<GameObject*> objects;

    ComponentScene()
    {
        objects.reserve(kBoxes + 1);
        const char* groundNames[] = {"Transform", "BoxCollider2D", nullptr};
        GameObject& ground = CreateGameObject("Ground", groundNames);
        static_cast<Transform*>(ground.QueryTransform())->SetPosition(Vector3f(0.0f, -5.0f, 0.0f));
        ground.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(800.0f, 10.0f));
        objects.push_back(&ground);
        const char* boxNames[] = {"Transform", "Rigidbody2D", "BoxCollider2D", nullptr};
        for (int i = 0; i < kBoxes; ++i)
        {
            GameObject& box = CreateGameObject("Box", boxNames);
            static_cast<Transform*>(box.QueryTransform())->SetPosition(Vector3f(BoxX(i), BoxY(i), 0.0f));
            box.QueryComponent<BoxCollider2D>()->SetSize(Vector2f(2.0f * kHalf, 2.0f * kHalf));
            box.QueryComponent<Rigidbody2D>()->SetMass(4.0f * kHalf * kHalf);
            objects.push_back(&box);
        }
    }
    ~ComponentScene()
    {
        for (size_t i = objects.size(); i-- > 0;)
            DestroyObjectHighLevel(objects[i]);
    }
    ComponentScene(const ComponentScene&) = delete;
    ComponentScene& operator=(const ComponentScene&) = delete;
};

void RunComponentScene(benchmark::State& state)
{
    ComponentWorld world;
    int awake = 0;
    for (auto _ : state)
    {
        ComponentScene scene;
        PhysicsManager2D& manager = *GetPhysicsManager2D();
        for (int s = 0; s < kSteps; ++s)
            manager.Simulate(world.Scene(), kStep);
        awake = 0;
        for (GameObject* go : scene.objects)
            if (Rigidbody2D* rb = go->QueryComponent<Rigidbody2D>())
                awake += rb->IsSleeping() ? 0 : 1;
    }
    state.counters["steps_per_s"] = benchmark::Counter(double(kSteps) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["awake_at_end"] = awake;
}

void RunSolverSceneBenchmark(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(RunSolverScene());
}

void RunChipmunkScene(benchmark::State& state)
{
    for (auto _ : state)
    {
        ChipmunkScene scene;
        for (int s = 0; s < kSteps; ++s)
            cpSpaceStep(scene.space, kStep);
        benchmark::DoNotOptimize(scene.space);
    }
}

// Straight down onto the pile, spread over its width.
float RayX(int i) { return -180.0f + 360.0f * float(i) / float(kRays); }

void BM_PileRays_Vx(benchmark::State& state)
{
    ComponentWorld world;
    ComponentScene scene;
    for (int s = 0; s < kSteps; ++s)
        GetPhysicsManager2D()->Simulate(world.Scene(), kStep);
    ContactFilter2D filter;
    dynamic_array<RaycastHit2D> hits(kMemTempAlloc);
    int hitCount = 0;
    for (auto _ : state)
    {
        hitCount = 0;
        for (int i = 0; i < kRays; ++i)
            hitCount += Raycast(&world.Scene(), Vector2f(RayX(i), 400.0f), Vector2f(0.0f, -1.0f), 500.0f, filter, nullptr, false, hits, 1);
    }
    state.counters["hits"] = hitCount;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}

void BM_PileRays_Base(benchmark::State& state)
{
    ChipmunkScene scene;
    for (int s = 0; s < kSteps; ++s)
        cpSpaceStep(scene.space, kStep);
    int hitCount = 0;
    for (auto _ : state)
    {
        hitCount = 0;
        for (int i = 0; i < kRays; ++i)
        {
            cpSegmentQueryInfo info;
            hitCount += cpSpaceSegmentQueryFirst(scene.space, cpv(RayX(i), 400.0), cpv(RayX(i), -100.0), 0.0, CP_SHAPE_FILTER_ALL, &info) ? 1 : 0;
        }
    }
    state.counters["hits"] = hitCount;
    state.SetItemsProcessed(int64_t(state.iterations()) * kRays);
}
} // namespace

// Against the bare solver, then against the reference engine.
BENCHMARK(RunComponentScene)->Name("BM_FallingBoxObjects_Vx")->Unit(benchmark::kMillisecond);
BENCHMARK(RunSolverSceneBenchmark)->Name("BM_FallingBoxObjects_Base")->Unit(benchmark::kMillisecond);
BENCHMARK(RunComponentScene)->Name("BM_FallingBoxObjectsVsReference_Vx")->Unit(benchmark::kMillisecond);
BENCHMARK(RunChipmunkScene)->Name("BM_FallingBoxObjectsVsReference_Base")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PileRays_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PileRays_Base)->Unit(benchmark::kMillisecond);
