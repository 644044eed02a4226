#include "Runtime/Camera/RenderLoops/RenderObjectSort.h"
#include <cstring>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"

namespace
{
uint32_t LightmapWord(const RenderNode& n) { return uint32_t(n.rendererData.lightmapIndex) | (uint32_t(n.rendererData.dynamicLightmapIndex) << 16); }
uint16_t OrderWord(const RenderNode& n) { return uint16_t(n.secondTypeValue); }
uint32_t TopByte(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits >> 24;
}
int32_t ShaderID(const Shader* s) { return s != nullptr ? s->GetInstanceID() : 0; }

// -1: a first, 1: b first, 0: undecided.
template <class T>
int Ascending(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Both batched: material, mesh, first sub-mesh, and stop; one batched: it goes first.
int StaticBatching(const RenderObjectData& ra, const RenderObjectData& rb, const RenderNode& na, const RenderNode& nb, bool& decided)
{
    const bool a = na.rendererData.staticBatchSubMeshCount != 0, b = nb.rendererData.staticBatchSubMeshCount != 0;
    decided = a || b;
    if (a && b)
    {
        if (int c = Ascending(ra.materialKey, rb.materialKey))
            return c;
        if (int c = Ascending(int32_t(na.batchingMeshKey), int32_t(nb.batchingMeshKey)))
            return c;
        return Ascending(na.rendererData.staticBatchFirstSubMesh, nb.rendererData.staticBatchFirstSubMesh);
    }
    return a ? -1 : (b ? 1 : 0);
}

struct ComparedPair
{
    const RenderObjectData& ra;
    const RenderObjectData& rb;
    const RenderNode& na;
    const RenderNode& nb;
};

ComparedPair Fetch(const ForwardSortInput& input, const ForwardPassItem& a, const ForwardPassItem& b)
{
    const RenderObjectData& ra = input.records[a.recordIndex];
    const RenderObjectData& rb = input.records[b.recordIndex];
    return ComparedPair{ra, rb, input.nodes[ra.nodeIndex], input.nodes[rb.nodeIndex]};
}

// The first two rules of both forward orders: sorting key, then queue.
int KeyThenQueue(const ComparedPair& p)
{
    if (int c = Ascending(p.ra.sortingKey, p.rb.sortingKey))
        return c;
    return Ascending(p.ra.renderQueue, p.rb.renderQueue);
}

// Lightmaps, shader, material and pass: the rules both orders share after static batching.
int MaterialRules(const ComparedPair& p, const ForwardPassItem& a, const ForwardPassItem& b)
{
    if (int c = Ascending(LightmapWord(p.na), LightmapWord(p.nb)))
        return c;
    if (int c = Ascending(ShaderID(p.ra.shader), ShaderID(p.rb.shader)))
        return c;
    if (int c = Ascending(p.ra.materialKey, p.rb.materialKey))
        return c;
    return Ascending(a.flags & kPassItemPassIndexMask, b.flags & kPassItemPassIndexMask);
}

struct SortJobData
{
    ForwardSortInput input;
    ForwardPassItem* items;
    int32_t count;
    bool transparent;
};

void ForwardSortJob(void* userData)
{
    SortJobData* data = static_cast<SortJobData*>(userData);
    const ForwardSortInput& input = data->input;
    if (data->transparent)
        IntroSort(data->items, data->items + data->count,
                  [&input](const ForwardPassItem& a, const ForwardPassItem& b) { return ForwardTransparentLess(input, a, b); });
    else
        IntroSort(data->items, data->items + data->count, [&input](const ForwardPassItem& a, const ForwardPassItem& b) { return ForwardOpaqueLess(input, a, b); });
    VX_DELETE(data, kMemTempJobAlloc);
}

void ScheduleForwardSort(JobFence& fence, JobFence dependency, const ForwardSortInput& input, ForwardPassItem* items, int32_t count, bool transparent)
{
    SortJobData* data = VX_NEW(SortJobData, kMemTempJobAlloc);
    *data = SortJobData{input, items, count, transparent};
    ScheduleJobDepends(fence, &ForwardSortJob, data, dependency);
}
} // namespace

bool ForwardOpaqueLess(const ForwardSortInput& input, const ForwardPassItem& a, const ForwardPassItem& b)
{
    const ComparedPair p = Fetch(input, a, b);
    const RenderObjectData &ra = p.ra, &rb = p.rb;
    const RenderNode &na = p.na, &nb = p.nb;
    if (int c = KeyThenQueue(p))
        return c < 0;
    if (int c = Ascending(b.flags & kPassItemFirstPass, a.flags & kPassItemFirstPass))
        return c < 0;
    if (input.coarseDistance)
        if (int c = Ascending(TopByte(ra.sortDistance), TopByte(rb.sortDistance)))
            return c < 0;
    bool batched;
    if (int c = StaticBatching(ra, rb, na, nb, batched); batched)
        return c < 0;
    if (int c = MaterialRules(p, a, b))
        return c < 0;
    if (int c = Ascending(rb.instancingKey, ra.instancingKey))
        return c < 0;
    if (int c = Ascending(rb.sortDistance, ra.sortDistance))
        return c < 0;
    if (int c = Ascending(OrderWord(nb), OrderWord(na)))
        return c < 0;
    return a.recordIndex < b.recordIndex;
}

bool ForwardTransparentLess(const ForwardSortInput& input, const ForwardPassItem& a, const ForwardPassItem& b)
{
    const ComparedPair p = Fetch(input, a, b);
    const RenderObjectData &ra = p.ra, &rb = p.rb;
    const RenderNode &na = p.na, &nb = p.nb;
    if (int c = KeyThenQueue(p))
        return c < 0;
    // A NaN distance is never less: it decides nothing.
    if (int c = Ascending(ra.sortDistance, rb.sortDistance))
        return c < 0;
    const bool groupless = (ra.sortingGroupWord >> 12) == kNoSortingGroup && (rb.sortingGroupWord >> 12) == kNoSortingGroup;
    if (ra.sortingGroupWord != rb.sortingGroupWord && !groupless)
        return ra.sortingGroupWord < rb.sortingGroupWord;
    if (int c = Ascending(OrderWord(na), OrderWord(nb)))
        return c < 0;
    // Records are per node and material: two materials of one node keep the renderer's order.
    if (ra.nodeIndex == rb.nodeIndex && ra.materialKey != rb.materialKey)
        if (int c = Ascending(ra.materialIndex, rb.materialIndex))
            return c < 0;
    if (int c = Ascending(b.flags & kPassItemFirstPass, a.flags & kPassItemFirstPass))
        return c < 0;
    bool batched;
    if (int c = StaticBatching(ra, rb, na, nb, batched); batched)
        return c < 0;
    if (int c = MaterialRules(p, a, b))
        return c < 0;
    return a.recordIndex < b.recordIndex;
}

bool ReplacementPassLess(const ReplacementPassItem& a, const ReplacementPassItem& b)
{
    if (int c = Ascending(uint32_t(a.nodeSortWords), uint32_t(b.nodeSortWords)))
        return c < 0;
    if (int c = Ascending(a.sortKey, b.sortKey))
        return c < 0;
    return a.nodeOrderWord < b.nodeOrderWord;
}

bool DepthPassLess(const DepthPassItem& a, const DepthPassItem& b)
{
    if (int c = Ascending(a.sortKey, b.sortKey))
        return c < 0;
    return a.materialIndex < b.materialIndex;
}

void ScheduleOpaqueForwardSort(JobFence& fence, JobFence dependency, const ForwardSortInput& input, ForwardPassItem* items, int32_t count)
{
    ScheduleForwardSort(fence, dependency, input, items, count, false);
}

void ScheduleTransparentForwardSort(JobFence& fence, JobFence dependency, const ForwardSortInput& input, ForwardPassItem* items, int32_t count)
{
    ScheduleForwardSort(fence, dependency, input, items, count, true);
}
