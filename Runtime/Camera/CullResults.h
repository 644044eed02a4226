#pragma once
// Everything one cull produces for one camera or eye: the parameters it was made with, the
// visible indices of each renderer list, the visible renderers by type, the fences of the
// jobs that fill them, the extra node providers, and the shared renderer scene the drawing
// stage works from, made on first request.
#include <cstdint>
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/NodeLightLists.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Utilities/DynamicArray.h"

class IntermediateRendererList;
struct ShadowCasterCullResult;
struct ShadowCullData;
class SharedRendererScene;
struct PageAllocationCursor;

// Adds nodes after the renderers' own during node preparation.
class CustomNodeProvider
{
public:
    virtual ~CustomNodeProvider() = default;
    // The new node count.
    virtual int32_t AddNodes(RenderNodeQueue& queue, int32_t nodeCount, const SharedRendererScene* scene, const LightProbeContext* lightProbes,
                             PageAllocationCursor& cursor) = 0;
    virtual void Release() = 0;
};

typedef CallbackArrayBase<BaseRenderer* const*, int32_t, const RendererViewContext*> RendererTypeCallbacks;
// The per-renderer-type geometry list of GlobalCallbacks for a type code below kRendererTypeCount.
RendererTypeCallbacks& GetRendererTypeCallbacks(uint32_t rendererType);

struct CullResults
{
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // List i gets room for the count of renderer list i of the parameters.
    void AllocateVisibleLists();
    // Without occlusion data there is no visibility object.
    void InitOcclusion(const void* occlusionData);
    SharedRendererScene* GetOrCreateSharedRendererScene();
    void SyncAllJobs();
    void InvokeRendererTypeCallbacks(const RendererViewContext& context);

    JobFence cullingFence;         // light culling depends on it
    JobFence sceneCullReturnFence; // scene culling waits on it before it returns
    JobFence lightListFence;
    JobFence lightCullingJobFence;
    IndexList visibleLists[kRendererListCount];
    uint8_t occlusionValid = 0;
    void* occlusionVisibility = nullptr;
    JobFence occlusionJobFence;
    dynamic_array<uint8_t> cullingScratch{kMemTempJobAlloc};
    dynamic_array<BaseRenderer*> visibleRenderersByType[kRendererTypeCount];
    // Visible renderers whose game objects receive "OnWillRenderObject", in list then position order.
    dynamic_array<BaseRenderer*> willRenderObjects{kMemTempJobAlloc};
    JobFence callbackCollectionFence;
    int32_t lightCounters[5] = {};
    // The lights the cull found, filled by the cull step's light slot.
    ActiveLights activeLights;
    JobFence visibleProbesFence;
    JobFence probeCullingJobFence;
    // The probes the cull found, filled by the cull step's probe entry after visibleProbesFence.
    dynamic_array<VisibleReflectionProbe> visibleProbes{kMemTempJobAlloc};
    SceneCullingParameters parameters;
    float lodBias = -1.0f;
    dynamic_array<LODDataArray> lodData{kMemTempJobAlloc};
    dynamic_array<CustomNodeProvider*> customNodeProviders{kMemTempJobAlloc};
    // The scene's and the camera's one-frame renderers (lists 2 and 3), added after the others.
    IntermediateRendererList* intermediateRendererLists[2] = {};
    SharedRendererScene* sharedRendererScene = nullptr;
    // Set once the camera's cull has run; a render of un-culled results does nothing.
    bool isCulled = false;
    // The replacement shader the camera renders with (an object ID, 0 for none) and its tag's hash.
    int32_t replacementShader = 0;
    uint32_t replacementTagHash = 0;
    // The camera's shadow culling data (a cull with shadows makes it) and one caster result per
    // shadow-casting light, indexed by the lights' shadowIndex; both die with the results.
    ShadowCullData* shadowCullData = nullptr;
    dynamic_array<ShadowCasterCullResult*> shadowCasterResults{kMemTempJobAlloc};

private:
    void FreeVisibleList(IndexList& list);
    void ReleaseSharedRendererScene();
};
