#pragma once
// The upward calls of cameras and their render loop, each filled by its owner at
// initialisation: culling and rendering a camera, the per-frame temporaries, level-of-detail
// records, image effects of script components, and the realtime reflection probes. An empty
// slot does nothing; tests install recorders.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"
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

extern Slot<CameraCullFunction> gCameraCull;
extern Slot<CameraRenderFunction> gCameraRender;
extern Slot<CameraStereoRenderFunction> gCameraStereoRender;
// Releases the frame's depth and other temporaries of the camera.
extern Slot<CameraFunction> gCameraCleanupAfterRender;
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
