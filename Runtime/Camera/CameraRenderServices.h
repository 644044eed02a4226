#pragma once
// The upward calls of cameras, each filled by its owner at initialisation: the render loop
// (culling and rendering a camera, its stereo eyes, the per-frame temporaries) and image
// effects of script components. An empty slot does nothing; tests install recorders.
#include <cstdint>
#include "Runtime/Utilities/SlotTable.h"
#include "Runtime/Utilities/TestHook.h"

class Camera;
class MonoBehaviour;
struct CullResults;

// Culls the camera into the results (flags 0 from the frame loops).
typedef void CameraCullFunction(Camera& camera, CullResults& results, uint32_t flags);
// Renders the culled camera (render flags 4 from the frame loops).
typedef void CameraRenderFunction(Camera& camera, CullResults& results, int32_t renderFlags);
// Renders a stereo camera for the XR device: culls and renders its eyes (render flags 4 from
// the frame loops).
typedef void CameraStereoRenderFunction(Camera& camera, int32_t renderFlags);
typedef void CameraFunction(Camera& camera);
typedef void CameraBehaviourFunction(Camera& camera, MonoBehaviour& behaviour);
typedef void FrameFunction();

// The render loop's calls for a camera, in one slot its module fills.
struct CameraRendering
{
    CameraCullFunction* cull = nullptr;
    CameraRenderFunction* render = nullptr;
    CameraStereoRenderFunction* stereoRender = nullptr;
    // Releases the frame's depth and other temporaries of the camera.
    CameraFunction* cleanupAfterRender = nullptr;
};
extern Slot<const CameraRendering> gCameraRendering;
// Offers a script component of the camera's game object to the camera's image effects.
extern Slot<CameraBehaviourFunction> gCameraImageEffectOffer;
// Tests' stand-in for the reflection probes' frame tick.
extern TestHook<FrameFunction> gTickReflectionProbesHook;

template <class F, class... A>
void CallService(const Slot<F>& slot, A&&... args)
{
    if (F* f = slot.Get())
        f(static_cast<A&&>(args)...);
}
