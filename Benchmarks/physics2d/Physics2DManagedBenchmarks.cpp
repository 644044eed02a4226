// Scripts' 2D physics calls through the managed wrappers against the native calls under them:
// the four-argument ray cast into the settled pile, and a body's velocity read and written.
#include "Benchmarks/physics2d/ComponentScene.h"
#include "Managed/Engine/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/Manager/PhysicsQuery2D.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

namespace
{
constexpr int kManagedRays = 100000;
float ManagedRayX(int i) { return -180.0f + 360.0f * float(i) / float(kManagedRays); }

// The pile settled once, for every benchmark of this file.
struct SettledPile
{
    SettledPile()
    {
        moduletests::StartEngineForManagedModules();
        world.emplace();
        scene.emplace();
        SimulateScene(*world, *scene, kSteps);
    }
    std::optional<ComponentWorld> world;
    std::optional<ComponentScene> scene;
    Rigidbody2D* Body() { return scene->objects[1]->QueryComponent<Rigidbody2D>(); }
};
SettledPile& Pile()
{
    static SettledPile pile;
    return pile;
}

void BM_ManagedPileRays_Vx(benchmark::State& state)
{
    Pile();
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (int i = 0; i < kManagedRays; ++i)
            hits += VexalEngine::RaycastHit2D::op_Implicit(
                VexalEngine::Physics2D::Raycast(VexalEngine::Vector2{ManagedRayX(i), 400.0f}, VexalEngine::Vector2{0.0f, -1.0f}, 500.0f, -5));
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(int64_t(state.iterations()) * kManagedRays);
}

// The layer filter the wrapper builds, made once.
void BM_ManagedPileRays_Base(benchmark::State& state)
{
    Pile();
    const int32_t handle = GetPhysicsManager2D()->GetDefaultPhysicsScene();
    ::ContactFilter2D filter;
    filter.useTriggers = GetPhysicsManager2D() != nullptr && Pile().world->settings->GetQueriesHitTriggers();
    filter.useLayerMask = true;
    filter.layerMask = -5;
    filter.useDepth = true;
    filter.minDepth = -3.4028235e38f;
    filter.maxDepth = 3.4028235e38f;
    filter.maxNormalAngle = 359.9999f;
    int hits = 0;
    for (auto _ : state)
    {
        hits = 0;
        for (int i = 0; i < kManagedRays; ++i)
            hits += RaycastSingle(handle, Vector2f(ManagedRayX(i), 400.0f), Vector2f(0.0f, -1.0f), 500.0f, filter).collider != 0;
    }
    state.counters["hits"] = hits;
    state.SetItemsProcessed(int64_t(state.iterations()) * kManagedRays);
}

void BM_ManagedVelocity_Vx(benchmark::State& state)
{
    auto* body = moduletests::WrapperOf<VexalEngine::Rigidbody2D>(Pile().Body());
    float sum = 0.0f;
    for (auto _ : state)
    {
        VexalEngine::Vector2 v = body->get_velocity();
        v.x += 1e-7f;
        body->set_velocity(v);
        sum += v.y;
    }
    benchmark::DoNotOptimize(sum);
}

void BM_ManagedVelocity_Base(benchmark::State& state)
{
    Rigidbody2D* body = Pile().Body();
    float sum = 0.0f;
    for (auto _ : state)
    {
        Vector2f v = body->GetVelocity();
        v.x += 1e-7f;
        body->SetVelocity(v);
        sum += v.y;
    }
    benchmark::DoNotOptimize(sum);
}
} // namespace

BENCHMARK(BM_ManagedPileRays_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagedPileRays_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManagedVelocity_Vx);
BENCHMARK(BM_ManagedVelocity_Base);
