#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/IXRCameraDevice.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/LightProbeProxyVolumes.h"
#include "Runtime/Camera/RenderLoops/LightWriters.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderLoops/PerObjectShadingState.h"
#include "Runtime/Camera/RenderLoops/SceneLightmapData.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeBlending.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"


namespace
{
constexpr int32_t kVertexLitPath = 0;
constexpr float kFadeEpsilon = 1e-6f;
enum : int32_t
{
    kMatWorldToShadow0 = 6,
    kVecLightPositionRange = 42,
    kVecLightProjectionParams = 43,
    kVecLightmapFade = 45,
    kVecShadowOffsets0 = 48,
    kVecLightShadowData = 52,
};

void GrowBounds(MinMaxAABB& box, const AABB& bounds)
{
    const Vector3f lo = bounds.GetMin(), hi = bounds.GetMax();
    box.min = Vector3f(std::min(box.min.x, lo.x), std::min(box.min.y, lo.y), std::min(box.min.z, lo.z));
    box.max = Vector3f(std::max(box.max.x, hi.x), std::max(box.max.y, hi.y), std::max(box.max.z, hi.z));
}

const ForwardShadowLight* FindShadow(const ForwardShaderRenderLoop& loop, const ActiveLight* light)
{
    if (light == nullptr)
        return nullptr;
    if (loop.mainShadow.light == light)
        return &loop.mainShadow;
    for (const ForwardShadowLight& entry : loop.shadowLights)
        if (entry.light == light)
            return &entry;
    return nullptr;
}

// The light's shadow keywords when its receiver constants are set, else none.
void SetupObjectShadowReceiver(const ForwardShaderRenderLoop& loop, const ActiveLight& light, const ForwardShadowLight* shadow, ShaderStateContext& context)
{
    if (shadow != nullptr && SetupShadowReceiverConstants(light, *shadow, context))
        SetLightShadowKeywords(context, light.lightType, light.lightData->shadows.m_Type, loop.shadowProjection, shadow->screenSpace,
                               (loop.flags & kForwardLoopSoftShadows) != 0 ? 1 : 0);
    else
        ClearShadowKeywords(context);
}

bool UsesProbes(const ForwardLightsBlock& block) { return block.lightingMode >= 2 && block.lightingMode <= 4; }

const ShaderLabShader* FormOf(const Shader* shader) { return shader != nullptr ? shader->GetShaderLabShader() : nullptr; }

// Same lights with the same fades: the passes' light constants need no new write.
bool SameLightBlocks(const ForwardLightsBlock& a, const ForwardLightsBlock& b)
{
    if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount || a.vertexLightCount != b.vertexLightCount || UsesProbes(a) != UsesProbes(b))
        return false;
    const int32_t n = a.pixelLightCount + a.vertexLightCount;
    for (int32_t i = 0; i < n; ++i)
        if (a.GetLights()[i] != b.GetLights()[i] || std::abs(a.GetOcclusion()[i] - b.GetOcclusion()[i]) > kFadeEpsilon)
            return false;
    return std::abs(a.pixelToVertexFade - b.pixelToVertexFade) <= kFadeEpsilon && std::abs(a.vertexToSHFade - b.vertexToSHFade) <= kFadeEpsilon &&
           std::abs(a.mainLightOcclusion - b.mainLightOcclusion) <= kFadeEpsilon;
}

struct ForwardDrawKey
{
    const SharedMaterialData* material = nullptr;
    const Shader* shader = nullptr;
    const ShaderLabPass* pass = nullptr;
    uint32_t flagWord = 0;
    uint32_t lightmapWord = 0;
    uint32_t customProperties = 0;
    const ForwardLightsBlock* block = nullptr;
};

bool SameDrawState(const ForwardDrawKey& a, const ForwardDrawKey& b)
{
    return a.material == b.material && a.shader == b.shader && a.pass == b.pass && a.flagWord == b.flagWord && a.lightmapWord == b.lightmapWord &&
           a.customProperties == b.customProperties && a.block != nullptr && b.block != nullptr && SameLightBlocks(*a.block, *b.block);
}

class ForwardScratch : public RangedPassScratch
{
public:
    using RangedPassScratch::RangedPassScratch;
    int32_t queueEnd = 0;
};

