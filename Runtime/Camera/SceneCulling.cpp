#include "Runtime/Camera/SceneCulling.h"
#include <cmath>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Geometry/AABBUtility.h"

Slot<IOcclusionCulling> gOcclusionCulling("IOcclusionCulling", SlotUse::kOptional);

void SceneCullingParameters::SetPlanes(const LODParameters& lod, uint32_t mask, uint64_t scenes, const Plane* planes, int32_t count)
{
    lodParameters = lod;
    for (int32_t i = 0; i < count; ++i)
        cullingPlanes[i] = planes[i];
    cullingPlaneCount = count;
    cullingMask = mask;
    sceneMask = scenes;
    resetWord = 0;
}

namespace
{
bool IsBoxBehind(const AABB& box, const Plane& plane) { return !IntersectAABBFrustum(box, &plane, 1); }

float SqrDistance(const Vector3f& a, const Vector3f& b) { return SqrMagnitude(a - b); }

bool PassesSphericalDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& p)
{
    const float distance = p.layerCullDistances[node.layer & 31];
    return distance == 0.0f || SqrDistance(bounds.center, p.layerCullCentre) <= distance * distance;
}

bool PassesPlanarDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& p)
{
    const Plane layerPlane(p.cullingPlanes[kFarCullingPlane].normal, p.layerCullDistances[node.layer & 31]);
    return !IsBoxBehind(bounds, layerPlane);
}

template <typename Keep>
void Compact(IndexList& list, Keep keep)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
        if (keep(list[i]))
            list[kept++] = list[i];
    list.size = kept;
}

// One specialised loop per plane block count and layer mode, so neither is tested per node.
template <int Blocks, int Mode>
void CullRangeByPlanes(IndexList& out, const SceneCullingParameters& p, const LODDataArray* lodData, const SceneNode* nodes, const AABB* bounds,
                       int32_t begin, int32_t end, const TransposedPlanes* planes)
{
    int32_t kept = 0;
    for (int32_t i = begin; i < end; ++i)
    {
        if (!IsNodeVisibleByFilter(nodes[i], p, lodData))
            continue;
        if constexpr (Mode == kLayerCullPlanar)
            if (!PassesPlanarDistance(nodes[i], bounds[i], p))
                continue;
        if constexpr (Mode == kLayerCullSpherical)
            if (!PassesSphericalDistance(nodes[i], bounds[i], p))
                continue;
        if (!IntersectAABBTransposedPlanes(bounds[i], planes, Blocks * 4))
            continue;
        out[kept++] = i;
    }
    out.size = kept;
}

template <int Blocks>
bool DispatchMode(IndexList& out, const SceneCullingParameters& p, const LODDataArray* lodData, const SceneNode* nodes, const AABB* bounds,
                  int32_t begin, int32_t end, const TransposedPlanes* planes)
{
    switch (p.layerCullMode)
    {
        case kLayerCullNone: CullRangeByPlanes<Blocks, kLayerCullNone>(out, p, lodData, nodes, bounds, begin, end, planes); return true;
        case kLayerCullPlanar: CullRangeByPlanes<Blocks, kLayerCullPlanar>(out, p, lodData, nodes, bounds, begin, end, planes); return true;
        case kLayerCullSpherical: CullRangeByPlanes<Blocks, kLayerCullSpherical>(out, p, lodData, nodes, bounds, begin, end, planes); return true;
        default: return false;
    }
}

// Whether a box reaches a sphere: strictly closer than its radius.
bool BoxReachesSphere(const AABB& box, const Vector3f& centre, float radius) { return radius * radius > CalculateSqrDistancePointAABB(centre, box); }

