#pragma once
// The component that captures its surroundings for the renderers in and near its box: a baked
// or custom texture it points at, or a realtime one the registry renders through the hidden
// probes camera. While enabled and active it is listed with the registry, which also reads and
// writes its realtime-refresh bookkeeping.
#include <cstdint>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class RenderTexture;
class Texture;
struct ReflectionProbeRenderState;

enum ReflectionProbeType : int32_t
{
    kReflectionProbeTypeCube = 0,
    kReflectionProbeTypeCard = 1,
};
enum ReflectionProbeMode : int32_t
{
    kReflectionProbeBaked = 0,
    kReflectionProbeRealtime = 1,
    kReflectionProbeCustom = 2,
};
enum ReflectionProbeRefreshMode : int32_t
{
    kReflectionProbeRefreshOnAwake = 0,
    kReflectionProbeRefreshEveryFrame = 1,
    kReflectionProbeRefreshViaScripting = 2,
};
enum ReflectionProbeTimeSlicingMode : int32_t
{
    kReflectionProbeAllFacesAtOnce = 0,
    kReflectionProbeIndividualFaces = 1,
    kReflectionProbeNoTimeSlicing = 2,
};

class ReflectionProbe : public Behaviour
{
    VX_DECLARE_OBJECT(ReflectionProbe, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    ReflectionProbe(MemLabelId label, CreationMode mode);
    ~ReflectionProbe() override;

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The texture the probe supplies now; 0 for none.
    int32_t GetTextureInstanceID() const;
    Vector4f GetHDRDecodeValues() const;
    // World position plus the offset; the box never rotates or scales.
    Vector3f GetBoxCenter() const;
    Vector3f GetBoxExtents() const;
    AABB GetWorldBounds() const { return AABB(GetBoxCenter(), GetBoxExtents()); }
    int32_t RequestRefresh(int32_t timeSlicingMode, int32_t targetTextureInstanceID, bool force);

    // Serialized settings.
    int32_t m_Type;
    int32_t m_Mode;
    int32_t m_RefreshMode;
    int32_t m_TimeSlicingMode;
    int32_t m_Resolution;
    int32_t m_UpdateFrequency;
    int16_t m_Importance;
    Vector3f m_BoxSize;
    Vector3f m_BoxOffset;
    float m_NearClip;
    float m_FarClip;
    float m_ShadowDistance;
    uint32_t m_CullingMask;
    uint32_t m_ClearFlags;
    ColorRGBAf m_BackGroundColor;
    int32_t m_BakedTexture;
    int32_t m_CustomBakedTexture;
    float m_IntensityMultiplier;
    float m_BlendDistance;
    bool m_HDR;
    bool m_BoxProjection;
    bool m_RenderDynamicObjects;
    bool m_UseOcclusionCulling;

    // Realtime-refresh bookkeeping, kept by the registry.
    bool m_RefreshPending = false;
    int32_t m_LastRefreshFrame = -9999;
    int32_t m_RenderId = -1;
    int64_t m_ProbeDataIndex = -1;
    bool m_ProbeDataDirty = true;
    RenderTexture* m_RealtimeTexture = nullptr;
    ReflectionProbeRenderState* m_RenderState = nullptr;
    int32_t m_TargetTexture = 0;
    bool m_RealtimeTextureValid = false;
};

// Linear to gamma as stored data of version 1 needs it.
float ReflectionProbeIntensityToGamma(float v);
// The texture of an instance ID, null for 0 or anything else.
Texture* ResolveProbeTexture(int32_t instanceID);
// A probe texture's decode values at an intensity; the default values without a texture.
Vector4f ProbeTextureDecodeValues(const Texture* texture, float intensity);
