#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRendering.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderLoops/PerObjectShadingState.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Graphics/Helpers/Billboards.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"

namespace
{
// Built-in vectors the shadow passes write.
enum : int32_t
{
    kVecWorldSpaceLightPos0 = 34,
    kVecWorldTransformParams = 37,
    kVecLightPositionRange = 42,
    kVecLightProjectionParams = 43,
    kVecLightShadowBias = 53,
};
enum : int32_t
{
    kKeywordSinglePassStereo = 27,
    kKeywordStereoInstancing = 29,
    kKeywordStereoMultiview = 30,
    kClearAll = 7,
    kSetActiveNoLoad = 4 | 8,
    kCullOff = 0,
    kNoForcedCull = -1,
};
constexpr int32_t kStereoKeywords[4] = {-1, kKeywordSinglePassStereo, kKeywordStereoInstancing, kKeywordStereoMultiview};

void WriteVector(BuiltinParamValues& builtins, int32_t index, const Vector4f& value)
{
    builtins.vectors[index] = value;
    builtins.changed = 1;
}

bool IsSoftNormalBias(const ShadowMapJobHeader& header)
{
    return header.shadowType == 2 && header.useCascadedShadowMaps && header.hasShadows && header.hasSoftShadows &&
           header.qualityShadows > 1 && header.qualityShadowDistance > 0.0f;
}

// The light's command buffers of one event, with the caster nodes as the queue.
void RunLightEvent(ShadowMapJobHeader& header, ShaderStateContext& passContext, int32_t event, int32_t mask)
{
    const uint8_t running = passContext.executingCommandBuffer;
    passContext.executingCommandBuffer = 1;
    header.light->commandBuffers.Execute(event, mask, passContext, header.casterNodes);
    passContext.executingCommandBuffer = running;
}

void ClearTarget() { GraphicsHelper::Clear(kClearAll, ColorRGBAf(1, 1, 1, 1), 1.0f, 0, nullptr); }

struct SplitJobs
{
    dynamic_array<ShadowMapJobHeaderScratch*> scratches{kMemTempJobAlloc};
};

void MakeSplitJobs(ShadowMapJobHeader& header, int32_t split, bool dynamicBatching, const ShaderStateContext& passContext, SplitJobs& out)
{
    const int32_t n = int32_t(header.casterEntries.size());
    if (n == 0)
        return;
    const int32_t jobs = std::max(1, std::min(GetGfxDevice().GetGraphicsJobSplitCount(), (n + kMaxShadowCastersPerJob - 1) / kMaxShadowCastersPerJob));
    const int32_t per = n / jobs;
    for (int32_t j = 0; j < jobs; ++j)
    {
        ShadowMapJobHeaderScratch* scratch = VX_NEW(ShadowMapJobHeaderScratch, kMemTempJobAlloc, kMemTempJobAlloc, passContext);
        const int32_t begin = j * per, end = j == jobs - 1 ? n : begin + per;
        scratch->splitIndex = split;
        scratch->dynamicBatching = dynamicBatching;
        scratch->casterEntries = header.casterEntries.data() + begin;
        scratch->casterVisibility = header.casterSplitMasks.data() + begin;
        scratch->casterCount = end - begin;
        out.scratches.push_back(scratch);
    }
}

void ExecuteSplitJobs(ShadowMapJobHeader& header, SplitJobs& jobs, const ShaderStateContext& passContext)
{
    if (jobs.scratches.empty())
        return;
    InitShadowCasterScratches(jobs.scratches.data(), int32_t(jobs.scratches.size()), passContext);
    dynamic_array<GfxDeviceAsyncCommandArgScratch*> bases(kMemTempAlloc);
    for (ShadowMapJobHeaderScratch* s : jobs.scratches)
        bases.push_back(s);
    GetGfxDevice().ExecuteRenderJobs(int32_t(bases.size()), &RenderShadowCastersJob, bases.data(), &header, &header.jobFence);
}

void ReleaseSplitJobs(SplitJobs& jobs)
{
    for (ShadowMapJobHeaderScratch* s : jobs.scratches)
        s->Release();
    jobs.scratches.clear();
}

void SetSplitMatrices(GfxDevice& device, const Matrix4x4f& projection, const Matrix4x4f& view)
{
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    UpdateCameraClipPlanes(device);
}
} // namespace

