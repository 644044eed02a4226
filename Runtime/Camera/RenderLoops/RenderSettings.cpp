#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Camera/Lighting/SphericalHarmonicsTransfer.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopPasses.h"
#include "Runtime/Camera/RenderLoops/Skybox.h"
#include "Runtime/Camera/RenderSettingsServices.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Texture/SphericalHarmonicsProjection.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

VX_IMPLEMENT_OBJECT(RenderSettings, RenderSettings, kTypeFlagsNone, info.initCallback = &RenderSettings::InitializeClass;
                    info.cleanupCallback = &RenderSettings::CleanupClass);

namespace
{
constexpr int32_t kLinearColorSpace = 1;
constexpr int kKeywordFogLinear = 17, kKeywordFogExp = 18, kKeywordFogExp2 = 19;

// Indices of the device's built-in vector block (the order of BuiltinShaderNames.def).
enum : int
{
    kVecLightModelAmbient = 33,
    kVecShadowColor = 63,
    kVecFogStart = 85,
    kVecFogEnd = 86,
    kVecFogDensity = 87,
    kVecFogColor = 88,
    kVecFogParams = 89,
    kVecAmbientSky = 96,
    kVecAmbientEquator = 97,
    kVecAmbientGround = 98,
    kVecIndirectSpecColor = 99,
};

bool IsLinearColorSpace() { return GetActiveColorSpace() == kLinearColorSpace; }

ColorRGBAf ToLinear(const ColorRGBAf& c) { return ColorRGBAf(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a); }
ColorRGBAf ToLinearInLinearSpace(const ColorRGBAf& c) { return IsLinearColorSpace() ? ToLinear(c) : c; }
Vector4f AsVector(const ColorRGBAf& c) { return Vector4f(c.r, c.g, c.b, c.a); }

// Nothing to write before a device exists.
void SetBuiltinVector(int index, const Vector4f& value)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    BuiltinParamValues& builtins = device->GetBuiltinParamValues();
    builtins.vectors[index] = value;
    builtins.changed = 1;
}

// The built-in names the render settings set, resolved once.
struct RenderSettingsNames
{
    FastTexturePropertyName lightTextureB0{ResolveFastPropertyName("_LightTextureB0")};
    FastTexturePropertyName lightTexture0{ResolveFastPropertyName("_LightTexture0")};
    FastTexturePropertyName shadowMapTexture{ResolveFastPropertyName("_ShadowMapTexture")};
    FastTexturePropertyName haloFalloff{ResolveFastPropertyName("_HaloFalloff")};
    FastPropertyName lightPos = ResolveFastPropertyName("_LightPos");
    FastPropertyName lightDir = ResolveFastPropertyName("_LightDir");
    FastPropertyName lightColor = ResolveFastPropertyName("_LightColor");
    FastPropertyName lightAsQuad = ResolveFastPropertyName("_LightAsQuad");
    FastPropertyName lightmapHDR = ResolveFastPropertyName("vexal_Lightmap_HDR");
    FastPropertyName dynamicLightmapHDR = ResolveFastPropertyName("vexal_DynamicLightmap_HDR");
    FastPropertyName odsWorldTexture = ResolveFastPropertyName("_ODSWorldTexture");
};
const RenderSettingsNames& Names()
{
    static const RenderSettingsNames names;
    return names;
}

// Six solid 2 x 2 faces, +Y the sky, -Y the ground and the sides the equator, projected face
// by face.
void AddTrilightCube(SphericalHarmonicsL2& sh, const ColorRGBAf& sky, const ColorRGBAf& equator, const ColorRGBAf& ground)
{
    for (int face = 0; face < 6; ++face)
    {
        const ColorRGBAf& c = face == 2 ? sky : face == 3 ? ground
                                                          : equator;
        float pixels[4][4];
        for (float* pixel : pixels)
        {
            pixel[0] = c.a;
            pixel[1] = c.r;
            pixel[2] = c.g;
            pixel[3] = c.b;
        }
        const CubeFaceBasis& basis = kCubeFaceBasis[face];
        ImageReference image(2, 2, 2 * 16, kTexFormatARGBFloat, pixels);
        AddCubemapFaceToSphericalHarmonics(sh.sh, image, face, basis.right, basis.up, -basis.back, false);
    }
}

