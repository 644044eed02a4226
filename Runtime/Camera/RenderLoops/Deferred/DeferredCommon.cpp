#include "Runtime/Camera/RenderLoops/Deferred/DeferredCommon.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/Shadows/ShadowCullData.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Camera/RenderLoops/PerObjectShadingState.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"

namespace
{
constexpr uint32_t kHideAndDontSave = 61;
constexpr int32_t kNoChannel = -1;
constexpr int kLinearColorSpaceValue = 1;

uint32_t FloatBits(float f)
{
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof(bits));
    return bits;
}

GfxStencilState FaceOps(uint8_t enabled, uint8_t readMask, uint8_t writeMask, uint8_t compare, uint8_t pass, uint8_t fail, uint8_t depthFail)
{
    GfxStencilState s;
    s.enabled = enabled;
    s.readMask = readMask;
    s.writeMask = writeMask;
    const uint8_t ops[4] = {compare, pass, fail, depthFail};
    std::memcpy(s.front, ops, 4);
    std::memcpy(s.back, ops, 4);
    return s;
}
} // namespace

void BuildLightLayerChannels(LightLayerChannels& out, uint32_t mask)
{
    out.mask = mask;
    out.count = 0;
    for (int32_t layer = 0; layer < 32; ++layer)
    {
        out.channels[layer] = kNoChannel;
        if ((mask & (1u << layer)) == 0)
            continue;
        if (out.count < 4)
            out.channels[layer] = 3 - out.count;
        ++out.count;
    }
}

uint32_t GetLightLayerStencilBits(uint32_t cullingMask, const LightLayerChannels& channels)
{
    if (cullingMask == ~0u)
        return 0;
    uint32_t bits = 0;
    for (int32_t layer = 0; layer < 32; ++layer)
        if ((cullingMask & (1u << layer)) == 0 && channels.channels[layer] != kNoChannel)
            bits |= 1u << channels.channels[layer];
    return bits;
}

uint32_t GetLayersExcludedByLights(const ActiveLights& lights)
{
    uint32_t all = ~0u;
    for (const ActiveLight& light : lights.lights)
        if (light.cullingMask != 0)
            all &= light.cullingMask;
    return ~all;
}

uint32_t GetDeferredStencilReference(int32_t lightingMode, uint16_t lightmapIndex, uint32_t layer, const LightLayerChannels& channels)
{
    uint32_t reference = kStencilDeferredObject;
    if (lightingMode < 2 && lightmapIndex >= kLightmapIndexNoneStatic)
        reference |= kStencilNotLightmapped;
    const int32_t channel = layer < 32 ? channels.channels[layer] : kNoChannel;
    if (channel != kNoChannel)
        reference |= 1u << channel;
    return reference;
}

int32_t CompareDrawKeys(const DrawKey& a, const DrawKey& b)
{
    if (a.material != b.material)
        return kBatchBreakMaterial;
    if (a.pass != b.pass)
        return kBatchBreakPass;
    const uint32_t flags = a.flags ^ b.flags;
    if (flags != 0)
    {
        if ((flags & kDrawKeyMirrored) != 0)
            return kBatchBreakMirroredTransform;
        if ((flags & kDrawKeyShadowReceiving) != 0)
            return kBatchBreakShadowReceiving;
        return kBatchBreakGeneric;
    }
    if (a.lightmap != b.lightmap)
        return kBatchBreakLightmapScaleOffset;
    return 0;
}

int32_t CompareDeferredDrawKeys(const DrawKey& a, const DrawKey& b)
{
    if (const int32_t reason = CompareDrawKeys(a, b); reason != 0)
        return reason;
    const uint32_t stencil = a.stencilReference ^ b.stencilReference;
    if (stencil == 0)
        return 0;
    return (stencil & kStencilLightLayers) != 0 ? 8 : kBatchBreakGeneric;
}