void InitShadowCasterScratches(ShadowMapJobHeaderScratch* const* scratches, int32_t count, const ShaderStateContext& passContext)
{
    for (int32_t i = 0; i < count; ++i)
    {
        scratches[i]->passContext.CopyFrom(passContext);
        scratches[i]->passContext.keywords.Disable(kKeywordStereoInstancing);
        scratches[i]->passContext.keywords.Disable(kKeywordStereoMultiview);
        scratches[i]->done = false;
    }
}

void RenderShadowCastersJob(GfxDeviceAsyncCommandArgScratch* base, const void* argument)
{
    ShadowMapJobHeaderScratch& scratch = *static_cast<ShadowMapJobHeaderScratch*>(base);
    ShadowMapJobHeader& header = *const_cast<ShadowMapJobHeader*>(static_cast<const ShadowMapJobHeader*>(argument));
    GfxDevice& device = GetGfxDevice();
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    RenderShadowCasters(scratch.splitIndex, header.cameraShadowData, scratch.passContext, scratch.casterEntries, scratch.casterVisibility, scratch.casterCount,
                        scratch.extraEntries, scratch.extraCount, header.casterPasses, header.casterNodes, scratch.dynamicBatching);
    device.SetWireframe(wireframe);
    scratch.done = true;
}

RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderStateContext& passContext, uint32_t renderTargetFlags)
{
    // The projection job fills in the light's shadow type, bias and splits: nothing of the
    // header is read before it is done, the map's filtering included.
    SyncJobFence(header.jobFence);
    GfxDevice& device = GetGfxDevice();
    RenderBufferManager* pool = GetRenderBufferManager();
    if (pool == nullptr || header.width <= 0 || header.height <= 0)
        return nullptr;
    const int32_t renderer = device.GetRenderer();
    const bool deviceChoosesDepth = renderer == 2 || renderer == 13 || renderer == 18 || renderer == 22 || renderer == 23;
    const int32_t depth = deviceChoosesDepth ? header.depthBufferKind : 1;
    RenderTexture* texture =
        pool->GetTextures().GetTempBufferWithSize(header.width, header.height, depth, header.format, 1, header.isCube ? kTempCube : 0u, 1, 0);
    if (texture == nullptr)
        return nullptr;
    const bool filtered = header.format == kShadowFormatShadowmap && (header.useCascadedShadowMaps || header.shadowType == 2);
    texture->GetSettingsForWriting().m_FilterMode = filtered ? kTexFilterBilinear : kTexFilterNearest;
    texture->SetName("Shadowmap");
    texture->ApplySettings();
    if (!texture->IsCreated() && !texture->Create())
    {
        pool->GetTextures().ReleaseTempBuffer(texture);
        return nullptr;
    }

    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    const int32_t type = header.lightType;
    // No device of this system doubles the depth bias.
    const float doubledBias = 1.0f;
    if (type == kLightDirectional)
        WriteVector(builtins, kVecWorldSpaceLightPos0, Vector4f(-header.lightDirection.x, -header.lightDirection.y, -header.lightDirection.z, 0.0f));
    else
        WriteVector(builtins, kVecWorldSpaceLightPos0, Vector4f(header.lightPosition.x, header.lightPosition.y, header.lightPosition.z, 1.0f));
    if (type == kLightPoint)
    {
        const float nearPlane = std::max(std::min(header.lightRange * 0.01f, 0.1f), header.shadowNearPlane);
        const float farPlane = header.lightRange * 1.01f;
        WriteVector(builtins, kVecLightPositionRange, Vector4f(header.lightPosition.x, header.lightPosition.y, header.lightPosition.z, 1.0f / header.lightRange));
        WriteVector(builtins, kVecLightProjectionParams,
                    Vector4f(farPlane / (nearPlane - farPlane), farPlane * nearPlane / (nearPlane - farPlane), header.shadowBias, 0.97f));
        WriteVector(builtins, kVecLightShadowBias, Vector4f(header.shadowBias * doubledBias, 0, 0, 0));
    }

    const BuildSettings* build = GetBuildSettingsPtr();
    const bool dynamicBatching = build == nullptr || build->enableDynamicBatching;
    const int32_t splitTotal = type == kLightPoint ? 6 : type == kLightDirectional ? header.splitCount
                                                                                   : 1;
    // A point light's casters write their distance from it into the cube's colour.
    const bool hadCubeKeyword = passContext.keywords.IsEnabled(kKeywordShadowsCubeBit);
    if (type == kLightPoint)
        passContext.keywords.Enable(kKeywordShadowsCubeBit);
    SplitJobs jobs[6];
    for (int32_t s = 0; s < splitTotal && s < 6; ++s)
        MakeSplitJobs(header, s, dynamicBatching, passContext, jobs[s]);

    const int32_t stereoMode = device.GetSinglePassStereo();
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(0);
        if (stereoMode > 0 && stereoMode < 4)
            passContext.keywords.Disable(kStereoKeywords[stereoMode]);
    }
    // A script's inverted culling comes back after the map.
    DeviceStateSnapshot before;
    device.SaveState(before);
    const bool userBackface = before.userBackfaceMode != 0;
    device.SetUserBackfaceMode(type == kLightPoint);
    // Billboards face the light for the map; the camera's orientation comes back after it.
    BillboardScope billboards(passContext.keywords, builtins);
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool billboardsFacePosition = quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition;

    int32_t wholeMask = kLightPassMaskSpot;
    if (type == kLightDirectional)
    {
        wholeMask = kLightPassMaskCascades;
        SetActiveRenderTexture(texture, 0, -1, 0, renderTargetFlags | kSetActiveNoLoad);
        ClearTarget();
        RunLightEvent(header, passContext, kLightEventBeforeShadowMap, kLightPassMaskCascades);
        const float normalBias = header.shadowNormalBias * (IsSoftNormalBias(header) ? 3.65f : 1.0f);
        for (int32_t row = 0, s = 0; row < header.splitRows; ++row)
            for (int32_t column = 0; column < header.splitColumns; ++column, ++s)
            {
                const ShadowSplit& split = header.splits[s];
                if (!split.enabled)
                    continue;
                SetSplitMatrices(device, split.projection, split.view);
                billboards.Setup(billboardsFacePosition, split.view, split.lightToWorld.GetPosition());
                const float p22 = device.GetProjectionMatrix().Get(2, 2);
                WriteVector(builtins, kVecLightShadowBias,
                            Vector4f(-header.shadowBias * p22, 1.0f, normalBias * std::max(split.texelSizeX, split.texelSizeY), 0.0f));
                const RectInt viewport{column * header.splitWidth, row * header.splitHeight, header.splitWidth, header.splitHeight};
                device.SetViewport(viewport);
                const bool scissor = header.cascadeCount == 1;
                if (scissor)
                    device.SetScissorRect(RectInt{viewport.x + 1, viewport.y + 1, viewport.width - 2, viewport.height - 2});
                const int32_t mask = kLightPassMaskFirstCascade << s;
                RunLightEvent(header, passContext, kLightEventBeforeShadowMapPass, mask);
                ExecuteSplitJobs(header, jobs[s], passContext);
                RunLightEvent(header, passContext, kLightEventAfterShadowMapPass, mask);
                if (scissor)
                    device.DisableScissor();
            }
    }
    else if (type == kLightPoint)
    {
        wholeMask = kLightPassMaskCubeFaces;
        for (int32_t f = 0; f < 6; ++f)
        {
            SetActiveRenderTexture(texture, 0, f, 0, renderTargetFlags | kSetActiveNoLoad);
            ClearTarget();
            if (f == 0)
                RunLightEvent(header, passContext, kLightEventBeforeShadowMap, kLightPassMaskCubeFaces);
            billboards.Setup(billboardsFacePosition, header.cubeViews[f], header.lightPosition);
            SetSplitMatrices(device, header.cubeProjections[f], header.cubeViews[f]);
            RunLightEvent(header, passContext, kLightEventBeforeShadowMapPass, 1 << f);
            ExecuteSplitJobs(header, jobs[f], passContext);
            RunLightEvent(header, passContext, kLightEventAfterShadowMapPass, 1 << f);
        }
    }
    else
    {
        SetActiveRenderTexture(texture, 0, -1, 0, renderTargetFlags | kSetActiveNoLoad);
        ClearTarget();
        RunLightEvent(header, passContext, kLightEventBeforeShadowMap, kLightPassMaskSpot);
        SetSplitMatrices(device, header.spotProjection, header.spotView);
        billboards.Setup(billboardsFacePosition, header.spotView, header.lightPosition);
        WriteVector(builtins, kVecLightShadowBias, Vector4f(header.shadowBias * doubledBias * (header.reversedZ ? -1.0f : 1.0f), 0, 0, 0));
        RunLightEvent(header, passContext, kLightEventBeforeShadowMapPass, kLightPassMaskSpot);
        ExecuteSplitJobs(header, jobs[0], passContext);
        RunLightEvent(header, passContext, kLightEventAfterShadowMapPass, kLightPassMaskSpot);
    }

    device.SetUserBackfaceMode(userBackface);
    if (!hadCubeKeyword)
        passContext.keywords.Disable(kKeywordShadowsCubeBit);
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(stereoMode);
        if (stereoMode > 0 && stereoMode < 4)
            passContext.keywords.Enable(kStereoKeywords[stereoMode]);
    }
    RunLightEvent(header, passContext, kLightEventAfterShadowMap, wholeMask);
    for (SplitJobs& split : jobs)
        ReleaseSplitJobs(split);
    return texture;
}

