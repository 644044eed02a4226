#include "Runtime/Camera/RenderNodeQueue.h"
#include <atomic>
#include <climits>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/IntermediateRendererList.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Quality/LODGroupServices.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"


AddRenderNodeArgs MakeAddRenderNodeArgs(RenderNodePrepareJob& job, const SceneNode& node)
{
    float fade = 0.0f;
    const uint32_t group = node.GetLODGroup();
    if (group != 0 && node.lodMask != 0)
        if (auto fadeValue = InstalledTableOrEmpty(gLODGroupServices).fadeValue)
        {
            const LODDataArray& lod = job.header->lodData[node.lodDataIndex];
            fade = fadeValue(node.lodMask, lod.activeLODMask[group], lod.lodFade[group]);
        }
    const LightProbeContext* probes = (job.header->flags & kPrepareLightProbes) ? job.header->lightProbeContext : nullptr;
    return AddRenderNodeArgs{fade, uint32_t(job.nextNode), &job.cursor, probes, int32_t(node.layer)};
}

namespace
{
PrepareRenderNodesCallbacks s_Callbacks[kPrepareCallbackTypeCount] = {};

uint32_t RendererTypeAt(const RenderNodePrepareJob& job) { return job.CurrentRendererType(); }

// The run of renderers of the current type, from position up to end.
template <typename Body>
void ForEachOfRun(RenderNodePrepareJob& job, Body body)
{
    const uint32_t type = RendererTypeAt(job);
    while (job.position < job.end && RendererTypeAt(job) == type)
    {
        body(job.CurrentSceneNode());
        ++job.position;
    }
}

void DefaultPrepareJob(RenderNodePrepareJob& job)
{
    ForEachOfRun(job, [&](const SceneNode& node) {
        if (!node.IsRemoved())
            job.DeferToMainThread();
    });
}

void DefaultPrepareMainThread(RenderNodePrepareJob& job)
{
    RenderNodeQueue& queue = *job.header->queue;
    ForEachOfRun(job, [&](const SceneNode& node) {
        if (node.IsRemoved())
            return;
        const AddRenderNodeArgs args = MakeAddRenderNodeArgs(job, node);
        const int32_t written = node.renderer->AddAsRenderNode(queue, args);
        if (written != -1)
            job.nextNode = written + 1;
    });
}

// A type code past the table has no callbacks of its own: it gets the default ones.
void RunRun(PrepareRenderNodesFunction* const* table, PrepareRenderNodesFunction* fallback, RenderNodePrepareJob& job)
{
    const uint32_t type = RendererTypeAt(job);
    (type < kPrepareCallbackTypeCount ? table[type] : fallback)(job);
}

void SetList(RenderNodePrepareJob& job, int32_t list)
{
    const RenderNodePrepareHeader& h = *job.header;
    job.listIndex = list;
    job.indices = h.lists[list].indices;
    job.cullData = h.listCullData[list];
}

void PrepareJob(void* userData, unsigned index)
{
    RenderNodePrepareHeader& h = *static_cast<RenderNodePrepareHeader*>(userData);
    PrepareRenderNodesFunction* table[kPrepareCallbackTypeCount];
    for (int32_t t = 0; t < kPrepareCallbackTypeCount; ++t)
        table[t] = s_Callbacks[t].prepareMainThread != nullptr ? s_Callbacks[t].prepareJob : &DefaultPrepareJob;

    RenderNodePrepareJob& job = h.jobs[index];
    const int64_t rangeStart = h.ranges[index].startIndex;
    const int64_t rangeEnd = rangeStart + h.ranges[index].itemCount;
    int64_t offset = 0; // global position of the current list's first entry
    for (int32_t list = 0; list < kPrepareRenderNodeListCount && offset < rangeEnd; offset += h.lists[list].size, ++list)
    {
        const int32_t count = h.lists[list].size;
        if (count <= 0 || offset + count <= rangeStart)
            continue;
        SetList(job, list);
        job.end = int32_t(std::min<int64_t>(count, rangeEnd - offset));
        job.position = int32_t(std::max<int64_t>(rangeStart - offset, 0));
        while (job.position < job.end)
            RunRun(table, &DefaultPrepareJob, job);
    }
}

// Packs every job's nodes towards the front, filling gaps from the last nodes of later jobs.
void CombinePrepareJobs(void* userData)
{
    RenderNodePrepareHeader& h = *static_cast<RenderNodePrepareHeader*>(userData);
    RenderNode* nodes = h.queue->nodes.data();
    int64_t start[kMaxJobRangeCount], count[kMaxJobRangeCount];
    for (int32_t i = 0; i < h.jobCount; ++i)
    {
        start[i] = h.ranges[i].startIndex;
        count[i] = h.jobs[i].nextNode - start[i];
    }
    for (int32_t i = 0; i + 1 < h.jobCount; ++i)
        for (int64_t slot = start[i] + count[i]; slot < start[i + 1]; ++slot)
        {
            int32_t donor = h.jobCount - 1;
            while (donor > i && count[donor] == 0)
                --donor;
            if (donor == i)
                break; // no later node left: the gap stays open
            --count[donor];
            nodes[slot] = nodes[start[donor] + count[donor]];
            ++count[i];
        }
    int32_t nodeCount = 0;
    for (int32_t i = h.jobCount - 1; i >= 0; --i)
        if (count[i] != 0)
        {
            nodeCount = int32_t(start[i] + count[i]);
            break;
        }
    h.queue->nodeCount = nodeCount;
}

void ResizeExactly(dynamic_array<RenderNode>& nodes, size_t size)
{
    if (nodes.capacity() < size)
        nodes.reserve(size, true);
    nodes.resize_uninitialized(size);
}
} // namespace

