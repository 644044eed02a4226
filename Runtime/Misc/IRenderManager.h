#pragma once
// The render manager as the player's frame reaches it: the cameras and their per-camera
// caches. The camera module installs it; without it a frame renders no camera.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

class IRenderManager
{
public:
    virtual ~IRenderManager() = default;

    virtual void RenderOffscreenCameras() = 0;
    virtual void RenderCameras(int32_t display) = 0;
    // Saves each camera's view-projection matrices as its previous ones when a camera asks
    // for motion vectors.
    virtual void PrepareMotionVectors() = 0;
    // The per-camera caches drop their one-frame renderers.
    virtual void ClearPerCameraIntermediateRenderers() = 0;
    virtual bool IsScriptableRenderPipelineActive() = 0;
};

extern Slot<IRenderManager> gRenderManager;
