#include "Runtime/Camera/RenderLoops/Deferred/PrePassRenderLoop.h"
#include <algorithm>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Deferred/ShadowPreparation.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/DepthPass.h"
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumes.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderLoops/PerObjectShadingState.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
constexpr int32_t kLegacyPathSubShader = 3; // the pre-pass bit of a sub-shader's path mask
constexpr int32_t kRendererKindGLES2 = 8;

int32_t LegacySubShader(const RenderObjectData& o)
{
    if (o.subShaderIndex >= 0)
        return o.subShaderIndex;
    const ShaderLabShader* form = o.shader != nullptr ? o.shader->GetShaderLabShader() : nullptr;
    return form != nullptr ? form->bestSubShader[kLegacyPathSubShader] : -1;
}


// The light buffer as the first light makes it: cleared to the neutral value over the camera depth.
void MakeLightBuffer(DeferredLightPass& pass)
{
    PrePassRenderLoop& loop = *static_cast<PrePassRenderLoop*>(pass.user);
    Camera& camera = *loop.context->camera;
    const RectInt size = DeferredCameraSize(camera);
    const int32_t format = loop.hdr ? GetGfxDevice().GetDefaultHDRRenderTextureFormat() : 0;
    pass.lightBuffer = CreateDeferredTemporary(kLightBufferTemporary, "Light Buffer", size.width, size.height, 0, format, 1, 0);
    SetDeferredTargets(1, &pass.lightBuffer, CameraDepthSurface(camera), kSetActiveDontLoadColor | kSetActiveKeepViewport);
    const float neutral = PrePassLightBufferNeutral(loop.hdr);
    GraphicsHelper::Clear(kClearTargetColor, ColorRGBAf(neutral, neutral, neutral, neutral), 1.0f, 0, nullptr);
}
} // namespace

float PrePassLightBufferNeutral(bool hdr) { return hdr ? 0.0f : 1.0f; }

RenderTexture* RenderPrePassBase(PrePassRenderLoop& loop, dynamic_array<RenderObjectData>& forwardObjects)
{
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    ShaderStateContext& passContext = GetRenderPassContext();
    device.SetOddNegativeScale(false);
    DeviceStencilState* stencil = device.CreateStencilState(GBufferStencilDescription());
    const RectInt size = DeferredCameraSize(camera);
    RenderTexture* normals = CreateDeferredTemporary(kNormalsSpecTemporary, "Deferred NormalsSpec", size.width, size.height, 0, 0, 1, 0);
    const bool clearNothing = camera.GetClearFlags() == kCameraClearNothing;
    SetDeferredTargets(1, &normals, CameraDepthSurface(camera),
                       (clearNothing ? kSetActiveDontLoadColor : kSetActiveDontLoadColor | kSetActiveDontLoadDepth) | kSetActiveKeepViewport);
    GraphicsHelper::Clear(clearNothing ? kClearTargetColor : kClearTargetColor | kClearTargetDepth | kClearTargetStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0,
                          nullptr);
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    camera.ExecuteCommandBuffers(4, passContext, *context.nodes);

    forwardObjects.reserve(forwardObjects.size() + loop.objectOrder.size() / 16);
    RenderNodeQueue& queue = *context.nodes;
    BatchRenderer batch;
    ShaderPropertySheet properties(kMemTempAlloc);
    batch.Init(properties, queue, false, context.cameraType != 4, false);
    LODFadeState lodFade;
    ResetLODFade(lodFade, &batch, device.GetBuiltinParamValues());
    const bool hasProbes = context.scene != nullptr && (context.scene->lightProbeContext.flags & kLightProbesHavePositions) != 0;
    const Matrix4x4f& view = context.worldToCamera;
    const Vector3f viewDirection(-view.Get(2, 0), -view.Get(2, 1), -view.Get(2, 2));
    const QualitySettings* quality = GetQualitySettingsPtr();
    const float shadowDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : 0.0f;
    DrawKeyRun keys;
    for (uint32_t index : loop.objectOrder)
    {
        RenderObjectData& o = loop.objects[index];
        const RenderNode& node = queue.nodes[size_t(o.nodeIndex)];
        const bool receiver = IsDeferredShadowReceiver(node, o, viewDirection, shadowDistance);
        const int32_t sub = LegacySubShader(o);
        const ShaderLabShader* form = o.shader != nullptr ? o.shader->GetShaderLabShader() : nullptr;
        const SharedMaterialData* material = node.materials[o.materialIndex >> 1].sharedData;
        if (sub < 0 || form == nullptr || material == nullptr || size_t(sub) >= form->subShaders.size())
        {
            if (receiver)
            {
                loop.receiverBounds.Grow(node.transform.worldAABB.GetMin(), node.transform.worldAABB.GetMax());
                loop.forwardReceivesShadows = 1;
            }
            forwardObjects.push_back(o);
            continue;
        }
        o.subShaderIndex = int16_t(sub);
        ApplyLODFade(lodFade, node.lodFade);
        const int32_t lightingMode = CalculateNodeLightingMode(node, hasProbes);
        const uint32_t reference = GetDeferredStencilReference(lightingMode, node.rendererData.lightmapIndex, node.layer, loop.layerChannels);
        const ShaderLabSubShader& subShader = *form->subShaders[size_t(sub)];
        for (size_t p = 0; p < subShader.passes.size(); ++p)
        {
            ShaderLabPass* pass = subShader.passes[p];
            if (!IsEnabledPassOfLightMode(*material, *pass, kLightModePrepassBase))
                continue;
            const DrawKey key = MakeNodeDrawKey(material, pass, sub, node, reference);
            if (const int32_t reason = keys.Advance(key, true); reason != 0)
            {
                BeginDrawKey(batch, passContext, reason, key);
                batch.ApplyShaderPass(passContext, BatchPassKey{material, o.shader, pass, int32_t(p)}, 0, false, false);
                device.SetStencilState(stencil, int32_t(reference | uint32_t(device.GetStencilRefWithoutState())));
            }
            if (receiver)
                loop.receiverBounds.Grow(node.transform.worldAABB.GetMin(), node.transform.worldAABB.GetMax());
            batch.Add(o.nodeIndex, o.subMeshIndex);
        }
    }
    batch.FlushAll();
    SetInstancingKeyword(passContext.keywords, kInstancingKeywordsOff);
    camera.ExecuteCommandBuffers(5, passContext, *context.nodes);
    return normals;
}