Object* RenderSettingsSkyboxMaterial()
{
    RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetSkyboxMaterial() : nullptr;
}

LightRenderSettingsValues LightValues()
{
    LightRenderSettingsValues values;
    if (const RenderSettings* settings = GetRenderSettingsPtr())
    {
        values.haloStrength = settings->GetHaloStrength();
        values.flareStrength = settings->GetFlareStrength();
        values.flareFadeSpeed = settings->GetFlareFadeSpeed();
    }
    return values;
}

int32_t ReflectionBounces()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? settings->GetReflectionBounces() : 1;
}

void AmbientProbeForRendering(SphericalHarmonicsL2& out)
{
    if (const RenderSettings* settings = GetRenderSettingsPtr())
        out = settings->GetAmbientProbeForRendering();
    else
        out.SetZero();
}

// Steps 1 and 5's textures, for the active settings; on a device that draws nothing they wait
// for the built-in textures, made at the first read of one.
void SetDefaultLightTextures()
{
    RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return;
    const RenderSettingsNames& names = Names();
    ShaderPropertySheet& global = GetRenderPassContext().properties;
    global.SetTexture(names.lightTextureB0, GetAttenuationTexture());
    global.SetTexture(names.lightTexture0, GetWhiteTexture());
    global.SetTexture(names.shadowMapTexture, GetWhiteTexture());
    Texture2D* halo = static_cast<Texture2D*>(settings->m_HaloTexture.Resolve());
    global.SetTexture(names.haloFalloff, halo != nullptr ? halo : GetHaloTexture());
}

void ApplyActiveRenderSettings(int32_t, int32_t)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->ApplyRenderSettings();
}

int32_t NearestPowerOfTwo(int32_t value)
{
    int32_t upper = 1;
    while (upper < value && upper < (1 << 30))
        upper <<= 1;
    const int32_t lower = upper / 2;
    return lower > 0 && value - lower < upper - value ? lower : upper;
}
} // namespace

RenderSettings* GetRenderSettingsPtr() { return static_cast<RenderSettings*>(GetGlobalManagerPtr(kRenderSettingsSlot)); }
RenderSettings& GetRenderSettings() { return *GetRenderSettingsPtr(); }

// Neutral values while no scene is loaded.
float ComputeExp2FogAmount(float density, float distance)
{
    const float x = density * distance;
    return 1.0f - std::exp(-(x * x));
}

RenderSettings::RenderSettings(MemLabelId label, CreationMode mode) : LevelGameManager(label, mode)
{
    // The factory's object refers to nothing: not even the default spot cookie.
    ResetToDefaults();
    m_SpotCookie.instanceID = 0;
    m_AmbientProbe.SetZero();
    m_AmbientProbeForRendering.SetZero();
    m_SkyboxMaterial.instanceID = 0;
    m_GeneratedSkyboxReflection.instanceID = 0;
    m_Sun.instanceID = 0;
}

RenderSettings::~RenderSettings() = default;

namespace
{
const RenderSettingsServices kRenderSettingsServices = {&LightValues, &AmbientProbeForRendering, &ReflectionBounces};
}

void RenderSettings::InitializeClass()
{
    RegisterAllowNameConversion("RenderSettings", "m_Ambient", "m_AmbientLight");
    RegisterAllowNameConversion("RenderSettings", "m_AmbientSkyboxAmount", "m_AmbientIntensity");
    GlobalCallbacks::Get().activeSceneChanged.Register(&ApplyActiveRenderSettings);
    GetRenderLoopPasses().renderSettingsSkybox = &RenderSettingsSkyboxMaterial;
    gRenderSettingsServices.Install(&kRenderSettingsServices);
    InitializeReflectionProbes();
}

