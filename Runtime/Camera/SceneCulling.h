#pragma once
// The per-node visibility tests culling jobs run over renderer lists: the node filter, the
// frustum and layer-distance tests, the occlusion split, the fused range loops of shadow
// culling, the shadow-caster filters and bounds. They allocate nothing and write results in
// place into the caller's index list, so jobs may run them at once over disjoint ranges.
#include <cstdint>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/Shadows/ShadowCullData.h"
#include "Runtime/Utilities/Slot.h"

struct ShadowCasterFilter
{
    const ShadowCullData* cullData = nullptr;
    const float* layerDistances = nullptr; // 32, 0 for no limit
    uint32_t casterMask = ~0u;
    bool excludeLightmapped = false;
    // A point light's reach.
    Vector3f lightSphereCentre{0, 0, 0};
    float lightSphereRadius = 0;
    // A spot light's frustum.
    Plane lightPlanes[6];
};

// The occlusion kit's candidate test; no module of this system provides one, and without it
// culling never takes the occlusion paths.
class IOcclusionCulling
{
public:
    virtual ~IOcclusionCulling() = default;
    // Keeps the indices whose boxes the query finds visible.
    virtual void CullIndices(const AABB* bounds, const void* queryData, IndexList& list) = 0;
};
extern Slot<IOcclusionCulling> gOcclusionCulling;

bool IsNodeVisibleByFilter(const SceneNode& node, const SceneCullingParameters& parameters, const LODDataArray* lodData);
bool IsNodeWithinLayerDistance(const SceneNode& node, const AABB& bounds, const SceneCullingParameters& parameters);

// Range tests write the kept node indices of [begin, end) from the start of `out`.
void CullNodeRangeByFilter(const SceneCullingParameters& parameters, const SceneNode* nodes, int32_t begin, int32_t end, IndexList& out);
void CullNodeRangeByPlanes(IndexList& out, const SceneCullingParameters& parameters, const LODDataArray* lodData, const SceneNode* nodes,
                           const AABB* bounds, int32_t begin, int32_t end);

// List tests compact the list in place, keeping the order.
void CullIndicesByFrustum(const SceneCullingParameters& parameters, const AABB* bounds, IndexList& list);
void CullIndicesByOcclusion(const AABB* bounds, const void* queryData, IndexList& list);
// Appends the nodes without a dynamic occludee to `split`.
void SplitByDynamicOccludee(const SceneNode* nodes, IndexList& list, IndexList& split);
void CullIndicesByLayerDistance(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, IndexList& list);
void FilterOccludedIndices(const SceneCullingParameters& parameters, const SceneNode* nodes, const AABB* bounds, IndexList& list);
void FilterIndicesByNodeAndDistance(const SceneCullingParameters& parameters, const LODDataArray* lodData, const SceneNode* nodes, const AABB* bounds,
                                    IndexList& list);

// An empty list gives min +inf and max -inf.
MinMaxAABB ComputeIndicesBounds(const AABB* bounds, const IndexList& list);

bool IsShadowCasterInRange(const ShadowCasterFilter& filter, const SceneNode& node, const AABB& bounds);
void FilterShadowCasters(IndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterFilter& filter);
void FilterShadowCastersBySphere(IndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterFilter& filter);
void FilterShadowCastersByPlanes(IndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterFilter& filter);
bool IsInsideShadowDistance(const ShadowCullData& data, const AABB& bounds);
