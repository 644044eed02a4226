#pragma once
// The global-illumination part of the lightmap settings, and the queries that decide whether
// realtime global illumination runs. The lightmap settings manager holds the record in its
// shared data and offers it through gLightmapGISettings; until one is installed the defaults
// answer.
#include <cstdint>
#include "Runtime/Utilities/Slot.h"

struct GISettings
{
    // Not stored: runtime words ahead of the stored fields.
    int32_t m_RuntimeWord0;
    float m_RuntimeWord1;
    float m_BounceScale;
    float m_AlbedoBoost;
    uint32_t m_EnvironmentLightingMode;
    float m_IndirectOutputScale;
    bool m_EnableBakedLightmaps;
    bool m_EnableRealtimeLightmaps;

    GISettings();

    static bool IsRealtimeGIEnabled(const GISettings& settings);
    static bool NeedsRealtimeEnvironment(const GISettings& settings);
};

// The bake type the render pipeline is asked about for realtime GI.
inline constexpr int32_t kLightmapBakeTypeRealtime = 4;

class ILightmapGISettings
{
public:
    virtual ~ILightmapGISettings() = default;
    // The record of the current lightmap settings, after making their shared data private.
    virtual GISettings& GetUnsharedGISettings() = 0;
};
extern Slot<ILightmapGISettings> gLightmapGISettings;

// Whether the render pipeline supports a lightmap bake type; the scripting layer installs it.
// Absent, nothing is supported.
extern Slot<bool(int32_t bakeType)> gIsLightmapBakeTypeSupported;

// Makes the current lightmap settings' shared data private first, even though callers only read.
const GISettings& GetGISettings();