RangedPassScratch* MakeForwardScratch(void* pass, int32_t, int32_t)
{
    ForwardShaderRenderLoop& loop = *static_cast<ForwardShaderRenderLoop*>(pass);
    ForwardScratch* scratch = VX_NEW(ForwardScratch, kMemTempJobAlloc, kMemTempJobAlloc, GetRenderPassContext(), loop.context);
    scratch->callbackNodeCursor = loop.context->nodes->nodeCount;
    scratch->currentQueue = loop.firstQueue;
    scratch->queueEnd = loop.queueEnd;
    return scratch;
}

// Walks the queue-callback nodes from a job's cursor: steps over those below a queue, or runs
// those up to one.
struct CallbackNodeWalk
{
    RenderNodeQueue& queue;
    int32_t cursor;
    const int32_t end;

    void SkipBelow(int32_t renderQueue)
    {
        while (cursor < end && queue.GetCallbackNodeQueue(cursor) < renderQueue)
            ++cursor;
    }
    // Runs the nodes whose queue is below `limit` (or equal to it when `inclusive`).
    template <class BeforeEach>
    void Run(int32_t limit, bool inclusive, ShaderStateContext& passContext, BeforeEach before)
    {
        for (; cursor < end; ++cursor)
        {
            const int32_t q = queue.GetCallbackNodeQueue(cursor);
            if (inclusive ? q > limit : q >= limit)
                break;
            const RenderNode& node = queue.nodes[size_t(cursor)];
            if (node.nodeKind == kRendererRenderNode || node.drawCallback == nullptr)
                continue;
            before();
            node.drawCallback(node, 0, &passContext);
        }
    }
};

