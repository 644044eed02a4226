#include "Runtime/Shaders/Base/GraphicsCapsServices.h"

Slot<int32_t()> gGetGfxDeviceRenderer("GetGfxDeviceRenderer");
Slot<const PlatformDeviceFacts> gPlatformDeviceFacts("PlatformDeviceFacts");
Slot<int32_t(uint32_t)> gShaderModelForRequirements("ShaderModelForRequirements");

int32_t GetCurrentGfxDeviceRenderer()
{
    auto renderer = gGetGfxDeviceRenderer.Get();
    return renderer != nullptr ? renderer() : kGfxRendererNull;
}

uint64_t GetPhysicalMemoryMBOrZero()
{
    auto memory = InstalledTableOrEmpty(gPlatformDeviceFacts).physicalMemoryMB;
    return memory != nullptr ? memory() : 0;
}

int32_t GetDeviceGenerationOrZero()
{
    auto generation = InstalledTableOrEmpty(gPlatformDeviceFacts).deviceGeneration;
    return generation != nullptr ? generation() : 0;
}
