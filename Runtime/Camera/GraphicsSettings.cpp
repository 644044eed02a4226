#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/BaseClasses/ClassNamedPPtr.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/CameraRenderServices.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/ScriptableRenderPipelineService.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

VX_IMPLEMENT_OBJECT(GraphicsSettings, GraphicsSettings, kTypeSealed, info.initCallback = &GraphicsSettings::InitializeClass;
                    info.cleanupCallback = &GraphicsSettings::CleanupClass);

TestHook<RefreshLightColorsFunction> gRefreshLightColorsHook;

namespace
{
#define VX_CLASS_NAME(Name, RecordExpr) \
    struct Name##ClassName \
    { \
        static const char* Get() { return #Name; } \
        static const RuntimeTypeInfo* Record() { return RecordExpr; } \
    };
VX_CLASS_NAME(Shader, &TypeRecords::Shader)
VX_CLASS_NAME(MonoBehaviour, &TypeRecords::MonoBehaviour)
VX_CLASS_NAME(ShaderVariantCollection, &TypeRecords::ShaderVariantCollection)
#undef VX_CLASS_NAME

// A list of references stored as "vector" of PPtr<Name>, kept as instance IDs.
template <class ClassName, class TransferFunction>
void TransferReferenceList(TransferFunction& transfer, dynamic_array<int32_t>& ids, const char* name)
{
    dynamic_array<ClassNamedPPtr<ClassName>> list(kMemRenderer);
    if constexpr (!TransferFunction::IsReading())
        for (int32_t id : ids)
            list.push_back(ClassNamedPPtr<ClassName>{id});
    transfer.Transfer(list, name);
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
    {
        ids.clear();
        for (const ClassNamedPPtr<ClassName>& p : list)
            ids.push_back(p.instanceID);
    }
}

template <class ClassName, class TransferFunction>
void TransferReference(TransferFunction& transfer, int32_t& id, const char* name)
{
    ClassNamedPPtr<ClassName> p{id};
    transfer.Transfer(p, name);
    id = p.instanceID;
}

// Only the converting read can miss a field.
template <class TransferFunction>
bool DidRead(TransferFunction& transfer)
{
    if constexpr (requires { transfer.DidReadLastProperty(); })
        return transfer.DidReadLastProperty();
    else
        return true;
}

// Thirty-two define bits stored as an array of one "data" word.
struct FixedBitset
{
    uint32_t& bits;
};
} // namespace

template <>
struct SerializeTraits<FixedBitset>
{
    static const char* GetTypeString(const void* = nullptr) { return "fixed_bitset"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool AllowTransferOptimization() { return false; }
    template <class TransferFunction>
    static void Transfer(FixedBitset& data, TransferFunction& transfer)
    {
        dynamic_array<uint32_t> words(kMemRenderer);
        words.push_back(data.bits);
        transfer.Transfer(words, "Array");
        if (!words.empty())
            data.bits = words[0];
        transfer.Align();
    }
};

template <class TransferFunction>
void BuiltinShaderSettings::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Mode, "m_Mode");
    TransferReference<ShaderClassName>(transfer, m_Shader, "m_Shader");
}

template <class TransferFunction>
void TierGraphicsSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(renderingPath);
    TRANSFER(hdrMode);
    TRANSFER(realtimeGICPUUsage);
    TRANSFER(useCascadedShadowMaps);
    TRANSFER(prefer32BitShadowMaps);
    TRANSFER(enableLPPV);
    TRANSFER(useHDR);
    transfer.Align();
}

template <class TransferFunction>
void PlatformShaderDefines::Transfer(TransferFunction& transfer)
{
    TRANSFER(shaderPlatform);
    static const char* const kNames[3] = {"defines_Tier1", "defines_Tier2", "defines_Tier3"};
    for (int i = 0; i < 3; ++i)
    {
        FixedBitset bits{defines[i]};
        transfer.Transfer(bits, kNames[i]);
    }
    transfer.Align();
}

GraphicsSettings::GraphicsSettings(MemLabelId label, CreationMode mode)
    : GlobalGameManager(label, mode), m_AlwaysIncludedShaders(kMemRenderer), m_PreloadedShaders(kMemRenderer), m_ShaderDefinesPerShaderCompiler(kMemDynamicArray)
{
}

GraphicsSettings& GetGraphicsSettings() { return static_cast<GraphicsSettings&>(GetGlobalManager(kGraphicsSettingsSlot)); }
GraphicsSettings* GetGraphicsSettingsPtr() { return static_cast<GraphicsSettings*>(GetGlobalManagerPtr(kGraphicsSettingsSlot)); }

void GraphicsSettings::InitializeClass()
{
    CreateRenderManager();
    CallTableEntry(gFlareServices, &FlareServices::createManager);
    CallTableEntry(gHaloServices, &HaloServices::createManager);
}

void GraphicsSettings::CleanupClass()
{
    CallTableEntry(gFlareServices, &FlareServices::destroyManager);
    CallTableEntry(gHaloServices, &HaloServices::destroyManager);
    DestroyRenderManager();
}

