// A pyramid of 20 rows (210 boxes) and ten stacks of 10 on a static ground, 600 steps of 1/60 s:
// the kit's scene at 6 position and 1 velocity iterations, on one worker and on two, against
// Bullet's discrete dynamics world with its sequential-impulse solver at 7 iterations (the same
// number of passes). Each run reports how far the top boxes drifted, so a pile that fell shows.
#include <benchmark/benchmark.h>
#include "Benchmarks/physics/PileScenes.h"

namespace pile_benchmarks
{
void BM_Pile_Vx(benchmark::State& state) { StepKitPile(state, uint32_t(state.range(0))); }
void BM_Pile_Base(benchmark::State& state) { StepBulletPile(state); }

BENCHMARK(BM_Pile_Vx)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pile_Base)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace pile_benchmarks