void ForwardDrawJob(GfxDeviceAsyncCommandArgScratch* base, const void* argument)
{
    ForwardScratch& scratch = *static_cast<ForwardScratch*>(base);
    const ForwardShaderRenderLoop& loop = *static_cast<const ForwardShaderRenderLoop*>(argument);
    RenderNodeQueue& queue = *loop.context->nodes;
    GfxDevice& device = GetGfxDevice();
    ShaderStateContext& passContext = scratch.passContext;
    const bool scissor = device.IsScissorEnabled();
    const RectInt scissorRect = device.GetScissorRect();

    BatchRenderer batch;
    batch.Init(scratch.properties, queue, (loop.flags & kForwardLoopDynamicBatching) != 0, (loop.flags & kForwardLoopInstancing) != 0, false);
    batch.SetGrabPasses(&loop.grabPasses);
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    ReflectionProbeState probes;
    ResetReflectionProbeState(probes, batch);
    const NodeReflectionProbeLists reflectionLists =
        loop.context->scene != nullptr ? NodeReflectionProbeListsOf(loop.context->scene->nodeLightProbeLists) : NodeReflectionProbeLists{};
    ProxyVolumeRecord defaultRecord;
    InitDefaultProxyVolumeRecord(defaultRecord);
    ProxyVolumeState proxy;
    ResetProxyVolumeState(proxy, batch, defaultRecord);
    PerObjectConstants constants;
    InitPerObjectConstants(constants);
    LODFadeState lodFade;
    ResetLODFade(lodFade, &batch, builtins);

    ForwardDrawKey last;
    bool lastWasAdd = false;
    CallbackNodeWalk callbacks{queue, scratch.callbackNodeCursor, queue.GetCallbackNodeEnd()};
    callbacks.SkipBelow(scratch.currentQueue);
    // A callback draws on its own: the next item applies its pass again.
    const auto beforeCallback = [&] {
        SetInstancingKeyword(passContext.keywords, kInstancingKeywordsOff);
        last = ForwardDrawKey();
        lastWasAdd = false;
    };
    bool defaultSHWritten = false;
    int32_t lastProxyIndex = -2;
    bool lastProxyProbes = false;
    for (int32_t i = scratch.firstItem; i < scratch.endItem; ++i)
    {
        const ForwardPassItem& item = loop.items[size_t(i)];
        const RenderObjectData& record = loop.records[size_t(item.recordIndex)];
        const RenderNode& node = queue.nodes[size_t(record.nodeIndex)];
        const int32_t materialSlot = record.materialIndex >> 1;
        const SharedMaterialData* material = node.materials[materialSlot].sharedData;
        const ShaderLabShader* form = FormOf(record.shader);
        if (material == nullptr || form == nullptr)
            continue;
        const int32_t passIndex = int32_t(item.flags & kPassItemPassIndexMask);
        ShaderLabPass* pass = form->GetPass(record.subShaderIndex, passIndex);
        const int32_t lightMode = int32_t((item.flags >> kForwardItemLightModeShift) & 0xFF);
        const ForwardLightsBlock& block = loop.GetLightBlock(item.recordIndex);
        if (record.renderQueue > scratch.currentQueue)
        {
            batch.FlushAll();
            callbacks.Run(record.renderQueue, true, passContext, beforeCallback);
            scratch.currentQueue = record.renderQueue;
        }

        const bool mirrored = (node.transform.transformType & kOddNegativeScaleTransform) != 0;
        const bool lodFading = node.lodFade != 0.0f;
        ForwardDrawKey key;
        key.material = material;
        key.shader = record.shader;
        key.pass = pass;
        const bool mainShadowed = loop.receivesMainShadow[size_t(item.recordIndex)] != 0 && loop.mainShadow.shadowMap.m_ID != 0;
        key.flagWord = uint32_t(record.subShaderIndex & 0x7FFF) | (mirrored ? 1u << 15 : 0u) | (lodFading ? 1u << 16 : 0u) | (mainShadowed ? 1u << 17 : 0u);
        key.lightmapWord = uint32_t(node.rendererData.lightmapIndex) | uint32_t(node.rendererData.dynamicLightmapIndex) << 16;
        key.customProperties = NodeCustomPropertiesHash(node, materialSlot);
        key.block = &block;
        const bool isAdd = lightMode == kLightModeForwardAdd;
        const bool apply = isAdd || lastWasAdd || !SameDrawState(key, last);
        lastWasAdd = isAdd;
        last = key;
        if (apply)
        {
            batch.Flush(kBatchBreakPass);
            SetLODCrossFadeKeyword(passContext, lodFading);
            SetWorldTransformSign(device, mirrored);
        }

        // Per-object constants.
        SetLightmapScaleOffset(batch, constants, node);
        if (lightMode == kLightModeVertexLM)
            SetLightmapMatrix(batch, node);
        ApplyLODFade(lodFade, node.lodFade);
        if (const SharedRendererScene* scene = loop.context->scene)
        {
            ReflectionProbeBlendInfo reflection;
            GetNodeReflectionProbeData(scene->reflectionProbes.m_DefaultReflectionData, scene->visibleProbes, reflectionLists, node, record.nodeIndex, reflection);
            ApplyReflectionProbesIfChanged(probes, reflection);
        }
        if (lightMode == kLightModeForwardBase)
        {
            SetSH(batch, constants, passContext, block.shVectors, UsesProbes(block));
            defaultSHWritten = false;
        }
        else if (!defaultSHWritten)
        {
            Vector4f sh[7];
            GetDefaultSH(sh);
            SetSH(batch, constants, passContext, sh, false);
            defaultSHWritten = true;
        }
        const BatchPassKey passKey{material, record.shader, pass, passIndex};
        if (isAdd)
        {
            const int32_t first = 0;
            for (int32_t l = first; l < block.pixelLightCount; ++l)
            {
                const ActiveLight& light = *block.GetLights()[l];
                float fade = block.GetOcclusion()[l];
                if (l == block.pixelLightCount - 1)
                    fade *= block.pixelToVertexFade;
                SetLightTypeKeywords(light, passContext);
                SetPixelLightProperties(light, passContext, nullptr, loop.defaultSpotCookie, loop.defaultAttenuation, fade);
                const bool scissored = light.lightType != kLightDirectional;
                if (scissored)
                {
                    const RectInt v = device.GetViewport();
                    const LightScreenExtents extents{{light.screenRects[0], light.screenRects[1]}};
                    SetLightScissorRect(extents, loop.context->stereoEyeMode != 3, Rectf{float(v.x), float(v.y), float(v.width), float(v.height)}, false,
                                        device.GetCurrentTargetWidth(), device);
                }
                SetupObjectShadowReceiver(loop, light, FindShadow(loop, &light), passContext);
                batch.ApplyPassAndDrawSingle(passContext, passKey, record.nodeIndex, record.subMeshIndex, false);
                if (scissored)
                    SetOrDisableScissor(scissor, scissorRect, device);
            }
            continue;
        }
        if (loop.hasProbePositions)
        {
            const int32_t proxyIndex = node.lightProbeProxyVolumeIndex;
            if (proxyIndex != lastProxyIndex || UsesProbes(block) != lastProxyProbes)
            {
                ApplyProxyVolume(batch, CopyProxyVolumeRecord(ProxyVolumesOf(loop.context->scene), proxyIndex), block.lightingMode, proxyIndex != -1);
                lastProxyIndex = proxyIndex;
                lastProxyProbes = UsesProbes(block);
            }
        }
        if (apply)
        {
            if (lightMode == kLightModeVertex || lightMode == kLightModeVertexLM)
            {
                device.SetWorldMatrix(Matrix4x4f::identity);
                SetVertexLitLights(block, passContext);
            }
            else if (lightMode == kLightModeForwardBase)
            {
                SetForwardBaseLights(block, passContext, loop.defaultSpotCookie, loop.defaultAttenuation);
                if (mainShadowed && block.mainLight != nullptr)
                    SetupObjectShadowReceiver(loop, *block.mainLight, FindShadow(loop, block.mainLight), passContext);
                else
                    ClearShadowKeywords(passContext);
                if (block.mainLight == nullptr)
                    passContext.keywords.Disable(kKeywordShadowsShadowmask);
            }
            SetupObjectLightmaps(GetPassLightmapData(), node.rendererData.lightmapIndex, node.rendererData.dynamicLightmapIndex, passContext, false);
            batch.ApplyShaderPass(passContext, passKey, node.drawKind, (item.flags & kForwardItemMultiPass) != 0, false);
        }
        if (lightMode == kLightModeForwardBase)
        {
            const Vector4f* color = block.mainLight != nullptr ? &block.mainLight->lightData->renderValues.color : nullptr;
            SetLightColor(batch, constants, color, block.mainLightOcclusion);
        }
        batch.Add(record.nodeIndex, record.subMeshIndex);
    }
    batch.FlushAll();
    if (scratch.isLast)
    {
        callbacks.SkipBelow(scratch.currentQueue);
        callbacks.Run(scratch.queueEnd, false, passContext, beforeCallback);
    }
    SetInstancingKeyword(passContext.keywords, kInstancingKeywordsOff);
    device.SetOddNegativeScale(false);
    ClearShadowKeywords(passContext);
    if (scissor)
        device.SetScissorRect(scissorRect);
    else
        device.DisableScissor();
}

