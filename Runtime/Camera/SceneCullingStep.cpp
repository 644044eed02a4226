#include "Runtime/Camera/SceneCullingStep.h"
#include <algorithm>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullStepServices.h"
#include "Runtime/Camera/RendererCullingJobs.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Memory/MemoryMacros.h"

CullSteps& GetCullSteps()
{
    static CullSteps s_Steps;
    return s_Steps;
}

namespace
{
struct alignas(kJobRangeRecordAlignment) CallbackPositions
{
    dynamic_array<int32_t> positions{kMemTempJobAlloc};
};

// One output per (list, range); each range job writes only its own.
struct RendererCallbackCollection
{
    CullResults* results;
    const SceneNode* nodes[kRendererListCount];
    bool observed[kRendererTypeCount];
    CallbackPositions outputs[kRendererListCount][kMaxJobRangeCount];
};

bool NeedsCallback(const RendererCallbackCollection& c, const SceneNode& node)
{
    return (node.flags & kSceneNodeWillRenderObject) != 0 || (node.renderer != nullptr && c.observed[node.renderer->GetRendererType()]);
}

void CollectRange(void* userData, unsigned index)
{
    RendererCallbackCollection& c = *static_cast<RendererCallbackCollection*>(userData);
    const int32_t list = int32_t(index) / kMaxJobRangeCount, job = int32_t(index) % kMaxJobRangeCount;
    const IndexList& visible = c.results->visibleLists[list];
    if (visible.size == 0)
        return;
    JobRange ranges[kMaxJobRangeCount];
    if (job >= ConfigureJobRanges(ranges, visible.size, kMinimumRenderersPerCallbackJob))
        return;
    const int32_t begin = int32_t(ranges[job].startIndex), end = begin + int32_t(ranges[job].itemCount);
    dynamic_array<int32_t>& out = c.outputs[list][job].positions;
    out.reserve(size_t(end - begin));
    for (int32_t i = begin; i < end; ++i)
        if (NeedsCallback(c, c.nodes[list][visible[i]]))
            out.push_back(i);
}

void CombineCollection(void* userData)
{
    RendererCallbackCollection* c = static_cast<RendererCallbackCollection*>(userData);
    CullResults& results = *c->results;
    for (int32_t list = 0; list < kRendererListCount; ++list)
        for (const CallbackPositions& output : c->outputs[list])
            for (int32_t i : output.positions)
            {
                const SceneNode& node = c->nodes[list][results.visibleLists[list][i]];
                if ((node.flags & kSceneNodeWillRenderObject) != 0)
                    results.willRenderObjects.push_back(node.renderer);
                if (const uint32_t type = node.renderer->GetRendererType(); c->observed[type])
                    results.visibleRenderersByType[type].push_back(node.renderer);
            }
    VX_DELETE(c, kMemTempJobAlloc);
}

void SyncIfSet(JobFence& fence)
{
    if (fence.HasGroup())
        SyncJobFence(fence);
}

// A script's "OnWillRenderObject" may remove (destroy) renderers the collection holds; their
// pointers are compared, never followed.
void DropRemovedRenderers(CullResults& results)
{
    dynamic_array<BaseRenderer*> removed(kMemTempAlloc);
    for (int32_t list = 0; list < kRendererListCount; ++list)
    {
        const SceneNode* nodes = results.parameters.renderers[list].nodes;
        const IndexList& visible = results.visibleLists[list];
        for (int32_t i = 0; i < visible.size; ++i)
            if (nodes[visible[i]].IsRemoved())
                removed.push_back(nodes[visible[i]].renderer);
    }
    if (removed.empty())
        return;
    std::sort(removed.begin(), removed.end());
    auto drop = [&](dynamic_array<BaseRenderer*>& renderers) {
        renderers.erase(std::remove_if(renderers.begin(), renderers.end(),
                                       [&](BaseRenderer* r) { return std::binary_search(removed.begin(), removed.end(), r); }),
                        renderers.end());
    };
    for (dynamic_array<BaseRenderer*>& renderers : results.visibleRenderersByType)
        drop(renderers);
    drop(results.willRenderObjects);
}
} // namespace

void ScheduleRendererCallbackCollection(CullResults& results)
{
    RendererCallbackCollection* c = VX_NEW(RendererCallbackCollection, kMemTempJobAlloc);
    c->results = &results;
    for (int32_t list = 0; list < kRendererListCount; ++list)
        c->nodes[list] = results.parameters.renderers[list].nodes;
    // The callback lists are main-thread state: read them here, not on the jobs.
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
        c->observed[type] = GetRendererTypeCallbacks(type).GetNumRegistered() != 0;
    ScheduleJobForEachDepends(results.callbackCollectionFence, &CollectRange, c, kRendererListCount * kMaxJobRangeCount, &CombineCollection,
                              results.cullingFence);
}

void InvokeAfterCullingCallbacks(AfterCullingCallbacks& callbacks, IndexList* visibleLists, SceneCullingParameters* parameters)
{
    callbacks.Invoke(visibleLists, parameters);
}

void CullScene(CullResults& results)
{
    SceneCullingParameters& parameters = results.parameters;
    ScheduleRendererCullingJobs(results.cullingFence, results, parameters.renderers, parameters);
    ScheduleRendererCallbackCollection(results);
    if (parameters.cullLights)
    {
        // Extra lights come from visible renderers.
        if (GlobalCallbacks::Get().extraLights.GetNumRegistered() != 0)
            SyncIfSet(results.callbackCollectionFence);
        // The light step schedules the directional casters' culling between its jobs.
        if (CullStepFunction* lights = GetCullSteps().sceneLights)
            lights(results);
        else
            for (int32_t& count : results.lightCounters)
                count = 0;
    }
    if (parameters.cullReflectionProbes)
        if (CullStepFunction* probes = GetCullSteps().sceneReflectionProbes)
            probes(results);
    SyncIfSet(results.cullingFence);
    InvokeAfterCullingCallbacks(GlobalCallbacks::Get().afterCulling, results.visibleLists, &parameters);
    SyncIfSet(results.callbackCollectionFence);
    dynamic_array<Vexal::Component*> components(kMemTempAlloc);
    for (BaseRenderer* renderer : results.willRenderObjects)
        if (Vexal::Component* component = dynamic_cast<Vexal::Component*>(renderer))
            components.push_back(component);
    if (!components.empty())
    {
        RendererScene* scene = GetRendererScenePtr();
        const size_t removalsBefore = scene != nullptr ? scene->GetPendingRemovalCount() : 0;
        DispatchOnWillRenderObject(components.data(), components.size());
        if (scene != nullptr && scene->GetPendingRemovalCount() != removalsBefore)
            DropRemovedRenderers(results);
    }
    // What the scripts moved is drawn where they put it.
    UpdateRendererTypesForScene();
}