RenderTexture* RenderPrePassBaseDepth(PrePassRenderLoop& loop)
{
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    ShaderStateContext& passContext = GetRenderPassContext();
    const RectInt size = DeferredCameraSize(camera);
    RenderTexture* depth = CreateDeferredTemporary(kBasePassDepthTemporary, "Deferred BasePassDepth", size.width, size.height, 2, kRTFormatDepth, 1, 0);
    if (depth == nullptr)
        return nullptr;
    depth->Create();
    SetDeferredTargets(1, &depth, depth->GetDepthSurface(), kSetActiveKeepViewport);
    GraphicsHelper::Clear(kClearTargetColor | kClearTargetDepth | kClearTargetStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, nullptr);
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());

    RenderNodeQueue& queue = *context.nodes;
    BatchRenderer batch;
    ShaderPropertySheet properties(kMemTempAlloc);
    batch.Init(properties, queue, false, false, true);
    for (uint32_t index : loop.objectOrder)
    {
        const RenderObjectData& o = loop.objects[index];
        const ShaderLabShader* form = o.shader != nullptr ? o.shader->GetShaderLabShader() : nullptr;
        const int32_t sub = form != nullptr ? form->bestSubShader[kLegacyPathSubShader] : -1;
        const RenderNode& node = queue.nodes[size_t(o.nodeIndex)];
        const SharedMaterialData* material = node.materials[o.materialIndex >> 1].sharedData;
        if (sub < 0 || material == nullptr || size_t(sub) >= form->subShaders.size())
            continue;
        SetLODFadeDirect(device, passContext, node.lodFade);
        SetWorldTransformSign(device, (node.transform.transformType & kOddNegativeScaleTransform) != 0);
        const ShaderLabSubShader& subShader = *form->subShaders[size_t(sub)];
        for (size_t p = 0; p < subShader.passes.size(); ++p)
            if (IsEnabledPassOfLightMode(*material, *subShader.passes[p], kLightModePrepassBase))
                batch.ApplyPassAndDrawSingle(passContext, BatchPassKey{material, o.shader, subShader.passes[p], int32_t(p)}, o.nodeIndex, o.subMeshIndex,
                                             false);
    }
    SetWorldTransformSign(device, false);
    return depth;
}

