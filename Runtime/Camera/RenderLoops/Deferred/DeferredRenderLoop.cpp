#include "Runtime/Camera/RenderLoops/Deferred/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/DepthPass.h"
#include <algorithm>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeBlending.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredReflections.h"
#include "Runtime/Camera/RenderLoops/Deferred/PrePassRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Deferred/ShadowPreparation.h"
#include "Runtime/Camera/RenderLoops/ForwardLights.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ImageEffects/GraphicsBlit.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumes.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderLoops/PerObjectShadingState.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/Camera/RenderLoops/SceneLightmapData.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
constexpr int32_t kDeferredPathSubShader = 4; // the deferred bit of a sub-shader's path mask
constexpr int32_t kRendererKindGLES3 = 11;
constexpr int32_t kRendererKindGLCore = 17;
constexpr uint32_t kDynamicallyScalable = 64;

const ShaderLabShader* FormOf(const Shader* shader) { return shader != nullptr ? shader->GetShaderLabShader() : nullptr; }

void SetKeyword(ShaderStateContext& context, int32_t keyword, bool on)
{
    if (on)
        context.keywords.Enable(keyword);
    else
        context.keywords.Disable(keyword);
}

struct SortJobData
{
    DeferredRenderLoop* loop;
    bool frontToBack;
};

void SortDeferredObjectsJob(void* data)
{
    SortJobData& job = *static_cast<SortJobData*>(data);
    DeferredRenderLoop& loop = *job.loop;
    DeferredSortOrder order{loop.context->nodes->nodes.data(), job.frontToBack, false};
    std::stable_sort(loop.objects.begin(), loop.objects.end(), order);
    VX_DELETE(&job, kMemTempJobAlloc);
}

struct ClassifyJobData
{
    DeferredRenderLoop* loop;
    const DeferredRenderLoopScratch* main;
    uint32_t excludedLayers;
};

void ClassifyDeferredObjectsJob(void* data)
{
    ClassifyJobData& job = *static_cast<ClassifyJobData*>(data);
    ClassifyDeferredObjects(*job.loop, *job.main, job.excludedLayers);
    VX_DELETE(&job, kMemTempJobAlloc);
}

RangedPassScratch* MakeGBufferScratch(void* pass, int32_t, int32_t)
{
    const DeferredRenderLoopScratch& main = *static_cast<const DeferredRenderLoopScratch*>(pass);
    DeferredRenderLoopScratch* scratch = VX_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc, kMemTempJobAlloc, main.passContext, main.context);
    scratch->passContext.stencilAllowed = false;
    scratch->stencilState = main.stencilState;
    scratch->shadowMaskMode = main.shadowMaskMode;
    scratch->mainLightBaked = main.mainLightBaked;
    return scratch;
}

bool AnyShadowMaskLight(const ActiveLights& lights)
{
    for (const ActiveLight& light : lights.lights)
        if (light.lightData != nullptr && IsShadowMaskMixedLight(*light.lightData))
            return true;
    return false;
}

bool IsFrameHDR(Camera& camera)
{
    const CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    return stack != nullptr ? stack->hdr : camera.GetHDR() && ActiveTierAllowsHDR();
}


} // namespace

DeferredRenderLoop::DeferredRenderLoop() : GfxDeviceAsyncCommand::Arg(kMemTempJobAlloc) {}

RenderTexture* CreateDeferredTemporary(int32_t type, const char* name, int32_t width, int32_t height, int32_t depthFormat, int32_t colorFormat,
                                       int32_t readWrite, uint32_t flags)
{
    CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
    if (stack == nullptr)
        return nullptr;
    RenderTexture* texture =
        dynamic_cast<RenderTexture*>(CreateBuiltinTemporary(*stack, type, width, height, depthFormat, colorFormat, readWrite, flags, 1));
    if (texture != nullptr)
    {
        texture->SetName(name);
        texture->SetFilterMode(0);
        texture->Create();
    }
    return texture;
}

