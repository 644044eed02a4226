#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include <algorithm>
#include <cmath>
#include <new>
#include "Runtime/BaseClasses/ClassNamedPPtr.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LayerBitField.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT(Light, Light, kTypeFlagsNone, info.initCallback = &Light::InitializeClass; info.cleanupCallback = &Light::CleanupClass);

Slot<const HaloServices> gHaloServices("HaloServices");
Slot<const FlareServices> gFlareServices("FlareServices");

namespace
{
IHaloManager* LiveHaloManager()
{
    auto manager = InstalledTableOrEmpty(gHaloServices).manager;
    return manager != nullptr ? manager() : nullptr;
}
IFlareManager* LiveFlareManager()
{
    auto manager = InstalledTableOrEmpty(gFlareServices).manager;
    return manager != nullptr ? manager() : nullptr;
}
} // namespace
Slot<const RenderSettingsServices> gRenderSettingsServices("RenderSettingsServices");

namespace
{
// Curves on a generic property table; the camera's table has 37.
constexpr int32_t kGenericBindingKind = 25;
const RuntimeTypeInfo* const kFloatValueType = &MessageParameterTypes::Float;
const RuntimeTypeInfo* const kOnOffValueType = &MessageParameterTypes::Bool;
constexpr uint32_t kFlareIgnoredLayers = 6; // layers 1 and 2
constexpr int32_t kLinearColorSpace = 1;

GenericPropertyBindingT<16>* s_AnimationBinding = nullptr;

struct TextureClassName
{
    static const char* Get() { return "Texture"; }
    static const RuntimeTypeInfo* Record() { return &TypeRecords::Texture; }
};
// The flare class lives with the flare manager, above this library: the reference is stored
// untyped and handed to the manager.
struct FlareClassName
{
    static const char* Get() { return "Flare"; }
    static const RuntimeTypeInfo* Record() { return nullptr; }
};

template <class TransferFunction>
constexpr bool IsConverting()
{
    return std::is_same_v<TransferFunction, ConvertingBinaryRead>;
}

bool IsLinearColorSpace()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return player != nullptr && player->GetActiveColorSpace() == kLinearColorSpace;
}

// The final colour is linear in either colour space; halos and flares take it gamma-encoded.
ColorRGBAf ToGammaForDisplay(ColorRGBAf c) { return ColorRGBAf(LinearToGammaSpace(c.r), LinearToGammaSpace(c.g), LinearToGammaSpace(c.b), c.a); }

uint8_t ToByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

LightRenderSettingsValues RenderSettingsValues()
{
    auto values = InstalledTableOrEmpty(gRenderSettingsServices).lightValues;
    return values != nullptr ? values() : LightRenderSettingsValues();
}

Light& AsLight(Object& o) { return static_cast<Light&>(o); }
float OnOff(bool v) { return v ? 1.0f : 0.0f; }
bool IsOn(float v) { return v < -0.001f || v > 0.001f; }

template <int Channel>
float GetColorChannel(Object& o)
{
    const ColorRGBAf& c = AsLight(o).GetLightData().color;
    return (&c.r)[Channel];
}
template <int Channel>
void SetColorChannel(Object& o, float v)
{
    ColorRGBAf c = AsLight(o).GetLightData().color;
    (&c.r)[Channel] = v;
    AsLight(o).SetColor(c);
}

// The shadow values animate unclamped.
template <float ShadowSettings::*Field>
float GetShadowValue(Object& o)
{
    return AsLight(o).GetLightData().shadows.*Field;
}
template <float ShadowSettings::*Field>
void SetShadowValue(Object& o, float v)
{
    AsLight(o).Modify([v](SharedLightData& d) { d.shadows.*Field = v; });
}

