#pragma once
// The snapshot a camera's drawing works from once culling is done: the render node queue
// built from the visible renderers, a second queue for the command buffers the camera runs
// at its events, the cull's lights and probes with each node's lists of them, the sorting
// groups' positions and keys. Counted,
// because render-loop scratch objects keep it alive on the render thread after the camera render has returned; the release that reaches 0, on
// whichever thread, destroys it.
#include <cstdint>
#include "Runtime/2D/SortingGroupManager.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/Lighting/NodeLightLists.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeBlendData.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Utilities/SharedObject.h"

class SharedRendererScene : public ThreadSharedObject<SharedRendererScene>
{
public:
    explicit SharedRendererScene(MemLabelId label);
    ~SharedRendererScene() override;

    RenderNodeQueue renderNodeQueue;
    RenderNodeQueue commandBufferNodeQueue;
    // The cull's lights and visible probes, copied, and each node's slices of them.
    ActiveLights activeLights;
    dynamic_array<VisibleReflectionProbe> visibleProbes{kMemTempJobAlloc};
    NodeLightProbeLists nodeLightProbeLists;
    // The scene's default reflection in probe form, for nodes no probe reaches.
    ReflectionProbeBlendData defaultReflection{};
    // The render's light probes, filled before its nodes are flattened.
    LightProbeContext lightProbeContext;
    // Indexed by sorting-group ID: a node of a group sorts by its group's position and key.
    dynamic_array<SortingGroupRecord> sortingGroups{kMemTempJobAlloc};
};
