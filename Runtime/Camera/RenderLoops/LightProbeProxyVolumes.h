#pragma once
// Light-probe proxy volumes as the passes find them: the manager rebuilds one record per
// registered volume each frame, a renderer in proxy-volume mode is given the index of its
// volume's record, and each camera's shared scene keeps a copy of the records.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Utilities/DynamicArray.h"

enum : uint32_t
{
    kLightProbeUsageProxyVolume = 2, // bits 15-17 of the renderer flags
};

struct RegisteredProxyVolume
{
    int32_t gameObjectID; // the game object the volume component is on
    int32_t recordIndex;
    int32_t refreshMode = 0; // 0 automatic, 1 every update, other values only when dirty
    bool dirty = true;       // the volume's textures must be rebuilt
};

struct LightProbeProxyVolumeManager
{
    dynamic_array<RegisteredProxyVolume> volumes{kMemRenderer};
    dynamic_array<ProxyVolumeRecord> records{kMemRenderer};
    bool enabled = false;
};

// What decides whether proxy volumes are used this frame.
struct ProxyVolumeSupport
{
    bool lightProbeDataInUse = false; // the lightmap settings report it
    bool deviceSupported = false;     // see DeviceSupportsProxyVolumes
    bool tierEnabled = false;         // the current tier's "enableLPPV"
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
void InitRecordArray(dynamic_array<ProxyVolumeRecord>& records, MemLabelId label);

// Rendering start-up and shut-down: the manager follows light-probe data changes between them.
void CreateLightProbeProxyVolumeManager();
void DestroyLightProbeProxyVolumeManager();
// Before each camera render: nothing without volumes; otherwise the records are rebuilt, one
// per volume in list order (the default record for a volume without a combined texture).
void UpdateLightProbeProxyVolumes(LightProbeProxyVolumeManager& manager, const ProxyVolumeSupport& support);
// Marks the volumes in automatic refresh dirty, or every volume while the world is not playing.
void OnLightProbeProxyVolumeProbesChanged(LightProbeProxyVolumeManager& manager, bool worldPlaying);
// Realtime GI is on and a LOD group exists besides the manager's record 0.
bool NeedsRealtimeLightProbeProxyTextures();
// Samples along one axis of an automatically sized volume: size x density rounded, then the
// nearest power of two (ties to the larger), 1 below 2, at most 32.
uint32_t GetAutomaticProxyVolumeResolution(float size, float density);
