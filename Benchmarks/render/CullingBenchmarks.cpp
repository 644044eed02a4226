// Culling 100k nodes (about 10% visible) against 6 planes with layer and distance filters:
// our range loops single-threaded and through the culling jobs on N workers, each against a
// plain single-threaded loop that tests every node with IntersectAABBFrustum.
#include <benchmark/benchmark.h>
#include <random>
#include <vector>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RendererCullingJobs.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererMesh) {}
    int32_t AddAsRenderNode(RenderNodeQueue&, const AddRenderNodeArgs&) override { return -1; }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

constexpr int32_t kNodeCount = 100000;

struct CullScene
{
    CullScene() : nodes(kNodeCount), bounds(kNodeCount), output(kNodeCount)
    {
        // The jobs' temporary memory as the player sets it up, not the bare system heap.
        GetMemoryManager().InitializeMainThread();
        std::mt19937 random(3);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (int32_t i = 0; i < kNodeCount; ++i)
        {
            nodes[size_t(i)].renderer = &renderer;
            nodes[size_t(i)].sceneMask = 1;
            nodes[size_t(i)].layer = uint32_t(random() % 10);
            bounds[size_t(i)] = AABB(Vector3f(unit(random) * 100, unit(random) * 100, unit(random) * 100), Vector3f(1, 1, 1));
        }
        // A box of side 92 out of 200: about 10% of the nodes.
        const Plane planes[6] = {Plane(Vector3f(1, 0, 0), 45), Plane(Vector3f(-1, 0, 0), 45), Plane(Vector3f(0, 1, 0), 45),
                                 Plane(Vector3f(0, -1, 0), 45), Plane(Vector3f(0, 0, 1), 45), Plane(Vector3f(0, 0, -1), 45)};
        results.parameters.SetPlanes(LODParameters(), ~(1u << 7), 1, planes, 6);
        results.parameters.layerCullMode = kLayerCullSpherical;
        results.parameters.layerCullDistances[3] = 50;
        results.parameters.renderers[kDynamicRenderers] = RendererCullData{bounds.data(), nodes.data(), kNodeCount};
    }

    // The baseline: every node filtered and tested plane by plane.
    int32_t PlainLoop()
    {
        const SceneCullingParameters& p = results.parameters;
        int32_t kept = 0;
        for (int32_t i = 0; i < kNodeCount; ++i)
        {
            const SceneNode& n = nodes[size_t(i)];
            if ((p.cullingMask & (1u << n.layer)) == 0 || (n.sceneMask & p.sceneMask) == 0 || n.renderer == nullptr)
                continue;
            const float d = p.layerCullDistances[n.layer];
            if (d != 0 && SqrMagnitude(bounds[size_t(i)].center - p.layerCullCentre) > d * d)
                continue;
            if (IntersectAABBFrustum(bounds[size_t(i)], p.cullingPlanes, 6))
                output[size_t(kept++)] = i;
        }
        return kept;
    }

    BenchRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> output;
    CullResults results;
};

CullScene& Scene()
{
    static CullScene scene;
    return scene;
}

void CullSingleThread_Vx(benchmark::State& state)
{
    CullScene& s = Scene();
    for (auto _ : state)
    {
        IndexList out(s.output.data(), kNodeCount, kNodeCount);
        CullNodeRangeByPlanes(out, s.results.parameters, nullptr, s.nodes.data(), s.bounds.data(), 0, kNodeCount);
        benchmark::DoNotOptimize(out.size);
    }
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}

void CullSingleThread_Base(benchmark::State& state)
{
    CullScene& s = Scene();
    for (auto _ : state)
        benchmark::DoNotOptimize(s.PlainLoop());
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}

void CullJobs_Vx(benchmark::State& state)
{
    InitializeJobSystem(int(state.range(0)));
    CullScene& s = Scene();
    s.results.AllocateVisibleLists();
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleRendererCullingJobs(fence, s.results, s.results.parameters.renderers, s.results.parameters);
        SyncJobFence(fence);
        benchmark::DoNotOptimize(s.results.visibleLists[kDynamicRenderers].size);
    }
    state.counters["visible"] = double(s.results.visibleLists[kDynamicRenderers].size);
    state.SetItemsProcessed(state.iterations() * kNodeCount);
    StopJobQueues();
    CleanupJobSystem();
}

// The same plain loop, paired with each worker count.
void CullJobs_Base(benchmark::State& state) { CullSingleThread_Base(state); }
} // namespace

BENCHMARK(CullSingleThread_Vx);
BENCHMARK(CullSingleThread_Base);
BENCHMARK(CullJobs_Vx)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(CullJobs_Base)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
