#include "Runtime/Shaders/Base/GraphicsCapsServices.h"

Slot<int32_t()> gGetGfxDeviceRenderer("GetGfxDeviceRenderer");
Slot<uint64_t()> gGetPhysicalMemoryMB("GetPhysicalMemoryMB");
Slot<int32_t()> gGetDeviceGeneration("GetDeviceGeneration");
Slot<int32_t(uint32_t)> gShaderModelForRequirements("ShaderModelForRequirements");
Slot<bool()> gSupportsMotionVectors("SupportsMotionVectors");

int32_t GetCurrentGfxDeviceRenderer()
{
    auto renderer = gGetGfxDeviceRenderer.Get();
    return renderer != nullptr ? renderer() : kGfxRendererNull;
}

uint64_t GetPhysicalMemoryMBOrZero()
{
    auto memory = gGetPhysicalMemoryMB.Get();
    return memory != nullptr ? memory() : 0;
}

int32_t GetDeviceGenerationOrZero()
{
    auto generation = gGetDeviceGeneration.Get();
    return generation != nullptr ? generation() : 0;
}