void RenderSettings::CleanupClass()
{
    CleanupReflectionProbes();
    gRenderSettingsServices.Uninstall(&kRenderSettingsServices);
    ClearOwnEntry(GetRenderLoopPasses().renderSettingsSkybox, &RenderSettingsSkyboxMaterial);
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&ApplyActiveRenderSettings);
}

void RenderSettings::ResetToDefaults()
{
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = kFogModeExponentialSquared;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientSkyColor = ColorRGBAf(0.212f, 0.227f, 0.259f, 1.0f);
    m_AmbientEquatorColor = ColorRGBAf(0.114f, 0.125f, 0.133f, 1.0f);
    m_AmbientGroundColor = ColorRGBAf(0.047f, 0.043f, 0.035f, 1.0f);
    m_AmbientIntensity = 1.0f;
    m_AmbientMode = kAmbientModeSkybox;
    m_SubtractiveShadowColor = ColorRGBAf(0.42f, 0.478f, 0.627f, 1.0f);
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_FlareFadeSpeed = 3.0f;
    m_HaloTexture.instanceID = 0;
    m_SpotCookie.instanceID = GetBuiltinResourceManager().GetResourceInstanceID(&TypeRecords::Texture2D, "Soft.psd");
    m_DefaultReflectionMode = 0;
    m_DefaultReflectionResolution = 128;
    m_ReflectionBounces = 1;
    m_ReflectionIntensity = 1.0f;
    m_CustomReflection.instanceID = 0;
    m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    m_UseRadianceAmbientProbe = false;
}

void RenderSettings::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if (mode == kInitAfterLoadDefault && IsActive())
        ApplyRenderSettings();
}

void RenderSettings::CheckConsistency()
{
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
    m_DefaultReflectionResolution =
        std::clamp(NearestPowerOfTwo(m_DefaultReflectionResolution), kMinReflectionProbeResolution, kMaxReflectionProbeResolution);
    if (m_LinearFogEnd < m_LinearFogStart)
        m_LinearFogEnd = m_LinearFogStart + 0.01f;
    m_ReflectionBounces = std::clamp(m_ReflectionBounces, 1, 5);
}

bool RenderSettings::IsActive() const { return GetRenderSettingsPtr() == this; }

Material* RenderSettings::GetSkyboxMaterial() const { return static_cast<Material*>(m_SkyboxMaterial.Resolve()); }

Texture2D* RenderSettings::GetSpotCookie() const { return static_cast<Texture2D*>(m_SpotCookie.Resolve()); }

Light* RenderSettings::FindSun(uint64_t sceneCullingMask) const
{
    if (Object* sun = m_Sun.Resolve())
        return static_cast<Light*>(sun);
    return LightCulling::FindSceneMainLight(false, sceneCullingMask);
}

void RenderSettings::ComputeAmbientProbeForRendering()
{
    SphericalHarmonicsL2& sh = m_AmbientProbeForRendering;
    sh.SetZero();
    if (m_AmbientMode == kAmbientModeSkybox && GetSkyboxMaterial() != nullptr)
    {
        sh.AddWeighted(m_AmbientProbe, GammaToLinearSpace(m_AmbientIntensity));
        return;
    }
    if (m_AmbientMode == kAmbientModeCustom)
    {
        sh = m_AmbientProbe;
        return;
    }
    const ColorRGBAf sky = ToLinear(m_AmbientSkyColor), equator = ToLinear(m_AmbientEquatorColor), ground = ToLinear(m_AmbientGroundColor);
    if (m_AmbientMode == kAmbientModeSkybox || m_AmbientMode == kAmbientModeFlat)
        sh.AddAmbient(sky);
    else if (m_UseRadianceAmbientProbe)
    {
        sh.AddAmbient(equator);
        sh.AddDirectionalLight(Vector3f(0, 1, 0), sky - equator);
        sh.AddDirectionalLight(Vector3f(0, -1, 0), ground - equator);
    }
    else
        AddTrilightCube(sh, sky, equator, ground);
}

