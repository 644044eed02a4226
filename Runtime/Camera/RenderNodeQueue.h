#pragma once
// The render nodes one camera or shadow-casting light draws, and their two-phase
// preparation from the visible lists: jobs flatten what they can and hand the rest to the
// main thread, which then adds the deferred renderers, the intermediate renderers and the
// projectors and fixes the node count.
#include <cstdint>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Utilities/DynamicArray.h"

class BatchedJobScheduler;
class IntermediateRendererList;
struct CullResults;
struct RenderNodePrepareHeader;

struct RenderNodeQueue
{
    explicit RenderNodeQueue(MemLabelId label);
    ~RenderNodeQueue();
    RenderNodeQueue(const RenderNodeQueue&) = delete;
    RenderNodeQueue& operator=(const RenderNodeQueue&) = delete;

    // A job that reads the nodes; WaitForJobs waits for it.
    void AddFence(const JobFence& fence) { fences.push_back(fence); }
    void WaitForJobs();

    // The nodes after the renderer nodes are queue-callback nodes: each draws through its own
    // callback when a pass reaches the render queue it was given.
    void SetCallbackNodeQueue(int32_t nodeIndex, int32_t renderQueue);
    // Read with acquire loads: a job may give a node its queue while passes read it.
    int32_t GetCallbackNodeQueue(int32_t nodeIndex) const;
    int32_t GetCallbackNodeEnd() const { return nodeCount + int32_t(callbackNodeQueues.size()); }

    dynamic_array<RenderNode> nodes;
    PageAllocator pageAllocator;
    int32_t nodeCount = 0;
    int32_t projectorNodeCount = 0;
    dynamic_array<JobFence> fences{kMemDynamicArray};
    // Entry i for node nodeCount + i.
    dynamic_array<int32_t> callbackNodeQueues{kMemDynamicArray};
};

enum
{
    kPrepareRenderNodeListCount = 5, // the terrain's second list is never prepared
    kPrepareCallbackTypeCount = 16,
    kMinimumRenderersPerPrepareJob = 128,
};

// Past every type's callbacks: runs of removed nodes go to the default ones, which skip them.
constexpr uint32_t kRemovedRendererType = ~0u;

enum PrepareRenderNodesFlags : uint32_t
{
    kPrepareProjectorNodes = 1,
    kPrepareLightProbes = 2,
};

struct DeferredRenderer
{
    int32_t listIndex;
    int32_t position;
};

// The record a per-type callback works on: a run of renderers of its type.
// Written by its job as it goes; alone on its cache lines beside its neighbours'.
struct alignas(kJobRangeRecordAlignment) RenderNodePrepareJob
{
    RenderNode* nodes;
    int32_t nextNode;
    int32_t listIndex;
    int32_t position;
    PageAllocationCursor cursor;
    const int32_t* indices;
    int32_t end;
    RendererCullData cullData;
    dynamic_array<DeferredRenderer> deferred{kMemTempJobAlloc};
    RenderNodePrepareHeader* header;

    // For a renderer a job thread must not flatten; the callback still advances position.
    void DeferToMainThread() { deferred.push_back(DeferredRenderer{listIndex, position}); }
    const SceneNode& CurrentSceneNode() const { return cullData.nodes[indices[position]]; }
    // The current renderer's type, or kRemovedRendererType for a node removed while the scene
    // was locked: a script may have destroyed its renderer, so only the node may be read.
    uint32_t CurrentRendererType() const
    {
        const SceneNode& node = CurrentSceneNode();
        return node.IsRemoved() ? kRemovedRendererType : node.renderer->GetRendererType();
    }
};

typedef void PrepareRenderNodesFunction(RenderNodePrepareJob& job);
// What a type's callback hands the renderer of a visible entry: its LOD fade, the next node,
// the job's page cursor and the light probes when the preparation uses them.
AddRenderNodeArgs MakeAddRenderNodeArgs(RenderNodePrepareJob& job, const SceneNode& node);
typedef void* CreatePrepareContextFunction();
typedef void DestroyPrepareContextFunction(void* context);

struct PrepareRenderNodesCallbacks
{
    CreatePrepareContextFunction* createContext;
    DestroyPrepareContextFunction* destroyContext;
    PrepareRenderNodesFunction* prepareMainThread;
    PrepareRenderNodesFunction* prepareJob;
};

struct RenderNodePrepareHeader
{
    RenderNodeQueue* queue;
    int32_t startNodeCount;
    const IndexList* lists;
    const RendererCullData* listCullData;
    const LODDataArray* lodData;
    int32_t jobCount;
    RenderNodePrepareJob jobs[kMaxJobRangeCount];
    JobFence fence;
    JobRange ranges[kMaxJobRangeCount];
    uint32_t flags;
    void* typeContexts[kPrepareCallbackTypeCount];
    const LightProbeContext* lightProbeContext;
};

// Once per renderer type at start-up; false for a type of 16 or more.
bool RegisterPrepareRenderNodesCallbacks(uint32_t type, PrepareRenderNodesFunction* prepareMainThread, PrepareRenderNodesFunction* prepareJob,
                                         CreatePrepareContextFunction* createContext = nullptr, DestroyPrepareContextFunction* destroyContext = nullptr);
void ClearPrepareRenderNodesCallbacks(uint32_t type);

// Null when there is nothing to prepare. The queue must be empty. With kPrepareLightProbes the
// nodes are flattened with `lightProbes`, which must outlive the preparation.
RenderNodePrepareHeader* PrepareRenderNodesBegin(RenderNodeQueue& queue, const IndexList* lists, const RendererCullData* listCullData,
                                                 const LODDataArray* lodData, int32_t extraNodeCount, uint32_t flags, BatchedJobScheduler* scheduler,
                                                 const LightProbeContext* lightProbes = nullptr);
// True when the node count changed. A null header gives false.
bool PrepareRenderNodesEnd(RenderNodePrepareHeader* header, IntermediateRendererList* const* intermediateLists, int32_t intermediateListCount);
// The camera path over a cull's visible lists and intermediate renderers.
bool PrepareCullResultsRenderNodes(CullResults& results, uint32_t flags, RenderNodeQueue& queue, IntermediateRendererList* const* intermediateLists,
                                   int32_t intermediateListCount, const LightProbeContext* lightProbes = nullptr);
