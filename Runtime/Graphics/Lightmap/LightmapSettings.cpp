#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include <type_traits>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Graphics/Texture/HDRDecodeValues.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/ModuleInterfaces.h"


namespace
{
template <class TransferFunction>
constexpr bool IsConverting()
{
    return std::is_same_v<TransferFunction, ConvertingBinaryRead>;
}

// The GI settings record stays with the textures' code; its stored form is the settings'.
struct StoredGISettings
{
    GISettings& gi;
    static const char* GetTypeString() { return "GISettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(gi.m_BounceScale, "m_BounceScale");
        transfer.Transfer(gi.m_IndirectOutputScale, "m_IndirectOutputScale");
        transfer.Transfer(gi.m_AlbedoBoost, "m_AlbedoBoost");
        uint32_t environment = gi.m_EnvironmentLightingMode;
        // Baked environment lighting needs baked lightmaps; without them it is stored as realtime.
        if constexpr (TransferFunction::IsWriting())
            if (environment == 1 && !gi.m_EnableBakedLightmaps)
                environment = 0;
        transfer.Transfer(environment, "m_EnvironmentLightingMode");
        if constexpr (TransferFunction::IsReading())
            gi.m_EnvironmentLightingMode = environment;
        transfer.Transfer(gi.m_EnableBakedLightmaps, "m_EnableBakedLightmaps");
        transfer.Transfer(gi.m_EnableRealtimeLightmaps, "m_EnableRealtimeLightmaps");
        transfer.Align();
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            bool dynamicEnvironment = true;
            transfer.Transfer(dynamicEnvironment, "m_DynamicEnv");
            gi.m_EnvironmentLightingMode = dynamicEnvironment ? 0 : 1;
        }
    }
};

class SettingsGIProvider : public ILightmapGISettings
{
public:
    GISettings& GetUnsharedGISettings() override
    {
        if (LightmapSettings* settings = GetLightmapSettings())
            return settings->GetUnsharedGISettings();
        static GISettings defaults;
        defaults = GISettings();
        return defaults;
    }
} s_GIProvider;

void InitializeLightmapSettingsClass() { gLightmapGISettings.Install(&s_GIProvider); }
void CleanupLightmapSettingsClass() { gLightmapGISettings.Uninstall(&s_GIProvider); }

LightmapSettings::SharedData* NewSharedData()
{
    LightmapSettings::SharedData* data = VX_NEW(LightmapSettings::SharedData, kMemDefault);
    data->label = kMemDefault;
    return data;
}

int32_t TextureIDOrBlack(const PPtr<Texture2D>& texture, bool& resolved)
{
    Texture2D* t = texture;
    resolved = t != nullptr;
    if (t != nullptr)
        return t->GetTextureID().m_ID;
    // Without graphics there is no black texture either.
    Texture2D* black = GetBlackTexture();
    return black != nullptr ? black->GetTextureID().m_ID : 0;
}
} // namespace

VX_IMPLEMENT_OBJECT(LightmapSettings, LightmapSettings, kTypeFlagsNone, info.initCallback = &InitializeLightmapSettingsClass;
                    info.cleanupCallback = &CleanupLightmapSettingsClass;);

const char* GetLightmapsModeName(int32_t mode) { return mode == kNonDirectionalLightmapsMode ? "Non-Directional" : "Directional"; }

template <class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(m_Lightmap);
    TRANSFER(m_DirLightmap);
    TRANSFER(m_ShadowMask);
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        PPtr<Texture2D> indirect;
        transfer.Transfer(indirect, "m_IndirectLightmap");
        if constexpr (IsConverting<TransferFunction>())
            if (transfer.DidReadLastProperty())
                m_DirLightmap = indirect;
    }
}
INSTANTIATE_TEMPLATE_TRANSFER(LightmapData)

LightmapSettings* GetLightmapSettings()
{
    Object* manager = GetGlobalManagerPtr(kLightmapSettingsSlot);
    return manager != nullptr && manager->Is<LightmapSettings>() ? static_cast<LightmapSettings*>(manager) : nullptr;
}

LightmapSettings::LightmapSettings(MemLabelId label, CreationMode mode) : LevelGameManager(label, mode), m_Shared(NewSharedData()) {}

LightmapSettings::~LightmapSettings()
{
    if (m_Shared != nullptr)
        ReleaseSharedData(*m_Shared);
}