void GraphicsSettings::ResetOnAdd()
{
    BuiltinShaderSettings* all[kBuiltinShaderKindCount] = {&m_Deferred, &m_DeferredReflections, &m_ScreenSpaceShadows, &m_LegacyDeferred,
                                                           &m_MotionVectors, &m_DepthNormals, &m_LightHalo, &m_LensFlare};
    for (BuiltinShaderSettings* s : all)
        s->m_Mode = 1;
    m_PreloadedShaders.clear();
    for (TierGraphicsSettings& tier : m_TierSettings)
        tier = TierGraphicsSettings();
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    m_LightsUseLinearIntensity = m_LightsUseColorTemperature = m_LogWhenShaderIsCompiled = false;
}

int32_t GraphicsSettings::GetSpritesDefaultMaterial(bool none) const
{
    if (none)
        return 0;
    const int32_t pipeline = GetPipelineDefaultMaterialID(kDefault2DMaterial);
    return pipeline != 0 ? pipeline : m_SpritesDefaultMaterial;
}

BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSetting(int32_t kind)
{
    switch (kind)
    {
        case kBuiltinShaderDeferredReflections: return m_DeferredReflections;
        case kBuiltinShaderLegacyDeferred: return m_LegacyDeferred;
        case kBuiltinShaderScreenSpaceShadows: return m_ScreenSpaceShadows;
        case kBuiltinShaderDepthNormals: return m_DepthNormals;
        case kBuiltinShaderMotionVectors: return m_MotionVectors;
        case kBuiltinShaderLightHalo: return m_LightHalo;
        case kBuiltinShaderLensFlare: return m_LensFlare;
        default: return m_Deferred;
    }
}

const BuiltinShaderSettings& GraphicsSettings::GetBuiltinShaderSetting(int32_t kind) const
{
    return const_cast<GraphicsSettings*>(this)->GetBuiltinShaderSetting(kind);
}

int32_t GraphicsSettings::SelectPlatformDefines(int32_t shaderPlatform)
{
    for (const PlatformShaderDefines& entry : m_ShaderDefinesPerShaderCompiler)
        if (entry.shaderPlatform == shaderPlatform)
        {
            m_CurrentPlatformDefines = entry;
            break;
        }
    return shaderPlatform;
}

// A changed flag refreshes every light; the temperature flag refreshes with the current
// linear flag.
void GraphicsSettings::ApplyLightFlags(bool linear, bool readLinear, bool temperature, bool readTemperature)
{
    if (readLinear && linear != m_LightsUseLinearIntensity)
    {
        m_LightsUseLinearIntensity = linear;
        if (auto refresh = gRefreshLightColorsHook.Resolve(&RefreshAllLightColors))
            refresh(linear);
    }
    if (readTemperature && temperature != m_LightsUseColorTemperature)
    {
        m_LightsUseColorTemperature = temperature;
        if (auto refresh = gRefreshLightColorsHook.Resolve(&RefreshAllLightColors))
            refresh(m_LightsUseLinearIntensity);
    }
}

template <class TransferFunction>
void GraphicsSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(12);
    transfer.Transfer(m_Deferred, "m_Deferred");
    transfer.Transfer(m_DeferredReflections, "m_DeferredReflections");
    transfer.Transfer(m_ScreenSpaceShadows, "m_ScreenSpaceShadows");
    transfer.Transfer(m_LegacyDeferred, "m_LegacyDeferred");
    transfer.Transfer(m_DepthNormals, "m_DepthNormals");
    transfer.Transfer(m_MotionVectors, "m_MotionVectors");
    transfer.Transfer(m_LightHalo, "m_LightHalo");
    transfer.Transfer(m_LensFlare, "m_LensFlare");
    TransferReferenceList<ShaderClassName>(transfer, m_AlwaysIncludedShaders, "m_AlwaysIncludedShaders");
    transfer.Align();
    TransferReferenceList<ShaderVariantCollectionClassName>(transfer, m_PreloadedShaders, "m_PreloadedShaders");
    transfer.Align();
    TransferReference<MaterialClassName>(transfer, m_SpritesDefaultMaterial, "m_SpritesDefaultMaterial");
    TransferReference<MonoBehaviourClassName>(transfer, m_CustomRenderPipeline, "m_CustomRenderPipeline");
    transfer.Transfer(m_TransparencySortMode, "m_TransparencySortMode");
    transfer.Transfer(m_TransparencySortAxis, "m_TransparencySortAxis");
    transfer.Transfer(m_TierSettings[0], "m_TierSettings_Tier1");
    transfer.Transfer(m_TierSettings[1], "m_TierSettings_Tier2");
    transfer.Transfer(m_TierSettings[2], "m_TierSettings_Tier3");
    transfer.Transfer(m_ShaderDefinesPerShaderCompiler, "m_ShaderDefinesPerShaderCompiler");
    transfer.Align();
    bool linear = m_LightsUseLinearIntensity, temperature = m_LightsUseColorTemperature;
    transfer.Transfer(linear, "m_LightsUseLinearIntensity");
    const bool readLinear = DidRead(transfer);
    transfer.Transfer(temperature, "m_LightsUseColorTemperature");
    const bool readTemperature = DidRead(transfer);
    transfer.Transfer(m_LogWhenShaderIsCompiled, "m_LogWhenShaderIsCompiled");
    if constexpr (TransferFunction::IsReading())
    {
        ApplyLightFlags(linear, readLinear, temperature, readTemperature);
        // Older data had neither flag.
        if (transfer.IsVersionSmallerOrEqual(10))
            m_LightsUseLinearIntensity = m_LightsUseColorTemperature = false;
    }
}
IMPLEMENT_OBJECT_SERIALIZE(GraphicsSettings)
