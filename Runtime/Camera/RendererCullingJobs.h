#pragma once
// Parallel culling of a camera's renderer lists: per non-empty list one job group whose jobs
// each test one range, and a combine step that packs the ranges' results into one list.
#include <cstdint>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Jobs/JobTypes.h"

struct CullResults;

enum
{
    kMinimumRenderersPerCullingJob = 256,
};

int32_t CountNonEmptyRendererLists(const RendererCullData* lists);
// Writes results.visibleLists; `output` covers every group scheduled.
void ScheduleRendererCullingJobs(JobFence& output, CullResults& results, const RendererCullData* lists, const SceneCullingParameters& parameters);
