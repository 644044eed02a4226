#include "Runtime/Camera/RenderLoops/RenderPassJobs.h"
#include <algorithm>
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"

GfxDeviceAsyncCommand::ArgScratch::ArgScratch(MemLabelId label, const ShaderStateContext& context) : Arg(label)
{
    passContext.CopyFrom(context);
}

RangedPassScratch::RangedPassScratch(MemLabelId label, const ShaderStateContext& passContext, RenderLoopContext* renderContext)
    : ArgScratch(label, passContext), context(renderContext)
{
    if (context != nullptr)
        context->AddRef();
}

RangedPassScratch::~RangedPassScratch() { RangedPassScratch::Reset(); }

void RangedPassScratch::Reset()
{
    device = nullptr;
    if (context != nullptr)
        context->Release();
    context = nullptr;
}

namespace
{
constexpr int32_t kStackRangeFlags = 2000;

struct RangeStartJob
{
    RangedPassScratch** scratches;
    int32_t rangeCount;
    int32_t itemsPerRange;
    int32_t itemCount;
    PassRangeStarts starts;
};

int32_t LoadQueue(const PassRangeStarts& starts, int32_t node)
{
    const int32_t& queue = starts.callbackNodeQueues[node - starts.callbackNodeBegin];
    return std::atomic_ref<int32_t>(const_cast<int32_t&>(queue)).load(std::memory_order_acquire);
}

void FindRangeStarts(void* userData)
{
    RangeStartJob& job = *static_cast<RangeStartJob*>(userData);
    uint8_t stackFlags[kStackRangeFlags];
    uint8_t* stored = job.rangeCount < kStackRangeFlags ? stackFlags : static_cast<uint8_t*>(VX_MALLOC(kMemTempAlloc, size_t(job.rangeCount)));
    std::fill(stored, stored + job.rangeCount, uint8_t(0));
    int32_t cursor = job.starts.callbackNodeBegin, queue = job.starts.firstQueue;
    for (int32_t i = 0; i < job.itemCount; ++i)
    {
        const int32_t p = i / job.itemsPerRange;
        if (!stored[p])
        {
            stored[p] = 1;
            job.scratches[p]->callbackNodeCursor = cursor;
            job.scratches[p]->currentQueue = queue;
        }
        const int32_t itemQueue = job.starts.itemQueues[i];
        if (itemQueue > queue)
        {
            while (cursor < job.starts.callbackNodeEnd && LoadQueue(job.starts, cursor) <= itemQueue)
                ++cursor;
            queue = itemQueue;
        }
    }
    if (stored != stackFlags)
        VX_FREE(kMemTempAlloc, stored);
    VX_DELETE(&job, kMemTempJobAlloc);
}
} // namespace

void RunPassJobs(GfxDevice& device, const PassJobs& jobs, JobFence& fence)
{
    const int32_t n = jobs.itemCount;
    const int32_t r = jobs.singleRange ? 1 : std::max(1, device.GetGraphicsJobSplitCount());
    const int32_t k = std::max(device.GetMinNodesPerGraphicsJob(), n / r + 1);
    const int32_t capacity = std::max(1, n / k + 1);
    RangedPassScratch** scratches =
        static_cast<RangedPassScratch**>(VX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(RangedPassScratch*) * size_t(capacity), 16));
    int32_t count = 0;
    do
    {
        const int32_t first = count * k;
        const int32_t end = std::min(n, first + k);
        RangedPassScratch* scratch = jobs.makeScratch(jobs.pass, first, end);
        scratch->firstItem = first;
        scratch->endItem = end;
        scratches[count++] = scratch;
    } while (scratches[count - 1]->endItem < n);
    scratches[count - 1]->isLast = 1;

    JobFence wait = fence;
    if (count > 1 && n != 0 && jobs.rangeStarts != nullptr && jobs.rangeStarts->callbackNodeEnd > jobs.rangeStarts->callbackNodeBegin)
    {
        RangeStartJob* job = VX_NEW(RangeStartJob, kMemTempJobAlloc);
        *job = RangeStartJob{scratches, count, k, n, *jobs.rangeStarts};
        JobFence starts;
        ScheduleJobDepends(starts, &FindRangeStarts, job, fence);
        wait = starts;
    }
    ClearJobFence(fence);
    // The device takes the common base of every scratch.
    GfxDeviceAsyncCommandArgScratch* base[kStackRangeFlags];
    GfxDeviceAsyncCommandArgScratch** list =
        count <= kStackRangeFlags ? base : static_cast<GfxDeviceAsyncCommandArgScratch**>(VX_MALLOC(kMemTempJobAlloc, sizeof(void*) * size_t(count)));
    for (int32_t i = 0; i < count; ++i)
        list[i] = scratches[i];
    device.ExecuteRenderJobs(count, jobs.job, list, jobs.argument, &wait);
    if (wait.HasGroup())
        SyncJobFence(wait);
    for (int32_t i = 0; i < count; ++i)
        scratches[i]->Release();
    if (list != base)
        VX_FREE(kMemTempJobAlloc, list);
    VX_FREE(kMemTempJobAlloc, scratches);
}
