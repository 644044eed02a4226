#include "Runtime/Camera/Lighting/NodeLightLists.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// What one range job fills.
struct alignas(kJobRangeRecordAlignment) LightRangeOutput
{
    dynamic_array<LightListEntry> entries{kMemTempJobAlloc};
    dynamic_array<uint32_t> offsets{kMemTempJobAlloc};
};

struct LightListJob
{
    const RenderNode* nodes;
    int32_t nodeCount;
    const uint8_t* needsList; // one byte per node
    NodeLightProbeLists* lists;
    JobRange ranges[kMaxJobRangeCount];
    int32_t rangeCount;
    uint32_t entryBases[kMaxJobRangeCount]; // where each range's entries start in the lists
    LightRangeOutput outputs[kMaxJobRangeCount];
    dynamic_array<uint8_t> needs{kMemTempJobAlloc};
    NodeListLights lights;
};

void BuildLightRange(void* userData, unsigned index)
{
    LightListJob& job = *static_cast<LightListJob*>(userData);
    if (int32_t(index) >= job.rangeCount)
        return;
    const JobRange& range = job.ranges[index];
    dynamic_array<LightListEntry>& entries = job.outputs[index].entries;
    dynamic_array<uint64_t> scratch(size_t(job.lights.GetMaskWordCount()), kMemTempJobAlloc);
    dynamic_array<uint32_t>& offsets = job.outputs[index].offsets;
    entries.reserve(size_t(range.itemCount) * kLightsReservedPerNode);
    offsets.reserve(size_t(range.itemCount));
    for (int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
    {
        uint32_t offset = uint32_t(entries.size());
        if (job.needsList[i] != 0 && BuildNodeLightList(job.nodes[i], job.lights, scratch.data(), entries))
            offset |= kSecondGroupLightBit;
        offsets.push_back(offset);
    }
}

// The combine step in two halves: sizing the lists once every range is built, then each
// range's offsets and entries copied to their place, the ranges side by side.
void SizeLightLists(void* userData)
{
    LightListJob& job = *static_cast<LightListJob*>(userData);
    NodeLightProbeLists& lists = *job.lists;
    uint32_t total = 0;
    for (int32_t r = 0; r < job.rangeCount; ++r)
    {
        job.entryBases[r] = total;
        total += uint32_t(job.outputs[r].entries.size());
    }
    lists.lightEntries.resize_uninitialized(total);
    lists.lightOffsets.resize_uninitialized(size_t(job.nodeCount) + 1);
    lists.lightOffsets[size_t(job.nodeCount)] = total;
}

void CopyLightRange(void* userData, unsigned index)
{
    LightListJob& job = *static_cast<LightListJob*>(userData);
    if (int32_t(index) >= job.rangeCount)
        return;
    NodeLightProbeLists& lists = *job.lists;
    const LightRangeOutput& out = job.outputs[index];
    const uint32_t base = job.entryBases[index];
    uint32_t* offsets = lists.lightOffsets.data() + job.ranges[index].startIndex;
    for (size_t i = 0; i < out.offsets.size(); ++i)
        offsets[i] = ((out.offsets[i] & kLightOffsetMask) + base) | (out.offsets[i] & kSecondGroupLightBit);
    if (!out.entries.empty())
        std::memcpy(static_cast<void*>(lists.lightEntries.data() + base), out.entries.data(), out.entries.size() * sizeof(LightListEntry));
}

void FreeLightListJob(void* userData) { VX_DELETE(static_cast<LightListJob*>(userData), kMemTempJobAlloc); }

// One range: the whole combine right after it.
void CombineLightLists(void* userData)
{
    SizeLightLists(userData);
    CopyLightRange(userData, 0);
    FreeLightListJob(userData);
}

struct alignas(kJobRangeRecordAlignment) ProbeRangeOutput
{
    dynamic_array<int32_t> indices{kMemDynamicArray};
    dynamic_array<uint32_t> offsets{kMemTempJobAlloc};
};

struct ProbeListJob
{
    const RenderNode* nodes;
    int32_t nodeCount;
    const dynamic_array<VisibleReflectionProbe>* probes;
    NodeLightProbeLists* lists;
    JobRange ranges[kMaxJobRangeCount];
    int32_t rangeCount;
    ProbeRangeOutput outputs[kMaxJobRangeCount];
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
    ProbeRangeOutput& out = job.outputs[index];
    out.indices.reserve(size_t(range.itemCount) * kProbesReservedPerNode);
    for (int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
    {
        out.offsets.push_back(uint32_t(out.indices.size()));
        BuildProbeList(job.nodes[i], *job.probes, out.indices);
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
        for (uint32_t offset : job->outputs[r].offsets)
            lists.probeOffsets.push_back(offset + base);
        lists.probeIndices.insert(lists.probeIndices.end(), job->outputs[r].indices.begin(), job->outputs[r].indices.end());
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

void NodeListLights::Prepare(const ActiveLights& active)
{
    count = int32_t(active.lights.size());
    paddedCount = (count + kColumnWidth - 1) / kColumnWidth * kColumnWidth;
    lights.resize_uninitialized(size_t(count));
    spotProjections.resize_uninitialized(size_t(count));
    const float infinity = std::numeric_limits<float>::infinity();
    for (dynamic_array<float>* column : {&centreX, &centreY, &centreZ, &squaredReach, &boxTest})
        column->resize_filled(size_t(paddedCount), 0.0f);
    // Padding: a box so far in the negative that no node reaches it.
    for (dynamic_array<float>* column : {&extentX, &extentY, &extentZ})
        column->resize_filled(size_t(paddedCount), -infinity);
    int32_t index = 0;
    for (int32_t range = 0; range < kActiveLightRangeCount; ++range)
        for (int32_t k = 0; k < active.counts[range]; ++k, ++index)
        {
            const ActiveLight& record = active.lights[index];
            Light& l = lights[index];
            const float lightRange = record.lightData != nullptr ? record.lightData->GetEffectiveRange() : record.range;
            l.position = record.position;
            l.range = lightRange;
            l.squaredRange = lightRange * lightRange;
            const bool shadowed = record.lightData != nullptr && record.lightData->shadows.m_Type != 0;
            l.type = range == kDirectionalLights ? kLightDirectional : record.lightType;
            l.importance = record.importance * (l.type == kLightDirectional && shadowed ? 16.0f : 1.0f);
            l.bias = LightRenderModeBias(record.renderMode);
            l.cullingMask = record.cullingMask;
            l.baked = record.effectiveBakeType != 0;
            l.secondGroup = range >= kOffscreenSpotLights;
            if (l.type == kLightDirectional)
            {
                extentX[index] = extentY[index] = extentZ[index] = infinity;
                squaredReach[index] = 1.0f;
                continue;
            }
            if (l.type == kLightSpot)
            {
                if (record.lightData != nullptr)
                    spotProjections[index] = SpotLightProjection(record);
                centreX[index] = record.bounds.center.x;
                centreY[index] = record.bounds.center.y;
                centreZ[index] = record.bounds.center.z;
                extentX[index] = record.bounds.extent.x;
                extentY[index] = record.bounds.extent.y;
                extentZ[index] = record.bounds.extent.z;
                boxTest[index] = 1.0f;
                continue;
            }
            centreX[index] = l.position.x;
            centreY[index] = l.position.y;
            centreZ[index] = l.position.z;
            extentX[index] = extentY[index] = extentZ[index] = 0.0f;
            squaredReach[index] = l.squaredRange;
        }
}

namespace
{
// Per light, the per-axis gaps between the boxes: all negative, they overlap (strictly); their
// positive parts give the squared distance between them. One bit per light in `passed`.
void BroadPhase(const NodeListLights& l, const AABB& box, uint64_t* __restrict passed)
{
    const float* __restrict cx = l.centreX.data();
    const float* __restrict cy = l.centreY.data();
    const float* __restrict cz = l.centreZ.data();
    const float* __restrict ex = l.extentX.data();
    const float* __restrict ey = l.extentY.data();
    const float* __restrict ez = l.extentZ.data();
    const float* __restrict reach = l.squaredReach.data();
    const float* __restrict boxTest = l.boxTest.data();
    for (int32_t w = 0; w < l.GetMaskWordCount(); ++w)
        passed[w] = 0;
#if defined(__SSE2__)
    // Four lights at a time; the same operations in the same order as the plain loop below.
    const __m128 nx = _mm_set1_ps(box.center.x), ny = _mm_set1_ps(box.center.y), nz = _mm_set1_ps(box.center.z);
    const __m128 hx = _mm_set1_ps(box.extent.x), hy = _mm_set1_ps(box.extent.y), hz = _mm_set1_ps(box.extent.z);
    const __m128 zero = _mm_setzero_ps();
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    for (int32_t i = 0; i < l.paddedCount; i += 4)
    {
        const __m128 gx = _mm_sub_ps(_mm_sub_ps(_mm_and_ps(_mm_sub_ps(_mm_loadu_ps(cx + i), nx), absMask), hx), _mm_loadu_ps(ex + i));
        const __m128 gy = _mm_sub_ps(_mm_sub_ps(_mm_and_ps(_mm_sub_ps(_mm_loadu_ps(cy + i), ny), absMask), hy), _mm_loadu_ps(ey + i));
        const __m128 gz = _mm_sub_ps(_mm_sub_ps(_mm_and_ps(_mm_sub_ps(_mm_loadu_ps(cz + i), nz), absMask), hz), _mm_loadu_ps(ez + i));
        const __m128 widest = _mm_max_ps(gx, _mm_max_ps(gy, gz));
        const __m128 px = _mm_max_ps(gx, zero), py = _mm_max_ps(gy, zero), pz = _mm_max_ps(gz, zero);
        const __m128 d2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(px, px), _mm_mul_ps(py, py)), _mm_mul_ps(pz, pz));
        const __m128 overlap = _mm_cmplt_ps(widest, zero);
        const __m128 reached = _mm_cmplt_ps(d2, _mm_loadu_ps(reach + i));
        const __m128 useBox = _mm_cmpneq_ps(_mm_loadu_ps(boxTest + i), zero);
        const int mask = _mm_movemask_ps(_mm_or_ps(_mm_and_ps(useBox, overlap), _mm_andnot_ps(useBox, reached)));
        passed[i >> 6] |= uint64_t(mask) << (i & 63);
    }
#else
    const float nx = box.center.x, ny = box.center.y, nz = box.center.z;
    const float hx = box.extent.x, hy = box.extent.y, hz = box.extent.z;
    for (int32_t i = 0; i < l.paddedCount; ++i)
    {
        const float gx = std::fabs(cx[i] - nx) - hx - ex[i];
        const float gy = std::fabs(cy[i] - ny) - hy - ey[i];
        const float gz = std::fabs(cz[i] - nz) - hz - ez[i];
        const float widest = std::max(gx, std::max(gy, gz));
        const float px = std::max(gx, 0.0f), py = std::max(gy, 0.0f), pz = std::max(gz, 0.0f);
        const float d2 = px * px + py * py + pz * pz;
        passed[i >> 6] |= uint64_t(boxTest[i] != 0.0f ? widest < 0.0f : d2 < reach[i]) << (i & 63);
    }
#endif
}
// The spot test's six planes of projection x world, normalised, and the local box against them.
// The wide form keeps the plain form's operations and their order, so both give the same answer
// bit for bit; it only saves the per-pair work of going through one plane at a time.
bool SpotFrustumHoldsBox(const Matrix4x4f& projection, const Matrix4x4f& world, const AABB& box)
{
#if defined(__SSE2__)
    const float* p = projection.m_Data;
    const __m128 p0 = _mm_loadu_ps(p), p1 = _mm_loadu_ps(p + 4), p2 = _mm_loadu_ps(p + 8), p3 = _mm_loadu_ps(p + 12);
    // Per column of the product, (left, right, bottom, top) and (near, far, near, far): row 3
    // plus or minus rows 0, 1 and 2.
    const __m128 alternate = _mm_castsi128_ps(_mm_set_epi32(int32_t(0x80000000), 0, int32_t(0x80000000), 0));
    __m128 sides[4], depth[4];
    for (int c = 0; c < 4; ++c)
    {
        const float* w = world.m_Data + 4 * c;
        const __m128 column = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(p0, _mm_set1_ps(w[0])), _mm_mul_ps(p1, _mm_set1_ps(w[1]))),
                                                    _mm_mul_ps(p2, _mm_set1_ps(w[2]))),
                                         _mm_mul_ps(p3, _mm_set1_ps(w[3])));
        const __m128 row3 = _mm_shuffle_ps(column, column, _MM_SHUFFLE(3, 3, 3, 3));
        sides[c] = _mm_add_ps(row3, _mm_xor_ps(_mm_shuffle_ps(column, column, _MM_SHUFFLE(1, 1, 0, 0)), alternate));
        depth[c] = _mm_add_ps(row3, _mm_xor_ps(_mm_shuffle_ps(column, column, _MM_SHUFFLE(2, 2, 2, 2)), alternate));
    }
    const __m128 cx = _mm_set1_ps(box.center.x), cy = _mm_set1_ps(box.center.y), cz = _mm_set1_ps(box.center.z);
    const __m128 ex = _mm_set1_ps(box.extent.x), ey = _mm_set1_ps(box.extent.y), ez = _mm_set1_ps(box.extent.z);
    const __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    auto behind = [&](const __m128* planes) {
        const __m128 x = planes[0], y = planes[1], z = planes[2];
        const __m128 length = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
        const __m128 nx = _mm_div_ps(x, length), ny = _mm_div_ps(y, length), nz = _mm_div_ps(z, length), d = _mm_div_ps(planes[3], length);
        const __m128 distance = _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(nx, cx), _mm_mul_ps(ny, cy)), _mm_mul_ps(nz, cz)), d);
        const __m128 reach = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_and_ps(nx, absMask), ex), _mm_mul_ps(_mm_and_ps(ny, absMask), ey)),
                                        _mm_mul_ps(_mm_and_ps(nz, absMask), ez));
        return _mm_movemask_ps(_mm_cmplt_ps(_mm_add_ps(distance, reach), _mm_setzero_ps()));
    };
    return behind(sides) == 0 && (behind(depth) & 3) == 0;
