#include "Runtime/Camera/ReflectionProbes/ReflectionProbeCulling.h"
#include <cstring>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr int64_t kMinimumProbesPerJob = 16;

struct ProbeCullingJobData
{
    Plane planes[kMaxCullingPlanes];
    int32_t planeCount;
    const ReflectionProbesContext* probes;
    const int32_t* candidates;
    JobRange ranges[kMaxJobRangeCount];
    int32_t rangeCount;
    int32_t rangeVisible[kMaxJobRangeCount];
    int32_t* output;
    int32_t* outputCount;
};

void CullProbeRange(void* userData, unsigned index)
{
    ProbeCullingJobData& job = *static_cast<ProbeCullingJobData*>(userData);
    if (int32_t(index) >= job.rangeCount)
        return;
    const JobRange& range = job.ranges[index];
    Mutex::AutoLock lock(job.probes->m_Mutex);
    const dynamic_array<AABB>& bounds = job.probes->m_ProbeBounds;
    int32_t* out = job.output + range.startIndex;
    int32_t visible = 0;
    for (int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
    {
        const int32_t probe = job.candidates[i];
        // The probe boxes are world-aligned (a probe's rotation never applies to its box), so
        // the culling planes need no move into a probe's own frame.
        if (size_t(probe) < bounds.size() && IntersectAABBFrustum(bounds[size_t(probe)], job.planes, job.planeCount))
            out[visible++] = probe;
    }
    job.rangeVisible[index] = visible;
}

void CombineProbeRanges(void* userData)
{
    ProbeCullingJobData* job = static_cast<ProbeCullingJobData*>(userData);
    int32_t total = 0;
    for (int32_t r = 0; r < job->rangeCount; ++r)
    {
        const int32_t* from = job->output + job->ranges[r].startIndex;
        if (from != job->output + total)
            std::memmove(job->output + total, from, sizeof(int32_t) * size_t(job->rangeVisible[r]));
        total += job->rangeVisible[r];
    }
    *job->outputCount = total;
    VX_DELETE(job, kMemTempJobAlloc);
}

// What the copy step after the culling jobs needs; lives until it ran.
struct ProbeCopyJobData
{
    CullResults* results;
    const ReflectionProbesContext* probes;
    dynamic_array<int32_t> candidates{kMemTempJobAlloc};
    dynamic_array<int32_t> inView{kMemTempJobAlloc};
    int32_t inViewCount = 0;
};

void RunReflectionProbeCullingJob(void* userData)
{
    ProbeCopyJobData* job = static_cast<ProbeCopyJobData*>(userData);
    ReflectionProbeCulling::CopyVisibleProbes(*job->results, *job->probes, job->candidates.data(), int32_t(job->candidates.size()), job->inView.data(),
                                              job->inViewCount);
    VX_DELETE(job, kMemTempJobAlloc);
}
} // namespace

void ReflectionProbeCulling::ScheduleCullJob(JobFence& fence, const SceneCullingParameters& parameters, const ReflectionProbesContext& probes,
                                             const int32_t* candidates, int32_t candidateCount, int32_t* output, int32_t* outputCount)
{
    *outputCount = 0;
    if (candidateCount == 0)
        return;
    ProbeCullingJobData* job = VX_NEW(ProbeCullingJobData, kMemTempJobAlloc);
    job->planeCount = std::min<int32_t>(parameters.cullingPlaneCount, kMaxCullingPlanes);
    for (int32_t p = 0; p < job->planeCount; ++p)
        job->planes[p] = parameters.cullingPlanes[p];
    job->probes = &probes;
    job->candidates = candidates;
    job->rangeCount = ConfigureJobRanges(job->ranges, candidateCount, kMinimumProbesPerJob);
    for (int32_t& v : job->rangeVisible)
        v = 0;
    job->output = output;
    job->outputCount = outputCount;
    ScheduleJobForEach(fence, &CullProbeRange, job, uint32_t(job->rangeCount), &CombineProbeRanges);
}

void ReflectionProbeCulling::CopyVisibleProbes(CullResults& results, const ReflectionProbesContext& probes, const int32_t* candidates,
                                               int32_t candidateCount, const int32_t* inView, int32_t inViewCount)
{
    Mutex::AutoLock lock(probes.m_Mutex);
    const size_t probeCount = probes.m_ProbeData.size();
    dynamic_array<uint8_t> inViewSet(probeCount, uint8_t(0), kMemDefault);
    for (int32_t i = 0; i < inViewCount; ++i)
        if (size_t(inView[i]) < probeCount)
            inViewSet[size_t(inView[i])] = 1;
    results.visibleProbes.reserve(results.visibleProbes.size() + size_t(candidateCount));
    for (int32_t i = 0; i < candidateCount; ++i)
    {
        const size_t index = size_t(candidates[i]);
        if (index >= probeCount)
            continue;
        VisibleReflectionProbe& record = results.visibleProbes.emplace_back();
        record.probeData = probes.m_ProbeData[index];
        record.bounds = probes.m_ProbeBounds[index];
        record.probeID = int64_t(index);
        record.inView = inViewSet[index] != 0;
    }
}

void CullSceneReflectionProbes(CullResults& results)
{
    const ReflectionProbes* registry = GetReflectionProbesPtr();
    if (registry == nullptr)
        return;
    const ReflectionProbesContext& context = registry->GetContext();
    ProbeCopyJobData* copy = VX_NEW(ProbeCopyJobData, kMemTempJobAlloc);
    copy->results = &results;
    copy->probes = &context;
    {
        Mutex::AutoLock lock(context.m_Mutex);
        for (size_t i = 0; i < context.m_ProbeData.size(); ++i)
            if ((context.m_ProbeData[i].sceneCullingMask & results.parameters.sceneMask) != 0)
                copy->candidates.push_back(int32_t(i));
    }
    if (copy->candidates.empty())
    {
        VX_DELETE(copy, kMemTempJobAlloc);
        return;
    }
    copy->inView.resize_uninitialized(copy->candidates.size());
    ReflectionProbeCulling::ScheduleCullJob(results.probeCullingJobFence, results.parameters, context, copy->candidates.data(),
                                            int32_t(copy->candidates.size()), copy->inView.data(), &copy->inViewCount);
    ScheduleJobDepends(results.visibleProbesFence, &RunReflectionProbeCullingJob, copy, results.probeCullingJobFence);
}