void ClassifyDeferredObjects(DeferredRenderLoop& loop, const DeferredRenderLoopScratch& main, uint32_t excludedLayers)
{
    const RenderNodeQueue& queue = *loop.context->nodes;
    const Matrix4x4f& view = loop.context->worldToCamera;
    const Vector3f viewDirection(-view.Get(2, 0), -view.Get(2, 1), -view.Get(2, 2));
    const QualitySettings* quality = GetQualitySettingsPtr();
    const float shadowDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : 0.0f;
    const bool hasProbes = loop.context->scene != nullptr && (loop.context->scene->lightProbeContext.flags & kLightProbesHavePositions) != 0;
    uint32_t layers = 0;
    const size_t n = loop.objectOrder.size();
    loop.forwardFlags.resize_filled(n, 0);
    for (size_t i = 0; i < n; ++i)
    {
        RenderObjectData& o = loop.objects[loop.objectOrder[i]];
        const RenderNode& node = queue.nodes[size_t(o.nodeIndex)];
        const ShaderLabShader* form = FormOf(o.shader);
        int32_t sub = o.subShaderIndex;
        if (sub < 0 && form != nullptr)
            sub = form->bestSubShader[kDeferredPathSubShader];
        o.subShaderIndex = int16_t(sub);
        const bool receiver = IsDeferredShadowReceiver(node, o, viewDirection, shadowDistance);
        const AABB& bounds = node.transform.worldAABB;
        if (sub < 0)
        {
            loop.forwardObjects->push_back(o);
            loop.forwardReceivesShadows |= receiver ? 1 : 0;
            loop.forwardFlags[i] = 1;
            continue;
        }
        if (receiver)
            loop.receiverBounds.Grow(bounds.GetMin(), bounds.GetMax());
        const int32_t lightingMode = CalculateNodeLightingMode(node, hasProbes);
        const uint16_t lightmap = node.rendererData.lightmapIndex;
        const bool forward = ((lightmap <= 0xFFFD || lightingMode >= 2) && main.mainLightBaked != 0) || (lightmap != kLightmapIndexNone && main.shadowMaskMode == 2);
        if (forward)
        {
            loop.forwardObjects->push_back(o);
            loop.forwardFlags[i] = 1;
            loop.forwardReceivesShadows |= receiver ? 1 : 0;
        }
        else if (node.layer < 32)
            layers |= 1u << node.layer;
    }
    BuildLightLayerChannels(loop.layerChannels, layers & excludedLayers);
}

