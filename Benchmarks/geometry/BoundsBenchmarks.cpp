// Box transforms of culling: the absolute-matrix form against the eight transformed corners.
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Math/Random.h"

namespace
{
const int kBoxes = 10000;

struct Boxes
{
    std::vector<AABB> in, out;
    Matrix4x4f matrix;
    Boxes() : in(kBoxes), out(kBoxes)
    {
        Rand rand(3);
        for (AABB& b : in)
            b = AABB(Vector3f(rand.GetFloat() * 100, rand.GetFloat() * 100, rand.GetFloat() * 100), Vector3f(rand.GetFloat(), rand.GetFloat(), rand.GetFloat()));
        matrix.MakeTranslationRotationScale(Vector3f(1, 2, 3), Normalize(Quaternionf(0.2f, 0.4f, -0.1f, 1.0f)), Vector3f(1, 2, 0.5f));
    }
};

template <void (*Transform)(const AABB&, const Matrix4x4f&, AABB&)>
void Run(benchmark::State& state)
{
    static Boxes boxes;
    for (auto _ : state)
    {
        for (int i = 0; i < kBoxes; ++i)
            Transform(boxes.in[i], boxes.matrix, boxes.out[i]);
        benchmark::DoNotOptimize(boxes.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kBoxes);
}
void BM_TransformAABB_Vx(benchmark::State& state) { Run<TransformAABB>(state); }
void BM_TransformAABB_Base(benchmark::State& state) { Run<TransformAABBSlow>(state); }
BENCHMARK(BM_TransformAABB_Vx);
BENCHMARK(BM_TransformAABB_Base);
} // namespace
