#pragma once
// What the quality settings and the camera need of the LOD group manager, in one slot the
// manager fills while it exists. Empty (or a member null, as fakes leave them), quality
// changes reach no LOD group, cameras gather no LOD data and renderers in groups fade at 0.
#include <cstdint>
#include "Runtime/Utilities/SlotTable.h"

class Camera;
struct CullResults;

struct LODGroupServices
{
    // The bias and maximum level of the current quality level.
    void (*setQuality)(float lodBias, int32_t maximumLODLevel) = nullptr;
    // Brings the LOD groups up to date and appends each LOD group manager's state for the camera
    // (seen with the results' LOD parameters) to the results' LOD data.
    void (*gatherCameraLODData)(int32_t cameraID, CullResults& results) = nullptr;
    // Forgets a destroyed camera's LOD state.
    void (*removeCameraData)(Camera& camera) = nullptr;
    // A node's LOD fade from its LOD mask and its group's active mask and fade value.
    float (*fadeValue)(uint8_t nodeMask, uint8_t activeMask, float fade) = nullptr;
};
extern Slot<const LODGroupServices> gLODGroupServices;