void DeferredGBufferJob(GfxDeviceAsyncCommandArgScratch* base, const void* argument)
{
    DeferredRenderLoopScratch& scratch = *static_cast<DeferredRenderLoopScratch*>(base);
    const DeferredRenderLoop& loop = *static_cast<const DeferredRenderLoop*>(argument);
    RenderNodeQueue& queue = *loop.context->nodes;
    const SharedRendererScene* scene = loop.context->scene;
    GfxDevice& device = GetGfxDevice();
    ShaderStateContext& passContext = scratch.passContext;
    SetLightmapDecodeValues(loop.lightmapDecodeValues, loop.realtimeLightmapDecodeValues, passContext);

    BatchRenderer batch;
    batch.Init(scratch.properties, queue, (loop.flags & kDeferredLoopDynamicBatching) != 0, loop.context->cameraType != 4, false);
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    ProxyVolumeRecord defaultRecord;
    InitDefaultProxyVolumeRecord(defaultRecord);
    ProxyVolumeState proxy;
    ResetProxyVolumeState(proxy, batch, defaultRecord);
    LODFadeState lodFade;
    ResetLODFade(lodFade, &batch, builtins);
    ReflectionProbeState probes;
    ResetReflectionProbeState(probes, batch);
    PerObjectConstants constants;
    InitPerObjectConstants(constants);
    const bool reflections = (loop.flags & kDeferredLoopReflections) != 0;
    if (reflections)
    {
        // The reflection pass supplies reflections; objects see black.
        const uint32_t black = GetBlackCubeTextureID().m_ID;
        WriteBuiltinTexture(builtins, &batch.GetProperties(), kBuiltinTexSpecCube0, black, kTexDimCube);
        WriteBuiltinTexture(builtins, &batch.GetProperties(), kBuiltinTexSpecCube1, black, kTexDimCube);
        WriteBuiltinVector(builtins, &batch.GetProperties(), kBuiltinVecSpecCube0HDR, Vector4f(1, 1, 0, 0));
        WriteBuiltinVector(builtins, &batch.GetProperties(), kBuiltinVecSpecCube0HDR + 4, Vector4f(1, 1, 0, 0));
    }
    else if (scene != nullptr)
        ApplyReflectionProbes(batch, scene->reflectionProbes.m_DefaultReflectionData);
    const ForwardLightProbes lightProbes = GetDeferredLightProbes(scene);
    const bool hasProbes = lightProbes.context != nullptr;
    const dynamic_array<ProxyVolumeRecord>& proxyVolumes = ProxyVolumesOf(scene);
    const NodeReflectionProbeLists reflectionLists = scene != nullptr ? NodeReflectionProbeListsOf(scene->nodeLightProbeLists) : NodeReflectionProbeLists{};
    const PassLightmapData& lightmaps = GetPassLightmapData();

    DrawKeyRun keys;
    int32_t lastProxyIndex = -2, lastLightingMode = -1;
    for (uint32_t i = scratch.firstItem; i < uint32_t(scratch.endItem); ++i)
    {
        const RenderObjectData& o = loop.objects[loop.objectOrder[i]];
        if (o.subShaderIndex < 0 || (loop.forwardFlags[i] & 1) != 0)
            continue;
        const ShaderLabShader* form = FormOf(o.shader);
        const RenderNode& node = queue.nodes[size_t(o.nodeIndex)];
        const SharedMaterialData* material = node.materials[o.materialIndex >> 1].sharedData;
        if (form == nullptr || material == nullptr || size_t(o.subShaderIndex) >= form->subShaders.size())
            continue;
        const int32_t lightingMode = CalculateNodeLightingMode(node, hasProbes);
        SetLightmapScaleOffset(batch, constants, node);
        ApplyLODFade(lodFade, node.lodFade);
        SetNodeSHForDeferred(batch, constants, passContext, node, lightProbes, proxyVolumes);
        if (node.lightProbeProxyVolumeIndex != lastProxyIndex || lightingMode != lastLightingMode)
        {
            ApplyProxyVolume(batch, CopyProxyVolumeRecord(proxyVolumes, node.lightProbeProxyVolumeIndex), lightingMode, node.lightProbeProxyVolumeIndex != -1);
            lastProxyIndex = node.lightProbeProxyVolumeIndex;
            lastLightingMode = lightingMode;
        }
        const bool askOcclusion = scratch.shadowMaskMode == 1 && node.rendererData.lightmapIndex == kLightmapIndexNone;
        SetProbeOcclusion(batch, constants, GetNodeProbeOcclusionForDeferred(node, lightProbes, askOcclusion));
        if (!reflections && scene != nullptr)
        {
            ReflectionProbeBlendInfo reflection;
            GetNodeReflectionProbeData(scene->reflectionProbes.m_DefaultReflectionData, scene->visibleProbes, reflectionLists, node, o.nodeIndex, reflection);
            ApplyReflectionProbesIfChanged(probes, reflection);
        }
        const ShaderLabSubShader& sub = *form->subShaders[size_t(o.subShaderIndex)];
        const uint32_t reference = GetDeferredStencilReference(lightingMode, node.rendererData.lightmapIndex, node.layer, loop.layerChannels);
        for (size_t p = 0; p < sub.passes.size(); ++p)
        {
            ShaderLabPass* pass = sub.passes[p];
            if (!IsEnabledPassOfLightMode(*material, *pass, kLightModeDeferred))
                continue;
            const DrawKey key = MakeNodeDrawKey(material, pass, o.subShaderIndex, node, reference);
            if (const int32_t reason = keys.Advance(key, true); reason != 0)
            {
                BeginDrawKey(batch, passContext, reason, key);
                SetupObjectLightmaps(lightmaps, node.rendererData.lightmapIndex, node.rendererData.dynamicLightmapIndex, passContext, false);
                if (scratch.shadowMaskMode == 1)
                    SetupObjectShadowMask(true, lightmaps, node.rendererData.lightmapIndex, passContext, true);
                else
                {
                    SetupObjectShadowMask(false, lightmaps, node.rendererData.lightmapIndex, passContext, false);
                    passContext.keywords.Disable(kKeywordShadowsShadowmask);
                }
                batch.ApplyShaderPass(passContext, BatchPassKey{material, o.shader, pass, int32_t(p)}, node.drawKind, false, false);
                device.SetStencilState(scratch.stencilState, int32_t(reference | uint32_t(device.GetStencilRefWithoutState())));
            }
            batch.Add(o.nodeIndex, o.subMeshIndex);
        }
    }
    batch.FlushAll();
    SetInstancingKeyword(passContext.keywords, kInstancingKeywordsOff);
    device.SetOddNegativeScale(false);
}

