#include "Runtime/Graphics/Quality/QualitySettings.h"
#include <algorithm>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Graphics/Quality/LODGroupServices.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Misc/ITextureSystem.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"

Slot<const LODGroupServices> gLODGroupServices("LODGroupServices");
Slot<void()> gReapplyScreenResolution("ReapplyScreenResolution", SlotUse::kExpected);
Slot<int32_t(const core::string&, int32_t)> gReadIntPlayerPref("ReadIntPlayerPref", SlotUse::kExpected);

namespace
{
void ApplyCurrentQualityLevel()
{
    if (QualitySettings* settings = GetQualitySettingsPtr())
        settings->ApplySettings(-1, false);
}

void InitializeQualitySettingsClass()
{
    gApplyCurrentQualityLevel.Install(&ApplyCurrentQualityLevel);
}
void CleanupQualitySettingsClass()
{
    gApplyCurrentQualityLevel.Uninstall(&ApplyCurrentQualityLevel);
}

const char* const kLevelNames[6] = {"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
const char* const kVersionThreeNames[6] = {"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"};

template <class T>
void ClampTo(T& v, T lo, T hi)
{
    v = v < lo ? lo : (v > hi ? hi : v);
}
} // namespace

int32_t CurrentQualityAntiAliasing()
{
    const QualitySettings* settings = GetQualitySettingsPtr();
    return settings ? settings->GetCurrent().antiAliasing : 0;
}

VX_IMPLEMENT_OBJECT(QualitySettings, QualitySettings, kTypeSealed, info.initCallback = &InitializeQualitySettingsClass;
                    info.cleanupCallback = &CleanupQualitySettingsClass;);

// ---- one level ----

QualitySetting QualitySetting::BuiltIn(int32_t level)
{
    struct Column
    {
        int32_t pixelLights, shadows, shadowResolution, cascades;
        float shadowDistance;
        int32_t shadowmask, blendWeights, textureQuality, aniso, antiAliasing, vSync;
        bool soft, vegetation;
        float lodBias;
        int32_t raycastBudget;
    };
    static const Column kColumns[6] = {
        {0, 0, 0, 1, 15, 0, 1, 1, 0, 0, 0, false, false, 0.3f, 4},
        {0, 0, 0, 1, 20, 0, 2, 0, 0, 0, 0, false, false, 0.4f, 16},
        {1, 1, 0, 1, 20, 0, 2, 0, 1, 0, 1, false, false, 0.7f, 64},
        {2, 2, 1, 2, 40, 1, 2, 0, 1, 0, 1, false, true, 1.0f, 256},
        {3, 2, 2, 2, 70, 1, 4, 0, 2, 2, 1, true, true, 1.5f, 1024},
        {4, 2, 2, 4, 150, 1, 4, 0, 2, 2, 1, true, true, 2.0f, 4096},
    };
    const Column& c = kColumns[std::clamp(level, 0, 5)];
    QualitySetting s;
    s.name = kLevelNames[std::clamp(level, 0, 5)];
    s.pixelLightCount = c.pixelLights;
    s.shadows = c.shadows;
    s.shadowResolution = c.shadowResolution;
    s.shadowCascades = c.cascades;
    s.shadowDistance = c.shadowDistance;
    s.shadowmaskMode = c.shadowmask;
    s.blendWeights = c.blendWeights;
    s.textureQuality = c.textureQuality;
    s.anisotropicTextures = c.aniso;
    s.antiAliasing = c.antiAliasing;
    s.vSyncCount = c.vSync;
    s.softParticles = c.soft;
    s.softVegetation = c.vegetation;
    s.realtimeReflectionProbes = c.vegetation;
    s.billboardsFaceCameraPosition = c.vegetation;
    s.lodBias = c.lodBias;
    s.particleRaycastBudget = c.raycastBudget;
    return s;
}

void QualitySetting::Clamp()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    ClampTo(shadows, 0, 2);
    ClampTo(shadowResolution, 0, 3);
    ClampTo(shadowProjection, 0, 1);
    shadowCascades = shadowCascades > 4 ? 4 : shadowCascades < 1 ? 1
                                          : shadowCascades == 3  ? 2
                                                                 : shadowCascades;
    antiAliasing = antiAliasing < 2 ? 0 : antiAliasing < 4 ? 2
                                      : antiAliasing < 8   ? 4
                                                           : 8;
    shadowDistance = std::max(shadowDistance, 0.0f);
    shadowNearPlaneOffset = std::max(shadowNearPlaneOffset, 0.0f);
    blendWeights = blendWeights < 1 ? 1 : blendWeights > 4 ? 4
                                      : blendWeights == 3  ? 2
                                                           : blendWeights;
    ClampTo(textureQuality, 0, 10);
    ClampTo(anisotropicTextures, 0, 2);
    ClampTo(vSyncCount, 0, 4);
    if (!(lodBias > 0.01f))
        lodBias = 0.01f;
    ClampTo(maximumLODLevel, 0, 7);
    ClampTo(streamingMipmapsMemoryBudget, 0.0f, 4096.0f);
    if (streamingMipmapsRenderersPerFrame < 2)
        streamingMipmapsRenderersPerFrame = 1;
    ClampTo(streamingMipmapsMaxLevelReduction, 1, 7);
    if (streamingMipmapsMaxFileIORequests < 2)
        streamingMipmapsMaxFileIORequests = 1;
}

