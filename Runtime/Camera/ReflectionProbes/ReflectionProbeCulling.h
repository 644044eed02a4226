#pragma once
// Per camera, the registered probes whose scene mask the cull shares are tested against its
// culling planes on jobs, and each candidate's record is copied into the cull results with a
// flag saying whether it is in view. The jobs read the registry's records under its mutex.
#include <cstdint>
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

struct CullResults;
struct Plane;
struct ReflectionProbesContext;
struct SceneCullingParameters;

namespace ReflectionProbeCulling
{
// Nothing for no candidates; otherwise job ranges of at least 16 probes, then a combine step
// that packs the in-view indices into `output` and stores their count.
void ScheduleCullJob(JobFence& fence, const SceneCullingParameters& parameters, const ReflectionProbesContext& probes, const int32_t* candidates,
                     int32_t candidateCount, int32_t* output, int32_t* outputCount);
// One record per candidate, in candidate order, flagged when its index is among the in-view ones.
void CopyVisibleProbes(CullResults& results, const ReflectionProbesContext& probes, const int32_t* candidates, int32_t candidateCount,
                       const int32_t* inView, int32_t inViewCount);
} // namespace ReflectionProbeCulling

// The reflection-probe entry of a camera's cull step.
void CullSceneReflectionProbes(CullResults& results);
