#pragma once
// What cameras draw: a fixed-size record holding by value everything the render loops,
// batching and shadow code need to draw one renderer for one camera, filled after culling
// and read on job threads and the render thread without touching the components again.
#include <cstdint>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Utilities/Slot.h"
#include "Runtime/Utilities/TestHook.h"

class GfxDevice;
class SharedMaterialData;
class ShaderPropertySheet;
struct InstancingLayoutState;
struct RenderNodeQueue;
struct RenderNode;

// One entry of a run of nodes the render loops draw together.
struct RenderNodeBatchEntry
{
    uint32_t nodeIndex;
    uint32_t subMesh;
};

// The built-ins an instanced run takes per instance, as the table held them when each node
// joined: the seven SH vectors, the probe occlusion, the static and realtime lightmap
// scale-offsets.
struct RenderNodeInstanceBuiltins
{
    enum : int
    {
        kSH = 0,
        kProbeOcclusion = 7,
        kLightmapST = 8,
        kCount = 10,
    };
    float vectors[kCount][4];
};

// What the render loop tells a batch draw about the pass the run shares.
struct RenderNodeBatchPass
{
    const InstancingLayoutState* instancing = nullptr; // usable: draw instanced
    // One per entry when the layout takes SH, probe occlusion or lightmap scale-offsets per
    // instance; null: every instance takes the defaults.
    const RenderNodeInstanceBuiltins* instanceBuiltins = nullptr;
    bool allowsBatching = true;
    bool singlePass = true;      // the object draws with this pass alone
    uint8_t batchFlags = 0;      // the batcher's bits 2-3; bit 3: no per-instance proxy volumes
    void* drawContext = nullptr; // handed to the nodes' own draw functions
};

typedef void RenderNodeDrawCallback(const RenderNode& node, int32_t subMesh, void* pass);
// Draws a run of entries that share a material pass, reading the vertex channels in the mask.
typedef void RenderNodeBatchDrawCallback(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count,
                                         uint32_t channelMask, const RenderNodeBatchPass& pass);
typedef void RenderNodeCleanupCallback(RenderNodeQueue& queue, uint32_t nodeIndex);

enum RenderNodeKind : uint32_t
{
    kRendererRenderNode = 0,
    kProjectorRenderNode = 2,
};

enum : uint32_t
{
    kCustomPropsArrayBit = 1, // the custom properties pointer is an array of entries
};

// A node's batch flags (`drawKind`), which the render loops hand the batcher as the renderer
// flags: bit 0 the node may join a batch, bits 1 and 2 the instancing and the procedural
// instancing variant may be chosen for it; particle mesh nodes also set bit 3 (8).
enum BatchRendererFlagBits : uint32_t
{
    kBatchRendererMayBatch = 1u << 0,
    kBatchRendererInstancing = 1u << 1,
    kBatchRendererProcedural = 1u << 2,
    kBatchRendererInstancingAlone = 1u << 3, // drawn alone (a forward add light), it may still draw instanced
};

struct MaterialEntry
{
    SharedMaterialData* sharedData; // one reference held
    int32_t customRenderQueue;      // -1 for the fallback material
};

struct CustomPropsEntry
{
    ShaderPropertySheet* sheet; // one reference held, may be null
    uint32_t hash;              // bit 0 clear, bits 1-31 the sheet's value hash
    uint32_t layoutHash;
};

struct RenderNode
{
    TransformInfo transform;
    RendererData rendererData;
    uint32_t nodeKind;
    uint32_t layer;
    int32_t materialCount;
    uint32_t batchingMeshKey;
    float lodFade;
    uint8_t lodMask;
    uint32_t typeValue;
    void* customProperties; // a sheet, or CustomPropsEntry[materialCount]
    uint32_t customPropertiesHash;
    uint32_t customPropertiesLayoutHash;
    int16_t lightProbeProxyVolumeIndex;
    int16_t secondTypeValue;
    int16_t forcedReflectionProbeIndex;
    int16_t forcedReflectionProbeImportance;
    AABB probeAnchorBounds;
    Vector4f lightProbeWeights;
    int32_t lightProbeTetrahedronIndex;
    bool lightProbeInterpolationValid;
    MaterialEntry* materials;
    void* nodeData;
    RenderNodeDrawCallback* drawCallback;
    RenderNodeDrawCallback* secondDrawCallback;
    RenderNodeBatchDrawCallback* batchDrawCallback;
    RenderNodeCleanupCallback* cleanupCallback;
    uint32_t drawKind;
    uint32_t drawKey;
    float sortingFudge;         // the renderer's own bias for the distance sort; 0 unless it sets one
    int32_t rendererInstanceID; // 0 for intermediate renderers
    BaseRenderer* renderer;