LightmapSettings::SharedData& LightmapSettings::Shared()
{
    if (m_Shared == nullptr)
        m_Shared = NewSharedData();
    return *m_Shared;
}

LightmapSettings::SharedData& LightmapSettings::AcquireSharedData()
{
    SharedData& data = Shared();
    data.refCount.fetch_add(1, std::memory_order_relaxed);
    return data;
}

void LightmapSettings::ReleaseSharedData(SharedData& data)
{
    if (data.refCount.fetch_sub(1, std::memory_order_release) == 1)
    {
        std::atomic_thread_fence(std::memory_order_acquire);
        VX_DELETE(&data, data.label);
    }
}

void LightmapSettings::UnshareData()
{
    SharedData& old = Shared();
    if (old.refCount.load(std::memory_order_relaxed) == 1)
        return;
    SharedData* copy = NewSharedData();
    copy->label = old.label;
    copy->m_LightmapsMode = old.m_LightmapsMode;
    copy->hasShadowMasks = old.hasShadowMasks;
    copy->gi = old.gi;
    copy->bakedTextures = old.bakedTextures;
    copy->realtimeTextures = old.realtimeTextures;
    m_Shared = copy;
    ReleaseSharedData(old);
}

GISettings& LightmapSettings::GetUnsharedGISettings()
{
    UnshareData();
    return m_Shared->gi;
}

void LightmapSettings::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_UseShadowmask = true;
    UnshareData();
    m_Shared->gi = GISettings();
}

void LightmapSettings::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    RebuildLightmapTextureTable();
}

void LightmapSettings::RebuildLightmapTextureTable()
{
    UnshareData();
    SharedData& data = *m_Shared;
    data.bakedTextures.clear();
    data.bakedTextures.resize_initialized(m_Lightmaps.size());
    bool anyShadowMask = false;
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        bool resolved = false;
        data.bakedTextures[i].color = TextureIDOrBlack(m_Lightmaps[i].m_Lightmap, resolved);
        data.bakedTextures[i].directional = TextureIDOrBlack(m_Lightmaps[i].m_DirLightmap, resolved);
        data.bakedTextures[i].shadowMask = TextureIDOrBlack(m_Lightmaps[i].m_ShadowMask, resolved);
        anyShadowMask = anyShadowMask || resolved;
    }
    data.hasShadowMasks = anyShadowMask;
}

void LightmapSettings::SetRealtimeLightmapTextures(const LightmapTextureIDs* records, int32_t count)
{
    UnshareData();
    m_Shared->realtimeTextures.clear();
    if (count > 0 && records != nullptr)
        m_Shared->realtimeTextures.assign(records, records + count);
}

void LightmapSettings::SetLightmaps(const dynamic_array<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    RebuildLightmapTextureTable();
}

void LightmapSettings::SetLightmapsMode(int32_t mode)
{
    UnshareData();
    m_Shared->m_LightmapsMode = mode;
}

Object* LightmapSettings::GetLightProbes() const { return m_LightProbes; }

bool LightmapSettings::HasLightProbes() const
{
    const LightProbes* probes = dynamic_cast<const LightProbes*>(GetLightProbes());
    return probes != nullptr && probes->GetData().GetProbeCount() > 0;
}

bool LightmapSettings::HasLightProbeTetrahedra() const
{
    const LightProbes* probes = dynamic_cast<const LightProbes*>(GetLightProbes());
    return probes != nullptr && !probes->GetData().m_Tetrahedralization.m_Tetrahedra.empty();
}

bool LightmapSettings::AppendLightmaps(int32_t sceneHandle, const dynamic_array<LightmapData>& lightmaps)
{
    if (lightmaps.empty())
        return true;
    const int64_t n = int64_t(m_Lightmaps.size()), k = int64_t(lightmaps.size());
    if (n + k > kMaxLightmaps)
    {
        ErrorString(Format("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. ", int(k), kMaxLightmaps).c_str());
        return false;
    }
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.end());
    m_LightmapSceneRanges.push_back(SceneRange{sceneHandle, int32_t(n), int32_t(k), 0, 0});
    RebuildLightmapTextureTable();
    return true;
}