// The renderer's local box carried by its world matrix, against one plane.
bool IsOrientedBoxBehind(const TransformInfo& info, const Plane& plane)
{
    const Matrix4x4f& m = info.worldMatrix;
    const Vector3f centre = m.MultiplyPoint3(info.localAABB.center);
    const Vector3f& e = info.localAABB.extent;
    const float reach = std::fabs(Dot(plane.normal, m.GetAxisX() * e.x)) + std::fabs(Dot(plane.normal, m.GetAxisY() * e.y)) +
                        std::fabs(Dot(plane.normal, m.GetAxisZ() * e.z));
    return plane.GetDistanceToPoint(centre) + reach < 0.0f;
}
} // namespace

bool IsNodeVisibleByFilter(const SceneNode& node, const SceneCullingParameters& p, const LODDataArray* lodData)
{
    if ((p.cullingMask & (1u << (node.layer & 31))) == 0 || (node.sceneMask & p.sceneMask) == 0 || node.renderer == nullptr ||
        node.IsRemoved())
        return false;
    const uint32_t group = node.GetLODGroup();
    return group == 0 || (lodData[node.lodDataIndex].activeLODMask[group] & node.lodMask) != 0;
}

bool IsNodeWithinLayerDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& p)
{
    switch (p.layerCullMode)
    {
        case kLayerCullSpherical: return PassesSphericalDistance(node, bounds, p);
        case kLayerCullPlanar: return PassesPlanarDistance(node, bounds, p);
        default: return true;
    }
}

void CullNodeRangeByFilter(const SceneCullingParameters& p, const SceneNode* nodes, int32_t begin, int32_t end, IndexList& out)
{
    int32_t kept = 0;
    for (int32_t i = begin; i < end; ++i)
        if (IsNodeVisibleByFilter(nodes[i], p, p.lodDataArrays) && nodes[i].GetCastShadows() != kShadowCastingShadowsOnly)
            out[kept++] = i;
    out.size = kept;
}

void CullNodeRangeByPlanes(IndexList& out, const SceneCullingParameters& p, const LODDataArray* lodData, const SceneNode* nodes, const AABB* bounds,
                           int32_t begin, int32_t end)
{
    TransposedPlanes planes[3];
    const int32_t count = p.cullingPlaneCount;
    bool culled = false;
    if (count >= 1 && count <= kMaxCullingPlanes)
    {
        const int blocks = TransposePlanes(p.cullingPlanes, count, planes) / 4;
        if (blocks == 1)
            culled = DispatchMode<1>(out, p, lodData, nodes, bounds, begin, end, planes);
        else if (blocks == 2)
            culled = DispatchMode<2>(out, p, lodData, nodes, bounds, begin, end, planes);
        else
            culled = DispatchMode<3>(out, p, lodData, nodes, bounds, begin, end, planes);
    }
    if (culled)
        return;
    // No planes or an unknown mode: the list must still say what it holds.
    int32_t kept = 0;
    for (int32_t i = begin; i < end; ++i)
        if (IsNodeVisibleByFilter(nodes[i], p, lodData))
            out[kept++] = i;
    out.size = kept;
}

void CullIndicesByFrustum(const SceneCullingParameters& p, const AABB* bounds, IndexList& list)
{
    if (p.cullingPlaneCount <= 0)
        return;
    TransposedPlanes planes[3];
    const int padded = TransposePlanes(p.cullingPlanes, std::min<int32_t>(p.cullingPlaneCount, kMaxCullingPlanes), planes);
    Compact(list, [&](int32_t i) { return IntersectAABBTransposedPlanes(bounds[i], planes, padded); });
}

void CullIndicesByOcclusion(const AABB* bounds, const void* queryData, IndexList& list)
{
    if (IOcclusionCulling* occlusion = gOcclusionCulling.Get())
        occlusion->CullIndices(bounds, queryData, list);
}

void SplitByDynamicOccludee(const SceneNode* nodes, IndexList& list, IndexList& split)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < list.size; ++i)
    {
        const int32_t index = list[i];
        if (nodes[index].dynamicOccludee != 0)
            list[kept++] = index;
        else
            split[split.size++] = index;
    }
    list.size = kept;
}

