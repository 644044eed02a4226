#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapJob.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/SceneCullingStep.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

int32_t NextPowerOfTwo(int32_t n)
{
    uint32_t v = uint32_t(std::max(n, 1)) - 1u;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return int32_t(v + 1u);
}

bool IsEmptyReceiverBox(const float* box)
{
    return (box[0] == kInfinity && box[1] == kInfinity && box[2] == kInfinity) || (box[3] == -kInfinity && box[4] == -kInfinity && box[5] == -kInfinity);
}

bool CanRender(const GraphicsCaps& caps, int32_t graphicsFormat) { return caps.IsFormatSupported(GraphicsFormat(graphicsFormat), kUsageRender, 0); }

// The preference order of a point light's cube map, the sentinel when nothing fits.
int32_t ChoosePointLightFormat(const GraphicsCaps& caps)
{
    if (caps.shadowCubeUsesShadowFormat)
        return kShadowFormatShadowmap;
    if (caps.shadowCubeUsesRGBA8)
        return CanRender(caps, 8) ? kShadowFormatARGB32 : kShadowFormatNone;
    if (CanRender(caps, 49))
        return kShadowFormatRFloat;
    if (CanRender(caps, 50))
        return kShadowFormatRGHalf;
    if (CanRender(caps, 45))
        return kShadowFormatRHalf;
    return kShadowFormatNone;
}

bool DeviceSupportsPointLightShadows(const GraphicsCaps& caps) { return caps.hasRenderToCubemap && caps.renderTextureSupport != 0; }

void ReleaseShadowMapJobReference(void* userData) { static_cast<ShadowMapJobHeader*>(userData)->Release(); }

} // namespace

void InitShadowMapSplits(ShadowMapJobHeader& header, const QualitySetting* quality, bool directional)
{
    const ShadowCullData& camera = header.cameraShadowData;
    int32_t cascades = 1;
    if (directional && !camera.orthographic && header.useCascadedShadowMaps && quality != nullptr)
        cascades = std::clamp(quality->shadowCascades, 1, 4);
    header.cascadeCount = cascades;
    float* distances = header.splitDistances;
    float* fractions = header.splitFractions;
    distances[0] = camera.nearClip;
    distances[cascades] = camera.shadowDistance;
    std::fill(fractions, fractions + 5, 0.0f);
    fractions[cascades] = 1.0f;
    if (cascades == 4)
    {
        fractions[1] = quality->shadowCascade4Split.x;
        fractions[2] = quality->shadowCascade4Split.y;
        fractions[3] = quality->shadowCascade4Split.z;
    }
    else if (cascades == 2)
        fractions[1] = quality->shadowCascade2Split;
    for (int32_t i = 1; i < cascades; ++i)
        distances[i] = distances[0] + (camera.shadowDistance - distances[0]) * fractions[i];
    for (int32_t i = cascades + 1; i <= 4; ++i)
    {
        distances[i] = distances[i - 1] * 1.01f;
        fractions[i] = fractions[i - 1] * 1.01f;
    }
}

void SetShadowMapSize(ShadowMapJobHeader& header, int32_t size)
{
    header.width = header.height = size;
    if (!header.isCube && header.cascadeCount == 2)
        header.height = header.width / 2;
}

ShadowMapJobHeader::ShadowMapJobHeader(MemLabelId label, CullResults* results, SharedLightData* lightData, const float* receivers)
    : GfxDeviceAsyncCommand::Arg(label), light(lightData), receiverBounds(receivers), cullResults(results)
{
    if (light != nullptr)
        light->AddRef();
    if (results != nullptr && results->shadowCullData != nullptr)
        cameraShadowData = *results->shadowCullData;
    for (Vector4f& sphere : splitSpheres)
        sphere = Vector4f(0, 0, 0, -kInfinity);
    for (Matrix4x4f& m : worldToShadow)
        m = Matrix4x4f::identity;
    for (int32_t i = 0; i < 6; ++i)
    {
        cubeViews[i] = cubeProjections[i] = Matrix4x4f::identity;
        cubeFaceDirections[i] = Vector3f(0, 0, 0);
        extraCasterSplitLists[i].set_memory_label(kMemTempJobAlloc);
    }
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    casterNodes.WaitForJobs();
    if (light != nullptr)
        light->Release();
}

