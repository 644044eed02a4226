#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumes.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolume.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumeTextures.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderLoops/SceneLightmapData.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/Texture3D.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Transform/Transform.h"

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
    support.realtimeTexturesNeeded = NeedsRealtimeLightProbeProxyTextures();
    support.worldPlaying = IsWorldPlaying();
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
        for (const LightProbeProxyVolume* volume : manager.volumes)
            if (volume->GetGameObjectPtr() != nullptr && volume->GetGameObjectPtr()->GetInstanceID() == owner)
                return volume->index;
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

const dynamic_array<ProxyVolumeRecord>& ProxyVolumesOf(const SharedRendererScene* scene)
{
    static const dynamic_array<ProxyVolumeRecord> none(kMemTempJobAlloc);
    return scene != nullptr ? scene->proxyVolumes : none;
}

namespace
{
void ProbesChanged() { OnLightProbeProxyVolumeProbesChanged(GetLightProbeProxyVolumeManager(), IsWorldPlaying()); }

void SnapshotProxyVolumeRecords(dynamic_array<ProxyVolumeRecord>& destination)
{
    CopyProxyVolumeRecords(destination, GetLightProbeProxyVolumeManager().records);
}
} // namespace

void CreateLightProbeProxyVolumeManager()
{
    if (gProxyVolumeRecordsSnapshot.Get() == nullptr)
        gProxyVolumeRecordsSnapshot.Install(&SnapshotProxyVolumeRecords);
    CallbackArrayBase<>& changed = GlobalCallbacks::Get().lightProbesChanged;
    if (!changed.IsRegistered(&ProbesChanged))
        changed.Register(&ProbesChanged);
}

void DestroyLightProbeProxyVolumeManager()
{
    GlobalCallbacks::Get().lightProbesChanged.Unregister(&ProbesChanged);
    if (gProxyVolumeRecordsSnapshot.Get() == &SnapshotProxyVolumeRecords)
        gProxyVolumeRecordsSnapshot.Uninstall(&SnapshotProxyVolumeRecords);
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
    for (size_t i = 0; i < manager.volumes.size(); ++i)
    {
        LightProbeProxyVolume& volume = *manager.volumes[i];
        UpdateLightProbeProxyVolume(manager, volume, int32_t(i), support);
        manager.records.push_back(MakeProxyVolumeRecord(volume));
    }
}

namespace
{
bool IsCustomSizeUnset(const Vector3f& size)
{
    const float inf = std::numeric_limits<float>::infinity();
    return size.x == inf && size.y == inf && size.z == inf;
}

uint32_t CustomResolution(int32_t value) { return value < 2 ? 1u : std::min(uint32_t(value), kMaxProxyVolumeResolution); }
} // namespace

void UpdateLightProbeProxyVolume(LightProbeProxyVolumeManager& manager, LightProbeProxyVolume& volume, int32_t index, const ProxyVolumeSupport& support)
{
    volume.index = int16_t(index);
    const bool trackChanges = !support.worldPlaying || volume.refreshMode == kProxyVolumeRefreshAutomatic;

    if (volume.boundingBoxMode == kProxyVolumeBoundsCustom && IsCustomSizeUnset(volume.customSize))
    {
        const MinMaxAABB box = ComputeProxyVolumeRendererBounds(volume, true);
        volume.customSize = box.max - box.min;
        volume.customOrigin = (box.max + box.min) * 0.5f;
    }
    if (volume.boundingBoxMode == kProxyVolumeBoundsCustom)
        volume.bounds = AABB(Vector3f::zero, volume.customSize * 0.5f);
    else
    {
        const MinMaxAABB box = ComputeProxyVolumeRendererBounds(volume, volume.boundingBoxMode != kProxyVolumeBoundsAutomaticWorld);
        volume.bounds = AABB((box.min + box.max) * 0.5f, (box.max - box.min) * 0.5f);
    }

    AABB world;
    TransformAABB(volume.bounds, volume.GetVolumeToWorldMatrix(), world);
    if (trackChanges && (world.center != volume.lastWorldBounds.center || world.extent != volume.lastWorldBounds.extent))
        volume.dirty = true;
    volume.lastWorldBounds = world;

    Vector3f size = volume.bounds.extent * 2.0f;
    if (volume.IsLocalSpace())
    {
        const Vector3f scale = volume.GetGameObject().QueryComponent<Transform>()->GetLocalScale();
        size = Scale(size, Vector3f(std::abs(scale.x), std::abs(scale.y), std::abs(scale.z)));
    }
    uint32_t resolution[3];
    for (int axis = 0; axis < 3; ++axis)
        resolution[axis] = volume.resolutionMode == 0 ? GetAutomaticProxyVolumeResolution(size[axis], volume.probeDensity)
                                                      : CustomResolution(volume.customResolution[axis]);
    // Compared after the limit of 32: a volume asking for more is not rebuilt at every update.
    if (trackChanges && !std::equal(resolution, resolution + 3, volume.resolution))
        volume.dirty = true;
    std::copy(resolution, resolution + 3, volume.resolution);

    if (!manager.enabled)
        return;
    const bool hasRealtime = volume.GetCurrentRealtimeTexture() != nullptr;
    if (hasRealtime == support.realtimeTexturesNeeded && volume.refreshMode != kProxyVolumeRefreshEveryUpdate && !volume.dirty)
        return;
    PrepareProxyVolumeTextures(volume, support.realtimeTexturesNeeded);
    // A texture that could not be made is tried again at the next update.
    if (volume.ResolveSHTexture(kProxyVolumeCombinedSlot) == nullptr || volume.ResolveSHTexture(kProxyVolumeCombinedSlot + 1) == nullptr)
        return;
    FillProxyVolumeTextures(volume);
    if (Texture3D* combined = volume.GetCurrentCombinedTexture())
        combined->Apply(false);
    if (Texture3D* realtime = volume.GetCurrentRealtimeTexture())
        realtime->Apply(false);
    volume.dirty = false;
}

ProxyVolumeRecord MakeProxyVolumeRecord(const LightProbeProxyVolume& volume)
{
    ProxyVolumeRecord record;
    InitDefaultProxyVolumeRecord(record);
    const Texture3D* combined = volume.GetCurrentCombinedTexture();
    if (combined == nullptr)
        return record;
    const Texture3D* realtime = volume.GetCurrentRealtimeTexture();
    record.textureA = uint32_t(combined->GetTextureID().m_ID);
    record.textureB = realtime != nullptr ? uint32_t(realtime->GetTextureID().m_ID) : GetBuiltinDefaultTextureID(3);
    record.parameter = combined->GetTexelSize().x;
    record.center = volume.bounds.center;
    record.halfSize = volume.GetSampledExtents();
    record.worldToObject = volume.GetWorldToVolumeMatrix();
    record.halfResolution = volume.IsLocalSpace() ? 1 : 0;
    record.probeFallback = volume.qualityMode == 1 ? 1 : 0;
    return record;
}

void OnLightProbeProxyVolumeProbesChanged(LightProbeProxyVolumeManager& manager, bool worldPlaying)
{
    for (LightProbeProxyVolume* volume : manager.volumes)
        if (volume->refreshMode == kProxyVolumeRefreshAutomatic || !worldPlaying)
            volume->dirty = true;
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
    if (n >= float(kMaxProxyVolumeResolution))
        return kMaxProxyVolumeResolution;
    uint32_t lower = 1;
    while (float(lower * 2) <= n)
        lower *= 2;
    const uint32_t upper = lower * 2;
    // Ties go to the larger power.
    return n - float(lower) < float(upper) - n ? lower : upper;
}
