#pragma once
// Per render node: which of the cull's visible reflection probes it samples (at most two, with
// the weight of the first), how box projection widens their boxes, and which global-illumination
// path lights it (its lighting mode).
#include <cstdint>
#include "Runtime/Camera/Lighting/NodeLightLists.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeBlendData.h"
#include "Runtime/Geometry/AABB.h"

struct LightProbeContext;
struct RenderNode;

struct ReflectionProbeCandidate
{
    int64_t probeIndex; // into the visible probes
    float weight;
    int32_t importance;
};

// Volume of the overlap (at least 1e-5), -1 when the boxes do not meet.
float ProbeIntersectionWeight(const AABB& renderer, const AABB& probe);
float ReflectionProbeBlendFactor(int32_t importance0, const AABB& bounds0, int32_t importance1, const AABB& bounds1, const AABB& renderer,
                                 int32_t usageMode, float weight0, float weight1);
// Whether a sorts before b: higher importance, then clearly higher weight, then the box centre
// nearer `key`.
bool CompareReflectionProbeCandidates(const Vector3f& key, const dynamic_array<VisibleReflectionProbe>& probes, const ReflectionProbeCandidate& a,
                                      const ReflectionProbeCandidate& b);
void ComputeReflectionProbeBlendInfo(const ReflectionProbeBlendInfo& defaultRecord, const dynamic_array<VisibleReflectionProbe>& probes,
                                     const RenderNode& node, const int32_t* candidates, int32_t candidateCount, ReflectionProbeBlendInfo& out);

// The node's slice of the per-node probe lists; both arrays may be empty.
struct NodeReflectionProbeLists
{
    const uint32_t* offsets = nullptr;
    const int32_t* indices = nullptr;
    int32_t nodeCount = 0;
};
inline NodeReflectionProbeLists NodeReflectionProbeListsOf(const NodeLightProbeLists& lists)
{
    const size_t offsets = lists.probeOffsets.size();
    return {lists.probeOffsets.data(), lists.probeIndices.data(), offsets > 0 ? int32_t(offsets - 1) : 0};
}
void GetNodeReflectionProbeData(const ReflectionProbeBlendInfo& defaultRecord, const dynamic_array<VisibleReflectionProbe>& probes,
                                const NodeReflectionProbeLists& lists, const RenderNode& node, int32_t nodeIndex, ReflectionProbeBlendInfo& out);

// 0 lightmapped (or realtime lightmapped), 1 unlit, 3 lightmapped with probes in a LOD level
// above 0, 4 probe lit, 5 custom; `flag` comes from the calling render loop.
int32_t CalculateNodeLightingMode(const LightProbeContext& context, const RenderNode& node, bool flag);
