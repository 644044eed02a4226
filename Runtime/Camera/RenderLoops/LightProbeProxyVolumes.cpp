#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumes.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderLoops/SceneLightmapData.h"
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
