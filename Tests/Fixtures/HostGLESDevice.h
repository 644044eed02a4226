#pragma once
// The OpenGL ES device on the host's GL, for tests and benchmarks: a display stand-in of the
// given size whose slots are installed while the object lives, and the device made on it.
#include <cstdint>
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostMainContextGLES.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/GfxDevice/MainContextGLES.h"

struct HostGLESDevice
{
    HostMainContextGLES display;
    ScopedSlotInstall<IMainContextGLES> displayInstall{gMainContextGLES, &display};
    ScopedSlotInstall<int32_t()> apiInstall{gSelectedRenderingAPI, [] { return int32_t(3); }};
    GfxDevice* device = CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);

    HostGLESDevice(int32_t width, int32_t height) : display{width, height} {}
    ~HostGLESDevice()
    {
        if (device != nullptr)
            VX_DELETE(device, kMemGfxDevice);
    }
    HostGLESDevice(const HostGLESDevice&) = delete;
    HostGLESDevice& operator=(const HostGLESDevice&) = delete;
};
