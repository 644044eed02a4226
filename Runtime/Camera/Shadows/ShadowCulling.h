#pragma once
// Shadow-caster culling: the camera's shadow culling data and shadow fade, a light's caster
// planes (the camera frustum extended towards the light), the per-light caster culling jobs
// over the renderer lists, and the per-cascade and per-cube-face caster masks the shadow-map
// jobs use.
#include <cstdint>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/Shadows/ShadowCullData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Vector4.h"

struct ActiveLight;
class SharedLightData;
struct CullResults;
class Camera;

// The casters of one shadow-casting light, written by its culling jobs; read only after
// `fence` was waited on.
struct ShadowCasterCullResult
{
    ShadowCasterCullResult();
    ~ShadowCasterCullResult();
    ShadowCasterCullResult(const ShadowCasterCullResult&) = delete;
    ShadowCasterCullResult& operator=(const ShadowCasterCullResult&) = delete;

    int32_t activeLightIndex = -1;
    IndexList visibleCasters[kRendererListCount];
    JobFence fence;
    SceneCullingParameters lightParameters;
    // Non-renderer casters (none are produced in this system; the fields stay empty).
    const int32_t* extraCasterIndices = nullptr;
    int32_t extraCasterCount = 0;
    int32_t extraCasterWord = 0;
    // The union of the kept casters' boxes when the cull asks for it.
    MinMaxAABB casterBounds;
    bool wantsBounds = false;

    void FreeLists();
};

enum
{
    kMinimumCastersPerCullJob = 4096,
    kMaxShadowCasterPlanes = 10,
    kMaxSplitCasterPlanes = 12,
};

enum : uint32_t
{
    // A flag of the cull's option word: gather the casters' bounds per light.
    kCullOptionCasterBounds = 1u << 0,
};

void SetupShadowCullData(const CameraCullingParameters& camera, int32_t replacementShader, uint32_t replacementTagHash,
                         const SceneCullingParameters* sceneParameters, int32_t shadowProjection, ShadowCullData& out, float shadowDistance);
float CalculateShadowSphereOffset(bool orthographic, float fieldOfView);
void GetShadowFadeInputs(const ShadowCullData& data, Vector4f& sphere, float& shadowDistance, float& fadeEnd);
// Shadows fade out linearly over the last fifth of the distance before the fade end.
void CalculateShadowFadeParameters(float cameraFar, Vector4f& out, float strength, float shadowDistance, float fadeEnd);

// Light type 1 (directional) reads `lightVector` as the direction, the others as the position.
// Returns the plane count, at most kMaxShadowCasterPlanes.
int32_t CalculateShadowCasterCullPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& inverseViewProjection, const Vector3f& cameraPosition,
                                        int32_t lightType, const Vector3f& lightVector, Plane* outPlanes, const bool skip[6], float nearScale, float farScale);

void SetupLightCasterCulling(const ActiveLight& light, const ShadowCullData& cullData, const SceneCullingParameters& cameraParameters,
                             ShadowCasterCullResult& result);
// The cull step's directional caster slot and the light culling's local caster step.
void ScheduleDirectionalShadowCasterCulling(int32_t directionalLightCount, CullResults& results);
void ScheduleLocalShadowCasterCulling(int32_t firstLight, int32_t endLight, CullResults& results);
void CullDirectionalShadowCasters(CullResults& results);

// One enabled split of a cascaded map as the caster masks see it.
struct ShadowSplitCullInput
{
    bool enabled = false;
    Vector3f sphereCentre{0, 0, 0};
    float sphereRadius = 0;
    float splitNear = 0, splitFar = 0;
};

// One byte per caster; bit i: the caster may cast into split i.
void CalculateSplitCasterMasks(uint8_t* outMasks, const AABB* casterBounds, int32_t casterCount, const ShadowSplitCullInput* splits, int32_t splitCount,
                               const Matrix4x4f& lightToWorld, const ShadowCullData& cullData, bool directional);
float ShadowSweepLength(const Vector3f& centre, const Vector3f& direction, const Plane* planes, int32_t planeCount, float radius);
// Bit j: the caster's box meets the four side planes of face j.
void CalculateCubeFaceCasterMasks(uint8_t* outMasks, const AABB* casterBounds, int32_t casterCount, const Matrix4x4f faceViews[6],
                                  const Matrix4x4f faceProjections[6]);
// outLists[i] gets the caster indices whose mask has bit i, in caster order.
void BuildCubeFaceCasterLists(dynamic_array<int32_t>* outLists, const uint8_t* masks, const int32_t* casterIndices, int32_t casterCount, int32_t faceCount);

// Hands the renderer types that watch visibility (their per-type callbacks) the light's casters
// of the first five lists, with a light view marked as a shadow pass.
void CollectShadowCasterRenderers(const IndexList* visibleCasters, const SceneCullingParameters& lists, const ShadowCullData& cullData,
                                  const SharedLightData& light);

// The camera part of a cull, as SetupShadowCullData reads it.
CameraCullingParameters MakeCameraCullingParameters(Camera& camera, const SceneCullingParameters& parameters, float shadowDistance);

void InstallShadowCasterCulling();
void UninstallShadowCasterCulling();
