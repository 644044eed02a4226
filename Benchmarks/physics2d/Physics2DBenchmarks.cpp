// The 2D solver against the reference 2D engine on one falling-boxes scene.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

#include "Benchmarks/physics2d/FallingBoxesScene.h"

namespace
{
// The reference engine announces itself on stdout at its first space; get that
// out of the way before the benchmark writes its report there.
const bool s_baseAnnounced = [] {
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    if (saved >= 0 && null >= 0)
        dup2(null, 1);
    cpSpaceFree(cpSpaceNew());
    std::fflush(stdout);
    if (saved >= 0)
    {
        dup2(saved, 1);
        close(saved);
    }
    if (null >= 0)
        close(null);
    return true;
}();


void BM_FallingBoxes_Vx(benchmark::State& state)
{
    int restingAwake = 0;
    for (auto _ : state)
        restingAwake = RunSolverScene();
    state.counters["steps_per_s"] = benchmark::Counter(double(kSteps) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["awake_at_end"] = restingAwake;
}

void BM_FallingBoxes_Base(benchmark::State& state)
{
    for (auto _ : state)
    {
        ChipmunkScene scene;
        for (int s = 0; s < kSteps; ++s)
            cpSpaceStep(scene.space, kStep);
        benchmark::DoNotOptimize(scene.space);
    }
    state.counters["steps_per_s"] = benchmark::Counter(double(kSteps) * double(state.iterations()), benchmark::Counter::kIsRate);
}
}

BENCHMARK(BM_FallingBoxes_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FallingBoxes_Base)->Unit(benchmark::kMillisecond);
