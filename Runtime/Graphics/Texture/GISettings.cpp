#include "Runtime/Graphics/Texture/GISettings.h"

Slot<ILightmapGISettings> gLightmapGISettings("ILightmapGISettings", SlotUse::kExpected);
Slot<bool(int32_t bakeType)> gIsLightmapBakeTypeSupported("IsLightmapBakeTypeSupported", SlotUse::kExpected);

GISettings::GISettings()
    : m_RuntimeWord0(8), m_RuntimeWord1(1.0f), m_BounceScale(1.0f), m_AlbedoBoost(1.0f), m_EnvironmentLightingMode(0), m_IndirectOutputScale(1.0f),
      m_EnableBakedLightmaps(true), m_EnableRealtimeLightmaps(true)
{
}

namespace
{
bool RealtimeSupported()
{
    auto supported = gIsLightmapBakeTypeSupported.Get();
    return supported != nullptr && supported(kLightmapBakeTypeRealtime);
}
} // namespace

bool GISettings::IsRealtimeGIEnabled(const GISettings& settings) { return RealtimeSupported() && settings.m_EnableRealtimeLightmaps; }

bool GISettings::NeedsRealtimeEnvironment(const GISettings& settings)
{
    return RealtimeSupported() && settings.m_EnableRealtimeLightmaps && (settings.m_EnvironmentLightingMode == 0 || !settings.m_EnableBakedLightmaps);
}

const GISettings& GetGISettings()
{
    if (ILightmapGISettings* lightmaps = gLightmapGISettings.Get())
        return lightmaps->GetUnsharedGISettings();
    static const GISettings defaults;
    return defaults;
}