void RegisterLightAnimationBindings()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_AnimationBinding != nullptr)
        return;
    GenericPropertyBindingT<16>& b = *(s_AnimationBinding = VX_NEW(GenericPropertyBindingT<16>, kMemAnimation));
    b.Register("m_Color.r", &GetColorChannel<0>, &SetColorChannel<0>, kFloatValueType, false);
    b.Register("m_Color.g", &GetColorChannel<1>, &SetColorChannel<1>, kFloatValueType, false);
    b.Register("m_Color.b", &GetColorChannel<2>, &SetColorChannel<2>, kFloatValueType, false);
    b.Register("m_Color.a", &GetColorChannel<3>, &SetColorChannel<3>, kFloatValueType, false);
    b.Register(
        "m_CookieSize", [](Object& o) { return AsLight(o).GetLightData().cookieSize; }, [](Object& o, float v) { AsLight(o).SetCookieSize(v); },
        kFloatValueType, false);
    b.Register(
        "m_DrawHalo", [](Object& o) { return OnOff(AsLight(o).GetLightData().drawHalo); }, [](Object& o, float v) { AsLight(o).SetDrawHalo(IsOn(v)); },
        kOnOffValueType, false);
    b.Register(
        "m_Intensity", [](Object& o) { return AsLight(o).GetLightData().intensity; }, [](Object& o, float v) { AsLight(o).SetIntensity(v); },
        kFloatValueType, false);
    b.Register(
        "m_Range",
        [](Object& o) {
            const SharedLightData& d = AsLight(o).GetLightData();
            return IsAreaLight(d.type) ? d.areaRange : d.range;
        },
        [](Object& o, float v) { AsLight(o).SetRange(v); }, kFloatValueType, false);
    b.Register("m_Shadows.m_Strength", &GetShadowValue<&ShadowSettings::m_Strength>, &SetShadowValue<&ShadowSettings::m_Strength>, kFloatValueType, false);
    b.Register("m_Shadows.m_Bias", &GetShadowValue<&ShadowSettings::m_Bias>, &SetShadowValue<&ShadowSettings::m_Bias>, kFloatValueType, false);
    b.Register("m_Shadows.m_NormalBias", &GetShadowValue<&ShadowSettings::m_NormalBias>, &SetShadowValue<&ShadowSettings::m_NormalBias>,
               kFloatValueType, false);
    b.Register("m_Shadows.m_NearPlane", &GetShadowValue<&ShadowSettings::m_NearPlane>, &SetShadowValue<&ShadowSettings::m_NearPlane>,
               kFloatValueType, false);
    b.Register(
        "m_SpotAngle", [](Object& o) { return AsLight(o).GetLightData().spotAngle; }, [](Object& o, float v) { AsLight(o).SetSpotAngle(v); },
        kFloatValueType, false);
    // An on/off view of the temperature field: non-zero reads as on, writing stores 1 or 0.
    b.Register(
        "m_ColorTemperature", [](Object& o) { return OnOff(AsLight(o).GetLightData().colorTemperature != 0.0f); },
        [](Object& o, float v) { AsLight(o).Modify([v](SharedLightData& d) { d.colorTemperature = OnOff(IsOn(v)); }); }, kOnOffValueType, false);
    animation->RegisterBinding(Light::GetTypeStatic(), kGenericBindingKind, s_AnimationBinding);
}

void UnregisterLightAnimationBindings()
{
    if (s_AnimationBinding != nullptr)
        VX_DELETE(s_AnimationBinding, kMemAnimation);
    s_AnimationBinding = nullptr;
}

SharedLightData* NewLightData(MemLabelId label)
{
    void* memory = VX_MALLOC_ALIGNED(label, sizeof(SharedLightData), 16);
    return new (memory) SharedLightData(label);
}
} // namespace

void RefreshAllLightColors(bool linearIntensity)
{
    if (LightManager* manager = GetLightManagerPtr())
        manager->ForEach([linearIntensity](Light& light) { light.RecalculateFinalColor(linearIntensity); });
}

