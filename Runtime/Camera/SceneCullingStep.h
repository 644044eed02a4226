#pragma once
// The second half of a camera's cull: the frame's culling jobs for one camera in their fixed
// order, the collection of the visible renderers that want a callback, the after-culling
// callbacks and the "OnWillRenderObject" dispatch. Light, caster and probe jobs may still run
// when it returns; their fences are in the results.
#include <cstdint>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"

struct CullResults;

enum
{
    kMinimumRenderersPerCallbackJob = 500,
};

// Runs on the main thread, once per cull, after the results hold their parameters and lists.
void CullScene(CullResults& results);

// Collects, after the scene culling fence, the visible renderers whose node asks for
// "OnWillRenderObject" and those of every renderer type with a per-type callback; its fence
// becomes results.callbackCollectionFence.
void ScheduleRendererCallbackCollection(CullResults& results);

typedef CallbackArrayBase<IndexList*, SceneCullingParameters*> AfterCullingCallbacks;
// Entries unregistered during the walk are removed after it; the others still run.
void InvokeAfterCullingCallbacks(AfterCullingCallbacks& callbacks, IndexList* visibleLists, SceneCullingParameters* parameters);
