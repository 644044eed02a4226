#pragma once
// The per-scene look: fog, ambient light (a flat colour, a three-colour gradient or a probe
// baked from the skybox), the skybox material, the default reflection, halo and flare strength,
// the spot cookie and the shadow colour of subtractive lighting. The active scene's instance
// derives the values shaders read and pushes them to the device, the global pass context and
// the lights.
#include <cstdint>
#include "Runtime/BaseClasses/ClassNamedPPtr.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

class Cubemap;
class Light;
class Material;
class Texture2D;
struct ShaderStateContext;

enum FogMode : int32_t
{
    kFogModeOff = 0,
    kFogModeLinear = 1,
    kFogModeExponential = 2,
    kFogModeExponentialSquared = 3,
};

enum AmbientMode : int32_t
{
    kAmbientModeSkybox = 0,
    kAmbientModeTrilight = 1,
    kAmbientModeFlat = 3,
    kAmbientModeCustom = 4,
};

struct CubemapClassName
{
    static const char* Get() { return "Cubemap"; }
    static const RuntimeTypeInfo* Record() { return &TypeRecords::Cubemap; }
};
struct LightClassName
{
    static const char* Get() { return "Light"; }
    static const RuntimeTypeInfo* Record() { return &TypeRecords::Light; }
};

class RenderSettings : public LevelGameManager
{
    VX_DECLARE_OBJECT(RenderSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    RenderSettings(MemLabelId label, CreationMode mode);
    ~RenderSettings() override;

    static void InitializeClass();
    static void CleanupClass();

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    // Derives and pushes every value; nothing on an instance that is not the active one.
    void ApplyRenderSettings();
    // The ambient built-ins of the device; the forward loop calls it before drawing.
    void SetupAmbient() const;
    void SetUseFog(bool fog);

    bool GetUseFog() const { return m_Fog; }
    int32_t GetFogMode() const { return m_FogMode; }
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    float GetFogDensity() const { return m_FogDensity; }
    float GetLinearFogStart() const { return m_LinearFogStart; }
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    const ColorRGBAf& GetAmbientSkyColor() const { return m_AmbientSkyColor; }
    int32_t GetAmbientMode() const { return m_AmbientMode; }
    float GetHaloStrength() const { return m_HaloStrength; }
    float GetFlareStrength() const { return m_FlareStrength; }
    float GetFlareFadeSpeed() const { return m_FlareFadeSpeed; }
    float GetReflectionIntensity() const { return m_ReflectionIntensity; }
    int32_t GetDefaultReflectionResolution() const { return m_DefaultReflectionResolution; }
    int32_t GetReflectionBounces() const { return m_ReflectionBounces; }
    const SphericalHarmonicsL2& GetAmbientProbe() const { return m_AmbientProbe; }
    // The linear ambient probe the last apply derived; the light-probe context copies it.
    const SphericalHarmonicsL2& GetAmbientProbeForRendering() const { return m_AmbientProbeForRendering; }
    const ColorRGBAf& GetIndirectSpecularColor() const { return m_IndirectSpecularColor; }
    Material* GetSkyboxMaterial() const;
    Texture2D* GetSpotCookie() const;
    // "m_Sun" when it resolves, else the main light among the active directional lights whose
    // scene the mask sees.
    Light* FindSun(uint64_t sceneCullingMask) const;

    // Stored values, as a loaded scene or a test sets them; the next apply derives from them.
    bool m_Fog;
    ColorRGBAf m_FogColor;
    int32_t m_FogMode;
    float m_FogDensity;
    float m_LinearFogStart;
    float m_LinearFogEnd;
    ColorRGBAf m_AmbientSkyColor;
    ColorRGBAf m_AmbientEquatorColor;
    ColorRGBAf m_AmbientGroundColor;
    float m_AmbientIntensity;
    int32_t m_AmbientMode;
    ColorRGBAf m_SubtractiveShadowColor;
    MaterialPPtr m_SkyboxMaterial;
    float m_HaloStrength;
    float m_FlareStrength;
    float m_FlareFadeSpeed;
    Texture2DPPtr m_HaloTexture;
    Texture2DPPtr m_SpotCookie;
    int32_t m_DefaultReflectionMode;
    int32_t m_DefaultReflectionResolution;
    int32_t m_ReflectionBounces;
    float m_ReflectionIntensity;
    ClassNamedPPtr<CubemapClassName> m_CustomReflection;
    SphericalHarmonicsL2 m_AmbientProbe;
    ClassNamedPPtr<CubemapClassName> m_GeneratedSkyboxReflection;
    ClassNamedPPtr<LightClassName> m_Sun;
    ColorRGBAf m_IndirectSpecularColor;
    bool m_UseRadianceAmbientProbe;

private:
    bool IsActive() const;
    void ApplyFog();
    void ComputeAmbientProbeForRendering();

    SphericalHarmonicsL2 m_AmbientProbeForRendering;
};

// The active scene's render settings; null while no scene is loaded.
RenderSettings* GetRenderSettingsPtr();
RenderSettings& GetRenderSettings();

// 1 - e^(-(density x distance)^2).
float ComputeExp2FogAmount(float density, float distance);

// The reflection probes' cubemap size limits the default reflection resolution is held to.
inline constexpr int32_t kMinReflectionProbeResolution = 16;
inline constexpr int32_t kMaxReflectionProbeResolution = 2048;