DrawKey MakeNodeDrawKey(const void* material, const void* pass, int32_t subShader, const RenderNode& node, uint32_t stencilReference)
{
    DrawKey key;
    key.material = material;
    key.pass = pass;
    key.flags = uint32_t(subShader & 0x7FFF) | ((node.transform.transformType & kOddNegativeScaleTransform) != 0 ? kDrawKeyMirrored : 0u) |
                (node.lodFade > 0.0f ? kDrawKeyLODFade : 0u);
    key.lightmap = uint32_t(node.rendererData.lightmapIndex) | uint32_t(node.rendererData.dynamicLightmapIndex) << 16;
    key.stencilReference = stencilReference;
    return key;
}

int32_t DrawKeyRun::Advance(const DrawKey& key, bool compareStencil)
{
    const int32_t reason = !started ? kBatchBreakGeneric : compareStencil ? CompareDeferredDrawKeys(key, last)
                                                                          : CompareDrawKeys(key, last);
    last = key;
    started = true;
    return reason;
}

void BeginDrawKey(BatchRenderer& batch, ShaderStateContext& passContext, int32_t reason, const DrawKey& key)
{
    batch.Flush(BatchBreakReason(reason));
    SetLODCrossFadeKeyword(passContext, (key.flags & kDrawKeyLODFade) != 0);
    SetWorldTransformSign(batch.GetDevice(), (key.flags & kDrawKeyMirrored) != 0);
}

bool IsEnabledPassOfLightMode(const SharedMaterialData& material, const ShaderLabPass& pass, int32_t lightMode)
{
    if (pass.passType != lightMode)
        return false;
    return std::find(material.disabledPasses.begin(), material.disabledPasses.end(), gLightModeTags[lightMode]) == material.disabledPasses.end();
}

ForwardLightProbes GetDeferredLightProbes(const SharedRendererScene* scene)
{
    ForwardLightProbes probes;
    if (scene != nullptr && (scene->lightProbeContext.flags & kLightProbesHavePositions) != 0)
    {
        probes.context = &scene->lightProbeContext;
        probes.hasTetrahedra = (scene->lightProbeContext.flags & kLightProbesHaveTetrahedra) != 0;
    }
    if (IForwardEnvironment* environment = GetForwardEnvironment())
        environment->GetAmbientProbe(probes.ambientProbe);
    else
        probes.ambientProbe.SetZero();
    return probes;
}

RectInt DeferredCameraSize(Camera& camera)
{
    RectInt r = camera.GetScreenViewportRectInt();
    r.width = std::max(r.width, 1);
    r.height = std::max(r.height, 1);
    return r;
}

void BindDeferredTexture(ShaderStateContext& passContext, const char* name, RenderTexture* texture)
{
    if (texture != nullptr)
        SetTextureProperty(*texture, FastTexturePropertyName(ResolveFastPropertyName(name)), passContext.properties);
}

void BindDeferredDepthSource(ShaderStateContext& passContext, RenderTexture* cameraTarget, RenderTexture* resolved)
{
    for (const char* name : {"_CameraDepthTexture", "_LastCameraDepthTexture"})
    {
        if (resolved != nullptr)
            BindDeferredTexture(passContext, name, resolved);
        else if (cameraTarget != nullptr && cameraTarget->HasDepthTexture())
            passContext.properties.SetTextureFromId(ResolveFastPropertyName(name), cameraTarget->GetSecondaryTextureID(), kTexDim2D, 0);
    }
}

