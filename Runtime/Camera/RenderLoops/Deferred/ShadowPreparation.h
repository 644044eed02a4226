#pragma once
// The shadow maps the deferred loops start before the G-buffer, so that caster culling and
// caster node preparation run on jobs while the geometry draws, and finish after lighting: one
// entry per shadowed light, and the main light apart.
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class LightShadowCache;
class ShadowMapJobHeader;
struct ActiveLight;
struct ActiveLights;
struct CachedLightShadow;
struct CullResults;

struct ShadowPreparation
{
    const ActiveLight* light = nullptr;
    ShadowMapJobHeader* header = nullptr; // the prepared map, one reference held
    CachedLightShadow* cached = nullptr;  // a map this camera kept earlier in the render
};

struct ShadowPreparationList
{
    int32_t count = 0;
    ShadowPreparation* entries = nullptr; // TempAlloc
    ShadowPreparation mainLight;
};

// Fills the list from the directional lights and the first group's spot and point lights.
void PrepareLightShadows(ShadowPreparationList& list, const ActiveLights& lights, CullResults& results, LightShadowCache* cache,
                         const float receiverBounds[6]);
// Waits for every prepared map's jobs, drops the headers and frees the entries.
void FinishLightShadows(ShadowPreparationList& list);