RenderTexture* RenderPrePassLighting(PrePassRenderLoop& loop, ShadowPreparationList& lights, RenderTexture* normalsSpec, RenderTexture* depthTexture,
                                     const Vector4f& lightmapFade)
{
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    ShaderStateContext& passContext = GetRenderPassContext();
    Material* material = GetBuiltinDeferredMaterial(kBuiltinShaderLegacyDeferred, 2);
    if (material == nullptr)
        return nullptr;
    if (GetGraphicsCaps().hasDepthTextures)
        BindDeferredDepthSource(passContext, dynamic_cast<RenderTexture*>(camera.GetCurrentTarget()), depthTexture);
    BindDeferredTexture(passContext, "_CameraNormalsTexture", normalsSpec);
    BindDeferredTexture(passContext, "_LastCameraNormalsTexture", normalsSpec);

    DeferredLightPass pass;
    pass.context = &context;
    pass.material = material;
    pass.legacy = true;
    pass.hdr = loop.hdr;
    pass.lightmapFade = lightmapFade;
    pass.layerChannels = &loop.layerChannels;
    pass.forwardReceivesShadows = loop.forwardReceivesShadows != 0;
    pass.passContext = &passContext;
    pass.beforeFirstLight = &MakeLightBuffer;
    pass.user = &loop;
    if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        pass.qualityShadows = quality->GetCurrent().shadows;
        pass.shadowProjection = quality->GetCurrent().shadowProjection;
        pass.shadowmaskMode = quality->GetCurrent().shadowmaskMode;
    }
    RenderDeferredLights(pass, lights);
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    builtins.vectors[kDeferredVecLightmapFade] = Vector4f(lightmapFade.x, lightmapFade.y, 1, 1);
    builtins.changed = 1;
    if (!pass.anyLightDrawn)
    {
        pass.lightBuffer = CreateDeferredTemporary(kLightBufferTemporary, "Fake Light Buffer", kFakeLightBufferSize, kFakeLightBufferSize, 0, 0, 1, 0);
        SetDeferredTargets(1, &pass.lightBuffer, nullptr, kSetActiveDontLoadColor);
        const float neutral = PrePassLightBufferNeutral(loop.hdr);
        GraphicsHelper::Clear(kClearTargetColor, ColorRGBAf(neutral, neutral, neutral, neutral), 1.0f, 0, nullptr);
        device.ClearLoadFlagsOnSurface(CameraDepthSurface(camera));
    }
    return pass.lightBuffer;
}

void RenderPrePassFinal(PrePassRenderLoop& loop, RenderTexture* lightBuffer)
{
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    ShaderStateContext& passContext = GetRenderPassContext();
    device.SetOddNegativeScale(false);
    RenderTexture* target = dynamic_cast<RenderTexture*>(camera.GetCurrentTarget());
    SetDeferredTargets(1, &target, CameraDepthSurface(camera), kSetActiveKeepViewport);
    camera.ClearTarget(false);
    const FastTexturePropertyName name(ResolveFastPropertyName("_LightBuffer"));
    if (lightBuffer != nullptr)
        SetTextureProperty(*lightBuffer, name, passContext.properties);
    else
        passContext.properties.SetTextureAndScaleOffset(name, loop.hdr ? GetBlackTexture() : GetWhiteTexture(), Vector2f(1, 1), Vector2f(0, 0));
    camera.ExecuteCommandBuffers(8, passContext, *context.nodes);
    SetLightmapDecodeValues(Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0), passContext);

    RenderNodeQueue& queue = *context.nodes;
    BatchRenderer batch;
    ShaderPropertySheet properties(kMemTempAlloc);
    batch.Init(properties, queue, false, context.cameraType != 4, false);
    LODFadeState lodFade;
    ResetLODFade(lodFade, &batch, device.GetBuiltinParamValues());
    PerObjectConstants constants;
    InitPerObjectConstants(constants);
    const PassLightmapData& lightmaps = GetPassLightmapData();
    const ForwardLightProbes lightProbes = GetDeferredLightProbes(context.scene);
    const dynamic_array<ProxyVolumeRecord>& proxyVolumes = ProxyVolumesOf(context.scene);
    DrawKeyRun keys;
    for (uint32_t index : loop.objectOrder)
    {
        const RenderObjectData& o = loop.objects[index];
        const int32_t sub = LegacySubShader(o);
        const ShaderLabShader* form = o.shader != nullptr ? o.shader->GetShaderLabShader() : nullptr;
        const RenderNode& node = queue.nodes[size_t(o.nodeIndex)];
        const SharedMaterialData* material = node.materials[o.materialIndex >> 1].sharedData;
        if (sub < 0 || form == nullptr || material == nullptr || size_t(sub) >= form->subShaders.size())
            continue;
        ApplyLODFade(lodFade, node.lodFade);
        SetLightmapScaleOffset(batch, constants, node);
        SetNodeSHForDeferred(batch, constants, passContext, node, lightProbes, proxyVolumes);
        const ShaderLabSubShader& subShader = *form->subShaders[size_t(sub)];
        for (size_t p = 0; p < subShader.passes.size(); ++p)
        {
            ShaderLabPass* pass = subShader.passes[p];
            if (!IsEnabledPassOfLightMode(*material, *pass, kLightModePrepassFinal))
                continue;
            const DrawKey key = MakeNodeDrawKey(material, pass, sub, node, 0);
            if (const int32_t reason = keys.Advance(key, false); reason != 0)
            {
                BeginDrawKey(batch, passContext, reason, key);
                SetupObjectLightmaps(lightmaps, node.rendererData.lightmapIndex, node.rendererData.dynamicLightmapIndex, passContext, false);
                batch.ApplyShaderPass(passContext, BatchPassKey{material, o.shader, pass, int32_t(p)}, 0, false, false);
            }
            batch.Add(o.nodeIndex, o.subMeshIndex);
        }
    }
    batch.FlushAll();
    SetInstancingKeyword(passContext.keywords, kInstancingKeywordsOff);
    camera.ExecuteCommandBuffers(9, passContext, *context.nodes);
}

