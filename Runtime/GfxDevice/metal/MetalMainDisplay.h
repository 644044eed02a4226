#pragma once
// What the Metal device asks of the shell's main display and of the platform: the GPU it
// renders on, the display's two command queues and back-buffer surfaces, presenting, and the
// few system facts the capabilities read. The shell installs one table.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

namespace host::metal
{
class CommandQueue;
class Device;
class Texture;
}
struct RenderSurfaceBase;

// The frame's statistics the shell's present hands on (frame times, then draw counts).
struct VexalFrameStats
{
    double frameStartTime = 0;
    float frameTime = 0, renderThreadFrameTime = 0;
    uint32_t drawCalls = 0, batches = 0, setPassCalls = 0;
    uint64_t triangles = 0, vertices = 0;
};

class IMetalMainDisplay
{
public:
    virtual ~IMetalMainDisplay() = default;
    // Sets up rendering on the main display; the GPU device, or null when the system has none.
    virtual host::metal::Device* InitRenderingMTL() = 0;
    virtual host::metal::CommandQueue* MainQueue() = 0;
    // The queue presentation goes through while an XR device renders to the back buffer.
    virtual host::metal::CommandQueue* DrawableQueue() = 0;
    // The engine's surfaces of the main display, records made by the device.
    virtual RenderSurfaceBase* ColorSurface() = 0;
    virtual RenderSurfaceBase* DepthSurface() = 0;
    // The drawable's texture for a surface's pending reference; null while none is free.
    virtual host::metal::Texture* AcquireDrawableTexture(void* displaySurface) = 0;
    // The application controller's present: shows the displays.
    virtual void CallbackPresent(const VexalFrameStats& stats) = 0;
    // The display manager's frame brackets.
    virtual void EndFrameRendering() = 0;
    virtual void StartFrameRendering() = 0;
    // major * 10000 + minor * 100 + patch.
    virtual int32_t OSVersion() = 0;
    virtual uint64_t PhysicalMemoryMB() = 0;
    // The active colour gamut (3: Display P3).
    virtual int32_t DisplayGamut() = 0;
    // The refresh rate of the first display's rendering record; 60 without one.
    virtual float DisplayRefreshRate() = 0;
};

extern Slot<IMetalMainDisplay> gMetalMainDisplay;