uint64_t MakeShadowCasterSortKey(const RenderNode& node, const ShadowCasterPassItem& pass, const Matrix4x4f& worldToClip)
{
    const RendererData& data = node.rendererData;
    uint64_t key = 0;
    if (data.staticBatchSubMeshCount == 0)
    {
        const Vector3f& c = node.transform.worldAABB.center;
        const float z = worldToClip.Get(2, 0) * c.x + worldToClip.Get(2, 1) * c.y + worldToClip.Get(2, 2) * c.z + worldToClip.Get(2, 3);
        const float w = worldToClip.Get(3, 0) * c.x + worldToClip.Get(3, 1) * c.y + worldToClip.Get(3, 2) * c.z + worldToClip.Get(3, 3);
        const float depth = w != 0.0f ? z / w : 0.0f;
        key |= depth > 0.0f ? uint64_t(uint32_t(std::min(depth * 16383.0f, 65535.0f)) & 0xFFFFu) : 0u;
        key |= uint64_t(uint32_t(pass.subMeshIndex) & 0xFFu) << 16;
    }
    else
        key |= uint64_t(data.staticBatchFirstSubMesh);
    key |= uint64_t(node.batchingMeshKey & 0x7FFFu) << 24;
    key |= uint64_t((node.transform.transformType & kOddNegativeScaleTransform) != 0 ? 1u : 0u) << 39;
    const uint32_t material = pass.material != nullptr ? uint32_t(pass.material->ownerMaterialID) & 0x3FFFFFu : 0u;
    key |= uint64_t(material) << 40;
    const uint32_t casting = (data.flags & kRendererCastShadowsMask) >> kRendererCastShadowsShift;
    key |= uint64_t(casting == kShadowCastingTwoSided ? 1u : 0u) << 63;
    return key;
}

void AddShadowCasterDrawItems(const ShadowCasterEntry& entry, const RenderNodeQueue& nodes, const dynamic_array<ShadowCasterPassItem>& passes,
                              const Matrix4x4f& worldToClip, int32_t& itemCount, ShadowDrawItem* items, bool instancing)
{
    (void)instancing; // shadow casters never draw instanced
    const RenderNode& node = nodes.nodes[size_t(entry.nodeIndex)];
    for (int32_t p = entry.firstPass; p < entry.endPass; ++p)
        items[itemCount++] = ShadowDrawItem{MakeShadowCasterSortKey(node, passes[size_t(p)], worldToClip), entry.nodeIndex, p};
}

