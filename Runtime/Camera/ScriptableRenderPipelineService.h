#pragma once
// The render pipeline asset's side of the camera loops: whether one is active, and the list of
// cameras it renders instead of the built-in loops. Installed by the scriptable render loop;
// empty, the built-in loops render every camera.
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

class Camera;

class IScriptableRenderPipeline
{
public:
    virtual ~IScriptableRenderPipeline() = default;
    virtual bool IsActive() = 0;
    virtual void RenderCameras(const dynamic_array<Camera*>& cameras) = 0;
};
extern Slot<IScriptableRenderPipeline> gScriptableRenderPipeline;
