#pragma once
// One shadow-casting light's shadow map as a counted job block: PrepareShadowMap fills it on the
// main thread (size, format, splits, caster nodes) and schedules the projection job, which fits
// the splits, builds the light's matrices and per-split caster visibility, and writes nothing
// but the header. The shadow-map pass reads it after waiting on jobFence.
#include <cstdint>
#include "Runtime/Camera/RenderLoops/RenderPassJobs.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Shadows/ShadowCullData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"

class Shader;
class SharedLightData;
class SharedMaterialData;
struct ActiveLight;
struct CullResults;
struct QualitySetting;
struct ShadowCasterCullResult;

struct ShadowCasterEntry
{
    int32_t nodeIndex;
    int32_t firstPass;
    int32_t endPass;
};

struct ShadowCasterPassItem
{
    int32_t subMeshIndex;
    int32_t subShaderIndex;
    Shader* shader;
    const SharedMaterialData* material;
};

struct ShadowSplit
{
    bool enabled = false;
    Matrix4x4f lightToWorld = Matrix4x4f::identity;
    Matrix4x4f view = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    Matrix4x4f viewProjection = Matrix4x4f::identity;
    Matrix4x4f worldToShadow = Matrix4x4f::identity;
    Vector3f sphereCentre{0, 0, 0};
    float sphereRadius = -1000000000.0f;
    float texelSizeX = 0, texelSizeY = 0;
    float splitNear = 0, splitFar = 0;
    float depthNear = 0, depthFar = 0;
};

enum ShadowRenderTextureFormat : int32_t
{
    kShadowFormatARGB32 = 0,
    kShadowFormatDepth = 1,
    kShadowFormatShadowmap = 3,
    kShadowFormatRGHalf = 12,
    kShadowFormatRFloat = 14,
    kShadowFormatRHalf = 15,
    kShadowFormatNone = 29,
};

class ShadowMapJobHeader : public GfxDeviceAsyncCommand::Arg
{
public:
    ShadowMapJobHeader(MemLabelId label, CullResults* cullResults, SharedLightData* light, const float* receiverBounds);
    ~ShadowMapJobHeader() override;

    SharedLightData* light = nullptr; // one reference held
    const float* receiverBounds = nullptr;
    int32_t shadowProjection = 1;
    int32_t width = 0, height = 0;
    bool isCube = false;
    int32_t resolutionShift = 0;
    int32_t customResolution = -1;
    float nearPlaneOffset = 0;
    int32_t format = kShadowFormatShadowmap;
    int32_t depthBufferKind = 1;
    Matrix4x4f stableViewMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    ShadowCullData cameraShadowData;
    CullResults* cullResults = nullptr;
    // The camera's replacement shader, resolved on the main thread for the job.
    const Shader* replacementShader = nullptr;
    dynamic_array<ShadowCasterEntry> casterEntries{kMemTempJobAlloc};
    dynamic_array<uint8_t> casterSplitMasks{kMemTempJobAlloc};
    dynamic_array<ShadowCasterPassItem> casterPasses{kMemTempJobAlloc};
    // Non-renderer casters; this system has none, so these stay empty.
    const int32_t* extraCasterIndices = nullptr;
    int32_t extraCasterCount = 0;
    int32_t extraCasterWord = 0;
    const AABB* extraCasterBounds = nullptr;
    dynamic_array<int32_t> extraCasterSplitLists[6];
    int32_t lightType = 0;
    float lightRange = 0;
    int32_t shadowType = 0;
    float shadowBias = 0, shadowNormalBias = 0, shadowNearPlane = 0;
    Vector3f lightPosition{0, 0, 0};
    Vector3f lightDirection{0, 0, 1};
    RenderNodeQueue casterNodes{kMemTempJobAlloc};
    Matrix4x4f worldToShadow[4] = {};
    JobFence jobFence;
    ShadowSplit splits[4];
    Vector4f splitSpheres[4];
    float splitDistances[5] = {};
    float splitFractions[5] = {};
    int32_t splitColumns = 1, splitRows = 1, splitWidth = 0, splitHeight = 0, splitCount = 0, cascadeCount = 1;
    Matrix4x4f cubeViews[6];
    Matrix4x4f cubeProjections[6];
    Vector3f cubeFaceDirections[6];
    Matrix4x4f spotView = Matrix4x4f::identity;
    Matrix4x4f spotProjection = Matrix4x4f::identity;
    bool useCascadedShadowMaps = false, hasShadows = true, hasSoftShadows = true, reversedZ = false;
    // The device's clip depth runs 0..w rather than -w..w (its projection is converted so).
    bool clipDepthZeroToOne = false;
    int32_t qualityShadows = 0;
    float qualityShadowDistance = 0;
};

// Null when the light gets no shadow map: nothing receives it, nothing casts it, or the device
// cannot hold it. The caller owns the one reference of the result.
ShadowMapJobHeader* PrepareShadowMap(CullResults& results, const ActiveLight& light, const float receiverBounds[6]);
int32_t CalculateShadowMapSize(const ShadowCullData& camera, int32_t lightType, const float screenExtent[2], int32_t resolutionShift, int32_t customResolution);
int32_t GetMaxShadowMapSize(int32_t lightType, int32_t customResolution, int32_t resolutionShift);
// The cascade count and split distances of the light's map; the quality level may be null.
void InitShadowMapSplits(ShadowMapJobHeader& header, const QualitySetting* quality, bool directional);
// A square map, but two cascades side by side make it half as high.
void SetShadowMapSize(ShadowMapJobHeader& header, int32_t size);

// The projection job: its user data is the header.
void ShadowProjectionJob(void* header);
// Appends the node's shadow-caster passes and, when there were any, its caster entry.
bool AddShadowCasterPasses(dynamic_array<ShadowCasterEntry>& entries, dynamic_array<ShadowCasterPassItem>& passes, const RenderNode& node, int32_t nodeIndex,
                           const Shader* replacement, uint32_t replacementTagHash);
