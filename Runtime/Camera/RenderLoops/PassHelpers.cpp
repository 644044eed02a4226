#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderLoops/SceneLightmapData.h"
#include "Runtime/Camera/Lighting/LightFalloff.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"


namespace
{
enum : int32_t
{
    kTexLightmap = 12,
    kTexLightmapInd = 13,
    kTexShadowMask = 14,
    kTexDynamicLightmap = 15,
    kTexDynamicDirectionality = 16,
    kVecOcclusionMaskSelector = 46,
};

void SetKeyword(ShaderStateContext& context, int32_t keyword, bool on)
{
    if (on)
        context.keywords.Enable(keyword);
    else
        context.keywords.Disable(keyword);
}

// Keywords outside the fixed built-in block have the index their name was registered at.
int32_t NamedKeyword(const char* name) { return ShaderKeywordRegistry::Register(name, KeywordTypeBuiltin); }

bool IsNone(uint16_t index) { return index >= kLightmapIndexNoneStatic; }
} // namespace

const PassLightmapData& GetPassLightmapData()
{
    static const PassLightmapData none;
    const PassLightmapData* data = GetSceneLightmapData();
    return data != nullptr ? *data : none;
}

void SetupObjectMatrix(GfxDevice& device, const Matrix4x4f& world, uint32_t transformType) { device.SetWorldMatrixAndType(world, transformType); }

void SetBuiltinTextureChecked(int32_t index, uint32_t textureID, int32_t dimension)
{
    BuiltinParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    BuiltinTextureEntry& entry = values.textures[index];
    TextureBinding binding;
    binding.textureID = uint32_t(entry.words[0]);
    binding.dimension = entry.words[1];
    binding.expectedDimension = entry.words[2];
    binding.value = entry.words[3];
    binding.flag = entry.words[4] != 0;
    SetTexturePropertyChecked(binding, textureID, dimension, 0, 0, FastPropertyName(int32_t(kFastPropertyBuiltinTexture | uint32_t(index))));
    entry.words[0] = int32_t(binding.textureID);
    entry.words[1] = binding.dimension;
    entry.words[3] = binding.value;
    entry.words[4] = binding.flag ? 1 : 0;
    values.changed = 1;
}

std::pair<int32_t, int32_t> GetLightBakingPair(const SharedLightData& light)
{
    const LightBakingOutput& baking = light.bakingOutput;
    int32_t bake = 4;
    if (IsAreaLight(light.type))
        bake = 2;
    else if (baking.isBaked)
        bake = baking.lightmapBakeMode.lightmapBakeType;
    return {bake, baking.lightmapBakeMode.mixedLightingMode};
}

bool IsShadowMaskMixedLight(const SharedLightData& light)
{
    const LightBakingOutput& baking = light.bakingOutput;
    return baking.lightmapBakeMode.lightmapBakeType == 1 && baking.isBaked && !IsAreaLight(light.type) && baking.lightmapBakeMode.mixedLightingMode == 2;
}

void SetupLightShadowMaskState(bool mixing, const SharedLightData& light, ShaderStateContext& context)
{
    const int32_t channel = light.bakingOutput.occlusionMaskChannel;
    Vector4f selector(1, 0, 0, 0);
    if (channel >= 0 && channel < 4)
    {
        selector = Vector4f(0, 0, 0, 0);
        (&selector.x)[channel] = 1.0f;
    }
    BuiltinParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    values.vectors[kVecOcclusionMaskSelector] = selector;
    values.changed = 1;
    const int32_t mixingKeyword = NamedKeyword("LIGHTMAP_SHADOW_MIXING");
    if (IsShadowMaskMixedLight(light))
    {
        context.keywords.Enable(kKeywordShadowsShadowmask);
        SetKeyword(context, mixingKeyword, mixing);
    }
    else
    {
        context.keywords.Disable(kKeywordShadowsShadowmask);
        SetKeyword(context, mixingKeyword, GetLightBakedShadowMode(light) != 0);
    }
}

void SetupObjectShadowMask(bool mixing, const PassLightmapData& lightmaps, uint16_t staticIndex, ShaderStateContext& context, bool setKeyword)
{
    uint32_t texture = 0;
    if (mixing && !IsNone(staticIndex) && staticIndex < lightmaps.lightmapCount)
        texture = lightmaps.lightmaps[staticIndex].shadowMask;
    if (texture == 0)
        if (Texture2D* white = GetWhiteTexture())
            texture = white->GetTextureID().m_ID;
    SetBuiltinTextureChecked(kTexShadowMask, texture, 2);
    if (setKeyword)
        SetKeyword(context, kKeywordShadowsShadowmask, mixing);
}

