#include "Runtime/Camera/RendererCullingJobs.h"
#include <cstring>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
struct RendererCullingJobData
{
    const SceneCullingParameters* parameters;
    RendererCullData list;
    IndexList* output;
    int32_t listIndex;
    JobRange ranges[kMaxJobRangeCount];
    int32_t visibleCounts[kMaxJobRangeCount];
    int32_t jobCount;
};

void RendererCullingJob(void* userData, unsigned index)
{
    RendererCullingJobData& data = *static_cast<RendererCullingJobData*>(userData);
    const SceneCullingParameters& p = *data.parameters;
    const JobRange& range = data.ranges[index];
    const int32_t begin = int32_t(range.startIndex);
    // Each range writes its own slice of the list, from the range's own start.
    IndexList slice(data.output->indices + begin, 0, int32_t(range.itemCount));
    CullNodeRangeByFilter(p, data.list.nodes, begin, begin + int32_t(range.itemCount), slice);
    CullIndicesByFrustum(p, data.list.bounds, slice);
    CullIndicesByLayerDistance(p, data.list.nodes, data.list.bounds, slice);
    if (p.customCullCallback != nullptr)
        p.customCullCallback(data.list, slice, p.customCullUserData);
    data.visibleCounts[index] = slice.size;
}

void CombineRendererCullingJobs(void* userData)
{
    RendererCullingJobData* data = static_cast<RendererCullingJobData*>(userData);
    int32_t* indices = data->output->indices;
    int32_t total = data->visibleCounts[0];
    for (int32_t i = 1; i < data->jobCount; ++i)
    {
        std::memmove(indices + total, indices + data->ranges[i].startIndex, size_t(data->visibleCounts[i]) * sizeof(int32_t));
        total += data->visibleCounts[i];
    }
    data->output->size = total;
    VX_DELETE(data, kMemTempJobAlloc);
}
} // namespace

int32_t CountNonEmptyRendererLists(const RendererCullData* lists)
{
    int32_t count = 0;
    for (int32_t i = 0; i < kRendererListCount; ++i)
        count += lists[i].count != 0;
    return count;
}

void ScheduleRendererCullingJobs(JobFence& output, CullResults& results, const RendererCullData* lists, const SceneCullingParameters& parameters)
{
    // Occlusion culling needs the occlusion kit's per-cull query; no module here provides one,
    // so every list takes the frustum path.
    BatchedJobScheduler scheduler(0, BatchedJobScheduler::kNoLimit);
    JobFence fences[kRendererListCount];
    uint32_t fenceCount = 0;
    for (int32_t j = 0; j < kRendererListCount; ++j)
    {
        if (lists[j].count == 0)
            continue;
        RendererCullingJobData* data = VX_NEW(RendererCullingJobData, kMemTempJobAlloc);
        data->parameters = &parameters;
        data->list = lists[j];
        data->output = &results.visibleLists[j];
        data->listIndex = j;
        data->jobCount = ConfigureJobRanges(data->ranges, lists[j].count, kMinimumRenderersPerCullingJob);
        scheduler.ScheduleJobForEachDepends(fences[fenceCount++], &RendererCullingJob, data, uint32_t(data->jobCount), &CombineRendererCullingJobs,
                                            results.occlusionJobFence);
    }
    CombineJobFences(output, &scheduler, fences, fenceCount);
    scheduler.KickJobs();
}
