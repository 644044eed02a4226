// Ten separate piles of falling boxes as game objects, stepped as job tasks on 1, 2, 4
// and 7 workers, against the serial step of the same scene and against the reference
// engine's threaded space with as many threads (its workers plus the stepping thread).
// Each run times the 600 steps alone, not the making and destroying of its scene.
#include <optional>
#include "Benchmarks/physics2d/ComponentScene.h"
// After the main header, which declares what this one uses; it has no C++ linkage block of its own.
extern "C"
{
#include <chipmunk/cpHastySpace.h>
}
#include "Runtime/Jobs/JobQueue.h"

namespace
{
constexpr int kPiles = 10;
constexpr int kPileSteps = 600;

// The job system with the benchmark's worker count, for one run.
struct Workers
{
    explicit Workers(int count) { InitializeJobSystem(count); }
    ~Workers()
    {
        StopJobQueues();
        CleanupJobSystem();
    }
};

void RunPiles(benchmark::State& state, bool multithreading)
{
    Workers workers(int(state.range(0)));
    ComponentWorld world;
    world.settings->m_JobOptions.useMultithreading = multithreading;
    world.settings->m_JobOptions.useConsistencySorting = true;
    world.settings->PushSolverTuning();
    int awake = 0;
    for (auto _ : state)
    {
        // Only the steps are timed: making and destroying 3000 game objects is no part of them.
        state.PauseTiming();
        std::optional<ComponentScene> scene;
        scene.emplace(kPiles);
        state.ResumeTiming();
        awake = SimulateScene(world, *scene, kPileSteps);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
    world.settings->m_JobOptions = PhysicsJobOptions2D();
    world.settings->PushSolverTuning();
    state.counters["awake_at_end"] = awake;
}

void BM_TenPilesJobs(benchmark::State& state) { RunPiles(state, true); }
void BM_TenPilesSerial(benchmark::State& state) { RunPiles(state, false); }

void FreeHastySpace(cpSpace* space) { cpHastySpaceFree(space); }

void BM_TenPilesThreadedReference(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        cpSpace* space = cpHastySpaceNew();
        cpHastySpaceSetThreads(space, unsigned(state.range(0) + 1));
        std::optional<ChipmunkScene> scene;
        scene.emplace(kPiles, space, &FreeHastySpace);
        state.ResumeTiming();
        for (int s = 0; s < kPileSteps; ++s)
            cpHastySpaceStep(scene->space, kStep);
        benchmark::DoNotOptimize(scene->space);
        state.PauseTiming();
        scene.reset();
        state.ResumeTiming();
    }
}

void WorkerCounts(benchmark::internal::Benchmark* b)
{
    for (int workers : {1, 2, 4, 7})
        b->Arg(workers);
    b->ArgName("workers")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
}
} // namespace

// The job step against the serial one (the speed-up is the inverse ratio), then against the threaded space.
BENCHMARK(BM_TenPilesJobs)->Name("BM_TenPilesJobsVsSerial_Vx")->Apply(WorkerCounts);
BENCHMARK(BM_TenPilesSerial)->Name("BM_TenPilesJobsVsSerial_Base")->Apply(WorkerCounts);
BENCHMARK(BM_TenPilesJobs)->Name("BM_TenPilesJobsVsThreadedReference_Vx")->Apply(WorkerCounts);
BENCHMARK(BM_TenPilesThreadedReference)->Name("BM_TenPilesJobsVsThreadedReference_Base")->Apply(WorkerCounts);