void SetupForwardShadowMask(const SharedLightData& light, const PassLightmapData& lightmaps, uint16_t staticIndex, ShaderStateContext& context)
{
    const bool mixing = IsShadowMaskMixedLight(light) && staticIndex != kLightmapIndexNone;
    SetupLightShadowMaskState(mixing, light, context);
    SetupObjectShadowMask(mixing, lightmaps, staticIndex, context, true);
}

void SetupObjectLightmaps(const PassLightmapData& lightmaps, uint16_t s, uint16_t d, ShaderStateContext& context, bool keywordsOnly)
{
    const int32_t dirCombined = NamedKeyword("DIRLIGHTMAP_COMBINED");
    const int32_t lightmapOn = NamedKeyword("LIGHTMAP_ON");
    const int32_t dynamicOn = NamedKeyword("DYNAMICLIGHTMAP_ON");
    SetKeyword(context, dirCombined, !(IsNone(s) && IsNone(d)) && lightmaps.lightmapsMode == 1 && lightmaps.mode != 2);

    if (IsNone(s))
        context.keywords.Disable(lightmapOn);
    else
    {
        context.keywords.Enable(lightmapOn);
        if (!keywordsOnly)
        {
            // An index beyond the array binds nothing.
            const StaticLightmapEntry entry = s < lightmaps.lightmapCount ? lightmaps.lightmaps[s] : StaticLightmapEntry();
            SetBuiltinTextureChecked(kTexLightmap, entry.lightmap, 2);
            SetBuiltinTextureChecked(kTexLightmapInd, entry.directional, 2);
        }
    }
    if (IsNone(d))
        context.keywords.Disable(dynamicOn);
    else
    {
        context.keywords.Enable(dynamicOn);
        if (!keywordsOnly)
        {
            const RealtimeLightmapEntry entry = d < lightmaps.realtimeCount ? lightmaps.realtime[d] : RealtimeLightmapEntry();
            SetBuiltinTextureChecked(kTexDynamicLightmap, entry.lightmap, 2);
            if (lightmaps.lightmapsMode != 0)
                SetBuiltinTextureChecked(kTexDynamicDirectionality, entry.directionality, 2);
        }
    }
}

void SetLightmapDecodeValues(const Vector4f& decode, const Vector4f& realtimeDecode, ShaderStateContext& context)
{
    context.properties.SetVector(ResolveFastPropertyName("vexal_Lightmap_HDR"), decode, 0);
    context.properties.SetVector(ResolveFastPropertyName("vexal_DynamicLightmap_HDR"), realtimeDecode, 0);
}

void ClearShadowKeywords(ShaderStateContext& context)
{
    for (int32_t k : {kKeywordShadowsDepthBit, kKeywordShadowsScreenBit, kKeywordShadowsCubeBit, kKeywordShadowsSoft, kKeywordShadowsSplitSpheres,
                      kKeywordShadowsSingleCascade})
        context.keywords.Disable(k);
}

void SetLightShadowKeywords(ShaderStateContext& context, int32_t lightType, int32_t shadowType, int32_t splitMode, bool screenSpace, int32_t softAllowed)
{
    SetKeyword(context, kKeywordShadowsSoft, shadowType == 2 && softAllowed == 1);
    SetKeyword(context, kKeywordShadowsSplitSpheres, splitMode == 1 && shadowType != 0 && lightType == 1);
    const int32_t chosen = screenSpace ? kKeywordShadowsScreenBit : lightType == 2 ? kKeywordShadowsCubeBit
                                                                                   : kKeywordShadowsDepthBit;
    for (int32_t k : {kKeywordShadowsDepthBit, kKeywordShadowsScreenBit, kKeywordShadowsCubeBit})
        SetKeyword(context, k, k == chosen);
}

bool DeviceSupportsShadows()
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    return caps.hasNativeShadowMaps && caps.renderTextureSupport != 0 && caps.hasRenderToCubemap;
}

bool CanRenderShadows(bool distanceRequired)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    const QualitySettings* quality = GetQualitySettingsPtr();
    if ((build != nullptr && !build->hasShadows) || !DeviceSupportsShadows() || quality == nullptr || quality->GetCurrent().shadows == 0)
        return false;
    return quality->GetCurrent().shadowDistance > 0.0f || !distanceRequired;
}

bool AreSoftShadowsEnabled(bool buildHasShadows, bool buildHasSoftShadows, int32_t qualityShadows, float shadowDistance)
{
    return buildHasShadows && buildHasSoftShadows && qualityShadows > 1 && shadowDistance > 0.0f;
}

bool IsSoftVegetationEnabled()
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    return quality != nullptr && quality->GetCurrent().softVegetation;
}

bool IsPassAllowedBySoftVegetation(uint32_t passOptions) { return (passOptions & kPassOptionSoftVegetation) == 0 || IsSoftVegetationEnabled(); }
