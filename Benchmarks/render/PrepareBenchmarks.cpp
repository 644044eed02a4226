// Preparing 10k render nodes through the job phase and the main-thread phase; reported as
// nodes per millisecond (there is no baseline to pair it with).
#include <benchmark/benchmark.h>
#include <cstring>
#include <memory>
#include <vector>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Jobs/JobQueue.h"

namespace
{
constexpr int32_t kNodes = 10000;

class BenchRenderer : public BaseRenderer
{
public:
    BenchRenderer() : BaseRenderer(kRendererMesh) {}
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) override
    {
        RenderNode& node = queue.nodes[args.nodeIndex];
        FlattenBasicData(*this, node, args.lodFade);
        FlattenCustomProps(nullptr, 0, *args.cursor, node);
        node.lodMask = 0;
        node.rendererInstanceID = 1;
        ResetProbeData(node);
        FlattenSharedMaterialDataThreaded(*this, *args.cursor, node);
        node.nodeData = nullptr;
        node.drawCallback = node.secondDrawCallback = nullptr;
        node.batchDrawCallback = nullptr;
        node.cleanupCallback = nullptr;
        node.drawKind = node.drawKey = 0;
        return int32_t(args.nodeIndex);
    }
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    int32_t GetMaterialID(int32_t) const override { return 0; }
};

// The mesh renderers' way: a run flattened on the job thread.
void PrepareRun(RenderNodePrepareJob& job)
{
    while (job.position < job.end)
    {
        job.CurrentSceneNode().renderer->AddAsRenderNode(*job.header->queue, AddRenderNodeArgs{0, uint32_t(job.nextNode), &job.cursor, nullptr});
        ++job.nextNode;
        ++job.position;
    }
}

void PrepareRenderNodes(benchmark::State& state)
{
    InitializeJobSystem(int(state.range(0)));
    RegisterPrepareRenderNodesCallbacks(kRendererMesh, &PrepareRun, &PrepareRun);
    std::vector<BenchRenderer> renderers(kNodes);
    std::vector<SceneNode> nodes(kNodes);
    std::vector<int32_t> indices(kNodes);
    for (int32_t i = 0; i < kNodes; ++i)
    {
        nodes[size_t(i)].renderer = &renderers[size_t(i)];
        indices[size_t(i)] = i;
    }
    IndexList lists[kPrepareRenderNodeListCount];
    RendererCullData cullData[kPrepareRenderNodeListCount];
    lists[1] = IndexList(indices.data(), kNodes, kNodes);
    cullData[1] = RendererCullData{nullptr, nodes.data(), kNodes};
    for (auto _ : state)
    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        PrepareRenderNodesEnd(PrepareRenderNodesBegin(queue, lists, cullData, nullptr, 0, 0, nullptr), nullptr, 0);
        benchmark::DoNotOptimize(queue.nodeCount);
    }
    state.counters["nodes_per_ms"] = benchmark::Counter(double(kNodes) * double(state.iterations()) / 1000.0, benchmark::Counter::kIsRate);
    ClearPrepareRenderNodesCallbacks(kRendererMesh);
    StopJobQueues();
    CleanupJobSystem();
}
} // namespace

BENCHMARK(PrepareRenderNodes)->Arg(1)->Arg(4)->UseRealTime();
