#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
typedef RendererTypeCallbacks GlobalCallbacks::*RendererTypeMember;
const RendererTypeMember kRendererTypeMembers[kRendererTypeCount] = {
    &GlobalCallbacks::rendererTypeGeometry0,
    &GlobalCallbacks::rendererTypeGeometry1,
    &GlobalCallbacks::rendererTypeGeometry2,
    &GlobalCallbacks::rendererTypeGeometry3,
    &GlobalCallbacks::rendererTypeGeometry4,
    &GlobalCallbacks::rendererTypeGeometry5,
    &GlobalCallbacks::rendererTypeGeometry6,
    &GlobalCallbacks::rendererTypeGeometry7,
    &GlobalCallbacks::rendererTypeGeometry8,
    &GlobalCallbacks::rendererTypeGeometry9,
    &GlobalCallbacks::rendererTypeGeometry10,
    &GlobalCallbacks::rendererTypeGeometry11,
    &GlobalCallbacks::rendererTypeGeometry12,
    &GlobalCallbacks::rendererTypeGeometry13,
};

void SyncIfSet(JobFence& fence)
{
    if (fence.HasGroup())
        SyncJobFence(fence);
}
} // namespace

RendererTypeCallbacks& GetRendererTypeCallbacks(uint32_t rendererType) { return GlobalCallbacks::Get().*kRendererTypeMembers[rendererType]; }

CullResults::CullResults()
{
    for (dynamic_array<BaseRenderer*>& list : visibleRenderersByType)
        list.set_memory_label(kMemTempJobAlloc);
}

void CullResults::FreeVisibleList(IndexList& list)
{
    if (list.indices != nullptr)
        VX_FREE(kMemTempJobAlloc, list.indices);
    list = IndexList();
}

void CullResults::AllocateVisibleLists()
{
    for (int32_t i = 0; i < kRendererListCount; ++i)
    {
        // List 0 may already be the occlusion step's.
        if (i == kStaticRenderers && visibleLists[i].indices != nullptr)
            continue;
        const int32_t count = parameters.renderers[i].count;
        FreeVisibleList(visibleLists[i]);
        if (count > 0)
            visibleLists[i].indices = static_cast<int32_t*>(VX_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(count) * sizeof(int32_t), 16));
        visibleLists[i].reservedSize = count;
    }
}

void CullResults::InitOcclusion(const void* occlusionData)
{
    for (int32_t& counter : lightCounters)
        counter = 0;
    // The occlusion kit would size list 0 and make the visibility object; none is registered.
    (void)occlusionData;
    occlusionVisibility = nullptr;
}

void CullResults::SyncAllJobs()
{
    SyncIfSet(sceneCullReturnFence);
    SyncIfSet(cullingFence);
    SyncIfSet(lightListFence);
    SyncIfSet(lightCullingJobFence);
    SyncIfSet(probeCullingJobFence);
    SyncIfSet(visibleProbesFence);
    for (ShadowCasterCullResult* caster : shadowCasterResults)
        SyncIfSet(caster->fence);
}

void CullResults::InvokeRendererTypeCallbacks(const RendererViewContext& context)
{
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
    {
        const dynamic_array<BaseRenderer*>& renderers = visibleRenderersByType[type];
        if (!renderers.empty())
            GetRendererTypeCallbacks(type).Invoke(renderers.data(), int32_t(renderers.size()), &context);
    }
}

SharedRendererScene* CullResults::GetOrCreateSharedRendererScene()
{
    if (sharedRendererScene != nullptr)
        return sharedRendererScene;
    sharedRendererScene = VX_NEW(SharedRendererScene, kMemTempJobAlloc, kMemTempJobAlloc);
    IntermediateRendererList* lists[2];
    int32_t listCount = 0;
    for (IntermediateRendererList* list : intermediateRendererLists)
        if (list != nullptr)
            lists[listCount++] = list;
    sharedRendererScene->lightProbeContext.InitFromScene();
    PrepareCullResultsRenderNodes(*this, kPrepareProjectorNodes | kPrepareLightProbes, sharedRendererScene->renderNodeQueue, lists, listCount,
                                  &sharedRendererScene->lightProbeContext);
    // The light and probe snapshots read the lists these jobs fill.
    SyncIfSet(lightListFence);
    SyncIfSet(visibleProbesFence);
    SharedRendererScene& scene = *sharedRendererScene;
    scene.activeLights.CopyFrom(activeLights);
    if (IEnlighten* enlighten = GetIEnlighten())
        enlighten->SetVisibleLights(activeLights);
    scene.visibleProbes = visibleProbes;
    scene.CopySceneData();
    if (parameters.cullLights)
    {
        // The node lists read the prepared nodes.
        scene.renderNodeQueue.WaitForJobs();
        ScheduleNodeLightLists(parameters.renderingPath, scene.renderNodeQueue, scene.activeLights, scene.nodeLightProbeLists);
        ScheduleNodeReflectionProbeLists(scene.renderNodeQueue, scene.visibleProbes, scene.nodeLightProbeLists);
    }
    return sharedRendererScene;
}

CullResults::~CullResults()
{
    SyncAllJobs();
    ReleaseSharedRendererScene();
    for (IndexList& list : visibleLists)
        FreeVisibleList(list);
    for (CustomNodeProvider* provider : customNodeProviders)
        provider->Release();
    customNodeProviders.clear();
    for (ShadowCasterCullResult* caster : shadowCasterResults)
        VX_DELETE(caster, kMemTempJobAlloc);
    shadowCasterResults.clear();
    if (shadowCullData != nullptr)
        VX_DELETE(shadowCullData, kMemTempJobAlloc);
}

void CullResults::ReleaseSharedRendererScene()
{
    if (sharedRendererScene != nullptr)
        sharedRendererScene->Release();
    sharedRendererScene = nullptr;
}
