#include "Runtime/Camera/Lighting/NodeLightLists.h"
#include <algorithm>
#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

Slot<INodeMaterialLighting> gNodeMaterialLighting("NodeMaterialLighting");

namespace
{
constexpr uint16_t kNoLightmapIndex = 0xFFFF;
constexpr uint16_t kFirstUnlightmappedIndex = 0xFFFE;
constexpr uint32_t kLightProbeUsageShift = 15, kReflectionProbeUsageShift = 13;
constexpr int32_t kLightsReservedPerNode = 5, kProbesReservedPerNode = 2;

bool IsLightmapped(const RenderNode& node) { return node.rendererData.lightmapIndex < kFirstUnlightmappedIndex; }

bool BoxesOverlapStrict(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (!(std::abs((&a.center.x)[i] - (&b.center.x)[i]) < (&a.extent.x)[i] + (&b.extent.x)[i]))
            return false;
    return true;
}

bool BoxesTouch(const AABB& a, const AABB& b)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs((&a.center.x)[i] - (&b.center.x)[i]) > (&a.extent.x)[i] + (&b.extent.x)[i])
            return false;
    return true;
}

int SphereTransformFlags(uint32_t transformType)
{
    if ((transformType & (NonUniformScale | OddNegativeScale)) != 0)
        return kSphereTransformGeneral;
    return (transformType & UniformScale) != 0 ? kSphereTransformUniformScale : 0;
}

// Job ranges of N nodes against M lights or probes for a pair budget.
int32_t SplitNodes(JobRange* ranges, int32_t nodes, int32_t items, int32_t budget)
{
    const int64_t jobs = (int64_t(nodes) * items + budget - 1) / budget;
    const int64_t perJob = std::max<int64_t>(jobs == 0 ? 0 : nodes / jobs, 1);
    return ConfigureJobRanges(ranges, nodes, perJob);
}

struct LightListJob
{
    const RenderNode* nodes;
    int32_t nodeCount;
    const ActiveLights* lights;
    const uint8_t* needsList; // one byte per node
    NodeLightProbeLists* lists;
    JobRange ranges[kMaxJobRangeCount];
    int32_t rangeCount;
    dynamic_array<LightListEntry> entries[kMaxJobRangeCount];
    dynamic_array<uint32_t> offsets[kMaxJobRangeCount];
    dynamic_array<uint8_t> needs{kMemTempJobAlloc};
    dynamic_array<Matrix4x4f> spotProjections{kMemTempJobAlloc};
};