    bool HasCustomPropsArray() const { return (customPropertiesHash & kCustomPropsArrayBit) != 0; }
};

// Materials' shared render data as nodes hold it, counted. The shader system installs it;
// without it nodes carry no material data.
class IMaterialSharedData
{
public:
    virtual ~IMaterialSharedData() = default;
    // One reference on the shared data of the material with this ID, rebuilt when stale, and
    // its custom render queue; null when it does not resolve. Off the main thread nothing is
    // loaded or rebuilt: a material not loaded or not ready gives null.
    virtual SharedMaterialData* Acquire(int32_t materialID, bool mainThread, int32_t& customRenderQueue) = 0;
    // The hidden fallback material's, drawn with the error shader.
    virtual SharedMaterialData* AcquireFallback() = 0;
    virtual void Release(SharedMaterialData* data) = 0;
    // Loaded, with its shared data ready.
    virtual bool IsReady(int32_t materialID) = 0;
};
extern Slot<IMaterialSharedData> gMaterialSharedData;

// The tetrahedron of the loaded light probes holding a position, searched from a hint: its
// weights and index, false without probe data.
typedef bool LightProbeTetrahedronSearch(const LightProbeContext& context, const Vector3f& position, int32_t hint, Vector4f& weights,
                                         int32_t& tetrahedron);
LightProbeTetrahedronSearch SearchLightProbeTetrahedron;
// Tests' stand-in for it; none, no node finds probe data.
extern TestHook<LightProbeTetrahedronSearch> gLightProbeTetrahedronSearchHook;

// The flattening steps every renderer type uses, in this order: basic data, custom
// properties, LOD mask and instance ID, probe data when light probes are on, shared
// material data, then the type's own node data and callbacks.
// A `layer` of -1 is the renderer's own; otherwise the one its scene node keeps for it.
void FlattenBasicData(const BaseRenderer& renderer, RenderNode& node, float lodFade, int32_t layer = -1);
void FlattenCustomProps(ShaderPropertySheet* const* sheets, int32_t count, PageAllocationCursor& cursor, RenderNode& node);
void ResetProbeData(RenderNode& node);
// The probe anchor's box and forced reflection probe, and the light-probe interpolation by the
// node's light probe usage; `tetrahedronHint` is the renderer's, updated for usages 1, 2 and 4.
void FlattenProbeData(int32_t probeAnchorID, int32_t& tetrahedronHint, int16_t proxyVolumeIndex, const LightProbeContext* lightProbes,
                      RenderNode& node);
void FlattenSharedMaterialData(const BaseRenderer& renderer, PageAllocationCursor& cursor, RenderNode& node);
void FlattenSharedMaterialDataThreaded(const BaseRenderer& renderer, PageAllocationCursor& cursor, RenderNode& node);
// No type data, callbacks or draw kind yet: what the common steps leave for the renderer type.
void ClearNodeDrawData(RenderNode& node);
// Every slot 0 or a loaded material whose shared data is ready.
bool AreMaterialsLoaded(const BaseRenderer& renderer);
inline bool AreMaterialsLoadedMainThread(const BaseRenderer&) { return true; }

// Drops the references a node holds and runs its clean-up.
void ReleaseRenderNode(RenderNodeQueue& queue, uint32_t nodeIndex);
// The same for `count` nodes from `first`. Consecutive nodes whose clean-up has a run form
// are cleaned up by it together, so a run's shared references are dropped at once.
void ReleaseRenderNodes(RenderNodeQueue& queue, uint32_t first, uint32_t count);
typedef void RenderNodeRunCleanupCallback(RenderNodeQueue& queue, uint32_t first, uint32_t count);
// Once at start-up: the run form of a node clean-up; false when the table is full.
bool RegisterRenderNodeRunCleanup(RenderNodeCleanupCallback* cleanup, RenderNodeRunCleanupCallback* run);
