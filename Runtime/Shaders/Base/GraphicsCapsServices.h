#pragma once
// What the capabilities ask of the layers above them: the running device's kind and shader
// level table (the device queries) and the machine's memory. Absent, the device counts as
// the null device, the memory as unreported (0) and the shader level as unknown (0).
#include <cstdint>
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Utilities/SlotTable.h"

// What the platform layer tells of the machine; installed by it.
struct PlatformDeviceFacts
{
    // Physical memory in MB, 0 when the system does not report it.
    uint64_t (*physicalMemoryMB)() = nullptr;
    // The device's generation code (above 17: a modern device).
    int32_t (*deviceGeneration)() = nullptr;
};
extern Slot<const PlatformDeviceFacts> gPlatformDeviceFacts;

int32_t GetCurrentGfxDeviceRenderer();
uint64_t GetPhysicalMemoryMBOrZero();
int32_t GetDeviceGenerationOrZero();
