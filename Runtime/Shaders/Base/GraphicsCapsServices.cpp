#include "Runtime/Shaders/Base/GraphicsCapsServices.h"

Slot<const PlatformDeviceFacts> gPlatformDeviceFacts("PlatformDeviceFacts");

int32_t GetCurrentGfxDeviceRenderer()
{
    auto renderer = InstalledTableOrEmpty(gGfxDeviceQueries).renderer;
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
