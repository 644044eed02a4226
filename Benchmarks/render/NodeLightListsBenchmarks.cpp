// Per-node light lists for 10k nodes and 64 lights: our job groups on N workers, each against a
// nested loop that tests every node against every light with the same tests and scoring and
// sorts each node's list with std::sort.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <vector>
#include "Runtime/Camera/Lighting/NodeLightLists.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr int32_t kNodeCount = 10000;
constexpr int32_t kDirectionalCount = 4, kSpotCount = 30, kPointCount = 30;

struct LightScene
{
    LightScene() : queue(kMemTempJobAlloc)
    {
        // The jobs' temporary memory as the player sets it up, not the bare system heap.
        GetMemoryManager().InitializeMainThread();
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        queue.nodes.resize_uninitialized(kNodeCount);
        for (int32_t i = 0; i < kNodeCount; ++i)
        {
            RenderNode& node = queue.nodes[i];
            std::memset(static_cast<void*>(&node), 0, sizeof(node));
            const Vector3f centre(unit(random) * 100, unit(random) * 20, unit(random) * 100);
            node.transform.worldMatrix.MakeTranslation(centre);
            node.transform.worldAABB = AABB(centre, Vector3f(1, 1, 1));
            node.transform.localAABB = AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
            node.rendererData.lightmapIndex = 0xFFFF;
        }
        queue.nodeCount = kNodeCount;
        const int32_t counts[5] = {kDirectionalCount, kSpotCount, kPointCount, 0, 0};
        const int32_t types[5] = {kLightDirectional, kLightSpot, kLightPoint, kLightSpot, kLightPoint};
        for (int32_t range = 0; range < 5; ++range)
            for (int32_t k = 0; k < counts[range]; ++k)
            {
                SharedLightData* d = new (VX_MALLOC_ALIGNED(kMemRenderer, sizeof(SharedLightData), 16)) SharedLightData(kMemRenderer);
                d->Reset();
                d->type = types[range];
                d->range = 25;
                d->spotAngle = 60;
                d->intensity = 0.5f + float(k % 5);
                const Vector3f p(unit(random) * 100, 10, unit(random) * 100);
                d->localToWorld.MakeTranslation(p);
                d->worldToLocal.MakeTranslation(-p);
                d->Precalc();
                ActiveLight& r = lights.lights.emplace_back();
                r.lightData = d;
                r.lightType = d->type;
                r.position = p;
                r.range = d->range;
                r.importance = LightImportance(*d);
                r.renderMode = k % 7 == 0 ? kLightRenderImportant : kLightRenderAuto;
                r.bounds = AABB(p + Vector3f(0, 0, d->type == kLightSpot ? d->range * 0.5f : 0), Vector3f(d->range, d->range, d->range));
                lights.counts[range]++;
            }
    }

    // The baseline: every node against every light, a std::vector and a std::sort per node.
    size_t NestedLoop()
    {
        entries.clear();
        offsets.clear();
        std::vector<LightListEntry> local;
        for (int32_t n = 0; n < kNodeCount; ++n)
        {
            const RenderNode& node = queue.nodes[n];
            local.clear();
            const uint32_t layerBit = 1u << node.layer;
            int32_t index = 0;
            for (int32_t range = 0; range < 5; ++range)
                for (int32_t k = 0; k < lights.counts[range]; ++k, ++index)
                {
                    const ActiveLight& light = lights.lights[index];
                    bool affected;
                    if (range == 0)
                        affected = (light.cullingMask & layerBit) != 0;
                    else if (light.lightType == kLightSpot)
                        affected = SpotLightAffectsNode(light, node, false, layerBit, nullptr);
                    else
                        affected = PointLightAffectsNode(light, node, false, layerBit);
                    if (affected)
                        local.push_back(LightListEntry{index, ScoreLightForNode(light, node.transform.worldAABB.center)});
                }
            std::sort(local.begin(), local.end(), [](const LightListEntry& a, const LightListEntry& b) { return a.score > b.score; });
            offsets.push_back(uint32_t(entries.size()));
            entries.insert(entries.end(), local.begin(), local.end());
        }
        offsets.push_back(uint32_t(entries.size()));
        return entries.size();
    }

    RenderNodeQueue queue;
    ActiveLights lights;
    std::vector<LightListEntry> entries;
    std::vector<uint32_t> offsets;
};

LightScene& Scene()
{
    static LightScene scene;
    return scene;
}

void NodeLightLists_Vx(benchmark::State& state)
{
    InitializeJobSystem(int(state.range(0)));
    LightScene& s = Scene();
    size_t total = 0;
    for (auto _ : state)
    {
        NodeLightProbeLists lists;
        ScheduleNodeLightLists(1, s.queue, s.lights, lists);
        lists.Sync();
        total = lists.lightEntries.size();
        benchmark::DoNotOptimize(total);
    }
    state.counters["entries"] = double(total);
    state.SetItemsProcessed(state.iterations() * kNodeCount);
    StopJobQueues();
    CleanupJobSystem();
}

void NodeLightLists_Base(benchmark::State& state)
{
    LightScene& s = Scene();
    size_t total = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(total = s.NestedLoop());
    state.counters["entries"] = double(total);
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
} // namespace

BENCHMARK(NodeLightLists_Vx)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
BENCHMARK(NodeLightLists_Base)->Arg(1)->Arg(2)->Arg(4)->UseRealTime();
