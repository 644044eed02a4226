// A canvas of 10,000 quads in 8 textures, every second one overlapping its neighbour: the
// whole rebuild on 2 job workers (instructions, sorting, batches, fill) and the fill alone,
// each against a loop writing the same transformed vertices and indices unsorted. The depth
// sort and the batch forming alone show what of the rebuild runs on one thread whatever the
// worker count: instruction generation is split across workers, the sort places each range of
// it beside the generation of the later ones (from a canvas's second rebuild on, two threads may
// share its depth pass, as the sort in halves shows), and the fill of a large canvas is split too.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/UI/CanvasBatching.h"
#include "Runtime/UI/CanvasGeometry.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
constexpr int kQuads = 10000;
constexpr int kTextures = 8;

struct CanvasScene
{
    NullGfxDevice device;
    GameObject* material = nullptr;
    SharedMeshData* quad = nullptr;
    std::vector<UI::UIInstructionSource> sources;
    std::vector<UI::UIGeometryRecord> records; // as one rebuild forms them
    std::vector<UI::UIInstruction> built;      // as generation and combination leave them
    std::vector<UI::UISortItem> items;         // what generation makes of them for the sort
    std::vector<UI::UIInstruction> sorted;
    std::vector<uint8_t> vertexOut;
    std::vector<uint16_t> indexOut;

    CanvasScene()
    {
        StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        InitializeJobSystem(2);
        SetGfxDevice(&device);
        material = CreateObjectFromCode<GameObject>();
        quad = VX_NEW(SharedMeshData, kMemVertexData, kMemVertexData);
        quad->vertexData.Resize(4, (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0), 0, kVertexStreamsDefault,
                                kDefaultChannelFormats);
        StrideIterator<Vector3f> pos = quad->vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        StrideIterator<ColorRGBA32> col = quad->vertexData.MakeStrideIterator<ColorRGBA32>(kShaderChannelColor);
        StrideIterator<Vector2f> uv = quad->vertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
        for (uint32_t k = 0; k < 4; ++k)
        {
            pos[k] = Vector3f(float(k & 1) * 10.0f, float(k >> 1) * 10.0f, 0.0f);
            col[k] = ColorRGBA32(255, 255, 255, 255);
            uv[k] = Vector2f(float(k & 1), float(k >> 1));
        }
        const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
        quad->indexBuffer.resize_uninitialized(12);
        std::memcpy(quad->indexBuffer.data(), indices, 12);
        SubMesh sub;
        sub.indexCount = 6;
        sub.vertexCount = 4;
        quad->subMeshes.clear();
        quad->subMeshes.push_back(sub);
        for (int i = 0; i < kQuads; ++i)
        {
            // Pairs share a cell: the odd one sits half over the even one.
            Matrix4x4f m;
            m.MakeTranslation(Vector3f(float((i / 2) % 100) * 24.0f + float(i % 2) * 5.0f, float((i / 2) / 100) * 24.0f, 0.0f));
            UI::UIInstructionSource s;
            quad->AddRef();
            s.mesh = quad;
            s.materials[0] = material->GetInstanceID();
            s.drawRanges[0] = sub;
            s.drawRangeCount = 1;
            s.texture = 1 + i % kTextures;
            s.elementMatrix = m;
            s.localBounds = MinMaxAABB(Vector3f(0, 0, 0), Vector3f(10, 10, 0));
            s.canvasBounds = UI::TransformUIBounds(s.localBounds, m);
            UI::ComputeUIRects(s.canvasBounds, s.rectA, s.rectB);
            sources.push_back(s);
        }
        vertexOut.resize(size_t(kQuads) * 4 * 24);
        indexOut.resize(size_t(kQuads) * 6);
        // The records of one rebuild, for the fill alone.
        built.resize(sources.size());
        sorted.resize(sources.size());
        for (size_t i = 0; i < sources.size(); ++i)
        {
            UI::BuildInstruction(sources[i], 0, true, built[i]);
            built[i].index = int32_t(i);
            items.push_back(UI::MakeSortItem(built[i]));
        }
        UI::SortInstructions(built.data(), int32_t(built.size()), sorted.data(), 120);
        UI::CanvasBatchData data;
        records.resize(sorted.size());
        UI::FormBatches(sorted.data(), int32_t(sorted.size()), data, records.data(), UI::MakeCanvasTint(1.0f), false);
    }
};

CanvasScene& Scene()
{
    static CanvasScene scene;
    return scene;
}

