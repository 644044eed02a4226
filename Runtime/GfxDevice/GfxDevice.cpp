#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/CheckGPUSupported.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/ShellServices.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"

namespace
{
GfxDevice* s_Device = nullptr;

int32_t CurrentRenderer() { return s_Device != nullptr ? s_Device->GetRenderer() : int32_t(kGfxRendererNull); }
core::string CheckCapsSupportGPU() { return GetGraphicsCaps().CheckGPUSupported(); }
bool CapsSupportFormat(GraphicsFormat format, FormatUsage usage, int mode) { return GetGraphicsCaps().IsFormatSupported(format, usage, mode); }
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
        // No back end renders yet: whatever API was selected, the null device stands in,
        // and it leaves the capabilities at their defaults.
        (void)GetRendererForRenderingAPI(api);
        s_Device = VX_NEW(NullGfxDevice, kMemGfxDevice);
        gGetGfxDeviceRenderer.Install(&CurrentRenderer);
        gCheckGPUSupported.Install(&CheckCapsSupportGPU);
        gGraphicsFormatSupportQuery.Install(&CapsSupportFormat);
        FinishGraphicsCapsForDevice();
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

void FinishGraphicsCapsForDevice()
{
    GetGraphicsCaps().InitDeferredSupport();
    GlobalCallbacks::Get().graphicsCapsInitialized.Invoke();
}

void DestroyGfxDevice()
{
    const bool existed = s_Device != nullptr;
    SetGfxDevice(nullptr);
    if (existed)
        GetGraphicsCaps().ReleaseStrings();
    gCheckGPUSupported.Uninstall(&CheckCapsSupportGPU);
    gGetGfxDeviceRenderer.Uninstall(&CurrentRenderer);
}

GfxDevice& GetGfxDevice() { return *s_Device; }
GfxDevice* GetGfxDevicePtr() { return s_Device; }
bool IsGfxDeviceCreated() { return s_Device != nullptr; }