void RenderSettings::ApplyFog()
{
    const int32_t mode = m_Fog ? m_FogMode : kFogModeOff;
    if (mode != kFogModeOff)
    {
        const float s = m_LinearFogStart, e = m_LinearFogEnd, d = m_FogDensity;
        const float range = e - s;
        const float inverse = mode == kFogModeLinear && std::fabs(range) > 0.0001f ? 1.0f / range : 0.0f;
        SetBuiltinVector(kVecFogStart, Vector4f(s, s, s, s));
        SetBuiltinVector(kVecFogEnd, Vector4f(e, e, e, e));
        SetBuiltinVector(kVecFogDensity, Vector4f(d, d, d, d));
        SetBuiltinVector(kVecFogParams, Vector4f(d * 1.2011224f, d * 1.442695f, mode == kFogModeLinear ? -inverse : 0.0f,
                                                 mode == kFogModeLinear ? e * inverse : 0.0f));
    }
    else
    {
        SetBuiltinVector(kVecFogStart, Vector4f(10000.0f, 10000.0f, 10000.0f, 10000.0f));
        SetBuiltinVector(kVecFogEnd, Vector4f(20000.0f, 20000.0f, 20000.0f, 20000.0f));
        SetBuiltinVector(kVecFogDensity, Vector4f(0, 0, 0, 0));
        SetBuiltinVector(kVecFogParams, Vector4f(0, 0, 0, 0));
    }
    SetBuiltinVector(kVecFogColor, AsVector(ToLinearInLinearSpace(m_FogColor)));
    ShaderKeywordSet& keywords = GetRenderPassContext().keywords;
    keywords.Disable(kKeywordFogLinear);
    keywords.Disable(kKeywordFogExp);
    keywords.Disable(kKeywordFogExp2);
    if (mode >= kFogModeLinear && mode <= kFogModeExponentialSquared)
        keywords.Enable(kKeywordFogLinear + mode - kFogModeLinear);
}

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    if (IsActive())
        ApplyFog();
}

void RenderSettings::ApplyRenderSettings()
{
    if (!IsActive())
        return;
    // 1. Defaults of the light values on the global sheet (the textures with step 5's).
    const RenderSettingsNames& names = Names();
    ShaderPropertySheet& global = GetRenderPassContext().properties;
    WhenBuiltinTexturesExist(&SetDefaultLightTextures);
    global.SetFloat(names.lightAsQuad, 0, 0.0f);
    global.SetVector(names.lightPos, Vector4f(0, 0, 0, 1), 0);
    global.SetVector(names.lightDir, Vector4f(0, 0, 1, 0), 0);
    global.SetVector(names.lightColor, Vector4f(0, 0, 0, 0), 0);
    global.SetVector(names.lightmapHDR, Vector4f(0, 0, 0, 0), 0);
    global.SetVector(names.dynamicLightmapHDR, Vector4f(0, 0, 0, 0), 0);
    // 2.
    if (m_SpotCookie.Resolve() == nullptr)
        m_SpotCookie.instanceID = GetBuiltinResourceManager().GetResourceInstanceID(&TypeRecords::Texture2D, "Soft.psd");
    // 3.-4.
    ComputeAmbientProbeForRendering();
    ApplyFog();
    // 6. Halos read the halo strength, flares the flare values.
    if (LightManager* lights = GetLightManagerPtr())
        lights->ForEach([](Light& light) {
            light.SetupHalo();
            light.SetupFlare();
        });
    // 7.
    if (ReflectionProbes* probes = GetReflectionProbesPtr())
        probes->SetDefaultReflection(m_DefaultReflectionMode == 0 ? m_GeneratedSkyboxReflection.instanceID : m_CustomReflection.instanceID,
                                     m_ReflectionIntensity);
    // 8.
    if (GetSkyboxMaterial() == nullptr)
        m_IndirectSpecularColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    else
    {
        float rgb[3];
        for (int c = 0; c < 3; ++c)
        {
            rgb[c] = m_AmbientProbe.Get(c, 0) * m_ReflectionIntensity;
            if (!IsLinearColorSpace())
                rgb[c] = LinearToGammaSpace(rgb[c]);
        }
        m_IndirectSpecularColor = ColorRGBAf(rgb[0], rgb[1], rgb[2], m_ReflectionIntensity);
    }
}

