#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/ShellServices.h"

namespace
{
GfxDevice* s_Device = nullptr;
}

int32_t GetRendererForRenderingAPI(int32_t api)
{
    switch (api)
    {
        case 2: return kGfxRendererOpenGLES20;
        case 3: return kGfxRendererOpenGLES3x;
        case 4: return kGfxRendererMetal;
        default: return kGfxRendererNull;
    }
}

GfxDevice* InitializeGfxDevice(int32_t api)
{
    if (s_Device == nullptr)
    {
        // No back end renders yet: whatever API was selected, the null device stands in.
        (void)GetRendererForRenderingAPI(api);
        s_Device = VX_NEW(NullGfxDevice, kMemGfxDevice);
    }
    if (auto inited = gShellGfxInited.Get())
        inited();
    return s_Device;
}

void SetGfxDevice(GfxDevice* device)
{
    if (s_Device != nullptr && s_Device != device)
        VX_DELETE(s_Device, kMemGfxDevice);
    s_Device = device;
}

void DestroyGfxDevice() { SetGfxDevice(nullptr); }
GfxDevice& GetGfxDevice() { return *s_Device; }
GfxDevice* GetGfxDevicePtr() { return s_Device; }
bool IsGfxDeviceCreated() { return s_Device != nullptr; }