void RenderForwardPass(ForwardShaderRenderLoop& loop, bool forwardOnly, bool clearTarget, bool opaque, uint32_t extraFlags, JobFence& sortFence)
{
    RenderLoopContext& context = *loop.context;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    ShaderStateContext& passContext = GetRenderPassContext();
    ClearShadowKeywords(passContext);
    IForwardShadowMaps* maps = GetForwardShadowMaps();
    const bool shadowed = loop.mainShadow.light != nullptr || !loop.shadowLights.empty();
    if (shadowed)
    {
        loop.flags |= kForwardLoopShadows;
        if (maps != nullptr)
        {
            if (loop.mainShadow.light != nullptr)
            {
                MinMaxAABB& r = loop.mainShadow.receivers;
                r.min = r.min - Vector3f(0.01f, 0.01f, 0.01f);
                r.max = r.max + Vector3f(0.01f, 0.01f, 0.01f);
            }
            auto render = [&](ForwardShadowLight& entry) {
                if (entry.light != nullptr && !maps->RenderLightShadow(context, *loop.cullResults, entry))
                    entry.shadowMap = TextureID{0};
            };
            render(loop.mainShadow);
            for (ForwardShadowLight& entry : loop.shadowLights)
                render(entry);
            camera.SetupRender(passContext, int32_t(4u | extraFlags));
        }
    }

    device.SetViewMatrix(context.worldToCamera);
    if (clearTarget)
        camera.ClearTarget(false);
    else
        device.ClearLoadFlagsOnActiveTargets();
    if (IForwardEnvironment* environment = GetForwardEnvironment())
        environment->SetupAmbient();
    if (opaque && (extraFlags & kNoXRViewportNotification) == 0)
        if (IXRCameraDevice* xr = gXRCameraDevice.Get())
            xr->SetViewportRect(camera.GetNormalizedViewportRect());
    camera.ExecuteCommandBuffers(opaque ? 10 : 16, passContext, *context.nodes);

    const BuildSettings* build = GetBuildSettingsPtr();
    const bool dynamicBatching = (build == nullptr || build->enableDynamicBatching) && !forwardOnly;
    loop.flags = uint8_t((loop.flags & ~(kForwardLoopDynamicBatching | kForwardLoopInstancing)) | (dynamicBatching ? kForwardLoopDynamicBatching : 0) |
                         (context.cameraType != 4 ? kForwardLoopInstancing : 0));

    loop.firstQueue = opaque ? 0 : 2501;
    loop.queueEnd = opaque ? 2501 : 5000;
    PassJobs jobs;
    PassRangeStarts starts;
    RenderNodeQueue& nodes = *context.nodes;
    if (nodes.GetCallbackNodeEnd() > nodes.nodeCount && device.GetGraphicsJobSplitCount() > 1)
    {
        // Ranges past the first start where the callbacks before them left off.
        SyncJobFence(sortFence);
        loop.itemQueues.resize_uninitialized(loop.items.size());
        for (size_t i = 0; i < loop.items.size(); ++i)
            loop.itemQueues[i] = loop.records[size_t(loop.items[i].recordIndex)].renderQueue;
        starts.itemQueues = loop.itemQueues.data();
        starts.callbackNodeQueues = nodes.callbackNodeQueues.data();
        starts.callbackNodeBegin = nodes.nodeCount;
        starts.callbackNodeEnd = nodes.GetCallbackNodeEnd();
        starts.firstQueue = loop.firstQueue;
        jobs.rangeStarts = &starts;
    }
    jobs.itemCount = int32_t(loop.items.size());
    jobs.singleRange = (loop.flags & kForwardLoopOneRange) != 0;
    jobs.makeScratch = &MakeForwardScratch;
    jobs.pass = &loop;
    jobs.job = &ForwardDrawJob;
    jobs.argument = &loop;
    RunPassJobs(device, jobs, sortFence);

    device.SetViewMatrix(context.worldToCamera);
    camera.ExecuteCommandBuffers(opaque ? 11 : 17, passContext, *context.nodes);
    if (shadowed && maps != nullptr)
        maps->ReleaseShadowResources(context);
}
} // namespace

