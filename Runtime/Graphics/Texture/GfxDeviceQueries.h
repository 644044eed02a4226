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

// For a scope, the installed queries with the renderer kind answered by `renderer` (tests and
// benchmarks that stand in for a device of one kind).
class ScopedGfxRendererQuery
{
public:
    explicit ScopedGfxRendererQuery(int32_t (*renderer)()) : m_Table(WithRenderer(renderer)), m_Install(gGfxDeviceQueries, &m_Table) {}

private:
    static GfxDeviceQueries WithRenderer(int32_t (*renderer)())
    {
        GfxDeviceQueries table = InstalledTableOrEmpty(gGfxDeviceQueries);
        table.renderer = renderer;
        return table;
    }
    GfxDeviceQueries m_Table;
    ScopedSlotInstall<const GfxDeviceQueries> m_Install;
};