bool DeferredSortOrder::operator()(const RenderObjectData& a, const RenderObjectData& b) const
{
    if (a.sortingGroupWord != b.sortingGroupWord)
        return a.sortingGroupWord < b.sortingGroupWord;
    if (a.renderQueue != b.renderQueue)
        return a.renderQueue < b.renderQueue;
    if (frontToBack)
    {
        const uint32_t ha = FloatBits(a.sortDistance) >> 24, hb = FloatBits(b.sortDistance) >> 24;
        if (ha != hb)
            return ha < hb;
    }
    const RenderNode& na = nodes[size_t(a.nodeIndex)];
    const RenderNode& nb = nodes[size_t(b.nodeIndex)];
    const bool sa = na.rendererData.staticBatchSubMeshCount != 0, sb = nb.rendererData.staticBatchSubMeshCount != 0;
    if (sa && sb)
    {
        if (a.materialKey != b.materialKey)
            return a.materialKey < b.materialKey;
        // The batch's combined mesh stands for its index.
        if (na.batchingMeshKey != nb.batchingMeshKey)
            return int32_t(na.batchingMeshKey) < int32_t(nb.batchingMeshKey);
        return na.rendererData.staticBatchFirstSubMesh < nb.rendererData.staticBatchFirstSubMesh;
    }
    if (sa != sb)
        return sa;
    if (na.rendererData.lightmapIndex != nb.rendererData.lightmapIndex)
        return na.rendererData.lightmapIndex < nb.rendererData.lightmapIndex;
    if (a.materialKey != b.materialKey)
        return a.materialKey < b.materialKey;
    if (a.instancingKey != b.instancingKey)
        return a.instancingKey > b.instancingKey;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    if (legacyTieBreak)
        return uint16_t(na.secondTypeValue) > uint16_t(nb.secondTypeValue);
    return false;
}

bool UseFrontToBackSort(int32_t opaqueSortMode)
{
    // No device here reports hidden-surface removal.
    return opaqueSortMode == 1 || opaqueSortMode == 0;
}

GfxStencilState GBufferStencilDescription()
{
    return FaceOps(1, 0xFF, kStencilGBufferWriteMask, kCompareAlways, kStencilReplace, kStencilKeep, kStencilKeep);
}

GfxStencilState DisabledStencilDescription() { return FaceOps(0, 0xFF, 0xFF, kCompareAlways, kStencilKeep, kStencilKeep, kStencilKeep); }

GfxStencilState LightStencilDescription(uint32_t readMask, bool afterMarking)
{
    if (afterMarking)
        return FaceOps(1, uint8_t(readMask | kStencilLightVolume), kStencilLightVolume, kCompareEqual, kStencilZero, kStencilZero, kStencilZero);
    return FaceOps(1, uint8_t(readMask), 0xFF, kCompareEqual, kStencilKeep, kStencilKeep, kStencilKeep);
}

GfxStencilState MarkingStencilDescription(bool excludesLayers)
{
    return FaceOps(1, 0xFF, kStencilLightVolume, excludesLayers ? kCompareNotEqual : kCompareAlways, kStencilKeep, kStencilKeep, kStencilInvert);
}

GfxBlendState MarkingBlendDescription()
{
    GfxBlendState blend;
    blend.separateTargetBlend = 1;
    blend.targets[0].writeMask = 0;
    return blend;
}

GfxBlendState DefaultBlendDescription() { return GfxBlendState(); }

GfxRasterState VolumeRasterDescription(int32_t cullMode)
{
    GfxRasterState raster;
    raster.cullMode = cullMode;
    raster.depthClip = 1;
    return raster;
}

GfxDepthState VolumeDepthDescription(int32_t compare)
{
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = uint8_t(compare);
    return depth;
}

bool ReceiverBounds::IsEmpty() const
{
    return min[0] == FLT_MAX && min[1] == FLT_MAX && min[2] == FLT_MAX && max[0] == -FLT_MAX && max[1] == -FLT_MAX && max[2] == -FLT_MAX;
}

void ReceiverBounds::Grow(const Vector3f& lo, const Vector3f& hi)
{
    const float l[3] = {lo.x, lo.y, lo.z}, h[3] = {hi.x, hi.y, hi.z};
    for (int i = 0; i < 3; ++i)
    {
        min[i] = std::min(min[i], l[i]);
        max[i] = std::max(max[i], h[i]);
    }
}

void ReceiverBounds::Pad()
{
    if (IsEmpty())
        return;
    for (int i = 0; i < 3; ++i)
    {
        min[i] -= 0.01f;
        max[i] += 0.01f;
    }
}

void ReceiverBounds::Get(float out[6]) const
{
    for (int i = 0; i < 3; ++i)
    {
        out[i] = min[i];
        out[3 + i] = max[i];
    }
}