void BaselineWriteUnsorted(CanvasScene& scene)
{
    const StrideIterator<Vector3f> pos = scene.quad->vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    const StrideIterator<ColorRGBA32> col = scene.quad->vertexData.MakeStrideIterator<ColorRGBA32>(kShaderChannelColor);
    const StrideIterator<Vector2f> uv = scene.quad->vertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(scene.quad->indexBuffer.data());
    uint8_t* v = scene.vertexOut.data();
    uint16_t* ix = scene.indexOut.data();
    uint16_t written = 0;
    for (const UI::UIInstructionSource& s : scene.sources)
    {
        for (uint32_t k = 0; k < 4; ++k)
        {
            const Vector3f p = s.elementMatrix.MultiplyPoint3(pos[k]);
            std::memcpy(v, &p, 12);
            std::memcpy(v + 12, &col[k], 4);
            std::memcpy(v + 16, &uv[k], 8);
            v += 24;
        }
        for (int k = 0; k < 6; ++k)
            *ix++ = uint16_t(indices[k] + written);
        written = uint16_t(written + 4);
    }
    benchmark::DoNotOptimize(scene.vertexOut.data());
    benchmark::DoNotOptimize(scene.indexOut.data());
}

void BM_CanvasRebuildOnTwoWorkers(benchmark::State& state)
{
    CanvasScene& scene = Scene();
    UI::CanvasBatchData data;
    UI::UIBatchParameters parameters;
    parameters.skipEmptyRects = 1;
    for (auto _ : state)
    {
        UI::ScheduleBatchBuilding(data, kQuads, scene.sources.data(), kQuads * 4, kQuads * 6, parameters, 1.0f);
        SyncJobFence(data.batchFence);
        FinishGeometryJob(scene.device, uint32_t(data.geometryJobIndex));
    }
    state.counters["batches"] = double(data.batches.size());
    state.counters["drawCalls"] = double(data.drawCallsInUse);
}
BENCHMARK(BM_CanvasRebuildOnTwoWorkers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CanvasFillAlone(benchmark::State& state)
{
    CanvasScene& scene = Scene();
    for (auto _ : state)
    {
        UI::FillCanvasGeometry(scene.records.data(), int32_t(scene.records.size()), scene.vertexOut.data(), scene.indexOut.data(), 0, false);
        benchmark::DoNotOptimize(scene.vertexOut.data());
    }
}
BENCHMARK(BM_CanvasFillAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The two single-thread steps of a rebuild: the depth order of the items generation makes, in
// storage kept from one sort to the next as the rebuild keeps it, then the batches formed
// through it from the items, each instruction's base vertex recorded for the fill.
void BM_CanvasSortAlone(benchmark::State& state)
{
    CanvasScene& scene = Scene();
    std::vector<int32_t> order(scene.built.size());
    UI::UIDepthSort sort;
    for (auto _ : state)
    {
        sort.Order(scene.items.data(), scene.built.data(), int32_t(scene.built.size()), order.data(), 120);
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_CanvasSortAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same sort with its depth pass shared by a job worker, as the rebuild of this canvas shares
// it: split at the middle of its width, which no element crosses.
void BM_CanvasSortInHalves(benchmark::State& state)
{
    CanvasScene& scene = Scene();
    std::vector<int32_t> order(scene.built.size());
    UI::UIDepthSort sort;
    MinMaxAABB bounds = UI::EmptyUIBounds();
    for (const UI::UIInstructionSource& s : scene.sources)
        UI::UniteUIBounds(bounds, s.canvasBounds);
    const float middle = 0.5f * (bounds.min.x + bounds.max.x);
    for (auto _ : state)
    {
        sort.OrderInHalves(scene.items.data(), scene.built.data(), int32_t(scene.built.size()), 0, middle, order.data(), 120);
        benchmark::DoNotOptimize(order.data());
    }
}
BENCHMARK(BM_CanvasSortInHalves)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CanvasFormBatchesAlone(benchmark::State& state)
{
    CanvasScene& scene = Scene();
    std::vector<int32_t> order(scene.built.size());
    UI::SortInstructionOrder(scene.built.data(), int32_t(scene.built.size()), order.data(), 120);
    std::vector<uint32_t> baseVertices(scene.built.size());
    UI::CanvasBatchData data;
    for (auto _ : state)
    {
        data.batches.clear();
        data.drawCallsInUse = 0;
        UI::FormBatchesOfItems(scene.items.data(), scene.built.data(), order.data(), int32_t(order.size()), data, baseVertices.data());
        benchmark::DoNotOptimize(baseVertices.data());
    }
    state.counters["drawCalls"] = double(data.drawCallsInUse);
}
BENCHMARK(BM_CanvasFormBatchesAlone)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_BaselineUnsortedVertexLoop(benchmark::State& state)
{
    CanvasScene& scene = Scene();
    for (auto _ : state)
        BaselineWriteUnsorted(scene);
}
BENCHMARK(BM_BaselineUnsortedVertexLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
