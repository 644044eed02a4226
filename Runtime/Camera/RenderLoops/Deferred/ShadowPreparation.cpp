#include "Runtime/Camera/RenderLoops/Deferred/ShadowPreparation.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapJob.h"
#include "Runtime/Camera/Shadows/LightShadowCache.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include <algorithm>
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
void FillEntry(ShadowPreparation& entry, const ActiveLight& light, CullResults& results, LightShadowCache* cache, const float bounds[6], bool shadowsOn)
{
    entry.light = &light;
    entry.header = nullptr;
    entry.cached = nullptr;
    if (cache != nullptr && light.lightData != nullptr)
        entry.cached = LightShadowCache::Find(*cache, light.lightData->instanceID);
    if (entry.cached == nullptr && light.shadowIndex != -1 && shadowsOn)
        entry.header = PrepareShadowMap(results, light, bounds);
}

void FinishEntry(ShadowPreparation& entry)
{
    if (entry.header == nullptr)
        return;
    entry.header->casterNodes.WaitForJobs();
    entry.header->Release();
    entry.header = nullptr;
}
} // namespace

void PrepareLightShadows(ShadowPreparationList& list, const ActiveLights& lights, CullResults& results, LightShadowCache* cache,
                         const float receiverBounds[6])
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool shadowsOn = quality != nullptr && quality->GetCurrent().shadows != 0;
    const ActiveLight* main = lights.hasMainLight && !lights.lights.empty() ? &lights.lights[0] : nullptr;
    const int32_t candidates = std::min<int32_t>(int32_t(lights.lights.size()), lights.RangeStart(kOffscreenSpotLights));
    list.count = 0;
    list.mainLight = ShadowPreparation();
    list.entries = candidates > 0 ? static_cast<ShadowPreparation*>(VX_MALLOC(kMemTempAlloc, sizeof(ShadowPreparation) * size_t(candidates))) : nullptr;
    for (int32_t i = 0; i < candidates; ++i)
    {
        const ActiveLight& light = lights.lights[size_t(i)];
        if (&light == main || !light.castsShadows)
            continue;
        FillEntry(list.entries[list.count++], light, results, cache, receiverBounds, shadowsOn);
    }
    if (main != nullptr)
        FillEntry(list.mainLight, *main, results, cache, receiverBounds, shadowsOn);
}

void FinishLightShadows(ShadowPreparationList& list)
{
    for (int32_t i = 0; i < list.count; ++i)
        FinishEntry(list.entries[i]);
    FinishEntry(list.mainLight);
    if (list.entries != nullptr)
        VX_FREE(kMemTempAlloc, list.entries);
    list.entries = nullptr;
    list.count = 0;
}
