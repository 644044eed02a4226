#include "Runtime/Camera/ReflectionProbes/ReflectionProbeBlending.h"
#include <algorithm>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/RenderNode.h"

namespace
{
constexpr int32_t kNoBlendingUsage = 3;
constexpr uint16_t kFirstNonLightmapIndex = 0xFFFE;

float Volume(const AABB& box)
{
    return std::max(8.0f * box.extent.x * box.extent.y * box.extent.z, 1e-5f);
}

bool IsAABBInside(const AABB& inner, const AABB& outer)
{
    const Vector3f innerMin = inner.GetMin(), innerMax = inner.GetMax();
    const Vector3f outerMin = outer.GetMin(), outerMax = outer.GetMax();
    for (int a = 0; a < 3; ++a)
        if (innerMin[a] < outerMin[a] || innerMax[a] > outerMax[a])
            return false;
    return true;
}

AABB Union(const AABB& a, const AABB& b)
{
    Vector3f lo, hi;
    const Vector3f aMin = a.GetMin(), aMax = a.GetMax(), bMin = b.GetMin(), bMax = b.GetMax();
    for (int i = 0; i < 3; ++i)
    {
        lo[i] = std::min(aMin[i], bMin[i]);
        hi[i] = std::max(aMax[i], bMax[i]);
    }
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}

void FillSlot(ReflectionProbeSlot& slot, const VisibleReflectionProbe& probe)
{
    const ReflectionProbeData& d = probe.probeData;
    slot.boxCenter = probe.bounds.center;
    slot.boxExtents = probe.bounds.extent;
    slot.cubeTexture = d.textureID;
    slot.hdrDecode = d.hdrDecode;
    slot.position = Vector4f(d.localToWorld.Get(0, 3), d.localToWorld.Get(1, 3), d.localToWorld.Get(2, 3), d.boxProjection ? 1.0f : 0.0f);
}
} // namespace

float ProbeIntersectionWeight(const AABB& renderer, const AABB& probe)
{
    const Vector3f aMin = renderer.GetMin(), aMax = renderer.GetMax(), bMin = probe.GetMin(), bMax = probe.GetMax();
    float volume = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float size = std::min(aMax[i], bMax[i]) - std::max(aMin[i], bMin[i]);
        if (size < 0.0f)
            return -1.0f;
        volume *= size;
    }
    return std::max(volume, 1e-5f);
}

float ReflectionProbeBlendFactor(int32_t importance0, const AABB& bounds0, int32_t importance1, const AABB& bounds1, const AABB& renderer,
                                 int32_t usageMode, float weight0, float weight1)
{
    const float v = Volume(renderer);
    if (weight1 > 0.0f)
    {
        if (importance1 < importance0)
            return weight0 / v;
        if (IsAABBInside(bounds0, bounds1))
            return weight0 / v;
        if (!IsAABBInside(bounds1, bounds0))
            return weight0 / (weight0 + weight1);
        return 1.0f - weight1 / v;
    }
    if (usageMode == 2)
        return std::clamp(weight0 / v, 0.0f, 1.0f);
    return 1.0f;
}

bool CompareReflectionProbeCandidates(const Vector3f& key, const dynamic_array<VisibleReflectionProbe>& probes, const ReflectionProbeCandidate& a,
                                      const ReflectionProbeCandidate& b)
{
    if (a.importance != b.importance)
        return a.importance > b.importance;
    const float dw = a.weight - b.weight;
    if (dw * dw > 1e-5f)
        return a.weight > b.weight;
    const Vector3f da = probes[size_t(a.probeIndex)].bounds.center - key;
    const Vector3f db = probes[size_t(b.probeIndex)].bounds.center - key;
    return Dot(da, da) < Dot(db, db);
}