int32_t GetMaxShadowMapSize(int32_t lightType, int32_t customResolution, int32_t resolutionShift)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t maxRT = std::min(caps.maxRenderTextureSize, 16384);
    const int32_t maxCube = std::min(caps.maxCubeMapSize, 16384);
    const bool largeMemory = caps.videoMemoryMB >= 480.0f;
    switch (lightType)
    {
        case kLightSpot:
            return customResolution > 0 ? maxRT : std::min(largeMemory ? 2048 : 1024, maxRT);
        case kLightDirectional:
            if (customResolution > 0)
                return maxRT;
            if (largeMemory)
                return std::min(resolutionShift == 0 ? 4096 : 2048, maxRT);
            return std::min(resolutionShift == 0 ? 2048 : 1024, maxRT);
        case kLightPoint:
            return customResolution > 0 ? maxCube : std::min(largeMemory ? 1024 : 512, maxCube);
        default:
            return 16384;
    }
}

int32_t CalculateShadowMapSize(const ShadowCullData& camera, int32_t lightType, const float screenExtent[2], int32_t resolutionShift, int32_t customResolution)
{
    const float W = float(camera.pixelWidth), H = float(camera.pixelHeight);
    const int32_t shift = std::clamp(resolutionShift, 0, 31);
    int32_t size, bound;
    switch (lightType)
    {
        case kLightSpot:
            size = customResolution > 0 ? NextPowerOfTwo(customResolution)
                                        : NextPowerOfTwo(int32_t(2.0f * std::max(screenExtent[0] * W, screenExtent[1] * H))) >> shift;
            bound = 16;
            break;
        case kLightDirectional:
            size = customResolution > 0 ? NextPowerOfTwo(customResolution) : NextPowerOfTwo(int32_t(float(int32_t(std::max(W, H))) * 3.8f)) >> shift;
            bound = 32;
            break;
        case kLightPoint:
            size = customResolution > 0 ? NextPowerOfTwo(customResolution) : NextPowerOfTwo(int32_t(std::max(screenExtent[0] * W, screenExtent[1] * H))) >> shift;
            bound = 16;
            break;
        default:
            return 128;
    }
    if (size < bound)
        return bound;
    return std::min(size, GetMaxShadowMapSize(lightType, customResolution, resolutionShift));
}