void DoPrePassRenderLoop(RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& opaque,
                         dynamic_array<RenderObjectData>& forwardObjects, DeferredPassOutput& output)
{
    output = DeferredPassOutput();
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    ShaderStateContext& passContext = GetRenderPassContext();
    PrePassRenderLoop loop;
    loop.context = &context;
    const CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    loop.hdr = stack != nullptr ? stack->hdr : camera.GetHDR() && ActiveTierAllowsHDR();
    loop.objects.assign(opaque.begin(), opaque.end());
    loop.objectOrder.resize_uninitialized(opaque.size());
    for (size_t i = 0; i < opaque.size(); ++i)
        loop.objectOrder[i] = uint32_t(i);
    DeferredSortOrder order{context.nodes->nodes.data(), UseFrontToBackSort(context.cameraState.m_OpaqueSortMode), true};
    std::stable_sort(loop.objects.begin(), loop.objects.end(), order);

    Vector4f fade;
    SetupDeferredShadowFade(results, camera, fade);
    SetDeferredAmbient();
    RenderTexture* cameraTarget = dynamic_cast<RenderTexture*>(camera.GetCurrentTarget());
    if (cameraTarget != nullptr)
        cameraTarget->Create();
    BuildLightLayerChannels(loop.layerChannels, GetLayersExcludedByLights(results.activeLights));
    passContext.stencilAllowed = false;

    RenderTexture* normals = RenderPrePassBase(loop, forwardObjects);
    output.depthTexture = normals;
    loop.receiverBounds.Pad();
    ShadowPreparationList shadows;
    float bounds[6];
    loop.receiverBounds.Get(bounds);
    PrepareLightShadows(shadows, results.activeLights, results, context.lightShadowCache, bounds);

    // The depth source: the camera target's own, or on the ES 2 level the base pass drawn again.
    RenderTexture* depthSource = cameraTarget;
    RenderSurfaceBase* depthSurface = CameraDepthSurface(camera);
    RenderTexture* depthTexture = nullptr;
    const bool gles2 = device.GetRenderer() == kRendererKindGLES2;
    if (gles2)
        if (RenderTexture* baseDepth = RenderPrePassBaseDepth(loop))
        {
            depthSource = depthTexture = baseDepth;
            depthSurface = baseDepth->GetDepthSurface();
            output.depthTexture = baseDepth;
            output.singleTarget = true;
        }
    RenderForwardObjectsDepth(context, depthSource, forwardObjects, DeferredColorSurface(depthSource), depthSurface,
                              (camera.GetDepthTextureMode() & kDepthTextureDepth) != 0);
    if (!gles2)
        if (RenderTexture* resolved = ResolveDeferredDepth(device, camera))
        {
            depthTexture = resolved;
            output.depthTexture = resolved;
            output.singleTarget = true;
        }
    RenderTexture* lightBuffer = RenderPrePassLighting(loop, shadows, normals, depthTexture, fade);
    passContext.stencilAllowed = true;
    if (camera.GetClearStencilAfterLightingPass())
    {
        SetDeferredTargets(1, &cameraTarget, CameraDepthSurface(camera), kSetActiveKeepViewport);
        GraphicsHelper::Clear(kClearTargetStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, nullptr);
    }
    RenderPrePassFinal(loop, lightBuffer);
    if ((camera.GetDepthTextureMode() & kDepthTextureDepthNormals) != 0)
        output.depthNormalsTexture = CombineDepthNormals(context);
    SetDeferredTargets(1, &cameraTarget, CameraDepthSurface(camera), kSetActiveKeepViewport);
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    device.SetOddNegativeScale(false);
    FinishLightShadows(shadows);
}