ForwardShaderRenderLoop::ForwardShaderRenderLoop() : GfxDeviceAsyncCommand::Arg(kMemTempJobAlloc) {}

void AddShadowReceiverBounds(const AABB& bounds, const ActiveLight& light, const Vector3f& cameraPosition, const Vector3f& viewDirection,
                             float shadowDistance, dynamic_array<ForwardShadowLight>& shadowLights)
{
    for (ForwardShadowLight& entry : shadowLights)
        if (entry.light == &light)
        {
            GrowBounds(entry.receivers, bounds);
            return;
        }
    if (light.lightType != kLightDirectional)
    {
        const float range = light.lightData != nullptr ? light.lightData->range : light.range;
        const float along = Dot(light.position - cameraPosition, viewDirection);
        if (along + shadowDistance < -range)
            return;
    }
    ForwardShadowLight& entry = shadowLights.emplace_back();
    entry.light = &light;
    GrowBounds(entry.receivers, bounds);
}

bool SetupShadowReceiverConstants(const ActiveLight& light, const ForwardShadowLight& shadow, ShaderStateContext& passContext)
{
    if (shadow.shadowMap.m_ID == 0)
        return false;
    BuiltinParamValues& b = GetGfxDevice().GetBuiltinParamValues();
    b.matrices[kMatWorldToShadow0] = shadow.worldToShadow;
    const SharedLightData& data = *light.lightData;
    passContext.properties.SetTextureFromId(ResolveFastPropertyName("_ShadowMapTexture"), shadow.shadowMap,
                                            light.lightType == kLightPoint && !shadow.screenSpace ? kTexDimCube : kTexDim2D, 0);
    if (light.lightType == kLightPoint)
    {
        const Vector3f p = data.GetPosition();
        b.vectors[kVecLightPositionRange] = Vector4f(p.x, p.y, p.z, 1.0f / data.range);
        const float e = data.range * 1.01f;
        const float n = std::max(data.shadows.m_NearPlane, std::min(data.range * 0.01f, 0.1f));
        b.vectors[kVecLightProjectionParams] = Vector4f(data.shadows.m_Bias, e / (n - e), e * n / (n - e), 0.97f);
    }
    const Vector4f shadowData(1.0f - data.shadows.m_Strength, 0.0f, 0.0f, 0.0f);
    b.vectors[kVecLightmapFade] = shadowData;
    b.vectors[kVecLightShadowData] = shadowData;
    const float w = float(std::max(shadow.width, 1)), h = float(std::max(shadow.height, 1));
    b.vectors[kVecShadowOffsets0] = Vector4f(-0.5f / w, -0.5f / h, 0, 0);
    b.vectors[kVecShadowOffsets0 + 1] = Vector4f(0.5f / w, -0.5f / h, 0, 0);
    b.vectors[kVecShadowOffsets0 + 2] = Vector4f(-0.5f / w, 0.5f / h, 0, 0);
    b.vectors[kVecShadowOffsets0 + 3] = Vector4f(0.5f / w, 0.5f / h, 0, 0);
    b.changed = 1;
    return true;
}

