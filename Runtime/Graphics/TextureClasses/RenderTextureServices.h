#pragma once
// What render textures need of the systems above them: the cameras (which one renders now,
// its viewports, the targets they keep) and the screen size. Each owner installs its part;
// absent, there is no camera and the screen is the back buffer's size.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/Slot.h"

class RenderTexture;

class IRenderTextureCameras
{
public:
    virtual ~IRenderTextureCameras() = default;
    // Whether a current camera exists and is in the middle of rendering.
    virtual bool IsCurrentCameraRendering() = 0;
    // The current camera's pixel viewport, or with `normalized` its normalized viewport times
    // the size; rounded to pixels.
    virtual RectInt GetCurrentCameraViewport(bool normalized, int32_t width, int32_t height) = 0;
    // The current camera's viewport in whole pixels; false without a current camera.
    virtual bool GetCurrentCameraScreenRect(RectInt& out) = 0;
    // The current camera's normalized viewport (x, y, width, height); false without one.
    virtual bool GetCurrentCameraNormalizedRect(float out[4]) = 0;
    // The VR device's viewport of an eye for a normalized rectangle; false without a device.
    virtual bool GetEyeViewport(int32_t eye, const float normalized[4], float out[4]) = 0;
    // Every camera whose target buffers use the surface drops them (and warns).
    virtual void ReleaseTargetBuffers(RenderSurfaceBase* surface, RenderTexture& texture) = 0;
    // Every camera targeting the texture drops it (and warns); so does the stack being rendered.
    virtual void ReleaseTargetTexture(RenderTexture& texture) = 0;
    // The current camera's intermediate target, which grab passes copy into textures like it:
    // its render-texture format, whether that is the device's default HDR format, and whether
    // the camera allows dynamic resolution. False without a current camera.
    virtual bool GetCurrentCameraIntermediate(int32_t& colorFormat, bool& defaultHDRFormat, bool& allowDynamicResolution)
    {
        (void)colorFormat, (void)defaultHDRFormat, (void)allowDynamicResolution;
        return false;
    }
};
extern Slot<IRenderTextureCameras> gRenderTextureCameras;
