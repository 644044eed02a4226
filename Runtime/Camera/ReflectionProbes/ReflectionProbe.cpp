#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include <algorithm>
#include <cmath>
#include <type_traits>
#include "Runtime/BaseClasses/ClassNamedPPtr.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/LayerBitField.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/HDRDecodeValues.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT(ReflectionProbe, ReflectionProbe, kTypeFlagsNone);

namespace
{
constexpr uint32_t kEnumFieldFlags = 0x800000;
constexpr int32_t kAllFaces = 63;

struct TextureClassName
{
    static const char* Get() { return "Texture"; }
    static const RuntimeTypeInfo* Record() { return &TypeRecords::Texture; }
};

} // namespace

Texture* ResolveProbeTexture(int32_t instanceID) { return instanceID != 0 ? dynamic_cast<Texture*>(Object::IDToPointer(instanceID)) : nullptr; }

Vector4f ProbeTextureDecodeValues(const Texture* texture, float intensity)
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    const int32_t colorSpace = player != nullptr ? player->GetActiveColorSpace() : 0;
    if (texture == nullptr)
        return GetTextureDecodeValuesWithIntensity(0, 0, colorSpace, intensity);
    const int32_t srgb = colorSpace == 1 && texture->GetStoredColorSpace() == 1 ? 1 : 0;
    return GetTextureDecodeValuesWithIntensity(texture->GetLightmapFormat(), srgb, colorSpace, intensity);
}

float ReflectionProbeIntensityToGamma(float v)
{
    if (v <= 0.0f)
        return 0.0f;
    if (v <= 0.0031308f)
        return v * 12.92f;
    if (v < 1.0f)
        return 1.055f * std::pow(v, 0.4166667f) - 0.055f;
    if (v == 1.0f)
        return 1.0f;
    return std::pow(v, 0.45454547f);
}

ReflectionProbe::ReflectionProbe(MemLabelId label, CreationMode mode) : Super(label, mode) { ResetToDefaults(); }

ReflectionProbe::~ReflectionProbe() = default;

void ReflectionProbe::ResetToDefaults()
{
    m_Type = kReflectionProbeTypeCube;
    m_Mode = kReflectionProbeBaked;
    m_RefreshMode = kReflectionProbeRefreshOnAwake;
    m_TimeSlicingMode = kReflectionProbeAllFacesAtOnce;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_Importance = 1;
    m_BoxSize = Vector3f(10, 10, 10);
    m_BoxOffset = Vector3f(0, 0, 0);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_CullingMask = ~0u;
    m_ClearFlags = 1;
    m_BackGroundColor = ColorRGBAf(0.19215687f, 0.3019608f, 0.4745098f, 0.0f);
    m_BakedTexture = 0;
    m_CustomBakedTexture = 0;
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_RenderId = -1;
}

void ReflectionProbe::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_Resolution <= 2)
        m_Resolution = 2;
    m_UpdateFrequency = std::max(m_UpdateFrequency, 0);
    if (!(m_NearClip > 0.01f))
        m_NearClip = 0.01f;
    if (!(m_ShadowDistance > 0.0f))
        m_ShadowDistance = 0.0f;
    if (!(m_FarClip > m_NearClip + 0.00001f))
        m_FarClip = m_NearClip + 0.00001f;
    m_IntensityMultiplier = std::max(m_IntensityMultiplier, 0.0f);
    m_BlendDistance = std::max(m_BlendDistance, 0.0f);
    m_Importance = std::max<int16_t>(m_Importance, 0);
}

void ReflectionProbe::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    m_ProbeDataDirty = true;
    if (m_Mode != kReflectionProbeRealtime)
        return;
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
    {
        if (!IsWorldPlaying())
        {
            probes->ReleaseRealtimeTexture(*this);
            probes->ScheduleUpdate(kFullRefresh, *this, kAllFaces);
        }
        else if (m_RefreshMode == kReflectionProbeRefreshOnAwake)
            probes->ScheduleUpdate(kFullRefresh, *this, kAllFaces);
    }
    if (m_HDR)
    {
        GfxDevice* device = GetUncheckedGfxDevice();
        const int32_t hdrFormat = device != nullptr ? device->GetDefaultHDRRenderTextureFormat() : kRTFormatDefaultHDR;
        const GraphicsFormat linear = GetGraphicsFormatFromRenderTextureFormat(RenderTextureFormat(hdrFormat), false);
        if (device != nullptr && !GetGraphicsCaps().IsFormatSupported(linear, kUsageRender, 0))
        {
            WarningString("HDR Render Texture not supported, disabling HDR on reflection probe.");
            m_HDR = false;
        }
    }
}