void RenderDeferredGBuffer(DeferredRenderLoop& loop, DeferredGBuffer& gbuffer, JobFence& classifyFence, const DeferredRenderLoopScratch& main,
                           RenderSurfaceBase* depthOverride)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.context->camera;
    device.SetOddNegativeScale(false);
    const_cast<DeferredRenderLoopScratch&>(main).stencilState = device.CreateStencilState(GBufferStencilDescription());

    const RectInt size = DeferredCameraSize(camera);
    RenderTexture* cameraTarget = dynamic_cast<RenderTexture*>(camera.GetCurrentTarget());
    ICameraTargets* targets = GetCameraTargets();
    const uint32_t scalable = cameraTarget != nullptr && targets != nullptr && targets->IsDynamicallyScalable(*cameraTarget) ? kDynamicallyScalable : 0u;
    const int32_t normalsFormat = (GetGraphicsCaps().formatUsage[75] & (1u << kUsageRender)) != 0 ? 8 : 0;
    gbuffer.count = main.shadowMaskMode == 1 ? 5 : 4;
    gbuffer.targets[0] = CreateDeferredTemporary(kGBufferFirstTemporary, "Deferred GBuffer", size.width, size.height, 0, 0, 0, scalable);
    gbuffer.targets[1] = CreateDeferredTemporary(kGBufferFirstTemporary + 1, "Deferred GBuffer", size.width, size.height, 0, 0, 0, scalable);
    gbuffer.targets[2] = CreateDeferredTemporary(kGBufferFirstTemporary + 2, "Deferred GBuffer", size.width, size.height, 0, normalsFormat, 1, scalable);
    gbuffer.targets[3] = gbuffer.hdr ? cameraTarget
                                     : CreateDeferredTemporary(kGBufferFirstTemporary + 3, "Deferred GBuffer", size.width, size.height, 0, normalsFormat, 1, scalable);
    gbuffer.targets[4] =
        gbuffer.count == 5 ? CreateDeferredTemporary(kGBufferShadowMaskTemporary, "Deferred GBuffer", size.width, size.height, 0, 0, 1, scalable) : nullptr;

    RenderSurfaceBase* depth = depthOverride != nullptr ? depthOverride : CameraDepthSurface(camera);
    const bool clearNothing = camera.GetClearFlags() == kCameraClearNothing;
    const uint32_t loadFlags = clearNothing ? (kSetActiveDontLoadColor | kSetActiveKeepViewport) : (kSetActiveDontLoadColor | kSetActiveDontLoadDepth | kSetActiveKeepViewport);
    const uint32_t clearFlags = clearNothing ? kClearTargetColor : (kClearTargetColor | kClearTargetDepth | kClearTargetStencil);
    if (gbuffer.hdr)
    {
        SetDeferredTargets(1, &gbuffer.targets[3], depth, 0);
        camera.ClearTarget(false);
    }
    if (gbuffer.count == 5)
    {
        SetDeferredTargets(1, &gbuffer.targets[4], depth, loadFlags);
        GraphicsHelper::Clear(kClearTargetColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0, nullptr);
    }
    RenderTexture* cleared[4];
    int32_t clearCount = 0;
    for (int32_t i = 0; i < 4; ++i)
        if (!(i == 3 && gbuffer.hdr))
            cleared[clearCount++] = gbuffer.targets[i];
    if (camera.IsStereoEnabled() && device.GetSinglePassStereo() == 0)
        for (int32_t i = 0; i < clearCount; ++i)
        {
            SetDeferredTargets(1, &cleared[i], depth, loadFlags);
            GraphicsHelper::Clear(clearFlags, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, nullptr);
        }
    SetDeferredTargets(clearCount, cleared, depth, loadFlags);
    GraphicsHelper::Clear(clearFlags, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, nullptr);
    if (gbuffer.hdr || gbuffer.count == 5)
        SetDeferredTargets(gbuffer.count, gbuffer.targets, depth, kSetActiveKeepViewport);

    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    ShaderStateContext& passContext = GetRenderPassContext();
    camera.ExecuteCommandBuffers(4, passContext, *loop.context->nodes);
    // Lightmap snapshot for the jobs; the jobs read the decode values of the loop.
    RefreshPassLightmapData();
    if (loop.context->scene != nullptr)
        loop.context->scene->nodeLightProbeLists.Sync();
    const BuildSettings* build = GetBuildSettingsPtr();
    loop.flags = uint8_t((loop.flags & ~kDeferredLoopDynamicBatching) | (build == nullptr || build->enableDynamicBatching ? kDeferredLoopDynamicBatching : 0));

    PassJobs jobs;
    jobs.itemCount = int32_t(loop.objectOrder.size());
    jobs.makeScratch = &MakeGBufferScratch;
    jobs.pass = const_cast<DeferredRenderLoopScratch*>(&main);
    jobs.job = &DeferredGBufferJob;
    jobs.argument = &loop;
    JobFence dependency = classifyFence;
    RunPassJobs(device, jobs, dependency);

    camera.ExecuteCommandBuffers(5, passContext, *loop.context->nodes);
}