ShadowMapJobHeader* PrepareShadowMap(CullResults& results, const ActiveLight& light, const float receiverBounds[6])
{
    if (IsEmptyReceiverBox(receiverBounds) || light.lightData == nullptr || results.shadowCullData == nullptr || light.shadowIndex < 0 ||
        light.shadowIndex >= int32_t(results.shadowCasterResults.size()))
        return nullptr;
    ShadowCasterCullResult& casters = *results.shadowCasterResults[size_t(light.shadowIndex)];
    if (casters.fence.HasGroup())
        SyncJobFence(casters.fence);
    InvokeAfterCullingCallbacks(GlobalCallbacks::Get().afterCulling, casters.visibleCasters, &casters.lightParameters);
    // Casters the camera does not see may not have followed their moved transforms yet.
    UpdateRendererTypesForScene();
    CollectShadowCasterRenderers(casters.visibleCasters, casters.lightParameters, *results.shadowCullData, *light.lightData);

    ShadowMapJobHeader* header = VX_NEW(ShadowMapJobHeader, kMemTempJobAlloc, kMemTempJobAlloc, &results, light.lightData, receiverBounds);
    const SharedLightData& data = *light.lightData;
    const QualitySettings* qualitySettings = GetQualitySettingsPtr();
    const QualitySetting* quality = qualitySettings != nullptr ? &qualitySettings->GetCurrent() : nullptr;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const TierGraphicsSettings tier = graphics != nullptr ? graphics->GetTierSettings(caps.activeTier) : TierGraphicsSettings();
    const BuildSettings* build = GetBuildSettingsPtr();

    const int32_t level = data.shadows.m_Resolution == -1 ? (quality != nullptr ? quality->shadowResolution : 0) : data.shadows.m_Resolution;
    header->resolutionShift = 3 - level;
    header->customResolution = data.shadows.m_CustomResolution;
    header->useCascadedShadowMaps = tier.useCascadedShadowMaps;
    InitShadowMapSplits(*header, quality, data.type == kLightDirectional);
    header->shadowProjection = quality != nullptr ? quality->shadowProjection : 1;
    if (header->shadowProjection == 1)
    {
        header->stableViewMatrices[0] = header->cameraShadowData.cameraProjection;
        header->stableViewMatrices[1] = header->cameraShadowData.cameraToWorld;
    }
    for (int32_t i = header->cascadeCount; i < 4; ++i)
        header->worldToShadow[i] = Matrix4x4f{};
    header->hasShadows = build == nullptr || build->hasShadows;
    header->hasSoftShadows = build == nullptr || build->hasSoftShadows;
    header->qualityShadows = quality != nullptr ? quality->shadows : 0;
    header->qualityShadowDistance = quality != nullptr ? quality->shadowDistance : 0.0f;
    header->nearPlaneOffset = quality != nullptr ? quality->shadowNearPlaneOffset : 0.0f;
    const int32_t replacement = header->cameraShadowData.replacementShader;
    header->replacementShader = replacement != 0 ? dynamic_cast<Shader*>(Object::IDToPointer(replacement)) : nullptr;

    RenderNodePrepareHeader* prepare =
        PrepareRenderNodesBegin(header->casterNodes, casters.visibleCasters, casters.lightParameters.renderers, results.lodData.data(), 0, 0, nullptr);
    if (casters.extraCasterCount == 0 && prepare == nullptr)
    {
        header->Release();
        return nullptr;
    }
    header->extraCasterIndices = casters.extraCasterIndices;
    header->extraCasterCount = casters.extraCasterCount;
    header->extraCasterWord = casters.extraCasterWord;
    header->depthBufferKind = tier.prefer32BitShadowMaps ? 2 : 1;

    float extent[2] = {light.screenRects[0].width, light.screenRects[0].height};
    if (header->cameraShadowData.stereo)
    {
        extent[0] = std::max(extent[0], light.screenRects[1].width);
        extent[1] = std::max(extent[1], light.screenRects[1].height);
    }
    const int32_t size = CalculateShadowMapSize(header->cameraShadowData, data.type, extent, header->resolutionShift, header->customResolution);

    if (data.type == kLightPoint)
    {
        header->format = DeviceSupportsPointLightShadows(caps) ? ChoosePointLightFormat(caps) : kShadowFormatNone;
        if (header->format == kShadowFormatNone)
        {
            PrepareRenderNodesEnd(prepare, nullptr, 0);
            header->Release();
            return nullptr;
        }
        header->isCube = true;
    }
    else
    {
        header->isCube = false;
        header->format = caps.hasNativeShadowMaps ? kShadowFormatShadowmap : kShadowFormatDepth;
    }
    SetShadowMapSize(*header, size);
    PrepareRenderNodesEnd(prepare, nullptr, 0);
    if (header->casterNodes.nodeCount == 0 && casters.extraCasterCount == 0)
    {
        header->Release();
        return nullptr;
    }

    header->reversedZ = caps.usesReversedZBuffer;
    header->clipDepthZeroToOne = !caps.usesOpenGLClipSpace;
    header->AddRef();
    header->casterNodes.WaitForJobs();
    ScheduleJob(header->jobFence, &ShadowProjectionJob, header);
    JobFence release;
    ScheduleJobDepends(release, &ReleaseShadowMapJobReference, header, header->jobFence);
    return header;
}