bool ShouldRenderForwardPass(bool softVegetation, uint32_t passOptions, int32_t lightMode, bool lightmapped, bool vertexLit,
                             bool hasAdditionalPixelLights, const SharedMaterialData* material)
{
    if ((passOptions & kPassOptionSoftVegetation) != 0 && !softVegetation)
        return false;
    bool accepted;
    if (vertexLit)
        accepted = lightMode == kLightModeAlways || (lightMode == kLightModeVertex && !lightmapped) || (lightMode == kLightModeVertexLM && lightmapped);
    else
        accepted = lightMode == kLightModeAlways || lightMode == kLightModeForwardBase || (lightMode == kLightModeForwardAdd && hasAdditionalPixelLights);
    if (!accepted)
        return false;
    if (material != nullptr)
        for (ShaderTag disabled : material->disabledPasses)
            if (disabled == gLightModeTags[lightMode])
                return false;
    return true;
}

void BuildForwardItems(ForwardShaderRenderLoop& loop, int32_t renderingPath, int32_t pixelLightCount, bool shadows, bool localShadows)
{
    RenderLoopContext& context = *loop.context;
    const RenderNodeQueue& queue = *context.nodes;
    const ActiveLights& lights = context.scene->activeLights;
    const NodeLightProbeLists& lists = context.scene->nodeLightProbeLists;
    const bool softVegetation = IsSoftVegetationEnabled();
    ForwardLightSettings settings;
    settings.maxPixelLights = renderingPath == kVertexLitPath ? 0 : pixelLightCount;
    // The light probes of the camera's snapshot, with which its nodes were flattened.
    const LightProbeContext& probes = context.scene->lightProbeContext;
    const bool hasProbes = (probes.flags & kLightProbesHavePositions) != 0;
    settings.probes.context = hasProbes ? &probes : nullptr;
    settings.probes.hasTetrahedra = (probes.flags & kLightProbesHaveTetrahedra) != 0;
    if (IForwardEnvironment* environment = GetForwardEnvironment())
    {
        environment->GetAmbientProbe(settings.probes.ambientProbe);
        loop.defaultSpotCookie = environment->GetDefaultSpotCookie();
    }
    else
        settings.probes.ambientProbe.SetZero();
    loop.hasProbePositions = hasProbes;
    const QualitySettings* quality = GetQualitySettingsPtr();
    const float shadowDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : 0.0f;
    ShadowCullData distance;
    distance.hasShadowSphere = true;
    distance.shadowSphereCentre = context.cameraPosition;
    distance.shadowSphereRadius = shadowDistance;
    distance.shadowSphereSqrRadius = shadowDistance * shadowDistance;
    const Matrix4x4f& view = context.worldToCamera;
    const Vector3f viewDirection(-view.Get(2, 0), -view.Get(2, 1), -view.Get(2, 2));
    loop.receivesMainShadow.resize_filled(loop.records.size(), 0);

    loop.lightBlockOffsets.reserve(loop.records.size());
    loop.lightBlocks.reserve(loop.records.size() * sizeof(ForwardLightsBlock));
    loop.items.reserve(loop.records.size());
    for (size_t k = 0; k < loop.records.size(); ++k)
    {
        RenderObjectData& record = loop.records[k];
        const RenderNode& node = queue.nodes[size_t(record.nodeIndex)];
        const bool lightmapped = node.rendererData.lightmapIndex < kLightmapIndexNoneStatic;
        uint8_t flags = uint8_t((lightmapped ? kForwardLightmapped : 0) | (CalculateNodeLightingMode(node, hasProbes) << kForwardLightingModeShift));
        loop.lightBlockOffsets.push_back(uint32_t(loop.lightBlocks.size()));

        const ShaderLabShader* form = FormOf(record.shader);
        int32_t sub = record.subShaderIndex;
        if (form != nullptr && sub < 0)
        {
            if (renderingPath != kVertexLitPath && form->bestSubShader[2] >= 0)
                sub = form->bestSubShader[2];
            else
            {
                sub = form->bestSubShader[lightmapped ? 1 : 0];
                flags |= kForwardVertexLitPass;
            }
        }
        else if (form != nullptr && sub >= 0 && renderingPath == kVertexLitPath)
            flags |= kForwardVertexLitPass;
        if ((flags & kForwardVertexLitPass) == 0 && form != nullptr && sub >= 0)
        {
            const ShaderLabSubShader& s = *form->subShaders[size_t(sub)];
            if (!s.hasForwardAddPass)
                flags |= kForwardNoPixelLights;
            if (!s.hasLitPasses)
                flags |= kForwardNoLights;
        }
        settings.flags = flags;
        int32_t count = 0;
        const LightListEntry* slice = lists.GetLights(record.nodeIndex, count);
        const int32_t materialSlot = record.materialIndex >> 1;
        const ShaderPropertySheet* custom = nullptr;
        if (node.HasCustomPropsArray())
            custom = static_cast<const CustomPropsEntry*>(node.customProperties)[materialSlot].sheet;
        else
            custom = static_cast<const ShaderPropertySheet*>(node.customProperties);
        const float fade = node.lightProbeProxyVolumeIndex != -1 ? 1.0f : 0.0f;
        // Room for the block at its largest, by doubling: the block appends exactly its size.
        const size_t largest = sizeof(ForwardLightsBlock) + size_t(count) * (sizeof(void*) + sizeof(float)) + alignof(ForwardLightsBlock);
        if (loop.lightBlocks.capacity() - loop.lightBlocks.size() < largest)
            loop.lightBlocks.reserve(2 * loop.lightBlocks.capacity() + largest);
        BuildForwardLightsBlock(loop.lightBlocks, slice, count, lights, node, custom, false, settings, fade, nullptr);
        const AABB& bounds = node.transform.worldAABB;
        if (shadows && (node.rendererData.flags & kRendererReceiveShadows) != 0 && IsInsideShadowDistance(distance, bounds))
        {
            const ForwardLightsBlock& lit = loop.GetLightBlock(int32_t(k));
            if (lit.mainLight != nullptr && lit.mainLight->castsShadows)
            {
                if (loop.mainShadow.light == nullptr || loop.mainShadow.light == lit.mainLight)
                {
                    loop.mainShadow.light = lit.mainLight;
                    GrowBounds(loop.mainShadow.receivers, bounds);
                    loop.receivesMainShadow[k] = 1;
                }
                else
                    AddShadowReceiverBounds(bounds, *lit.mainLight, context.cameraPosition, viewDirection, shadowDistance, loop.shadowLights);
            }
            const bool addShadows = localShadows && form != nullptr && sub >= 0 && form->subShaders[size_t(sub)]->forwardAddSupportsShadows;
            for (int32_t l = 0; addShadows && l < lit.pixelLightCount; ++l)
            {
                const ActiveLight& light = *lit.GetLights()[l];
                if (light.castsShadows && &light != loop.mainShadow.light && light.lightData->shadows.m_Type != 0)
                    AddShadowReceiverBounds(bounds, light, context.cameraPosition, viewDirection, shadowDistance, loop.shadowLights);
            }
        }
        if (form == nullptr || sub < 0 || size_t(sub) >= form->subShaders.size())
            continue;
        record.subShaderIndex = int16_t(sub);

        const ShaderLabSubShader& subShader = *form->subShaders[size_t(sub)];
        const bool vertexLit = (flags & kForwardVertexLitPass) != 0;
        const ForwardLightsBlock& block = loop.GetLightBlock(int32_t(k));
        const SharedMaterialData* material = node.materials[materialSlot].sharedData;
        int32_t accepted = 0;
        for (size_t j = 0; j < subShader.passes.size() && accepted < 2; ++j)
        {
            const ShaderLabPass& p = *subShader.passes[j];
            accepted += ShouldRenderForwardPass(softVegetation, p.passOptions, p.passType, lightmapped, vertexLit, block.pixelLightCount > 0, material);
        }
        bool first = true;
        for (size_t j = 0; j < subShader.passes.size(); ++j)
        {
            const ShaderLabPass& p = *subShader.passes[j];
            if (!ShouldRenderForwardPass(softVegetation, p.passOptions, p.passType, lightmapped, vertexLit, block.pixelLightCount > 0, material))
                continue;
            uint32_t itemFlags = uint32_t(j) | uint32_t(p.passType & 0xFF) << kForwardItemLightModeShift;
            if (first)
                itemFlags |= kPassItemFirstPass;
            if (accepted >= 2)
                itemFlags |= kForwardItemMultiPass;
            if (p.kind == kShaderLabPassGrab && PrepareGrabPassTexture(loop.grabPasses, p))
            {
                loop.flags |= kForwardLoopOneRange;
                itemFlags |= kForwardItemGrabPass;
            }
            first = false;
            loop.items.push_back(ForwardPassItem{int32_t(k), itemFlags});
        }
    }
}

