// Building the render-object lists of 50k transparent nodes and sorting them back to front:
// the render loop's list building and its introspective sort against a plain loop that fills
// the same records and runs std::sort with the same comparison.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <random>
#include <vector>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderObjectSort.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"

namespace
{
constexpr int32_t kNodeCount = 50000;

struct ListScene
{
    ListScene() : scene(VX_NEW(SharedRendererScene, kMemTempJobAlloc, kMemTempJobAlloc)), materials(kNodeCount)
    {
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-100.0f, 100.0f);
        RenderNodeQueue& queue = scene->renderNodeQueue;
        queue.nodes.resize_uninitialized(kNodeCount);
        for (int32_t i = 0; i < kNodeCount; ++i)
        {
            RenderNode node{};
            materials[size_t(i)] = MaterialEntry{nullptr, 3000};
            node.materialCount = 1;
            node.materials = &materials[size_t(i)];
            node.rendererData.sortingKey = 0x80008000u + uint32_t(random() % 3);
            node.rendererData.sortingGroupWord = 0xFFFFF000u;
            node.secondTypeValue = int16_t(random() % 8);
            node.transform.worldAABB = AABB(Vector3f(unit(random), unit(random), unit(random)), Vector3f(1, 1, 1));
            queue.nodes[size_t(i)] = node;
        }
        queue.nodeCount = kNodeCount;
        CreateRenderLoopContext(nullptr, *scene, context);
        context->transparencySortMode = kTransparencySortPerspective;
        context->cameraPosition = Vector3f(0, 0, -150);
    }
    ~ListScene()
    {
        ReleaseRenderLoopContext(context);
        scene->renderNodeQueue.nodeCount = 0;
        scene->Release();
    }
    SharedRendererScene* scene;
    std::vector<MaterialEntry> materials;
    RenderLoopContext* context = nullptr;
    CullResults results;
};

ListScene& Scene()
{
    static ListScene* scene = new ListScene;
    return *scene;
}

void SortedItems(size_t count, std::vector<ForwardPassItem>& items)
{
    items.resize(count);
    for (size_t i = 0; i < count; ++i)
        items[i] = ForwardPassItem{int32_t(i), kPassItemFirstPass};
}

void TransparentListAndSort_Vx(benchmark::State& state)
{
    ListScene& s = Scene();
    std::vector<ForwardPassItem> items;
    for (auto _ : state)
    {
        s.context->opaqueObjects.clear();
        s.context->transparentObjects.clear();
        BuildRenderObjectLists(*s.context, s.results);
        const ForwardSortInput input{s.context->transparentObjects.data(), s.scene->renderNodeQueue.nodes.data(), false};
        SortedItems(s.context->transparentObjects.size(), items);
        IntroSort(items.data(), items.data() + items.size(), [&](const ForwardPassItem& a, const ForwardPassItem& b) { return ForwardTransparentLess(input, a, b); });
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}

// Plain records filled straight from the nodes, sorted by std::sort with the same comparison.
void TransparentListAndSort_Base(benchmark::State& state)
{
    ListScene& s = Scene();
    std::vector<RenderObjectData> records;
    std::vector<ForwardPassItem> items;
    const RenderNode* nodes = s.scene->renderNodeQueue.nodes.data();
    for (auto _ : state)
    {
        records.clear();
        for (int32_t i = 0; i < kNodeCount; ++i)
        {
            const RenderNode& n = nodes[i];
            RenderObjectData r{};
            r.nodeIndex = i;
            r.renderQueue = int16_t(n.materials[0].customRenderQueue);
            r.sortDistance = -SqrMagnitude(n.transform.worldAABB.center - s.context->cameraPosition);
            r.sortingKey = n.rendererData.sortingKey;
            r.sortingGroupWord = n.rendererData.sortingGroupWord;
            records.push_back(r);
        }
        const ForwardSortInput input{records.data(), nodes, false};
        SortedItems(records.size(), items);
        std::sort(items.begin(), items.end(), [&](const ForwardPassItem& a, const ForwardPassItem& b) { return ForwardTransparentLess(input, a, b); });
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
} // namespace

BENCHMARK(TransparentListAndSort_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(TransparentListAndSort_Base)->Unit(benchmark::kMillisecond);
