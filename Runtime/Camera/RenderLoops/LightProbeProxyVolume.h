#pragma once
// The light-probe proxy volume component: a box over a large renderer that the proxy-volume
// manager samples on a small grid of light probes into volume textures. It holds its settings
// and the state the manager keeps between updates, and sits in the manager's list while it is
// enabled and active. Its class is known to the type system but never registered, so the
// player makes none; the manager's steps treat whatever volumes exist.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class Texture3D;

enum ProxyVolumeBoundingBoxMode : int32_t
{
    kProxyVolumeBoundsAutomaticLocal = 0,
    kProxyVolumeBoundsAutomaticWorld = 1,
    kProxyVolumeBoundsCustom = 2,
};

enum ProxyVolumeRefreshMode : int32_t
{
    kProxyVolumeRefreshAutomatic = 0, // changes mark the volume dirty
    kProxyVolumeRefreshEveryUpdate = 1,
    // Any other value: rebuilt only when marked dirty.
};

// The four SH texture slots: two combined textures, then two realtime ones.
enum : int32_t
{
    kProxyVolumeCombinedSlot = 0,
    kProxyVolumeRealtimeSlot = 2,
};

class LightProbeProxyVolume : public Behaviour
{
    VX_DECLARE_OBJECT(LightProbeProxyVolume, Behaviour)
public:
    LightProbeProxyVolume(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}

    void AddToManager() override;
    void RemoveFromManager() override;
    // Leaves the manager's list and destroys the volume's SH textures.
    void CleanupBeforeDestroy() override;

    // Settings.
    int32_t boundingBoxMode = kProxyVolumeBoundsAutomaticLocal;
    int32_t resolutionMode = 0; // 0 automatic from the probe density, otherwise custom
    int32_t refreshMode = kProxyVolumeRefreshAutomatic;
    int32_t qualityMode = 1; // 1 sets the render data's high-quality flag
    int32_t customResolution[3] = {4, 4, 4};
    float probeDensity = 1.0f;
    Vector3f customSize = Vector3f::infinity; // all three infinite: not set yet
    Vector3f customOrigin = Vector3f::zero;
    bool cellCentred = false;

    // State the manager keeps.
    AABB bounds{Vector3f::zero, Vector3f::zero};
    AABB lastWorldBounds{Vector3f::zero, Vector3f::zero};
    uint32_t resolution[3] = {1, 1, 1};
    int16_t index = -1;
    bool dirty = true; // a new volume must be built
    int32_t shTextures[4] = {};
    uint32_t currentTexture = 0;

    // The texture of a slot when it still exists.
    Texture3D* ResolveSHTexture(int32_t slot) const;
    Texture3D* GetCurrentCombinedTexture() const { return ResolveSHTexture(kProxyVolumeCombinedSlot + int32_t(currentTexture)); }
    Texture3D* GetCurrentRealtimeTexture() const { return ResolveSHTexture(kProxyVolumeRealtimeSlot + int32_t(currentTexture)); }
    // Destroys the pair starting at the slot and clears its IDs.
    void DestroySHTexturePair(int32_t firstSlot);

    // Volume space to world: the transform for the local modes (for the custom box shifted to
    // its origin), identity in world mode.
    Matrix4x4f GetVolumeToWorldMatrix() const;
    // What the shaders map world positions with: the transform's world-to-local matrix, for the
    // custom box followed by the shift to its origin.
    Matrix4x4f GetWorldToVolumeMatrix() const;
    // The extents the shaders see: unless cell-centred, widened by n / (n - 1) on an axis of n
    // samples so that the outermost samples sit on the box faces.
    Vector3f GetSampledExtents() const;
    bool IsLocalSpace() const { return boundingBoxMode == kProxyVolumeBoundsAutomaticLocal || boundingBoxMode == kProxyVolumeBoundsCustom; }
};

// The box around the renderers in proxy-volume mode on the volume's game object and below:
// world-space, or in the volume's local space. Without any, a unit box around the volume's
// position (world) or around the origin (local).
MinMaxAABB ComputeProxyVolumeRendererBounds(const LightProbeProxyVolume& volume, bool localSpace);
// The tetrahedron hint of the first active renderer in proxy-volume mode under the volume; -1.
int32_t FindProxyVolumeTetrahedronHint(const LightProbeProxyVolume& volume);
