#pragma once
// Per render node, the visible lights that reach it (scored and sorted, most important first)
// and the visible reflection probes that touch it, built by job groups over a camera's nodes
// once its shared renderer scene exists. Readers sync the fences first.
#include <cstdint>
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeData.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

struct MaterialEntry;
struct RenderNode;
struct RenderNodeQueue;

struct LightListEntry
{
    int32_t lightIndex;
    float score;
};

// A reflection probe a camera's cull found: its record copied, its world box, its index in
// the registry's records and whether it is inside the view.
struct VisibleReflectionProbe
{
    ReflectionProbeData probeData{};
    AABB bounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    int64_t probeID = 0;
    bool inView = false;
};

enum : uint32_t
{
    kLightOffsetMask = 0x7FFFFFFF,
    kSecondGroupLightBit = 0x80000000, // the slice holds an off-screen light
    kLightListPairBudget = 500,
    kProbeListPairBudget = 2000,
};

struct NodeLightProbeLists
{
    JobFence lightListFence;
    JobFence probeListFence;
    dynamic_array<LightListEntry> lightEntries{kMemTempJobAlloc};
    dynamic_array<uint32_t> lightOffsets{kMemTempJobAlloc};
    dynamic_array<int32_t> probeIndices{kMemTempJobAlloc};
    dynamic_array<uint32_t> probeOffsets{kMemTempJobAlloc};

    void Sync();
    // The node's slice of lightEntries (count 0 when no lists were built).
    const LightListEntry* GetLights(int32_t node, int32_t& count) const;
};

// What the per-node light lists need of a node's materials in the deferred paths; the shader
// system installs it.
class INodeMaterialLighting
{
public:
    virtual ~INodeMaterialLighting() = default;
    // The material's queue, or its shader's when the material's is negative.
    virtual int32_t GetRenderQueue(const MaterialEntry& material) = 0;
    // Whether the material's shader has a pass for path 2 (legacy deferred) or 3 (deferred).
    virtual bool HasPassForPath(const MaterialEntry& material, int32_t renderingPath) = 0;
};
extern Slot<INodeMaterialLighting> gNodeMaterialLighting;

// The score of one light for a node centred at `centre`: importance (x16 for a shadowed
// directional light, times the attenuation estimate otherwise) plus the render-mode bias.
float ScoreLightForNode(const ActiveLight& light, const Vector3f& centre);
// A spot light's projection composed with its Z mirror and world-to-light matrix; the node's
// world matrix completes the frustum the node is tested against.
Matrix4x4f SpotLightProjection(const ActiveLight& light);
// `projection` may be null (it is then made for the call).
bool SpotLightAffectsNode(const ActiveLight& light, const RenderNode& node, bool lightmapped, uint32_t layerBit, const Matrix4x4f* projection);
bool PointLightAffectsNode(const ActiveLight& light, const RenderNode& node, bool lightmapped, uint32_t layerBit);
// Whether a node needs a light list on the given path (every node below path 2).
bool NodeNeedsLightList(const RenderNode& node, int32_t renderingPath, const ActiveLights& lights, int32_t supportedRenderTargets);
// The active lights as the per-node lists test them, gathered once per build: a broad phase in
// columns (box centre and extent, squared reach) that a node tests against every light in one
// pass, then per light what the exact tests and the score read.
struct NodeListLights
{
    struct Light
    {
        Vector3f position;
        float range;
        float squaredRange;
        float importance; // x16 already for a shadowed directional light
        float bias;
        uint32_t cullingMask;
        int32_t type;
        bool baked;       // lightmapped nodes hold it already
        bool secondGroup; // an off-screen light
    };
    dynamic_array<Light> lights{kMemTempJobAlloc};
    dynamic_array<Matrix4x4f> spotProjections{kMemTempJobAlloc};
    // Broad phase, padded to a multiple of kColumnWidth with lights that reach nothing. Spot
    // lights pass when their box overlaps the node's, point lights when the node's box is within
    // reach of their centre, directional lights always (their boxes are infinite).
    enum
    {
        kColumnWidth = 8,
    };
    dynamic_array<float> centreX{kMemTempJobAlloc}, centreY{kMemTempJobAlloc}, centreZ{kMemTempJobAlloc};
    dynamic_array<float> extentX{kMemTempJobAlloc}, extentY{kMemTempJobAlloc}, extentZ{kMemTempJobAlloc};
    dynamic_array<float> squaredReach{kMemTempJobAlloc}; // 0 for spot lights: only the overlap counts
    dynamic_array<float> boxTest{kMemTempJobAlloc};      // 1 for spot lights
    int32_t count = 0;
    int32_t paddedCount = 0;

    void Prepare(const ActiveLights& active);
    int32_t GetMaskWordCount() const { return paddedCount / 64 + 1; }
};
// Appends one node's lights in record order (the order of the five ranges) and sorts them by
// descending score; true when an off-screen light was added. `scratch` holds a bit per padded
// light (GetMaskWordCount words).
bool BuildNodeLightList(const RenderNode& node, const NodeListLights& lights, uint64_t* scratch, dynamic_array<LightListEntry>& out);

void ScheduleNodeLightLists(int32_t renderingPath, const RenderNodeQueue& queue, const ActiveLights& lights, NodeLightProbeLists& lists);
void ScheduleNodeReflectionProbeLists(const RenderNodeQueue& queue, const dynamic_array<VisibleReflectionProbe>& probes, NodeLightProbeLists& lists);
