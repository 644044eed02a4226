#pragma once
// The snapshot a camera's drawing works from once culling is done: the render node queue
// built from the visible renderers, a second queue for the command buffers the camera runs
// at its events, the cull's lights and probes with each node's lists of them, the sorting
// groups' positions and keys. Counted,
// because render-loop scratch objects keep it alive on the render thread after the camera render has returned; the release that reaches 0, on
// whichever thread, destroys it.
#include <cstdint>
#include "Runtime/2D/SortingGroupManager.h"
#include "Runtime/Camera/LightProbeProxyVolumeRecord.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/Lighting/NodeLightLists.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Utilities/SharedObject.h"
#include "Runtime/Utilities/Slot.h"

class ILightmapLightProbes;

// The proxy-volume manager's records, copied into a new scene; the manager's owner installs it.
typedef void ProxyVolumeRecordsSnapshotFunction(dynamic_array<ProxyVolumeRecord>& destination);
extern Slot<ProxyVolumeRecordsSnapshotFunction> gProxyVolumeRecordsSnapshot;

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
    // The probe manager's records as they were when the scene was made; its default reflection
    // (in probe form) serves nodes no probe reaches.
    ReflectionProbesContext reflectionProbes;
    // One record per proxy volume, indexed by a node's proxy-volume index.
    dynamic_array<ProxyVolumeRecord> proxyVolumes{kMemTempJobAlloc};
    // Indexed by sorting-group ID: a node of a group sorts by its group's position and key.
    dynamic_array<SortingGroupRecord> sortingGroups{kMemTempJobAlloc};
    // The render's light probes, filled before its nodes are flattened.
    LightProbeContext lightProbeContext;
    // A reference on the lightmap settings' shared block, so that a change to the settings while
    // the render thread still draws this scene goes to a copy; released through its giver.
    void* lightmapSharedData = nullptr;
    ILightmapLightProbes* lightmapSharedDataOwner = nullptr;
    bool realtimeGIEnabled = false;

    // The snapshots taken after the nodes are prepared: probes, proxy volumes, sorting groups,
    // the lightmap block and the realtime GI flag.
    void CopySceneData();
};