bool IsDeferredShadowReceiver(const RenderNode& node, const RenderObjectData& object, const Vector3f& viewDirection, float shadowDistance)
{
    if ((node.rendererData.flags & kRendererReceiveShadows) == 0)
        return false;
    const Vector3f& e = node.transform.worldAABB.extent;
    const float reach = std::abs(e.x * viewDirection.x) + std::abs(e.y * viewDirection.y) + std::abs(e.z * viewDirection.z);
    return object.negViewDepth - reach <= shadowDistance;
}

Material* GetBuiltinDeferredMaterial(int32_t kind, int32_t minPasses, bool* enabled)
{
    static int32_t s_Materials[kBuiltinShaderKindCount] = {};
    if (enabled != nullptr)
        *enabled = false;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || kind < 0 || kind >= kBuiltinShaderKindCount)
        return nullptr;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSetting(kind);
    Shader* shader = setting.m_Shader != 0 ? dynamic_cast<Shader*>(Object::IDToPointer(setting.m_Shader)) : nullptr;
    if (shader == nullptr)
        return nullptr;
    Material* material = s_Materials[kind] != 0 ? dynamic_cast<Material*>(Object::IDToPointer(s_Materials[kind])) : nullptr;
    if (material == nullptr || material->GetShader() != shader)
    {
        material = Material::CreateMaterial(shader, kHideAndDontSave);
        s_Materials[kind] = material != nullptr ? material->GetInstanceID() : 0;
    }
    if (material == nullptr || material->GetPassCount() < minPasses)
        return nullptr;
    if (enabled != nullptr)
        *enabled = setting.m_Mode != 0;
    return material;
}

Vector4f DeferredAmbient(const Vector4f& sky, bool linear)
{
    if (!linear)
        return sky;
    return Vector4f(GammaToLinearSpace(sky.x), GammaToLinearSpace(sky.y), GammaToLinearSpace(sky.z), sky.w);
}

void SetDeferredAmbient()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    if (settings == nullptr)
        return;
    const ColorRGBAf& sky = settings->GetAmbientSkyColor();
    BuiltinParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    builtins.vectors[kDeferredVecAmbient] = DeferredAmbient(Vector4f(sky.r, sky.g, sky.b, sky.a), GetActiveColorSpace() == kLinearColorSpaceValue);
    builtins.changed = 1;
}

void SetupDeferredShadowFade(const CullResults& results, Camera& camera, Vector4f& lightmapFade)
{
    Vector4f centre(0, 0, 0, 0);
    lightmapFade = Vector4f(0, 0, 0, 0);
    if (results.shadowCullData != nullptr)
    {
        float distance = 0, fadeEnd = 0;
        GetShadowFadeInputs(*results.shadowCullData, centre, distance, fadeEnd);
        CalculateShadowFadeParameters(camera.GetFar(), lightmapFade, 1.0f, distance, fadeEnd);
    }
    BuiltinParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    builtins.vectors[kDeferredVecShadowFadeCenterAndType] = centre;
    builtins.vectors[kDeferredVecLightmapFade] = Vector4f(lightmapFade.x, lightmapFade.y, 1.0f, 1.0f);
    builtins.changed = 1;
}

void SetDeferredTargets(int32_t count, RenderTexture* const* colors, RenderSurfaceBase* depth, uint32_t flags)
{
    RenderSurfaceBase* surfaces[8] = {};
    RenderTexture* textures[8] = {};
    for (int32_t i = 0; i < count && i < 8; ++i)
    {
        textures[i] = colors[i];
        surfaces[i] = DeferredColorSurface(colors[i]);
    }
    SetActiveRenderTextureMRT(count, surfaces, depth, textures, 0, -1, 0, flags);
}

RenderSurfaceBase* DeferredColorSurface(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    texture->Create();
    return texture->GetColorSurface();
}

RenderSurfaceBase* CameraDepthSurface(Camera& camera)
{
    if (RenderSurfaceBase* explicitDepth = camera.GetTargetDepthBuffer())
        return explicitDepth;
    RenderTexture* target = dynamic_cast<RenderTexture*>(camera.GetCurrentTarget());
    if (target == nullptr)
        return nullptr;
    target->Create();
    return target->GetDepthSurface();
}
