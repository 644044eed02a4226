#pragma once
// What the layers below the device ask of the running device, in one slot device creation
// fills while the device lives: its renderer kind, whether it supports a format for a use, and
// the shader level a set of requirement bits reaches. Absent (or an entry null), the device
// counts as the null device, nothing needs software decompression and the level is unknown (0).
#include <cstdint>
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Utilities/SlotTable.h"

struct GfxDeviceQueries
{
    int32_t (*renderer)() = nullptr;
    // As GraphicsCaps::IsFormatSupported (format, usage, mode).
    bool (*isFormatSupported)(GraphicsFormat format, FormatUsage usage, int mode) = nullptr;
    // The shader level (20, 25, 30, 35, 40, 45, 46 or 50) of a set of shader requirement bits.
    int32_t (*shaderModelForRequirements)(uint32_t requirements) = nullptr;
};
extern Slot<const GfxDeviceQueries> gGfxDeviceQueries;