void RenderShadowCasters(int32_t splitIndex, const ShadowCullData& camera, ShaderStateContext& passContext, const ShadowCasterEntry* entries,
                         const uint8_t* visibility, int32_t entryCount, const ShadowCasterEntry* extraEntries, int32_t extraCount,
                         const dynamic_array<ShadowCasterPassItem>& passes, RenderNodeQueue& nodes, bool dynamicBatching)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();

    int32_t capacity = 0;
    for (int32_t i = 0; i < entryCount; ++i)
        capacity += entries[i].endPass - entries[i].firstPass;
    for (int32_t i = 0; i < extraCount; ++i)
        capacity += extraEntries[i].endPass - extraEntries[i].firstPass;
    dynamic_array<ShadowDrawItem> items(kMemTempAlloc);
    items.resize_uninitialized(size_t(capacity));
    int32_t count = 0;
    for (int32_t i = 0; i < entryCount; ++i)
        if ((visibility[i] & (1u << splitIndex)) != 0)
            AddShadowCasterDrawItems(entries[i], nodes, passes, camera.viewProjection, count, items.data(), false);
    for (int32_t i = 0; i < extraCount; ++i)
        AddShadowCasterDrawItems(extraEntries[i], nodes, passes, camera.viewProjection, count, items.data(), false);
    std::sort(items.begin(), items.begin() + count, [](const ShadowDrawItem& a, const ShadowDrawItem& b) { return a.sortKey < b.sortKey; });
    if (count == 0)
        return;

    device.SetGlobalDepthBias(1.0f, 1.0f);
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    BatchRenderer batch;
    batch.Init(passContext.properties, nodes, dynamicBatching, false, false);
    LODFadeState lodFade;
    ResetLODFade(lodFade, &batch, builtins);
    SetLODCrossFadeKeyword(passContext, false);
    const Vector4f withNormalBias = builtins.vectors[kVecLightShadowBias];
    const Vector4f withoutNormalBias(withNormalBias.x, withNormalBias.y, 0.0f, withNormalBias.w);

    uint64_t lastBatchKey = 0;
    bool lastLineLike = false, lastFading = false, forcedCullOff = false, first = true;
    uint32_t lastProperties = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const ShadowDrawItem& item = items[size_t(i)];
        const RenderNode& node = nodes.nodes[size_t(item.nodeIndex)];
        const ShadowCasterPassItem& pass = passes[size_t(item.passItemIndex)];
        ApplyLODFade(lodFade, node.lodFade);
        const uint32_t type = node.rendererData.flags & kRendererTypeMask;
        const bool lineLike = type == kRendererTrail || type == kRendererLine || type == kRendererParticleSystem;
        const bool fading = node.lodFade > 0.0f;
        const uint64_t batchKey = item.sortKey >> 39;
        bool start = first;
        if (!first)
        {
            if (batchKey == lastBatchKey)
            {
                if (lineLike || fading != lastFading || node.customPropertiesHash != lastProperties)
                {
                    batch.Flush(kBatchBreakGeneric);
                    start = true;
                }
            }
            else
            {
                const uint64_t changed = batchKey ^ lastBatchKey;
                const BatchBreakReason reason = (changed & (uint64_t(1) << 24)) != 0 ? kBatchBreakShadowCaster
                                                : (changed & 0x7FFFFEu) != 0         ? kBatchBreakShadowCasterPass
                                                : (changed & 1u) != 0                ? kBatchBreakMirroredTransform
                                                                                     : kBatchBreakGeneric;
                batch.Flush(reason);
                start = true;
            }
        }
        if (start)
        {
            if (first || lineLike != lastLineLike)
                WriteVector(builtins, kVecLightShadowBias, lineLike ? withoutNormalBias : withNormalBias);
            SetLODCrossFadeKeyword(passContext, fading);
            SetWorldTransformSign(device, (item.sortKey >> 39 & 1u) != 0);
            const bool twoSided = (item.sortKey >> 63) != 0;
            if (twoSided != forcedCullOff || first)
            {
                device.SetForceCullMode(twoSided ? kCullOff : kNoForcedCull);
                forcedCullOff = twoSided;
            }
            int32_t passIndex = 0;
            ShaderLabPass* casterPass = pass.shader != nullptr ? pass.shader->GetShadowCasterPass(pass.subShaderIndex, passIndex) : nullptr;
            batch.ApplyShaderPass(passContext, BatchPassKey{pass.material, pass.shader, casterPass, passIndex}, 0, false, false);
        }
        batch.Add(item.nodeIndex, pass.subMeshIndex);
        first = false;
        lastBatchKey = batchKey;
        lastLineLike = lineLike;
        lastFading = fading;
        lastProperties = node.customPropertiesHash;
    }
    batch.FlushAll();
    SetInstancingKeyword(passContext.keywords, kInstancingKeywordsOff);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetGlobalDepthBias(0.0f, 0.0f);
    device.SetForceCullMode(kNoForcedCull);
}