void ReflectionProbe::AddToManager()
{
    ReflectionProbes* probes = GetReflectionProbesPtr();
    if (probes == nullptr)
        return;
    probes->AddProbe(*this);
    m_ProbeDataDirty = true;
    if (m_Mode == kReflectionProbeRealtime && m_RefreshMode == kReflectionProbeRefreshEveryFrame)
        probes->ScheduleUpdate(kFullRefresh, *this, kAllFaces);
}

void ReflectionProbe::RemoveFromManager()
{
    ReflectionProbes* probes = GetReflectionProbesPtr();
    if (probes == nullptr)
        return;
    probes->RemoveProbe(*this);
    probes->ReleaseRealtimeTexture(*this);
}

int32_t ReflectionProbe::GetTextureInstanceID() const
{
    switch (m_Mode)
    {
        case kReflectionProbeBaked: return m_BakedTexture;
        case kReflectionProbeCustom: return m_CustomBakedTexture;
        case kReflectionProbeRealtime:
            if (m_TargetTexture != 0 && Object::IDToPointer(m_TargetTexture) != nullptr)
                return m_TargetTexture;
            if (m_RealtimeTexture != nullptr && m_RealtimeTextureValid)
                return m_RealtimeTexture->GetInstanceID();
            return 0;
        default: ErrorString(Format("Unknown probe mode: %d", m_Mode).c_str()); return 0;
    }
}

Vector4f ReflectionProbe::GetHDRDecodeValues() const { return ProbeTextureDecodeValues(ResolveProbeTexture(GetTextureInstanceID()), m_IntensityMultiplier); }

Vector3f ReflectionProbe::GetBoxCenter() const
{
    GameObject* go = GetGameObjectPtr();
    Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    return position + m_BoxOffset;
}

Vector3f ReflectionProbe::GetBoxExtents() const
{
    return Vector3f(std::fabs(m_BoxSize.x * 0.5f), std::fabs(m_BoxSize.y * 0.5f), std::fabs(m_BoxSize.z * 0.5f));
}

int32_t ReflectionProbe::RequestRefresh(int32_t timeSlicingMode, int32_t targetTextureInstanceID, bool force)
{
    ReflectionProbes* probes = GetReflectionProbesPtr();
    return probes != nullptr ? probes->RequestRefresh(*this, timeSlicingMode, targetTextureInstanceID, force) : m_RenderId;
}

template <class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    const TransferMetaFlags enumFlags = TransferMetaFlags(kEnumFieldFlags);
    transfer.Transfer(m_Type, "m_Type", enumFlags);
    transfer.Transfer(m_Mode, "m_Mode", enumFlags);
    transfer.Transfer(m_RefreshMode, "m_RefreshMode", enumFlags);
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode", enumFlags);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency", enumFlags);
    transfer.Transfer(m_BoxSize, "m_BoxSize");
    transfer.Transfer(m_BoxOffset, "m_BoxOffset");
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    LayerBitField mask{m_CullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    m_CullingMask = mask.m_Bits;
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(m_Importance, "m_Importance");
    transfer.Align();
    ClassNamedPPtr<TextureClassName> custom{m_CustomBakedTexture};
    transfer.Transfer(custom, "m_CustomBakedTexture");
    m_CustomBakedTexture = custom.instanceID;
    ClassNamedPPtr<TextureClassName> baked{m_BakedTexture};
    transfer.Transfer(baked, "m_BakedTexture");
    m_BakedTexture = baked.instanceID;
    if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
        if (transfer.IsVersionSmallerOrEqual(1))
            m_IntensityMultiplier = ReflectionProbeIntensityToGamma(m_IntensityMultiplier);
}

IMPLEMENT_OBJECT_SERIALIZE(ReflectionProbe)