LightmapIndexShift LightmapSettings::RemoveLightmaps(int32_t sceneHandle)
{
    size_t index = 0;
    while (index < m_LightmapSceneRanges.size() && m_LightmapSceneRanges[index].sceneHandle != sceneHandle)
        ++index;
    if (index == m_LightmapSceneRanges.size())
        return LightmapIndexShift{};
    const SceneRange range = m_LightmapSceneRanges[index];
    const size_t first = std::min(size_t(std::max(range.first, 0)), m_Lightmaps.size());
    const size_t end = std::min(first + size_t(std::max(range.count, 0)), m_Lightmaps.size());
    m_Lightmaps.erase(m_Lightmaps.begin() + first, m_Lightmaps.begin() + end);
    m_LightmapSceneRanges.erase(m_LightmapSceneRanges.begin() + index);
    for (size_t i = index; i < m_LightmapSceneRanges.size(); ++i)
        m_LightmapSceneRanges[i].first -= range.count;
    RebuildLightmapTextureTable();
    if (index == m_LightmapSceneRanges.size())
        return LightmapIndexShift{};
    return LightmapIndexShift{range.first + range.count, -range.count};
}

void LightmapSettings::ResetSceneRanges(int32_t sceneHandle)
{
    m_EnlightenSceneMapping.ResetSceneRanges(sceneHandle);
    if (!m_Lightmaps.empty())
    {
        m_LightmapSceneRanges.clear();
        m_LightmapSceneRanges.push_back(SceneRange{sceneHandle, 0, int32_t(m_Lightmaps.size()), 0, 0});
    }
}

void LightmapSettings::CopyFrom(const LightmapSettings& source)
{
    if (&source == this)
        return;
    m_LightProbes = source.m_LightProbes;
    m_Lightmaps = source.m_Lightmaps;
    m_LightmapSceneRanges = source.m_LightmapSceneRanges;
    m_EnlightenSceneMapping = source.m_EnlightenSceneMapping;
    RebuildLightmapTextureTable();
    m_Shared->realtimeTextures = source.GetSharedData().realtimeTextures;
}

Vector4f LightmapSettings::GetLightmapDecodeValues() const
{
    if (!m_Lightmaps.empty())
        if (Texture2D* first = m_Lightmaps[0].m_Lightmap)
            return ComputeTextureDecodeValues(first->GetLightmapFormat(), GetActiveColorSpace() == 1 ? first->GetStoredColorSpace() : 0);
    return ComputeTextureDecodeValues(0, 0);
}

Vector4f LightmapSettings::GetRealtimeLightmapDecodeValues() const
{
    IEnlighten* enlighten = GetIEnlighten();
    const float x = enlighten != nullptr && enlighten->IsRealtimeGIOutputRGB9E5() ? 1.0f : 5.0f;
    const float y = GetActiveColorSpace() == 0 ? 1.0f / 2.2f : 1.0f;
    return Vector4f(x, y, 0.0f, 0.0f);
}

template <class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(11);
    if constexpr (TransferFunction::IsReading() || TransferFunction::IsRemapPPtrTransfer())
        UnshareData();
    SharedData& data = Shared();
    TRANSFER(m_EnlightenSceneMapping);
    TRANSFER(m_LightProbes);
    TRANSFER(m_Lightmaps);
    transfer.Align();
    transfer.Transfer(data.m_LightmapsMode, "m_LightmapsMode");
    transfer.Align();
    StoredGISettings gi{data.gi};
    transfer.Transfer(gi, "m_GISettings");
    TRANSFER(m_UseShadowmask);
    if (transfer.IsVersionSmallerOrEqual(3))
        data.m_LightmapsMode = kDirectionalLightmapsMode;
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        data.gi.m_EnableBakedLightmaps = true;
        data.gi.m_EnableRealtimeLightmaps = false;
    }
    if (transfer.IsVersionSmallerOrEqual(8) && data.m_LightmapsMode > 1)
        data.m_LightmapsMode = kDirectionalLightmapsMode;
    if (transfer.IsVersionSmallerOrEqual(9))
    {
        int32_t shadowMaskMode = 0;
        transfer.Transfer(shadowMaskMode, "m_ShadowMaskMode");
        m_UseShadowmask = shadowMaskMode > 0;
    }
    if (transfer.IsVersionSmallerOrEqual(10))
        transfer.Transfer(m_UseShadowmask, "m_UseShadowMask");
}

IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)