RenderNodeQueue::RenderNodeQueue(MemLabelId label) : nodes(label), pageAllocator("RenderNodeQueue", label) {}

RenderNodeQueue::~RenderNodeQueue()
{
    ReleaseRenderNodes(*this, 0, uint32_t(nodes.size()));
    nodes.clear();
    nodes.shrink_to_fit();
    pageAllocator.ReleaseAll();
    nodeCount = projectorNodeCount = 0;
}

void RenderNodeQueue::SetCallbackNodeQueue(int32_t nodeIndex, int32_t renderQueue)
{
    const int32_t i = nodeIndex - nodeCount;
    if (i < 0)
        return;
    if (size_t(i) >= callbackNodeQueues.size())
        callbackNodeQueues.resize_initialized(size_t(i) + 1, INT32_MAX);
    std::atomic_ref<int32_t>(callbackNodeQueues[size_t(i)]).store(renderQueue, std::memory_order_release);
}

int32_t RenderNodeQueue::GetCallbackNodeQueue(int32_t nodeIndex) const
{
    const int32_t i = nodeIndex - nodeCount;
    if (i < 0 || size_t(i) >= callbackNodeQueues.size())
        return INT32_MAX;
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(callbackNodeQueues[size_t(i)])).load(std::memory_order_acquire);
}

void RenderNodeQueue::WaitForJobs()
{
    if (fences.empty())
        return;
    for (JobFence& fence : fences)
        if (fence.HasGroup())
            SyncJobFence(fence);
    fences.clear();
    fences.shrink_to_fit();
}

bool RegisterPrepareRenderNodesCallbacks(uint32_t type, PrepareRenderNodesFunction* prepareMainThread, PrepareRenderNodesFunction* prepareJob,
                                         CreatePrepareContextFunction* createContext, DestroyPrepareContextFunction* destroyContext)
{
    if (type >= kPrepareCallbackTypeCount)
        return false;
    s_Callbacks[type] = PrepareRenderNodesCallbacks{createContext, destroyContext, prepareMainThread, prepareJob};
    return true;
}

void ClearPrepareRenderNodesCallbacks(uint32_t type)
{
    if (type < kPrepareCallbackTypeCount)
        s_Callbacks[type] = PrepareRenderNodesCallbacks{};
}

RenderNodePrepareHeader* PrepareRenderNodesBegin(RenderNodeQueue& queue, const IndexList* lists, const RendererCullData* listCullData,
                                                 const LODDataArray* lodData, int32_t extraNodeCount, uint32_t flags, BatchedJobScheduler* scheduler,
                                                 const LightProbeContext* lightProbes)
{
    // Anchors moved this frame must be where flattening on job threads reads them.
    if (ReflectionProbeAnchorManager* anchors = ReflectionProbeAnchorManager::Get())
        anchors->Update();
    int32_t visible = 0;
    for (int32_t i = 0; i < kPrepareRenderNodeListCount; ++i)
        visible += lists[i].size;
    if (visible == 0 && extraNodeCount == 0)
        return nullptr;

    RenderNodePrepareHeader* h = VX_NEW(RenderNodePrepareHeader, kMemTempJobAlloc);
    h->queue = &queue;
    h->lists = lists;
    h->listCullData = listCullData;
    h->lodData = lodData;
    h->flags = flags;
    h->lightProbeContext = lightProbes;
    for (int32_t t = 0; t < kPrepareCallbackTypeCount; ++t)
        h->typeContexts[t] = s_Callbacks[t].createContext != nullptr ? s_Callbacks[t].createContext() : nullptr;

    const RenderManager* manager = GetRenderManagerPtr();
    const size_t projectors = (flags & kPrepareProjectorNodes) && manager != nullptr ? manager->GetProjectors().size() : 0;
    ResizeExactly(queue.nodes, size_t(visible) + size_t(extraNodeCount) + projectors);
    h->jobCount = visible > 0 ? ConfigureJobRanges(h->ranges, visible, kMinimumRenderersPerPrepareJob) : 0;
    const int32_t records = h->jobCount > 0 ? h->jobCount : 1;
    for (int32_t i = 0; i < records; ++i)
    {
        RenderNodePrepareJob& job = h->jobs[i];
        job.nodes = queue.nodes.data();
        job.nextNode = h->jobCount > 0 ? int32_t(h->ranges[i].startIndex) : 0;
        job.cursor.Begin(queue.pageAllocator);
        job.header = h;
    }
    h->startNodeCount = queue.nodeCount;
    if (visible > 0)
    {
        if (scheduler != nullptr)
            scheduler->ScheduleJobForEachDepends(h->fence, &PrepareJob, h, uint32_t(h->jobCount), &CombinePrepareJobs, JobFence());
        else
            ScheduleJobForEach(h->fence, &PrepareJob, h, uint32_t(h->jobCount), &CombinePrepareJobs);
    }
    return h;
}