#else
    Matrix4x4f m = projection;
    m.MultiplyInPlace(world);
    Plane planes[kPlaneFrustumCount];
    FrustumPlanesFromMatrix(m, planes);
    return IntersectAABBFrustumFull(box, planes);
#endif
}
} // namespace

bool BuildNodeLightList(const RenderNode& node, const NodeListLights& packed, uint64_t* scratch, dynamic_array<LightListEntry>& out)
{
    const size_t first = out.size();
    const TransformInfo& t = node.transform;
    const Vector3f centre = t.worldAABB.center;
    const bool lightmapped = IsLightmapped(node);
    const uint32_t layerBit = 1u << (node.layer & 31);
    const int sphereFlags = SphereTransformFlags(t.transformType);
    BroadPhase(packed, t.worldAABB, scratch);
    bool secondGroup = false;
    for (int32_t w = 0; w < packed.GetMaskWordCount(); ++w)
        for (uint64_t bits = scratch[w]; bits != 0; bits &= bits - 1)
        {
            const int32_t index = w * 64 + __builtin_ctzll(bits);
            const NodeListLights::Light& light = packed.lights[index];
            if ((lightmapped && light.baked) || (light.cullingMask & layerBit) == 0)
                continue;
            float score = light.importance;
            if (light.type != kLightDirectional)
            {
                if (light.type == kLightSpot)
                {
                    if (!SpotFrustumHoldsBox(packed.spotProjections[index], t.worldMatrix, t.localAABB))
                        continue;
                }
                else
                {
                    const Vector3f& p = light.position;
                    if (!IntersectSphereTransformedAABB(t.localAABB, t.worldMatrix, sphereFlags, Vector4f(p.x, p.y, p.z, light.range)))
                        continue;
                }
                const Vector3f d = centre - light.position;
                score *= 1.0f / (25.0f * Dot(d, d) / light.squaredRange + 1.0f);
            }
            out.push_back(LightListEntry{index, score + light.bias});
            secondGroup |= light.secondGroup;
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
    job->lists = &lists;
    job->needs.resize_uninitialized(size_t(nodeCount));
    if (renderingPath < 2)
        std::memset(job->needs.data(), 1, size_t(nodeCount)); // every node, as NodeNeedsLightList answers
    else
    {
        const int32_t targets = GetGraphicsCaps().supportedRenderTargetCount;
        for (int32_t i = 0; i < nodeCount; ++i)
            job->needs[i] = NodeNeedsLightList(queue.nodes[i], renderingPath, lights, targets) ? 1 : 0;
    }
    job->needsList = job->needs.data();
    job->lights.Prepare(lights);
    job->rangeCount = SplitNodes(job->ranges, nodeCount, lightCount, kLightListPairBudget);
    if (job->rangeCount == 1)
    {
        ScheduleJobForEach(lists.lightListFence, &BuildLightRange, job, 1, &CombineLightLists);
        return;
    }
    JobFence built;
    ScheduleJobForEach(built, &BuildLightRange, job, uint32_t(job->rangeCount), &SizeLightLists);
    ScheduleJobForEachDepends(lists.lightListFence, &CopyLightRange, job, uint32_t(job->rangeCount), &FreeLightListJob, built);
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
    job->rangeCount = SplitNodes(job->ranges, nodeCount, int32_t(probes.size()), kProbeListPairBudget);
    ScheduleJobForEach(lists.probeListFence, &BuildProbeRange, job, uint32_t(job->rangeCount), &CombineProbeLists);
}