void RenderForwardObjects(RenderLoopContext& context, CullResults& results, const dynamic_array<RenderObjectData>& objects,
                          const ForwardPassOptions& options)
{
    (void)results;
    Camera& camera = *context.camera;
    const int32_t path = camera.GetRenderingPath();
    const QualitySettings* quality = GetQualitySettingsPtr();
    const int32_t pixelLights = path == kVertexLitPath || quality == nullptr ? 0 : quality->GetCurrent().pixelLightCount;

    ForwardShaderRenderLoop* loop = VX_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc);
    loop->context = &context;
    loop->cullResults = &results;
    loop->records.assign(objects.begin(), objects.end());
    loop->flags &= uint8_t(~kForwardLoopOneRange);
    if (Texture2D* attenuation = GetAttenuationTexture())
    {
        loop->attenuation.textureID = attenuation->GetTextureID();
        loop->attenuation.dimension = kTexDim2D;
        loop->defaultAttenuation = &loop->attenuation;
    }
    // The draw jobs read the lightmap settings' snapshot; it changes here only, on this thread.
    RefreshPassLightmapData();
    context.scene->nodeLightProbeLists.Sync();
    // Shadows for opaque lists only, and never on the vertex-lit path.
    const BuildSettings* build = GetBuildSettingsPtr();
    const bool shadows = options.opaque && path != kVertexLitPath && CanRenderShadows(true);
    const bool localShadows = shadows && (build == nullptr || build->hasLocalLightShadows);
    if (quality != nullptr)
    {
        loop->shadowProjection = quality->GetCurrent().shadowProjection;
        const bool soft = AreSoftShadowsEnabled(build == nullptr || build->hasShadows, build == nullptr || build->hasSoftShadows,
                                                quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance);
        loop->flags = uint8_t(soft ? loop->flags | kForwardLoopSoftShadows : loop->flags & ~kForwardLoopSoftShadows);
    }
    BuildForwardItems(*loop, path, pixelLights, shadows, localShadows);

    ForwardSortInput input{loop->records.data(), context.nodes->nodes.data(), false};
    if (options.opaque)
    {
        const int32_t mode = context.cameraState.m_OpaqueSortMode;
        input.coarseDistance = mode == 1 || mode == 0;
    }
    JobFence fence;
    if (options.opaque)
        ScheduleOpaqueForwardSort(fence, JobFence(), input, loop->items.data(), int32_t(loop->items.size()));
    else
        ScheduleTransparentForwardSort(fence, JobFence(), input, loop->items.data(), int32_t(loop->items.size()));
    RenderForwardPass(*loop, options.forwardOnly, options.clearTarget, options.opaque, options.flags, fence);
    loop->Release();
}

namespace
{
RuntimeInitCleanupNode s_ForwardNode;
void Install(void*) { InstallForwardRenderLoop(); }
void Uninstall(void*) { UninstallForwardRenderLoop(); }
} // namespace

void InstallForwardRenderLoop() { GetRenderLoopPasses().forward = &RenderForwardObjects; }
void UninstallForwardRenderLoop() { ClearOwnEntry(GetRenderLoopPasses().forward, &RenderForwardObjects); }

REGISTER_RUNTIME_INIT_CLEANUP(s_ForwardNode, Install, Uninstall, 0, nullptr);