template <class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    TRANSFER(name);
    TRANSFER(pixelLightCount);
    TRANSFER(shadows);
    TRANSFER(shadowResolution);
    TRANSFER(shadowProjection);
    TRANSFER(shadowCascades);
    TRANSFER(shadowDistance);
    TRANSFER(shadowNearPlaneOffset);
    TRANSFER(shadowCascade2Split);
    TRANSFER_WITH_FLAGS(shadowCascade4Split, kTransferUsingFlowMappingStyle);
    TRANSFER(shadowmaskMode);
    TRANSFER(blendWeights);
    TRANSFER(textureQuality);
    TRANSFER(anisotropicTextures);
    TRANSFER(antiAliasing);
    TRANSFER(softParticles);
    TRANSFER_WITH_FLAGS(softVegetation, kHideInEditorMask);
    TRANSFER(realtimeReflectionProbes);
    TRANSFER(billboardsFaceCameraPosition);
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        bool syncToVBL = false;
        transfer.Transfer(syncToVBL, "syncToVBL");
        vSyncCount = syncToVBL ? 1 : 0;
    }
    else
        TRANSFER(vSyncCount);
    TRANSFER(lodBias);
    TRANSFER(maximumLODLevel);
    TRANSFER(streamingMipmapsActive);
    TRANSFER(streamingMipmapsAddAllCameras);
    transfer.Align();
    TRANSFER(streamingMipmapsMemoryBudget);
    TRANSFER(streamingMipmapsRenderersPerFrame);
    TRANSFER(streamingMipmapsMaxLevelReduction);
    TRANSFER(streamingMipmapsMaxFileIORequests);
    TRANSFER(particleRaycastBudget);
    TRANSFER(asyncUploadTimeSlice);
    TRANSFER(asyncUploadBufferSize);
    TRANSFER(asyncUploadPersistentBuffer);
    transfer.Align();
    TRANSFER(resolutionScalingFixedDPIFactor);
    transfer.Align();
}
INSTANTIATE_TEMPLATE_TRANSFER(QualitySetting)

// ---- the manager ----

QualitySettings::QualitySettings(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode), m_QualitySettings(label) {}

void QualitySettings::ResetToDefaults()
{
    GlobalGameManager::ResetToDefaults();
    m_QualitySettings.clear();
    for (int32_t i = 0; i < 6; ++i)
        m_QualitySettings.push_back(QualitySetting::BuiltIn(i));
    m_CurrentQuality = 5;
}

void QualitySettings::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    if (m_QualitySettings.empty())
        m_QualitySettings.push_back(QualitySetting::BuiltIn(3));
    for (QualitySetting& level : m_QualitySettings)
        level.Clamp();
    ClampTo(m_CurrentQuality, 0, GetLevelCount() - 1);
}