void ComputeReflectionProbeBlendInfo(const ReflectionProbeBlendInfo& defaultRecord, const dynamic_array<VisibleReflectionProbe>& probes,
                                     const RenderNode& node, const int32_t* candidates, int32_t candidateCount, ReflectionProbeBlendInfo& out)
{
    out = defaultRecord;
    if (candidateCount <= 0 || candidates == nullptr)
        return;
    const AABB& anchor = node.probeAnchorBounds;
    ReflectionProbeCandidate chosen[2] = {};
    int32_t count = 0;
    int32_t usage = int32_t((node.rendererData.flags & kRendererReflectionProbeMask) >> kRendererReflectionProbeShift);
    dynamic_array<ReflectionProbeCandidate> list(kMemTempAlloc);
    if (node.forcedReflectionProbeIndex != -1)
    {
        // The override names a visible record by its registry index.
        for (int32_t i = 0; i < candidateCount; ++i)
            if (size_t(candidates[i]) < probes.size() && probes[size_t(candidates[i])].probeID == node.forcedReflectionProbeIndex)
            {
                list.push_back({candidates[i], 1.0f, node.forcedReflectionProbeImportance});
                break;
            }
        usage = kNoBlendingUsage;
    }
    else
        for (int32_t i = 0; i < candidateCount; ++i)
        {
            if (size_t(candidates[i]) >= probes.size())
                continue;
            const VisibleReflectionProbe& probe = probes[size_t(candidates[i])];
            const float weight = ProbeIntersectionWeight(anchor, probe.bounds);
            if (weight > 0.0f)
                list.push_back({candidates[i], weight, probe.probeData.importance});
        }
    if (list.empty())
        return;
    if (list.size() >= 2)
        std::sort(list.begin(), list.end(), [&](const ReflectionProbeCandidate& a, const ReflectionProbeCandidate& b) {
            return CompareReflectionProbeCandidates(anchor.center, probes, a, b);
        });
    count = int32_t(std::min<size_t>(list.size(), 2));
    for (int32_t i = 0; i < count; ++i)
    {
        chosen[i] = list[size_t(i)];
        FillSlot(out.probes[i], probes[size_t(chosen[i].probeIndex)]);
    }
    if (usage == kNoBlendingUsage)
        out.weight0 = 1.0f;
    else
    {
        const AABB& bounds0 = probes[size_t(chosen[0].probeIndex)].bounds;
        const bool second = count > 1;
        const AABB bounds1 = second ? probes[size_t(chosen[1].probeIndex)].bounds : AABB();
        out.weight0 = ReflectionProbeBlendFactor(chosen[0].importance, bounds0, second ? chosen[1].importance : -1, bounds1, anchor, usage,
                                                 chosen[0].weight, second ? chosen[1].weight : 0.0f);
    }
    for (int32_t i = 0; i < count; ++i)
        if (out.probes[i].position.w != 0.0f)
        {
            const AABB widened = Union(AABB(out.probes[i].boxCenter, out.probes[i].boxExtents), anchor);
            out.probes[i].boxCenter = widened.center;
            out.probes[i].boxExtents = widened.extent;
        }
}

void GetNodeReflectionProbeData(const ReflectionProbeBlendInfo& defaultRecord, const dynamic_array<VisibleReflectionProbe>& probes,
                                const NodeReflectionProbeLists& lists, const RenderNode& node, int32_t nodeIndex, ReflectionProbeBlendInfo& out)
{
    if ((node.rendererData.flags & kRendererReflectionProbeMask) == 0)
    {
        out = defaultRecord;
        return;
    }
    const int32_t* candidates = nullptr;
    int32_t count = 0;
    if (lists.offsets != nullptr && lists.indices != nullptr && nodeIndex >= 0 && nodeIndex < lists.nodeCount)
    {
        const uint32_t begin = lists.offsets[nodeIndex], end = lists.offsets[nodeIndex + 1];
        if (end > begin)
        {
            candidates = lists.indices + begin;
            count = int32_t(end - begin);
        }
    }
    ComputeReflectionProbeBlendInfo(defaultRecord, probes, node, candidates, count, out);
}

int32_t CalculateNodeLightingMode(const LightProbeContext& context, const RenderNode& node, bool flag)
{
    const uint32_t usage = (node.rendererData.flags & kRendererLightProbeMask) >> kRendererLightProbeShift;
    bool probesUsable = false;
    if (usage == 1 || usage == 2)
        probesUsable = (context.flags & kLightProbesHaveTetrahedra) != 0;
    else if (usage == 3)
        probesUsable = (context.flags & kLightProbesHavePositions) != 0;
    const bool lightmapped = node.rendererData.lightmapIndex < kFirstNonLightmapIndex;
    if (node.rendererData.dynamicLightmapIndex < kFirstNonLightmapIndex)
        return 0;
    if (usage == 4)
        return 5;
    if (probesUsable && flag && node.lodMask >= 2)
        return lightmapped ? 3 : 4;
    if (lightmapped)
        return 0;
    return probesUsable ? 4 : 1;
}