bool PrepareRenderNodesEnd(RenderNodePrepareHeader* h, IntermediateRendererList* const* intermediateLists, int32_t intermediateListCount)
{
    if (h == nullptr)
        return false;
    if (h->fence.HasGroup())
        SyncJobFence(h->fence);
    RenderNodeQueue& queue = *h->queue;

    PrepareRenderNodesFunction* table[kPrepareCallbackTypeCount];
    for (int32_t t = 0; t < kPrepareCallbackTypeCount; ++t)
        table[t] = s_Callbacks[t].prepareMainThread != nullptr ? s_Callbacks[t].prepareMainThread : &DefaultPrepareMainThread;
    int32_t n = queue.nodeCount;
    for (int32_t j = 0; j < h->jobCount; ++j)
    {
        RenderNodePrepareJob& job = h->jobs[j];
        job.nextNode = n;
        job.nodes = queue.nodes.data();
        for (const DeferredRenderer& d : job.deferred)
        {
            SetList(job, d.listIndex);
            job.position = d.position;
            job.end = d.position + 1;
            RunRun(table, &DefaultPrepareMainThread, job);
        }
        n = job.nextNode;
    }
    queue.nodeCount = n;

    const LightProbeContext* probes = (h->flags & kPrepareLightProbes) ? h->lightProbeContext : nullptr;
    for (int32_t i = 0; i < intermediateListCount; ++i)
        queue.nodeCount = intermediateLists[i]->AddRenderNodes(queue, queue.nodeCount, h->lodData, probes, h->jobs[0].cursor);
    queue.projectorNodeCount = 0;
    queue.callbackNodeQueues.clear();
    const RenderManager* manager = GetRenderManagerPtr();
    if ((h->flags & kPrepareProjectorNodes) && manager != nullptr && !manager->GetProjectors().empty())
    {
        // Slots were reserved for the projectors the manager had at Begin; one added since
        // must not write past them.
        int32_t n = queue.nodeCount;
        for (const auto& [key, projector] : manager->GetProjectors())
            if (size_t(n) < queue.nodes.size())
                n += projector->AddProjectorNode(key, n, queue, h->jobs[0].cursor);
        queue.projectorNodeCount = n - queue.nodeCount;
    }

    const int32_t final = queue.nodeCount + queue.projectorNodeCount;
    ResizeExactly(queue.nodes, size_t(final));
    for (int32_t t = 0; t < kPrepareCallbackTypeCount; ++t)
        if (h->typeContexts[t] != nullptr && s_Callbacks[t].destroyContext != nullptr)
            s_Callbacks[t].destroyContext(h->typeContexts[t]);
    const bool changed = final != h->startNodeCount;
    VX_DELETE(h, kMemTempJobAlloc);
    return changed;
}

bool PrepareCullResultsRenderNodes(CullResults& results, uint32_t flags, RenderNodeQueue& queue, IntermediateRendererList* const* intermediateLists,
                                   int32_t intermediateListCount, const LightProbeContext* lightProbes)
{
    int32_t extra = 0;
    for (int32_t i = 0; i < intermediateListCount; ++i)
        extra += int32_t(intermediateLists[i]->size());
    RenderNodePrepareHeader* header = PrepareRenderNodesBegin(queue, results.visibleLists, results.parameters.renderers, results.lodData.data(), extra,
                                                              flags, nullptr, lightProbes);
    return PrepareRenderNodesEnd(header, intermediateLists, intermediateListCount);
}
