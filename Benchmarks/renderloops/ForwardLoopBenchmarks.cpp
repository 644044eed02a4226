// 10k sprite-sized quads of four materials through the forward loop to the recording device
// (items, sort job, batched draws), against a baseline that sorts the same items with std::sort
// and draws each one: the pass applied when the material changes, then its matrix and its draw.
// Each node draw and each batch draw issues one device draw; the draws per frame are reported.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <vector>
#include "Benchmarks/renderloops/QuadScene.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
using namespace quadbench;

QuadScene& Scene()
{
    static QuadScene* scene = new QuadScene({"Bench/Quad", {nullptr}, false});
    return *scene;
}

void ForwardLoop10kQuads_Vx(benchmark::State& state)
{
    QuadScene& s = Scene();
    int64_t draws = 0;
    for (auto _ : state)
        draws = s.RenderForwardOpaque();
    state.counters["draws"] = double(draws);
}

void ForwardLoop10kQuads_Base(benchmark::State& state)
{
    QuadScene& s = Scene();
    ShaderStateContext passContext;
    std::vector<ForwardPassItem> items;
    int64_t draws = 0;
    for (auto _ : state)
    {
        s.device.ClearLog();
        s_QuadDraws = 0;
        s.BuildRecords();
        const dynamic_array<RenderObjectData>& records = s.context->opaqueObjects;
        const RenderNodeQueue& queue = s.scene->renderNodeQueue;
        items.resize(records.size());
        for (size_t i = 0; i < records.size(); ++i)
            items[i] = ForwardPassItem{int32_t(i), kPassItemFirstPass};
        const ForwardSortInput input{records.data(), queue.nodes.data(), true};
        std::sort(items.begin(), items.end(), [&](const ForwardPassItem& a, const ForwardPassItem& b) { return ForwardOpaqueLess(input, a, b); });
        const SharedMaterialData* applied = nullptr;
        for (const ForwardPassItem& item : items)
        {
            const RenderObjectData& r = records[size_t(item.recordIndex)];
            const RenderNode& node = queue.nodes[size_t(r.nodeIndex)];
            SharedMaterialData* material = node.materials[0].sharedData;
            if (material != applied)
            {
                ShaderLabPass& pass = *material->shader->GetShaderLabShader()->GetPass(0, 0);
                pass.ApplyPass(material->stateKey, &material->properties, passContext, material->shader, 0, nullptr, nullptr, nullptr);
                applied = material;
            }
            s.device.SetWorldMatrixAndType(node.transform.worldMatrix, node.transform.transformType);
            node.drawCallback(node, r.subMeshIndex, nullptr);
        }
        draws = s_QuadDraws;
    }
    state.counters["draws"] = double(draws);
}
} // namespace

BENCHMARK(ForwardLoop10kQuads_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(ForwardLoop10kQuads_Base)->Unit(benchmark::kMillisecond);