GenericPropertyBindingT<16>* GetLightAnimationBindings() { return s_AnimationBinding; }

// ---- stored records ----

template <class TransferFunction>
void ShadowSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Type);
    TRANSFER(m_Resolution);
    TRANSFER(m_CustomResolution);
    TRANSFER(m_Strength);
    TRANSFER(m_Bias);
    TRANSFER(m_NormalBias);
    TRANSFER(m_NearPlane);
}

template <class TransferFunction>
void LightmapBakeMode::Transfer(TransferFunction& transfer)
{
    TRANSFER(lightmapBakeType);
    TRANSFER(mixedLightingMode);
}

template <class TransferFunction>
void LightBakingOutput::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(probeOcclusionLightIndex);
    TRANSFER(occlusionMaskChannel);
    TRANSFER(lightmapBakeMode);
    TRANSFER(isBaked);
    transfer.Align();
    if constexpr (IsConverting<TransferFunction>())
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            probeOcclusionLightIndex = occlusionMaskChannel = -1;
            lightmapBakeMode.lightmapBakeType = 4;
            isBaked = false;
            int32_t mask = 0;
            transfer.Transfer(mask, "lightmapBakeMask");
            if (ReadLastField(transfer))
                ApplyLegacyBakeMask(*this, mask);
        }
}

void ApplyLegacyBakeMask(LightBakingOutput& output, int32_t mask)
{
    LightmapBakeMode& mode = output.lightmapBakeMode;
    if ((mask & 1) != 0)
    {
        if ((mask & (1 << 17)) != 0)
        {
            mode.lightmapBakeType = 1;
            mode.mixedLightingMode = 0;
        }
        else
            mode.lightmapBakeType = 4;
    }
    else if ((mask & 2) != 0)
        mode.lightmapBakeType = 2;
    else if ((mask & 4) != 0)
    {
        mode.lightmapBakeType = 1;
        mode.mixedLightingMode = 1;
    }
    else if ((mask & 8) != 0)
    {
        mode.lightmapBakeType = 1;
        mode.mixedLightingMode = 2;
    }
    else
        return;
    output.isBaked = true;
}

// ---- life cycle ----

Light::Light(MemLabelId label, CreationMode mode) : Behaviour(label, mode), m_LightData(NewLightData(label)) {}

Light::~Light()
{
    // A light destroyed without its clean-up still gives its record back.
    if (m_LightData != nullptr)
        m_LightData->Release();
}

void Light::InitializeClass()
{
    RegisterAllowNameConversion("Light", "m_IndirectIntensity", "m_BounceIntensity");
    RegisterAllowNameConversion("Light", "m_Color", "m_ColorFilter");
    RegisterLightAnimationBindings();
    // The light manager lives from the light class's start-up to its clean-up.
    InitializeLightManager();
    InstallLightCulling();
    InstallShadowCasterCulling();
}

void Light::CleanupClass()
{
    UninstallShadowCasterCulling();
    UninstallLightCulling();
    CleanupLightManager();
    UnregisterLightAnimationBindings();
}

void Light::CleanupBeforeDestroy()
{
    if (m_LightData != nullptr)
    {
        UnshareLightData();
        m_LightData->ClearCommandBuffers();
        m_LightData->Release();
        m_LightData = nullptr;
    }
    Super::CleanupBeforeDestroy();
}

void Light::UnshareLightData()
{
    if (m_LightData->GetRefCount() == 1)
        return;
    SharedLightData* copy = new (VX_MALLOC_ALIGNED(GetMemoryLabel(), sizeof(SharedLightData), 16)) SharedLightData(*m_LightData);
    copy->label = GetMemoryLabel();
    m_LightData->Release();
    m_LightData = copy;
}

void Light::NotifyChanged()
{
    if (LightManager* manager = GetLightManagerPtr())
        manager->NotifyLightChanged(*this);
}

bool Light::IsLiveInScene() const
{
    GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActiveInHierarchy() && GetEnabled();
}