void QualitySettings::InitAfterLoad(int32_t mode)
{
    GlobalGameManager::InitAfterLoad(mode);
    // Stored data can leave the list empty; everything below indexes it.
    if (m_QualitySettings.empty())
        CheckConsistency();
    int32_t chosen = m_CurrentQuality;
    if (auto read = gReadIntPlayerPref.Get())
        chosen = read(core::string("VexalGraphicsQuality", kMemString), m_CurrentQuality);
    m_CurrentQuality = std::clamp(chosen, 0, GetLevelCount() - 1);
    ApplySettings(-1, false);
}

void QualitySettings::SetShadowDistance(float distance) { m_QualitySettings[m_CurrentQuality].shadowDistance = std::max(distance, 0.0f); }

void QualitySettings::SetVSyncCount(int32_t count)
{
    if (GetCurrent().vSyncCount == count)
        return;
    m_QualitySettings[m_CurrentQuality].vSyncCount = count;
    CheckConsistency();
    ReapplyScreenSettings();
}

void QualitySettings::ApplySettings(int32_t previousIndex, bool applyExpensiveChanges)
{
    if (m_QualitySettings.empty())
        CheckConsistency();
    const QualitySetting& level = GetCurrent();
    SetAnisotropicFilteringMode(level.anisotropicTextures, false);
    SetMasterTextureLimit(level.textureQuality, true);
    if (auto setLODQuality = InstalledTableOrEmpty(gLODGroupServices).setQuality)
    {
        int32_t maximum = level.maximumLODLevel;
        if (m_StrippedMaximumLODLevel > maximum && IsWorldPlaying())
            maximum = m_StrippedMaximumLODLevel;
        setLODQuality(level.lodBias, maximum);
    }
    if (ITextureStreaming* streaming = gTextureStreaming.Get())
    {
        streaming->SetActive(level.streamingMipmapsActive);
        streaming->SetMemoryBudget(uint64_t(double(level.streamingMipmapsMemoryBudget) * 1024.0 * 1024.0));
        if (streaming->GetRenderersPerFrame() != level.streamingMipmapsRenderersPerFrame)
            streaming->SetRenderersPerFrame(level.streamingMipmapsRenderersPerFrame);
    }
    if (applyExpensiveChanges && previousIndex >= 0 && previousIndex < GetLevelCount())
    {
        const QualitySetting& previous = m_QualitySettings[previousIndex];
        if (previous.antiAliasing != level.antiAliasing || previous.vSyncCount != level.vSyncCount)
            ReapplyScreenSettings();
    }
}

void QualitySettings::ReapplyScreenSettings()
{
    // No VR device interface exists in this build to be told afterwards.
    if (auto reapply = gReapplyScreenResolution.Get())
        reapply();
}

template <class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    TRANSFER(m_CurrentQuality);
    TRANSFER(m_QualitySettings);
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(4))
    {
        int32_t standalone = 3, mobile = 2, editor = 0;
        transfer.Transfer(standalone, "m_DefaultStandaloneQuality");
        transfer.Transfer(mobile, "m_DefaultMobileQuality");
        transfer.Transfer(editor, "m_EditorQuality");
        m_CurrentQuality = mobile;
        if (m_QualitySettings.size() == 6)
            for (int32_t i = 0; i < 6; ++i)
                m_QualitySettings[i].name = kLevelNames[i];
        if (transfer.IsVersionSmallerOrEqual(3))
        {
            dynamic_array<QualitySetting> levels(GetMemoryLabel());
            for (int32_t i = 0; i < 6; ++i)
                levels.push_back(QualitySetting::BuiltIn(i));
            for (int32_t i = 0; i < 6; ++i)
                transfer.Transfer(levels[i], kVersionThreeNames[i]);
            if (transfer.IsVersionSmallerOrEqual(2))
                for (QualitySetting& level : levels)
                    level.shadowProjection = 0;
            m_QualitySettings.swap(levels);
        }
    }
    TRANSFER(m_StrippedMaximumLODLevel);
}
IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

QualitySettings& GetQualitySettings() { return static_cast<QualitySettings&>(GetGlobalManager(kQualitySettingsSlot)); }
QualitySettings* GetQualitySettingsPtr() { return static_cast<QualitySettings*>(GetGlobalManagerPtr(kQualitySettingsSlot)); }
