#pragma once
// The graphics device the engine renders through. Only the null device exists in this
// build: every rendering API selection gets it until the real back ends land.
#include <cstdint>
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"

class GfxDevice
{
public:
    virtual ~GfxDevice() = default;

    virtual int32_t GetRenderer() const = 0;
    virtual void SetSRGBWrite(bool enable) = 0;
    virtual bool GetSRGBWrite() const = 0;
    // 0: present at the next frame start; 1: present right after drawing.
    virtual int32_t GetPresentMode() const = 0;
    virtual void BeginFrame() = 0;
    virtual void EndFrame() = 0;
    virtual bool IsInsideFrame() const = 0;
    virtual bool IsValidState() = 0;
    // Tries to recover a lost device; true when the caller may test again.
    virtual bool HandleInvalidState() = 0;
    virtual void ResetFrameStats() = 0;
    virtual void PresentFrame(int32_t displayIndex) = 0;
    virtual void SetActiveDisplay(int32_t displayIndex) = 0;
    virtual void SetStereoEye(int32_t eye) = 0;
    virtual void SetInvertProjectionMatrix(bool invert) = 0;
    virtual void FinishCommands() = 0;
    virtual void InvalidateState() = 0;
    virtual void BeginPluginEvent() = 0;
    virtual void EndPluginEvent() = 0;
    virtual bool IsThreaded() const { return false; }
};

// The renderer a shell rendering API value asks for (2, 3, 4; anything else: null).
int32_t GetRendererForRenderingAPI(int32_t api);
// Creates the global device for the API, completes the graphics capabilities for it and
// calls the shell's graphics-initialised service. Returns the existing device when there is one.
GfxDevice* InitializeGfxDevice(int32_t api);
// Once the back end has filled the capabilities: derives the deferred paths and runs the
// callbacks waiting for the capabilities.
void FinishGraphicsCapsForDevice();
void DestroyGfxDevice();
GfxDevice& GetGfxDevice();
GfxDevice* GetGfxDevicePtr();
bool IsGfxDeviceCreated();
// Tests hand in a device of their own (ownership passes); null destroys the current one.
void SetGfxDevice(GfxDevice* device);