RenderTexture* ResolveDeferredDepth(GfxDevice& device, Camera& camera)
{
    if (device.GetRenderer() != kRendererKindGLES3 && device.GetRenderer() != kRendererKindGLCore)
        return nullptr;
    const RectInt size = DeferredCameraSize(camera);
    RenderTexture* depth = CreateDeferredTemporary(kDeferredDepthTemporary, "Deferred Depth", size.width, size.height, 2, 1, 1, 4);
    if (depth == nullptr)
        return nullptr;
    RenderSurfaceBase* active = CameraDepthSurface(camera);
    device.ResolveDepthIntoTexture(active, depth->GetDepthSurface());
    return depth;
}

void DeferredFinalPass(DeferredRenderLoop& loop, RenderTexture* lightBuffer, RenderSurfaceBase* depthOverride)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *loop.context->camera;
    ShaderStateContext& passContext = GetRenderPassContext();
    RenderTexture* target = dynamic_cast<RenderTexture*>(camera.GetCurrentTarget());
    SetDeferredTargets(1, &target, depthOverride != nullptr ? depthOverride : CameraDepthSurface(camera), kSetActiveKeepViewport);
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    passContext.properties.SetFloat(ResolveFastPropertyName("_StencilNonBackground"), 0, 128.0f);
    camera.ClearTarget(false);
    const FastTexturePropertyName name(ResolveFastPropertyName("_LightBuffer"));
    if (lightBuffer != nullptr)
        SetTextureProperty(*lightBuffer, name, passContext.properties);
    else
        passContext.properties.SetTextureAndScaleOffset(name, GetWhiteTexture(), Vector2f(1, 1), Vector2f(0, 0));
    camera.ExecuteCommandBuffers(8, passContext, *loop.context->nodes);
    if (Material* material = GetBuiltinDeferredMaterial(kBuiltinShaderDeferredShading, 2))
        BlitWithMaterial(passContext, nullptr, target, 0, *material, 1, 0, -1, Vector2f(1, 1), Vector2f(0, 0));
    camera.ExecuteCommandBuffers(9, passContext, *loop.context->nodes);
    device.SetWireframe(wireframe);
}