uint32_t Light::LayerMask() const { return 1u << GetGameObjectPtr()->GetLayer(); }

void Light::CopyTransformMatrices()
{
    if (GameObject* go = GetGameObjectPtr())
        if (Transform* t = go->QueryComponent<Transform>())
            m_LightData->UpdateTransformMatrices(*t);
}

void Light::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    UnshareLightData();
    m_LightData->instanceID = GetInstanceID();
    if ((mode & 1) == 0 && IsLiveInScene())
        CopyTransformMatrices();
    Precalc();
    m_LightData->UpdateCookieData();
    NotifyChanged();
}

void Light::CheckConsistency()
{
    Super::CheckConsistency();
    UnshareLightData();
    m_LightData->CheckConsistency();
}

void Light::ResetToDefaults()
{
    Super::ResetToDefaults();
    UnshareLightData();
    m_LightData->Reset();
}

uint64_t Light::GetSceneCullingMask() const { return ::GetSceneCullingMask(GetGameObjectPtr()); }

void Light::AddToManager()
{
    UnshareLightData();
    CopyTransformMatrices();
    if (!ListElement::IsInList())
        GetLightManager().AddLight(*this);
    SetupHalo();
    SetupFlare();
}

void Light::RemoveFromManager()
{
    if (ListElement::IsInList())
        GetLightManager().RemoveLight(*this);
    if (m_HaloHandle != 0)
    {
        if (IHaloManager* halos = LiveHaloManager())
            halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
    if (m_FlareHandle != -1)
    {
        if (IFlareManager* flares = LiveFlareManager())
            flares->DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

// ---- changes ----

void Light::Precalc()
{
    UnshareLightData();
    m_LightData->hasCookie = ResolveLightCookie(m_LightData->cookie).exists;
    m_LightData->Precalc();
    SetupHalo();
    SetupFlare();
}

void Light::SetColor(const ColorRGBAf& color)
{
    Modify([&](SharedLightData& d) { d.color = color; });
    Precalc();
}

void Light::SetIntensity(float intensity)
{
    Modify([&](SharedLightData& d) { d.intensity = intensity < 0.0f ? 0.0f : intensity; });
    Precalc();
}

void Light::SetRange(float range)
{
    Modify([&](SharedLightData& d) { d.range = range > 0.0f ? range : 0.0f; });
    Precalc();
}

void Light::SetSpotAngle(float angle)
{
    UnshareLightData();
    m_LightData->spotAngle = angle;
    CheckConsistency();
    NotifyChanged();
    Precalc();
}

void Light::SetCookieSize(float size)
{
    UnshareLightData();
    m_LightData->cookieSize = size;
    CheckConsistency();
    NotifyChanged();
    Precalc();
}

void Light::SetShadowStrength(float strength)
{
    const float stored = std::isnan(strength) ? 1.0f : std::clamp(strength, 0.0f, 1.0f);
    if (stored != strength)
        WarningStringObject(Format("Shadow strength %f was clamped to 0..1 range.", strength).c_str(), GetInstanceID());
    Modify([&](SharedLightData& d) { d.shadows.m_Strength = stored; });
}

void Light::SetType(int32_t type)
{
    UnshareLightData();
    m_LightData->type = type;
    CheckConsistency();
    NotifyChanged();
    Precalc();
}

void Light::SetDrawHalo(bool draw)
{
    Modify([&](SharedLightData& d) { d.drawHalo = draw; });
    SetupHalo();
}

void Light::SetFlare(int32_t flare)
{
    m_Flare = flare;
    SetupFlare();
}

void Light::SetCookie(int32_t cookie)
{
    UnshareLightData();
    m_LightData->cookie = cookie;
    CheckConsistency();
    m_LightData->UpdateCookieData();
    NotifyChanged();
    Precalc();
}

void Light::SetRenderMode(int32_t mode)
{
    Modify([&](SharedLightData& d) { d.renderMode = mode; });
}
void Light::SetShadowType(int32_t type)
{
    Modify([&](SharedLightData& d) { d.shadows.m_Type = type; });
}
void Light::SetCullingMask(uint32_t mask)
{
    Modify([&](SharedLightData& d) { d.cullingMask = mask; });
}
void Light::SetBakingOutput(const LightBakingOutput& output)
{
    Modify([&](SharedLightData& d) { d.bakingOutput = output; });
}

void Light::SetAreaSize(const Vector2f& size)
{
    UnshareLightData();
    m_LightData->areaSize = size;
    CheckConsistency();
    NotifyChanged();
    Precalc();
}

void Light::RecalculateFinalColor(bool linearIntensity)
{
    UnshareLightData();
    m_LightData->ComputeFinalColor(linearIntensity);
}

void Light::EnsureTransformUpToDate()
{
    LightManager& manager = GetLightManager();
    if (!manager.IsLightTransformUpToDate(*this))
        manager.UpdateChangedLights();
}

void Light::TransformChanged()
{
    UnshareLightData();
    CopyTransformMatrices();
    m_LightData->Precalc();
}

void Light::SetupHalo()
{
    IHaloManager* halos = LiveHaloManager();
    if (m_LightData->drawHalo && IsLiveInScene())
    {
        if (halos == nullptr)
            return;
        const float strength = RenderSettingsValues().haloStrength;
        if (m_HaloHandle == 0)
            m_HaloHandle = halos->AddHalo();
        if (m_HaloHandle == 0)
            return;
        const ColorRGBAf c = ToGammaForDisplay(m_LightData->finalColor) * LinearToGammaSpace(strength);
        const ColorRGBA32 bytes(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        const SharedLightData& d = *m_LightData;
        const float size = strength * (IsAreaLight(d.type) ? std::max(d.areaSize.x, d.areaSize.y) : d.range);
        halos->UpdateHalo(m_HaloHandle, *GetGameObjectPtr()->QueryComponent<Transform>(), bytes, LayerMask(), *this, size);
    }
    else if (m_HaloHandle != 0)
    {
        if (halos != nullptr)
            halos->DeleteHalo(m_HaloHandle);
        m_HaloHandle = 0;
    }
}

void Light::SetupFlare()
{
    IFlareManager* flares = LiveFlareManager();
    if (m_Flare != 0 && DereferenceInstanceIDUntyped(m_Flare) != nullptr && IsLiveInScene())
    {
        if (flares == nullptr)
            return;
        EnsureTransformUpToDate();
        if (m_FlareHandle == -1)
            m_FlareHandle = flares->AddFlare();
        const LightRenderSettingsValues settings = RenderSettingsValues();
        flares->UpdateFlare(m_FlareHandle, m_Flare, *GetGameObjectPtr()->QueryComponent<Transform>(), m_LightData->type == kLightDirectional,
                            ToGammaForDisplay(m_LightData->finalColor), LayerMask(), kFlareIgnoredLayers, settings.flareStrength,
                            settings.flareFadeSpeed);
    }
    else if (m_FlareHandle != -1)
    {
        if (flares != nullptr)
            flares->DeleteFlare(m_FlareHandle);
        m_FlareHandle = -1;
    }
}

// ---- stored form ----

template <class TransferFunction>
void Light::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    if constexpr (TransferFunction::IsReading())
        UnshareLightData();
    else if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        // A remap that writes back changes the cookie reference in the record.
        if (transfer.GetWriteBack())
            UnshareLightData();
    }
    SharedLightData& d = *m_LightData;
    constexpr bool kConverting = IsConverting<TransferFunction>();
    transfer.Transfer(d.type, "m_Type");
    transfer.Transfer(d.color, "m_Color");
    transfer.Transfer(d.intensity, "m_Intensity");
    transfer.Transfer(d.range, "m_Range");
    transfer.Transfer(d.spotAngle, "m_SpotAngle");
    if constexpr (kConverting)
    {
        if (transfer.IsVersionSmallerOrEqual(2))
            d.cookieSize = d.spotAngle * 2.0f;
        else
            transfer.Transfer(d.cookieSize, "m_CookieSize");
    }
    else
        transfer.Transfer(d.cookieSize, "m_CookieSize");
    transfer.Transfer(d.shadows, "m_Shadows");
    ClassNamedPPtr<TextureClassName> cookie{d.cookie};
    transfer.Transfer(cookie, "m_Cookie");
    d.cookie = cookie.instanceID;
    transfer.Transfer(d.drawHalo, "m_DrawHalo");
    transfer.Align();
    transfer.Transfer(d.bakingOutput, "m_BakingOutput");
    ClassNamedPPtr<FlareClassName> flare{m_Flare};
    transfer.Transfer(flare, "m_Flare");
    m_Flare = flare.instanceID;
    transfer.Transfer(d.renderMode, "m_RenderMode");
    LayerBitField mask{d.cullingMask};
    transfer.Transfer(mask, "m_CullingMask");
    d.cullingMask = mask.m_Bits;
    transfer.Transfer(d.lightmapping, "m_Lightmapping");
    transfer.Transfer(d.shadowCasterMode, "m_LightShadowCasterMode");
    transfer.Transfer(d.areaSize, "m_AreaSize", kTransferUsingFlowMappingStyle);
    transfer.Transfer(d.bounceIntensity, "m_BounceIntensity");
    d.RefreshFalloffTable();
    transfer.Transfer(d.colorTemperature, "m_ColorTemperature");
    transfer.Transfer(d.useColorTemperature, "m_UseColorTemperature");
    transfer.Align();
    if constexpr (kConverting)
    {
        if (transfer.IsVersionSmallerOrEqual(6))
        {
            bool lightmapped = d.bakingOutput.isBaked;
            transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
            ApplyLegacyLightmapped(d.bakingOutput, lightmapped);
        }
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            d.intensity *= 2.0f;
            if (IsLinearColorSpace())
                d.intensity = LinearToGammaSpace(d.intensity);
        }
        if (transfer.IsVersionSmallerOrEqual(7))
        {
            d.colorTemperature = 6570.0f;
            d.useColorTemperature = false;
        }
    }
}

void ApplyLegacyLightmapped(LightBakingOutput& output, bool lightmapped)
{
    output.probeOcclusionLightIndex = output.occlusionMaskChannel = -1;
    output.lightmapBakeMode.lightmapBakeType = lightmapped ? 2 : 4;
    if (!lightmapped)
        output.lightmapBakeMode.mixedLightingMode = 2;
    output.isBaked = lightmapped;
}

IMPLEMENT_OBJECT_SERIALIZE(Light)

// ---- natives of the managed light ----

void Light_CUSTOM_get_color_Injected(ScriptingObjectPtr self, ColorRGBAf* out) { *out = RequireNativeObject<Light>(self)->GetLightData().color; }
void Light_CUSTOM_set_color_Injected(ScriptingObjectPtr self, const ColorRGBAf* value) { RequireNativeObject<Light>(self)->SetColor(*value); }
float Light_Get_Custom_PropIntensity(ScriptingObjectPtr self) { return RequireNativeObject<Light>(self)->GetLightData().intensity; }
void Light_Set_Custom_PropIntensity(ScriptingObjectPtr self, float value) { RequireNativeObject<Light>(self)->SetIntensity(value); }
float Light_Get_Custom_PropShadowStrength(ScriptingObjectPtr self) { return RequireNativeObject<Light>(self)->GetLightData().shadows.m_Strength; }
void Light_Set_Custom_PropShadowStrength(ScriptingObjectPtr self, float value) { RequireNativeObject<Light>(self)->SetShadowStrength(value); }
