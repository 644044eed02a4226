#pragma once
// QualitySettings: the global manager holding the named quality levels and the current one.
// At load it picks the level from the player preference and pushes its texture, level-of-
// detail and streaming values to their holders; every other reader takes the current level's
// fields when it needs them.
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

// One quality level. Constructed, it holds the "Very Low" level.
struct QualitySetting
{
    core::string name{"Very Low", kMemString};
    int32_t pixelLightCount = 0;
    int32_t shadows = 0;
    int32_t shadowResolution = 0;
    int32_t shadowProjection = 1;
    int32_t shadowCascades = 1;
    float shadowDistance = 15.0f;
    float shadowNearPlaneOffset = 3.0f;
    float shadowCascade2Split = 1.0f / 3.0f;
    Vector3f shadowCascade4Split{1.0f / 15.0f, 0.2f, 7.0f / 15.0f};
    int32_t shadowmaskMode = 0;
    int32_t blendWeights = 1;
    int32_t textureQuality = 1;
    int32_t anisotropicTextures = 0;
    int32_t antiAliasing = 0;
    int32_t vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    bool realtimeReflectionProbes = false;
    bool billboardsFaceCameraPosition = false;
    float lodBias = 0.3f;
    int32_t maximumLODLevel = 0;
    int32_t particleRaycastBudget = 4;
    bool streamingMipmapsActive = false;
    bool streamingMipmapsAddAllCameras = true;
    float streamingMipmapsMemoryBudget = 512.0f;
    int32_t streamingMipmapsRenderersPerFrame = 512;
    int32_t streamingMipmapsMaxLevelReduction = 2;
    int32_t streamingMipmapsMaxFileIORequests = 1024;
    int32_t asyncUploadTimeSlice = 2;
    int32_t asyncUploadBufferSize = 16;
    bool asyncUploadPersistentBuffer = true;
    float resolutionScalingFixedDPIFactor = 1.0f;

    // Level 0 "Very Low" to 5 "Ultra".
    static QualitySetting BuiltIn(int32_t level);
    // The ranges the manager keeps every level in.
    void Clamp();

    static const char* GetTypeString(const void* = nullptr) { return "QualitySetting"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class QualitySettings : public GlobalGameManager
{
    VX_DECLARE_OBJECT(QualitySettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    QualitySettings(MemLabelId label, CreationMode mode);

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    const QualitySetting& GetCurrent() const { return m_QualitySettings[m_CurrentQuality]; }
    int32_t GetCurrentIndex() const { return m_CurrentQuality; }
    int32_t GetLevelCount() const { return int32_t(m_QualitySettings.size()); }
    const QualitySetting& GetLevel(int32_t index) const { return m_QualitySettings[index]; }
    dynamic_array<QualitySetting>& GetLevelsForWriting() { return m_QualitySettings; }
    void SetCurrentIndex(int32_t index) { m_CurrentQuality = index; }
    int32_t GetStrippedMaximumLODLevel() const { return m_StrippedMaximumLODLevel; }
    void SetStrippedMaximumLODLevel(int32_t level) { m_StrippedMaximumLODLevel = level; }

    float GetShadowDistance() const { return GetCurrent().shadowDistance; }
    void SetShadowDistance(float distance);
    void SetVSyncCount(int32_t count);
    // Pushes the current level to the texture, LOD and streaming holders.
    void ApplySettings(int32_t previousIndex, bool applyExpensiveChanges);
    void ReapplyScreenSettings();

private:
    dynamic_array<QualitySetting> m_QualitySettings;
    int32_t m_StrippedMaximumLODLevel = 0;
    int32_t m_CurrentQuality = 0;
};

QualitySettings& GetQualitySettings();
// Null before the global managers exist.
QualitySettings* GetQualitySettingsPtr();

// The screen manager requests its pending resolution again (new sample count, interval).
extern Slot<void()> gReapplyScreenResolution;
// The current level's multisampling sample count (0 or 1: none); 0 without quality settings.
typedef int32_t QualityAntiAliasingQuery();
int32_t CurrentQualityAntiAliasing();
// A player preference stored as an integer, or the default when absent or stored otherwise.
extern Slot<int32_t(const core::string& key, int32_t defaultValue)> gReadIntPlayerPref;