void DoDeferredRenderLoop(RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& opaque,
                          dynamic_array<RenderObjectData>& forwardObjects, DeferredPassOutput& output)
{
    ShaderStateContext& passContext = GetRenderPassContext();
    const ShaderKeywordSet savedKeywords = passContext.keywords;
    output = DeferredPassOutput();
    Material* shading = GetBuiltinDeferredMaterial(kBuiltinShaderDeferredShading, 2);
    if (shading == nullptr)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();

    DeferredRenderLoop* loop = VX_NEW(DeferredRenderLoop, kMemTempJobAlloc);
    loop->context = &context;
    loop->forwardObjects = &forwardObjects;
    loop->objects.assign(opaque.begin(), opaque.end());
    loop->objectOrder.resize_uninitialized(opaque.size());
    for (size_t i = 0; i < opaque.size(); ++i)
        loop->objectOrder[i] = uint32_t(i);

    SortJobData* sort = VX_NEW(SortJobData, kMemTempJobAlloc);
    *sort = SortJobData{loop, UseFrontToBackSort(context.cameraState.m_OpaqueSortMode)};
    JobFence sortFence;
    ScheduleJob(sortFence, &SortDeferredObjectsJob, sort);

    const ActiveLights& lights = results.activeLights;
    DeferredRenderLoopScratch* main = VX_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc, kMemTempJobAlloc, passContext, &context);
    main->mainLightBaked = lights.hasMainLight && !lights.lights.empty() && lights.lights[0].effectiveBakeType == 1 ? 1 : 0;
    if (AnyShadowMaskLight(lights))
        main->shadowMaskMode = GetGraphicsCaps().supportedRenderTargetCount > 4 ? 1 : 2;

    ClassifyJobData* classify = VX_NEW(ClassifyJobData, kMemTempJobAlloc);
    *classify = ClassifyJobData{loop, main, GetLayersExcludedByLights(lights)};
    JobFence classifyFence;
    ScheduleJobDepends(classifyFence, &ClassifyDeferredObjectsJob, classify, sortFence);

    Vector4f fade;
    SetupDeferredShadowFade(results, camera, fade);
    SetDeferredAmbient();
    RenderTexture* cameraTarget = dynamic_cast<RenderTexture*>(camera.GetCurrentTarget());
    if (cameraTarget != nullptr)
        cameraTarget->Create();

    bool reflectionsEnabled = false;
    Material* reflections = GetBuiltinDeferredMaterial(kBuiltinShaderDeferredReflections, 1, &reflectionsEnabled);
    if (reflections != nullptr && reflectionsEnabled)
        loop->flags |= kDeferredLoopReflections;
    passContext.stencilAllowed = false;

    RenderSurfaceBase* depthOverride = camera.GetTargetDepthBuffer();
    DeferredGBuffer gbuffer;
    gbuffer.hdr = IsFrameHDR(camera);
    RenderDeferredGBuffer(*loop, gbuffer, classifyFence, *main, depthOverride);
    output.depthTexture = gbuffer.targets[0];
    SyncJobFence(classifyFence);
    loop->receiverBounds.Pad();

    ShadowPreparationList shadows;
    float bounds[6];
    loop->receiverBounds.Get(bounds);
    PrepareLightShadows(shadows, lights, results, context.lightShadowCache, bounds);

    const GraphicsCaps& caps = GetGraphicsCaps();
    RenderForwardObjectsDepth(context, gbuffer.targets[0], forwardObjects, DeferredColorSurface(gbuffer.targets[0]),
                              depthOverride != nullptr ? depthOverride : CameraDepthSurface(camera), (camera.GetDepthTextureMode() & kDepthTextureDepth) != 0);
    if (RenderTexture* resolved = ResolveDeferredDepth(device, camera))
    {
        output.depthTexture = resolved;
        output.singleTarget = true;
    }
    if (caps.hasDepthTextures)
        BindDeferredDepthSource(passContext, cameraTarget, dynamic_cast<RenderTexture*>(output.singleTarget ? output.depthTexture : nullptr));
    static const char* const kGBufferNames[kMaxGBufferTargets] = {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2",
                                                                  "_CameraGBufferTexture3", "_CameraGBufferTexture4"};
    for (int32_t i = 0; i < gbuffer.count; ++i)
        if (!(i == 3 && gbuffer.hdr))
            BindDeferredTexture(passContext, kGBufferNames[i], gbuffer.targets[i]);
    BindDeferredTexture(passContext, "_CameraNormalsTexture", gbuffer.targets[2]);
    BindDeferredTexture(passContext, "_LastCameraNormalsTexture", gbuffer.targets[2]);

    if ((loop->flags & kDeferredLoopReflections) != 0)
    {
        RenderTexture* buffer = RenderDeferredReflections(*loop->context, gbuffer.hdr);
        CompositeDeferredReflections(*loop->context, buffer, gbuffer.targets[3], gbuffer.hdr);
    }

    const QualitySettings* quality = GetQualitySettingsPtr();
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    builtins.vectors[kDeferredVecLightmapFade] = fade;
    builtins.changed = 1;
    DeferredLightPass pass;
    pass.context = &context;
    pass.material = shading;
    pass.hdr = gbuffer.hdr;
    pass.lightBuffer = gbuffer.targets[3];
    pass.depth = depthOverride;
    pass.lightmapFade = fade;
    pass.layerChannels = &loop->layerChannels;
    pass.forwardReceivesShadows = loop->forwardReceivesShadows != 0;
    pass.passContext = &passContext;
    if (quality != nullptr)
    {
        pass.qualityShadows = quality->GetCurrent().shadows;
        pass.shadowProjection = quality->GetCurrent().shadowProjection;
        pass.shadowmaskMode = quality->GetCurrent().shadowmaskMode;
    }
    RenderDeferredLights(pass, shadows);

    passContext.stencilAllowed = true;
    const bool cubemapStereo = passContext.keywords.IsEnabled(kKeywordStereoCubemapRender);
    passContext.keywords.Disable(kKeywordStereoCubemapRender);
    if (gbuffer.hdr)
    {
        camera.ExecuteCommandBuffers(8, passContext, *context.nodes);
        camera.ExecuteCommandBuffers(9, passContext, *context.nodes);
    }
    else
        DeferredFinalPass(*loop, gbuffer.targets[3], depthOverride);

    SetDeferredTargets(1, &cameraTarget, depthOverride != nullptr ? depthOverride : CameraDepthSurface(camera), kSetActiveKeepViewport);
    if (camera.GetClearStencilAfterLightingPass())
        GraphicsHelper::Clear(kClearTargetStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, nullptr);
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    device.SetOddNegativeScale(false);
    builtins.vectors[kBuiltinVecWorldTransformParams].w = 1.0f;
    builtins.changed = 1;
    FinishLightShadows(shadows);
    if ((camera.GetDepthTextureMode() & kDepthTextureDepthNormals) != 0)
        output.depthNormalsTexture = CombineDepthNormals(context);

    main->Release();
    loop->Release();
    passContext.keywords = savedKeywords;
    SetKeyword(passContext, kKeywordStereoCubemapRender, cubemapStereo);
}

namespace
{
RuntimeInitCleanupNode s_DeferredNode;
void Install(void*) { InstallDeferredRenderLoops(); }
void Uninstall(void*) { UninstallDeferredRenderLoops(); }
} // namespace

void InstallDeferredRenderLoops()
{
    GetRenderLoopPasses().deferred = &DoDeferredRenderLoop;
    GetRenderLoopPasses().legacyDeferred = &DoPrePassRenderLoop;
}

void UninstallDeferredRenderLoops()
{
    ClearOwnEntry(GetRenderLoopPasses().deferred, &DoDeferredRenderLoop);
    ClearOwnEntry(GetRenderLoopPasses().legacyDeferred, &DoPrePassRenderLoop);
}

REGISTER_RUNTIME_INIT_CLEANUP(s_DeferredNode, Install, Uninstall, 0, nullptr);
