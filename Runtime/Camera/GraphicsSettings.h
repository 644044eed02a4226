#pragma once
// The project-wide rendering choices, read by cameras, render loops, shadows, halos and
// lights during a frame: the shader of each built-in feature, shaders always included,
// variant collections to prepare, the default sprite material and render pipeline, the
// default transparency sort, one block per hardware tier, shader defines per platform and
// how light intensities are computed.
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/TestHook.h"

enum BuiltinShaderKind : int32_t
{
    kBuiltinShaderDeferredShading = 0,
    kBuiltinShaderDeferredReflections = 1,
    kBuiltinShaderLegacyDeferred = 2,
    kBuiltinShaderScreenSpaceShadows = 3,
    kBuiltinShaderDepthNormals = 4,
    kBuiltinShaderMotionVectors = 5,
    kBuiltinShaderLightHalo = 6,
    kBuiltinShaderLensFlare = 7,
    kBuiltinShaderKindCount = 8,
};

struct BuiltinShaderSettings
{
    int32_t m_Mode = 1; // 0: the feature is off
    int32_t m_Shader = 0;
    static const char* GetTypeString() { return "BuiltinShaderSettings"; }
    // Keeps the caller's material slot on this setting's shader: made on first use (hidden),
    // switched when the shader changed, left alone when there is no shader or it has fewer
    // passes than asked. An empty slot means the feature is unavailable. Lives with materials.
    void GetMaterial(PPtr<class Material>& slot, int32_t minimumPassCount) const;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct TierGraphicsSettings
{
    int32_t renderingPath = 0;
    int32_t hdrMode = 0;
    int32_t realtimeGICPUUsage = 0;
    bool useCascadedShadowMaps = false;
    bool prefer32BitShadowMaps = false;
    bool enableLPPV = false;
    bool useHDR = false;
    static const char* GetTypeString() { return "TierGraphicsSettings"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct PlatformShaderDefines
{
    int32_t shaderPlatform = 0;
    uint32_t defines[3] = {0, 0, 0};
    static const char* GetTypeString() { return "PlatformShaderDefines"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Refreshes every loaded light's colour for the given linear-intensity flag (the light class's).
typedef void RefreshLightColorsFunction(bool linearIntensity);
RefreshLightColorsFunction RefreshAllLightColors;
// Tests' stand-in for it.
extern TestHook<RefreshLightColorsFunction> gRefreshLightColorsHook;

class GraphicsSettings : public GlobalGameManager
{
    VX_DECLARE_OBJECT(GraphicsSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    GraphicsSettings(MemLabelId label, CreationMode mode);

    void InitAfterLoad(int32_t) override {}
    void ResetOnAdd() override;

    static void InitializeClass();
    static void CleanupClass();

    // Kinds above 7 give the deferred shading setting.
    const BuiltinShaderSettings& GetBuiltinShaderSetting(int32_t kind) const;
    BuiltinShaderSettings& GetBuiltinShaderSetting(int32_t kind);
    const TierGraphicsSettings& GetTierSettings(int32_t tier) const { return m_TierSettings[tier < 0 || tier > 2 ? 0 : tier]; }
    TierGraphicsSettings& GetTierSettings(int32_t tier) { return m_TierSettings[tier < 0 || tier > 2 ? 0 : tier]; }
    // Instance ID; a render pipeline asset's 2D material comes first.
    int32_t GetSpritesDefaultMaterial(bool none) const;
    int32_t GetCustomRenderPipeline() const { return m_CustomRenderPipeline; }
    int32_t GetTransparencySortMode() const { return m_TransparencySortMode; }
    const Vector3f& GetTransparencySortAxis() const { return m_TransparencySortAxis; }
    void SetTransparencySort(int32_t mode, const Vector3f& axis)
    {
        m_TransparencySortMode = mode;
        m_TransparencySortAxis = axis;
    }
    bool GetLightsUseLinearIntensity() const { return m_LightsUseLinearIntensity; }
    bool GetLightsUseColorTemperature() const { return m_LightsUseColorTemperature; }
    const dynamic_array<int32_t>& GetAlwaysIncludedShaders() const { return m_AlwaysIncludedShaders; }
    dynamic_array<int32_t>& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }
    dynamic_array<int32_t>& GetPreloadedShaders() { return m_PreloadedShaders; }
    dynamic_array<PlatformShaderDefines>& GetShaderDefinesPerShaderCompiler() { return m_ShaderDefinesPerShaderCompiler; }
    const PlatformShaderDefines& GetCurrentPlatformDefines() const { return m_CurrentPlatformDefines; }
    // Keeps the first entry of the platform; none found keeps the current defines.
    int32_t SelectPlatformDefines(int32_t shaderPlatform);

private:
    void ApplyLightFlags(bool linear, bool readLinear, bool temperature, bool readTemperature);

    // In declared order: deferred, deferred reflections, screen-space shadows, legacy deferred,
    // motion vectors, depth-normals, light halo, lens flare.
    BuiltinShaderSettings m_Deferred, m_DeferredReflections, m_ScreenSpaceShadows, m_LegacyDeferred, m_MotionVectors, m_DepthNormals, m_LightHalo,
        m_LensFlare;
    dynamic_array<int32_t> m_AlwaysIncludedShaders;
    dynamic_array<int32_t> m_PreloadedShaders;
    int32_t m_SpritesDefaultMaterial = 0;
    int32_t m_CustomRenderPipeline = 0;
    TierGraphicsSettings m_TierSettings[3];
    dynamic_array<PlatformShaderDefines> m_ShaderDefinesPerShaderCompiler;
    PlatformShaderDefines m_CurrentPlatformDefines;
    int32_t m_TransparencySortMode = 0;
    Vector3f m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    bool m_LightsUseLinearIntensity = false;
    bool m_LightsUseColorTemperature = false;
    bool m_LogWhenShaderIsCompiled = false;
};

GraphicsSettings& GetGraphicsSettings();
GraphicsSettings* GetGraphicsSettingsPtr();

// Graphics start-up's choice of the running device's defines; answers the device's shader
// platform. Defined with the shader system, which owns the renderer-to-platform table.
int32_t SelectRunningPlatformDefines();
