#pragma once
// The light-probe proxy-volume manager: the list of volumes, their refresh before each camera
// render (box, grid, SH textures) and the one record per volume the passes bind; a renderer in
// proxy-volume mode is given the index of its volume's record, and each camera's shared scene
// keeps a copy of the records.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Utilities/DynamicArray.h"

enum : uint32_t
{
    kLightProbeUsageProxyVolume = 2, // bits 15-17 of the renderer flags
};

class LightProbeProxyVolume;
class SharedRendererScene;

struct LightProbeProxyVolumeManager
{
    // In registration order; a volume's position is its index.
    dynamic_array<LightProbeProxyVolume*> volumes{kMemDynamicArray};
    // One record per volume, rebuilt at every update; shared scenes copy them.
    dynamic_array<ProxyVolumeRecord> records{kMemRenderer};
    bool enabled = false;
};

// What decides whether proxy volumes are used this frame and how they are refreshed.
struct ProxyVolumeSupport
{
    bool lightProbeDataInUse = false;    // the lightmap settings report it
    bool deviceSupported = false;        // see DeviceSupportsProxyVolumes
    bool tierEnabled = false;            // the current tier's "enableLPPV"
    bool realtimeTexturesNeeded = false; // see NeedsRealtimeLightProbeProxyTextures
    bool worldPlaying = true;            // outside play every change marks a volume dirty
};
// The graphics API is one listed as supporting them, volume textures exist and half-float
// RGBA textures can be sampled.
bool DeviceSupportsProxyVolumes();
// Main thread: it brings the passes' lightmap data up to date first.
ProxyVolumeSupport GetCurrentProxyVolumeSupport();

// The one manager the frame's update and the passes share.
LightProbeProxyVolumeManager& GetLightProbeProxyVolumeManager();

void BeginUpdate(LightProbeProxyVolumeManager& manager, const ProxyVolumeSupport& support);
// -1 unless enabled and the renderer's light-probe usage is the proxy volume; then the record of
// the volume on its own game object, else on its override game object (0: none), else -1.
int32_t GetRendererVolumeIndex(const LightProbeProxyVolumeManager& manager, uint32_t rendererFlags, int32_t gameObjectID, int32_t overrideGameObjectID);
void CopyProxyVolumeRecords(dynamic_array<ProxyVolumeRecord>& destination, const dynamic_array<ProxyVolumeRecord>& source);
// The records a render draws with: its scene's copy, none without a scene.
const dynamic_array<ProxyVolumeRecord>& ProxyVolumesOf(const SharedRendererScene* scene);
void InitRecordArray(dynamic_array<ProxyVolumeRecord>& records, MemLabelId label);

// Rendering start-up and shut-down: the manager follows light-probe data changes between them.
void CreateLightProbeProxyVolumeManager();
void DestroyLightProbeProxyVolumeManager();
// Before each camera render: nothing without volumes; otherwise each volume in list order is
// brought up to date and publishes its record.
void UpdateLightProbeProxyVolumes(LightProbeProxyVolumeManager& manager, const ProxyVolumeSupport& support);
// One volume's step: its index, box, movement, grid size and, when enabled and needed, its SH
// textures rebuilt.
void UpdateLightProbeProxyVolume(LightProbeProxyVolumeManager& manager, LightProbeProxyVolume& volume, int32_t index,
                                 const ProxyVolumeSupport& support);
// The record the passes bind for the volume: the default one while it has no combined texture.
ProxyVolumeRecord MakeProxyVolumeRecord(const LightProbeProxyVolume& volume);
// Marks the volumes in automatic refresh dirty, or every volume while the world is not playing.
void OnLightProbeProxyVolumeProbesChanged(LightProbeProxyVolumeManager& manager, bool worldPlaying);
// Realtime GI is on and a LOD group exists besides the manager's record 0.
bool NeedsRealtimeLightProbeProxyTextures();
inline constexpr uint32_t kMaxProxyVolumeResolution = 32;
// Samples along one axis of an automatically sized volume: size x density rounded, then the
// nearest power of two (ties to the larger), 1 below 2, at most 32.
uint32_t GetAutomaticProxyVolumeResolution(float size, float density);
