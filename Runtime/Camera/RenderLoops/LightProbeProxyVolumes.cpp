#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumes.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderLoops/SceneLightmapData.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

LightProbeProxyVolumeManager& GetLightProbeProxyVolumeManager()
{
    static LightProbeProxyVolumeManager manager;
    return manager;
}

bool DeviceSupportsProxyVolumes()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    // Volume textures sampled in the vertex and fragment stages: the ES 3 and desktop devices.
    const int32_t renderer = device != nullptr ? device->GetRenderer() : kGfxRendererNull;
    const bool listed = renderer == kGfxRendererOpenGLES3x || renderer == kGfxRendererOpenGLCore || renderer == kGfxRendererMetal;
    const GraphicsCaps& caps = GetGraphicsCaps();
    return listed && caps.has3DTextures && caps.IsFormatSupported(kFormatR16G16B16A16_SFloat, kUsageSample, 0);
}

ProxyVolumeSupport GetCurrentProxyVolumeSupport()
{
    ProxyVolumeSupport support;
    RefreshPassLightmapData();
    support.lightProbeDataInUse = GetPassLightmapData().hasLightProbeData;
    support.deviceSupported = DeviceSupportsProxyVolumes();
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    support.tierEnabled = settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).enableLPPV;
    return support;
}

void BeginUpdate(LightProbeProxyVolumeManager& manager, const ProxyVolumeSupport& support)
{
    manager.records.clear();
    manager.enabled = support.lightProbeDataInUse && support.deviceSupported && support.tierEnabled;
}

int32_t GetRendererVolumeIndex(const LightProbeProxyVolumeManager& manager, uint32_t rendererFlags, int32_t gameObjectID, int32_t overrideGameObjectID)
{
    if (!manager.enabled || ((rendererFlags & kRendererLightProbeMask) >> kRendererLightProbeShift) != kLightProbeUsageProxyVolume)
        return -1;
    for (int32_t owner : {gameObjectID, overrideGameObjectID})
    {
        if (owner == 0)
            continue;
        for (const RegisteredProxyVolume& volume : manager.volumes)
            if (volume.gameObjectID == owner)
                return volume.recordIndex;
    }
    return -1;
}

void CopyProxyVolumeRecords(dynamic_array<ProxyVolumeRecord>& destination, const dynamic_array<ProxyVolumeRecord>& source)
{
    if (destination.capacity() < source.size())
        destination.reserve(source.size());
    destination.assign(source.begin(), source.end());
}

void InitRecordArray(dynamic_array<ProxyVolumeRecord>& records, MemLabelId label) { records = dynamic_array<ProxyVolumeRecord>(label); }

namespace
{
void ProbesChanged() { OnLightProbeProxyVolumeProbesChanged(GetLightProbeProxyVolumeManager(), IsWorldPlaying()); }
} // namespace

void CreateLightProbeProxyVolumeManager()
{
    CallbackArrayBase<>& changed = GlobalCallbacks::Get().lightProbesChanged;
    if (!changed.IsRegistered(&ProbesChanged))
        changed.Register(&ProbesChanged);
}

void DestroyLightProbeProxyVolumeManager()
{
    GlobalCallbacks::Get().lightProbesChanged.Unregister(&ProbesChanged);
    LightProbeProxyVolumeManager& manager = GetLightProbeProxyVolumeManager();
    manager.volumes.clear();
    manager.records.clear();
    manager.enabled = false;
}

void UpdateLightProbeProxyVolumes(LightProbeProxyVolumeManager& manager, const ProxyVolumeSupport& support)
{
    if (manager.volumes.empty())
        return;
    BeginUpdate(manager, support);
    // No volume component is registered in this system, so no volume ever holds a combined
    // texture: each publishes the default record, and renderers fall back to blended probes.
    for (size_t i = 0; i < manager.volumes.size(); ++i)
    {
        manager.volumes[i].recordIndex = int32_t(i);
        ProxyVolumeRecord record;
        InitDefaultProxyVolumeRecord(record);
        manager.records.push_back(record);
    }
}

void OnLightProbeProxyVolumeProbesChanged(LightProbeProxyVolumeManager& manager, bool worldPlaying)
{
    for (RegisteredProxyVolume& volume : manager.volumes)
        if (volume.refreshMode == 0 || !worldPlaying)
            volume.dirty = true;
}

bool NeedsRealtimeLightProbeProxyTextures()
{
    LODGroupManager* lods = GetLODGroupManager();
    return GISettings::IsRealtimeGIEnabled(GetGISettings()) && lods != nullptr && lods->GetRecords().size() > 1;
}

uint32_t GetAutomaticProxyVolumeResolution(float size, float density)
{
    const float n = std::floor(size * std::clamp(density, 0.01f, 1.0f) + 0.5f);
    if (!(n >= 2.0f))
        return 1;
    if (n >= 32.0f)
        return 32;
    uint32_t lower = 1;
    while (float(lower * 2) <= n)
        lower *= 2;
    const uint32_t upper = lower * 2;
    // Ties go to the larger power.
    return n - float(lower) < float(upper) - n ? lower : upper;
}
