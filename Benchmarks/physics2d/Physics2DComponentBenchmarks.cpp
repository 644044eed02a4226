// The falling-boxes scene as game objects (Rigidbody2D and BoxCollider2D over a static ground
// collider) stepped through the manager, beside the bare solver and the reference engine; and
// rays into the settled pile against the reference engine's first-hit segment query.
#include <vector>
#include "Benchmarks/physics2d/ComponentScene.h"
#include "Modules/Physics2D/Manager/PhysicsQuery2D.h"

namespace
{
constexpr int kRays = 10000;

void RunComponentScene(benchmark::State& state)
{
    ComponentWorld world;
    int awake = 0;
    for (auto _ : state)
    {
        ComponentScene scene;
        awake = SimulateScene(world, scene, kSteps);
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
