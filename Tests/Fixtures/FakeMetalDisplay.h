#pragma once
// A stand-in for the shell's main display on the Metal device: a host GPU made from a scripted
// profile, its two queues and back-buffer surface records, and counts of the presents and
// frame brackets. The device's tests and benchmarks share it.
#include <atomic>
#include <thread>
#include "Host/Metal/MetalCommands.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalMainDisplay.h"
#include "Runtime/GfxDevice/metal/MetalRenderSurfaces.h"

struct FakeMetalDisplay : IMetalMainDisplay
{
    host::metal::Ref<host::metal::Device> device;
    host::metal::Ref<host::metal::CommandQueue> mainQueue, drawableQueue;
    MetalRenderSurface color{};
    MetalDepthSurface depth{};
    // What AcquireDrawableTexture hands out for a pending surface (null: none free).
    host::metal::Ref<host::metal::Texture> drawable;
    int32_t acquires = 0;
    std::atomic<int32_t> presents{0};
    int32_t frameEnds = 0, frameStarts = 0;
    std::thread::id presentThread;
    int32_t osVersion = 120000;
    uint64_t memoryMB = 3000;
    int32_t gamut = 0;
    float refreshRate = 60.0f;
    bool hasDevice = true;

    void Make(const host::metal::DeviceProfile& profile)
    {
        device = host::metal::Device::Create(profile);
        mainQueue = host::metal::Ref<host::metal::CommandQueue>::Adopt(device->newCommandQueue());
        drawableQueue = host::metal::Ref<host::metal::CommandQueue>::Adopt(device->newCommandQueue());
        color.isColor = 1;
        color.width = depth.width = 16;
        color.height = depth.height = 8;
    }
    host::metal::Device* InitRenderingMTL() override { return hasDevice ? device.Get() : nullptr; }
    host::metal::CommandQueue* MainQueue() override { return mainQueue.Get(); }
    host::metal::CommandQueue* DrawableQueue() override { return drawableQueue.Get(); }
    RenderSurfaceBase* ColorSurface() override { return &color; }
    RenderSurfaceBase* DepthSurface() override { return &depth; }
    host::metal::Texture* AcquireDrawableTexture(void*) override
    {
        ++acquires;
        return drawable.Get();
    }
    void CallbackPresent(const VexalFrameStats&) override
    {
        presentThread = std::this_thread::get_id();
        ++presents;
    }
    void EndFrameRendering() override { ++frameEnds; }
    void StartFrameRendering() override { ++frameStarts; }
    int32_t OSVersion() override { return osVersion; }
    uint64_t PhysicalMemoryMB() override { return memoryMB; }
    int32_t DisplayGamut() override { return gamut; }
    float DisplayRefreshRate() override { return refreshRate; }
};