void BuildLightRange(void* userData, unsigned index)
{
    LightListJob& job = *static_cast<LightListJob*>(userData);
    if (int32_t(index) >= job.rangeCount)
        return;
    const JobRange& range = job.ranges[index];
    dynamic_array<LightListEntry>& entries = job.entries[index];
    dynamic_array<uint32_t>& offsets = job.offsets[index];
    entries.reserve(size_t(range.itemCount) * kLightsReservedPerNode);
    offsets.reserve(size_t(range.itemCount));
    for (int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
    {
        uint32_t offset = uint32_t(entries.size());
        if (job.needsList[i] != 0 && BuildNodeLightList(job.nodes[i], *job.lights, job.spotProjections.data(), entries))
            offset |= kSecondGroupLightBit;
        offsets.push_back(offset);
    }
}

void CombineLightLists(void* userData)
{
    LightListJob* job = static_cast<LightListJob*>(userData);
    NodeLightProbeLists& lists = *job->lists;
    size_t total = 0;
    for (int32_t r = 0; r < job->rangeCount; ++r)
        total += job->entries[r].size();
    lists.lightEntries.reserve(total);
    lists.lightOffsets.reserve(size_t(job->nodeCount) + 1);
    for (int32_t r = 0; r < job->rangeCount; ++r)
    {
        const uint32_t base = uint32_t(lists.lightEntries.size());
        for (uint32_t offset : job->offsets[r])
            lists.lightOffsets.push_back(((offset & kLightOffsetMask) + base) | (offset & kSecondGroupLightBit));
        lists.lightEntries.insert(lists.lightEntries.end(), job->entries[r].begin(), job->entries[r].end());
    }
    lists.lightOffsets.push_back(uint32_t(lists.lightEntries.size()));
    VX_DELETE(job, kMemTempJobAlloc);
}

struct ProbeListJob
{
    const RenderNode* nodes;
    int32_t nodeCount;
    const dynamic_array<VisibleReflectionProbe>* probes;
    NodeLightProbeLists* lists;
    JobRange ranges[kMaxJobRangeCount];
    int32_t rangeCount;
    dynamic_array<int32_t> indices[kMaxJobRangeCount];
    dynamic_array<uint32_t> offsets[kMaxJobRangeCount];
};

void BuildProbeList(const RenderNode& node, const dynamic_array<VisibleReflectionProbe>& probes, dynamic_array<int32_t>& out)
{
    if (((node.rendererData.flags >> kReflectionProbeUsageShift) & 3) == 0)
        return;
    if (!probes.empty() && node.forcedReflectionProbeIndex != -1)
        for (size_t p = 0; p < probes.size(); ++p)
            if (probes[p].probeID == node.forcedReflectionProbeIndex)
            {
                out.push_back(int32_t(p));
                return;
            }
    for (size_t p = 0; p < probes.size(); ++p)
        if (BoxesTouch(probes[p].bounds, node.probeAnchorBounds))
            out.push_back(int32_t(p));
}

void BuildProbeRange(void* userData, unsigned index)
{
    ProbeListJob& job = *static_cast<ProbeListJob*>(userData);
    if (int32_t(index) >= job.rangeCount)
        return;
    const JobRange& range = job.ranges[index];
    job.indices[index].reserve(size_t(range.itemCount) * kProbesReservedPerNode);
    for (int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
    {
        job.offsets[index].push_back(uint32_t(job.indices[index].size()));
        BuildProbeList(job.nodes[i], *job.probes, job.indices[index]);
    }
}

void CombineProbeLists(void* userData)
{
    ProbeListJob* job = static_cast<ProbeListJob*>(userData);
    NodeLightProbeLists& lists = *job->lists;
    lists.probeOffsets.reserve(size_t(job->nodeCount) + 1);
    for (int32_t r = 0; r < job->rangeCount; ++r)
    {
        const uint32_t base = uint32_t(lists.probeIndices.size());
        for (uint32_t offset : job->offsets[r])
            lists.probeOffsets.push_back(offset + base);
        lists.probeIndices.insert(lists.probeIndices.end(), job->indices[r].begin(), job->indices[r].end());
    }
    lists.probeOffsets.push_back(uint32_t(lists.probeIndices.size()));
    VX_DELETE(job, kMemTempJobAlloc);
}
} // namespace

void NodeLightProbeLists::Sync()
{
    if (lightListFence.HasGroup())
        SyncJobFence(lightListFence);
    if (probeListFence.HasGroup())
        SyncJobFence(probeListFence);
}

const LightListEntry* NodeLightProbeLists::GetLights(int32_t node, int32_t& count) const
{
    count = 0;
    if (size_t(node) + 1 >= lightOffsets.size())
        return nullptr;
    const uint32_t begin = lightOffsets[node] & kLightOffsetMask, end = lightOffsets[node + 1] & kLightOffsetMask;
    count = int32_t(end - begin);
    return lightEntries.data() + begin;
}

float ScoreLightForNode(const ActiveLight& light, const Vector3f& centre)
{
    float score = light.importance;
    if (light.lightType == kLightDirectional)
    {
        if (light.lightData != nullptr && light.lightData->shadows.m_Type != 0)
            score *= 16.0f;
    }
    else
    {
        const Vector3f d = centre - light.position;
        const float range = light.lightData != nullptr ? light.lightData->GetEffectiveRange() : light.range;
        const float squared[4] = {Dot(d, d), 0, 0, 0}, ranges[4] = {range * range, 1, 1, 1};
        float attenuation[4];
        EstimateLightAttenuation4(squared, ranges, attenuation);
        score *= attenuation[0];
    }
    return score + LightRenderModeBias(light.renderMode);
}

Matrix4x4f SpotLightProjection(const ActiveLight& light)
{
    const SharedLightData& data = *light.lightData;
    const float range = data.GetEffectiveRange();
    const float nearPlane = std::max(range * 0.00001f, 0.0001f);
    const float farPlane = std::max(range, nearPlane + 0.0001f);
    Matrix4x4f m;
    m.MakePerspectiveCotan(data.spotCotangent, nearPlane, farPlane);
    m.ScaleColumns(Vector3f(1, 1, -1));
    m.MultiplyInPlace(data.worldToLocal);
    return m;
}

bool SpotLightAffectsNode(const ActiveLight& light, const RenderNode& node, bool lightmapped, uint32_t layerBit, const Matrix4x4f* projection)
{
    if ((lightmapped && light.effectiveBakeType != 0) || (light.cullingMask & layerBit) == 0)
        return false;
    if (!BoxesOverlapStrict(node.transform.worldAABB, light.bounds))
        return false;
    Matrix4x4f m = projection != nullptr ? *projection : SpotLightProjection(light);
    m.MultiplyInPlace(node.transform.worldMatrix);
    Plane planes[kPlaneFrustumCount];
    FrustumPlanesFromMatrix(m, planes);
    return IntersectAABBFrustumFull(node.transform.localAABB, planes);
}

bool PointLightAffectsNode(const ActiveLight& light, const RenderNode& node, bool lightmapped, uint32_t layerBit)
{
    if ((lightmapped && light.effectiveBakeType != 0) || (light.cullingMask & layerBit) == 0)
        return false;
    const SharedLightData& data = *light.lightData;
    const float range = data.GetEffectiveRange();
    const Vector3f position = light.position;
    if (!(CalculateSqrDistancePointAABB(position, node.transform.worldAABB) < range * range))
        return false;
    return IntersectSphereTransformedAABB(node.transform.localAABB, node.transform.worldMatrix, SphereTransformFlags(node.transform.transformType),
                                          Vector4f(position.x, position.y, position.z, range));
}

bool NodeNeedsLightList(const RenderNode& node, int32_t renderingPath, const ActiveLights& lights, int32_t supportedRenderTargets)
{
    if (renderingPath < 2)
        return true;
    const uint16_t lightmap = node.rendererData.lightmapIndex;
    if (supportedRenderTargets <= 4 && lightmap != kNoLightmapIndex)
        return true;
    if (lights.hasMainLight && !lights.lights.empty() && lights.lights[0].lightData != nullptr && lights.lights[0].effectiveBakeType == 1 &&
        lightmap < kFirstUnlightmappedIndex)
        return true;
    if (((node.rendererData.flags >> kLightProbeUsageShift) & 7) != 0)
        return true;
    if (INodeMaterialLighting* materials = gNodeMaterialLighting.Get())
        for (int32_t m = 0; m < node.materialCount; ++m)
            if (materials->GetRenderQueue(node.materials[m]) > 2500 || !materials->HasPassForPath(node.materials[m], renderingPath))
                return true;
    return false;
}

bool BuildNodeLightList(const RenderNode& node, const ActiveLights& lights, const Matrix4x4f* spotProjections, dynamic_array<LightListEntry>& out)
{
    const size_t first = out.size();
    const Vector3f centre = node.transform.worldAABB.center;
    const bool lightmapped = IsLightmapped(node);
    const uint32_t layerBit = 1u << (node.layer & 31);
    bool secondGroup = false;
    int32_t index = 0;
    for (int32_t range = 0; range < kActiveLightRangeCount; ++range)
        for (int32_t k = 0; k < lights.counts[range]; ++k, ++index)
        {
            const ActiveLight& light = lights.lights[index];
            bool affected;
            if (range == kDirectionalLights)
                affected = !(lightmapped && light.effectiveBakeType != 0) && (light.cullingMask & layerBit) != 0;
            else if (light.lightType == kLightSpot)
                affected = SpotLightAffectsNode(light, node, lightmapped, layerBit, spotProjections != nullptr ? &spotProjections[index] : nullptr);
            else
                affected = PointLightAffectsNode(light, node, lightmapped, layerBit);
            if (!affected)
                continue;
            out.push_back(LightListEntry{index, ScoreLightForNode(light, centre)});
            secondGroup |= range >= kOffscreenSpotLights;
        }
    // Slices are short: an insertion sort beats the general one.
    LightListEntry* entries = out.data();
    for (size_t i = first + 1; i < out.size(); ++i)
    {
        const LightListEntry e = entries[i];
        size_t j = i;
        for (; j > first && entries[j - 1].score < e.score; --j)
            entries[j] = entries[j - 1];
        entries[j] = e;
    }
    return secondGroup;
}

void ScheduleNodeLightLists(int32_t renderingPath, const RenderNodeQueue& queue, const ActiveLights& lights, NodeLightProbeLists& lists)
{
    const int32_t nodeCount = queue.nodeCount;
    const int32_t lightCount = int32_t(lights.lights.size());
    if (nodeCount == 0 || lightCount == 0)
        return;
    LightListJob* job = VX_NEW(LightListJob, kMemTempJobAlloc);
    job->nodes = queue.nodes.data();
    job->nodeCount = nodeCount;
    job->lights = &lights;
    job->lists = &lists;
    job->needs.resize_uninitialized(size_t(nodeCount));
    const int32_t targets = GetGraphicsCaps().supportedRenderTargetCount;
    for (int32_t i = 0; i < nodeCount; ++i)
        job->needs[i] = NodeNeedsLightList(queue.nodes[i], renderingPath, lights, targets) ? 1 : 0;
    job->needsList = job->needs.data();
    job->spotProjections.resize_uninitialized(size_t(lightCount));
    for (int32_t i = 0; i < lightCount; ++i)
        if (lights.lights[i].lightType == kLightSpot && lights.lights[i].lightData != nullptr)
            job->spotProjections[i] = SpotLightProjection(lights.lights[i]);
    for (int32_t r = 0; r < kMaxJobRangeCount; ++r)
    {
        job->entries[r].set_memory_label(kMemTempJobAlloc);
        job->offsets[r].set_memory_label(kMemTempJobAlloc);
    }
    job->rangeCount = SplitNodes(job->ranges, nodeCount, lightCount, kLightListPairBudget);
    ScheduleJobForEach(lists.lightListFence, &BuildLightRange, job, uint32_t(job->rangeCount), &CombineLightLists);
}

void ScheduleNodeReflectionProbeLists(const RenderNodeQueue& queue, const dynamic_array<VisibleReflectionProbe>& probes, NodeLightProbeLists& lists)
{
    const int32_t nodeCount = queue.nodeCount;
    if (nodeCount == 0 || probes.empty())
        return;
    ProbeListJob* job = VX_NEW(ProbeListJob, kMemTempJobAlloc);
    job->nodes = queue.nodes.data();
    job->nodeCount = nodeCount;
    job->probes = &probes;
    job->lists = &lists;
    for (int32_t r = 0; r < kMaxJobRangeCount; ++r)
    {
        job->indices[r].set_memory_label(kMemDynamicArray);
        job->offsets[r].set_memory_label(kMemTempJobAlloc);
    }
    job->rangeCount = SplitNodes(job->ranges, nodeCount, int32_t(probes.size()), kProbeListPairBudget);
    ScheduleJobForEach(lists.probeListFence, &BuildProbeRange, job, uint32_t(job->rangeCount), &CombineProbeLists);
}
