#include "Runtime/Jobs/JobRanges.h"

#include <algorithm>
#include "Runtime/Jobs/JobQueue.h"

namespace
{
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

// Without this guard a minimum of 0 divides by zero and a negative count
// produces negative jobs.
int64_t JobsForItems(int64_t itemCount, int64_t minimumPerJob)
{
    if (itemCount <= 0)
        return 0;
    return CeilDiv(itemCount, std::max<int64_t>(minimumPerJob, 1));
}
}

int CalculateJobCount(int64_t itemCount, int64_t minimumPerJob)
{
    int64_t workers = GetJobQueueThreadCount();
    if (workers <= 0)
        return 1;
    return static_cast<int>(std::min({2 * workers + 2, JobsForItems(itemCount, minimumPerJob), int64_t(kMaxJobRangeCount)}));
}

int CalculateJobCountAtLeastOne(int64_t itemCount, int64_t minimumPerJob)
{
    int64_t workers = GetJobQueueThreadCount();
    if (workers <= 0)
        return 1;
    int64_t n = std::min({2 * workers + 2, JobsForItems(itemCount, minimumPerJob), int64_t(kMaxJobRangeCount), workers});
    return static_cast<int>(std::max<int64_t>(n, 1));
}

int ConfigureJobRanges(JobRange* ranges, int64_t itemCount, int64_t minimumPerJob)
{
    if (itemCount <= 0)
        return 0;
    return FillJobRanges(ranges, itemCount, CalculateJobCount(itemCount, minimumPerJob));
}

int FillJobRanges(JobRange* ranges, int64_t itemCount, int64_t jobCount)
{
    if (itemCount <= 0)
        return 0;
    int64_t perJob = CeilDiv(itemCount, std::max<int64_t>(jobCount, 1));
    int64_t count = CeilDiv(itemCount, perJob);
    for (int64_t i = 0; i < count; ++i)
    {
        int64_t start = i * perJob;
        ranges[i] = JobRange{start, std::min(perJob, itemCount - start), count};
    }
    return static_cast<int>(count);
}

int32_t JobBatchBuilder::GetEndIndex(const JobBatch* batches, int32_t n)
{
    for (int32_t i = n - 1; i >= 0; --i)
        if (batches[i].subRangeCount > 0)
            return batches[i].firstSubRange + batches[i].subRangeCount;
    return 0;
}

int32_t JobBatchBuilder::PopLast(JobBatch* batches, int32_t from, int32_t above)
{
    for (int32_t i = from - 1; i > above; --i)
    {
        if (batches[i].subRangeCount > 0)
        {
            batches[i].subRangeCount--;
            return batches[i].firstSubRange + batches[i].subRangeCount;
        }
    }
    return -1;
}