void CullIndicesByLayerDistance(const SceneCullingParameters& p, const SceneNode* nodes, const AABB* bounds, IndexList& list)
{
    Compact(list, [&](int32_t i) { return IsNodeWithinLayerDistance(nodes[i], bounds[i], p); });
}

void FilterOccludedIndices(const SceneCullingParameters& p, const SceneNode* nodes, const AABB* bounds, IndexList& list)
{
    Compact(list, [&](int32_t i) {
        return IsNodeVisibleByFilter(nodes[i], p, p.lodDataArrays) && IsNodeWithinLayerDistance(nodes[i], bounds[i], p) &&
               nodes[i].GetCastShadows() != kShadowCastingShadowsOnly;
    });
}

void FilterIndicesByNodeAndDistance(const SceneCullingParameters& p, const LODDataArray* lodData, const SceneNode* nodes, const AABB* bounds,
                                    IndexList& list)
{
    Compact(list, [&](int32_t i) { return IsNodeVisibleByFilter(nodes[i], p, lodData) && IsNodeWithinLayerDistance(nodes[i], bounds[i], p); });
}

MinMaxAABB ComputeIndicesBounds(const AABB* bounds, const IndexList& list)
{
    MinMaxAABB result = EmptyMinMaxAABB();
    for (int32_t i = 0; i < list.size; ++i)
    {
        EncapsulatePoint(result, bounds[list[i]].GetMin());
        EncapsulatePoint(result, bounds[list[i]].GetMax());
    }
    return result;
}

bool IsShadowCasterInRange(const ShadowCasterFilter& filter, const SceneNode& node, const AABB& bounds)
{
    if (node.GetCastShadows() == kShadowCastingOff)
        return false;
    if (filter.excludeLightmapped && node.renderer->GetRendererData().lightmapIndex != kNoLightmap)
        return false;
    if ((filter.casterMask & (1u << (node.layer & 31))) == 0)
        return false;
    const float distance = filter.layerDistances[node.layer & 31];
    if (distance == 0.0f)
        return true;
    const ShadowCullData& data = *filter.cullData;
    if (data.useSphereCulling)
        return SqrDistance(bounds.center, data.sphereCentre) <= distance * distance;
    return !IsBoxBehind(bounds, Plane(data.cameraPlanes[kFarCullingPlane].normal, distance + data.planeOffset));
}

void FilterShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterFilter& filter)
{
    Compact(list, [&](int32_t i) { return IsShadowCasterInRange(filter, nodes[i], bounds[i]); });
}

void FilterShadowCastersBySphere(IndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterFilter& filter)
{
    Compact(list, [&](int32_t i) {
        return IsShadowCasterInRange(filter, nodes[i], bounds[i]) && BoxReachesSphere(bounds[i], filter.lightSphereCentre, filter.lightSphereRadius);
    });
}

void FilterShadowCastersByPlanes(IndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterFilter& filter)
{
    TransposedPlanes planes[2];
    const int padded = TransposePlanes(filter.lightPlanes, 6, planes);
    Compact(list, [&](int32_t i) {
        if (!IsShadowCasterInRange(filter, nodes[i], bounds[i]) || !IntersectAABBTransposedPlanes(bounds[i], planes, padded))
            return false;
        const TransformInfo& info = nodes[i].renderer->GetTransformInfo();
        for (const Plane& plane : filter.lightPlanes)
            if (IsOrientedBoxBehind(info, plane))
                return false;
        return true;
    });
}

bool IsInsideShadowDistance(const ShadowCullData& data, const AABB& bounds)
{
    if (data.hasShadowSphere)
        return SqrDistance(bounds.center, data.shadowSphereCentre) < data.shadowSphereSqrRadius ||
               BoxReachesSphere(bounds, data.shadowSphereCentre, data.shadowSphereRadius);
    return !IsBoxBehind(bounds, data.cameraPlanes[kFarCullingPlane]);
}
