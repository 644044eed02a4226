#pragma once
// What the capabilities ask of the layers above them: the running device's kind, the
// machine's memory and the device layer's shader level table. Absent, the device counts as
// the null device, the memory as unreported (0) and the shader level as unknown (0).
#include <cstdint>
#include "Runtime/Shaders/Base/GfxDeviceRenderer.h"
#include "Runtime/Utilities/SlotTable.h"

// The renderer kind of the current device; installed where the device is created.
extern Slot<int32_t()> gGetGfxDeviceRenderer;
// What the platform layer tells of the machine; installed by it.
struct PlatformDeviceFacts
{
    // Physical memory in MB, 0 when the system does not report it.
    uint64_t (*physicalMemoryMB)() = nullptr;
    // The device's generation code (above 17: a modern device).
    int32_t (*deviceGeneration)() = nullptr;
};
extern Slot<const PlatformDeviceFacts> gPlatformDeviceFacts;
// The shader level (20, 25, 30, 35, 40, 45, 46 or 50) a set of shader requirement bits reaches.
extern Slot<int32_t(uint32_t requirements)> gShaderModelForRequirements;

int32_t GetCurrentGfxDeviceRenderer();
uint64_t GetPhysicalMemoryMBOrZero();
int32_t GetDeviceGenerationOrZero();
