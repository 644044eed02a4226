#pragma once
// What lights, light probes and reflection probes ask of the scene render settings, in one
// slot their class fills: the halo and flare values lights draw with, the linear ambient probe
// and the reflection bounces. Absent (or an entry null), lights take the defaults below, the
// ambient probe is zero and probes bounce once.
#include <cstdint>
#include "Runtime/Utilities/SlotTable.h"

struct SphericalHarmonicsL2;

// The scene render settings' halo and flare values.
struct LightRenderSettingsValues
{
    float haloStrength = 0.5f;
    float flareStrength = 1.0f;
    float flareFadeSpeed = 3.0f;
};

struct RenderSettingsServices
{
    LightRenderSettingsValues (*lightValues)() = nullptr;
    // The active scene's render settings' linear ambient probe.
    void (*ambientProbeForRendering)(SphericalHarmonicsL2& out) = nullptr;
    int32_t (*reflectionBounces)() = nullptr;
};
extern Slot<const RenderSettingsServices> gRenderSettingsServices;