void RenderSettings::SetupAmbient() const
{
    const ColorRGBAf sky = ToLinearInLinearSpace(m_AmbientSkyColor);
    SetBuiltinVector(kVecLightModelAmbient, AsVector(sky * 0.5f));
    SetBuiltinVector(kVecAmbientSky, AsVector(sky));
    SetBuiltinVector(kVecAmbientEquator, AsVector(ToLinearInLinearSpace(m_AmbientEquatorColor)));
    SetBuiltinVector(kVecAmbientGround, AsVector(ToLinearInLinearSpace(m_AmbientGroundColor)));
    SetBuiltinVector(kVecIndirectSpecColor, AsVector(m_IndirectSpecularColor));
    SetBuiltinVector(kVecShadowColor, AsVector(ToLinearInLinearSpace(m_SubtractiveShadowColor)));
}

template <class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(9);
    TRANSFER(m_Fog);
    transfer.Align();
    TRANSFER(m_FogColor);
    TRANSFER(m_FogMode);
    TRANSFER(m_FogDensity);
    TRANSFER(m_LinearFogStart);
    TRANSFER(m_LinearFogEnd);
    TRANSFER(m_AmbientSkyColor);
    TRANSFER(m_AmbientEquatorColor);
    TRANSFER(m_AmbientGroundColor);
    TRANSFER(m_AmbientIntensity);
    TRANSFER(m_AmbientMode);
    transfer.Align();
    TRANSFER(m_SubtractiveShadowColor);
    TRANSFER(m_SkyboxMaterial);
    TRANSFER(m_HaloStrength);
    TRANSFER(m_FlareStrength);
    TRANSFER(m_FlareFadeSpeed);
    TRANSFER(m_HaloTexture);
    TRANSFER(m_SpotCookie);
    TRANSFER(m_DefaultReflectionMode);
    TRANSFER(m_DefaultReflectionResolution);
    TRANSFER(m_ReflectionBounces);
    TRANSFER(m_ReflectionIntensity);
    TRANSFER(m_CustomReflection);
    TRANSFER(m_AmbientProbe);
    TRANSFER(m_GeneratedSkyboxReflection);
    TRANSFER(m_Sun);
    TRANSFER(m_IndirectSpecularColor);
    TRANSFER(m_UseRadianceAmbientProbe);
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, ConvertingBinaryRead>)
    {
        if (transfer.IsVersionSmallerOrEqual(1))
        {
            ColorRGBAf ambient = m_AmbientSkyColor;
            transfer.Transfer(ambient, "m_AmbientLight");
            if (ReadLastField(transfer))
            {
                m_AmbientSkyColor = m_AmbientEquatorColor = m_AmbientGroundColor = ambient;
                m_AmbientMode = kAmbientModeFlat;
            }
        }
        if (transfer.IsVersionSmallerOrEqual(4) && m_AmbientMode == kAmbientModeFlat)
            m_AmbientSkyColor = m_AmbientEquatorColor;
        if (transfer.IsVersionSmallerOrEqual(5))
        {
            if (IsLinearColorSpace() && m_AmbientMode != kAmbientModeTrilight)
                m_AmbientIntensity = LinearToGammaSpace(m_AmbientIntensity);
            m_ReflectionIntensity = LinearToGammaSpace(m_ReflectionIntensity);
        }
        if (transfer.IsVersionSmallerOrEqual(6))
        {
            m_AmbientSkyColor = m_AmbientSkyColor * m_AmbientIntensity;
            m_AmbientEquatorColor = m_AmbientEquatorColor * m_AmbientIntensity;
            m_AmbientGroundColor = m_AmbientGroundColor * m_AmbientIntensity;
        }
        if (transfer.IsVersionSmallerOrEqual(7))
            transfer.Transfer(m_SubtractiveShadowColor, "m_MixedShadowColor");
        if (transfer.IsVersionSmallerOrEqual(8))
            m_UseRadianceAmbientProbe = false;
    }
}
IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)
