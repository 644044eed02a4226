#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullStepServices.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Left, right, bottom, top, near, far in normalised device space.
const Vector3f kPlaneCentres[6] = {Vector3f(-1, 0, 0), Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 1, 0), Vector3f(0, 0, -1), Vector3f(0, 0, 1)};
// The side planes in cyclic order around the frustum: left, bottom, right, top.
const int32_t kSideCycle[4] = {0, 2, 1, 3};

Vector3f TransformDevicePoint(const Matrix4x4f& m, const Vector3f& p)
{
    const float x = m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3);
    const float y = m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3);
    const float z = m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3);
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    if (w == 0.0f)
        return Vector3f(0, 0, 0);
    return Vector3f(x / w, y / w, z / w);
}

Vector3f SafeNormalize(const Vector3f& v, float minimum)
{
    const float length = Magnitude(v);
    return length < minimum ? Vector3f(0, 0, 0) : v / length;
}

struct EdgePlaneInputs
{
    const Plane* planes;
    const Matrix4x4f* inverseViewProjection;
    Vector3f cameraPosition;
    bool orthographic;
    bool directional;
    Vector3f lightVector;
    float nearScale, farScale;
};

// The plane through the frustum edge shared by planes a and b, bounded by plane c.
bool MakeEdgePlane(const EdgePlaneInputs& in, int32_t a, int32_t b, int32_t c, Plane& out)
{
    const Vector3f base = kPlaneCentres[a] + kPlaneCentres[b];
    const Vector3f device[2] = {base - kPlaneCentres[c], base + kPlaneCentres[c]};
    Vector3f ends[2];
    for (int i = 0; i < 2; ++i)
    {
        ends[i] = TransformDevicePoint(*in.inverseViewProjection, device[i]);
        if (!in.orthographic)
            ends[i] = in.cameraPosition + (ends[i] - in.cameraPosition) * (device[i].z < 0.0f ? in.nearScale : in.farScale);
    }
    const Vector3f edge = SafeNormalize(ends[1] - ends[0], 0.00001f);
    Vector3f normal;
    if (in.directional)
    {
        const Vector3f cross = Cross(edge, in.lightVector);
        if (Magnitude(cross) < 0.001f)
            return false;
        normal = Normalize(cross);
    }
    else
    {
        const Vector3f cross = Cross(edge, in.lightVector - ends[0]);
        if (Magnitude(cross) < 0.00001f)
            return false;
        normal = Normalize(cross);
    }
    if (Dot(normal, in.planes[a].normal + in.planes[b].normal) < 0.0f)
        normal = -normal;
    out = Plane(normal, -Dot(normal, ends[0]));
    return true;
}

void FreeIndexList(IndexList& list)
{
    if (list.indices != nullptr)
        VX_FREE(kMemTempJobAlloc, list.indices);
    list = IndexList();
}

// ---- caster culling jobs ----

enum CasterLightFilter : int32_t
{
    kCasterFilterNone,
    kCasterFilterSpotPlanes,
    kCasterFilterPointSphere,
};

struct CasterBoundsMerge
{
    ShadowCasterCullResult* result;
    MinMaxAABB listBounds[kRendererListCount];
};

struct CasterCullListJob
{
    ShadowCasterCullResult* result;
    int32_t list;
    ShadowCasterFilter filter;
    float layerDistances[kLayerCount];
    int32_t lightFilter;
    JobRange ranges[kMaxJobRangeCount];
    int32_t rangeCount;
    int32_t kept[kMaxJobRangeCount];
    MinMaxAABB bounds[kMaxJobRangeCount];
    CasterBoundsMerge* merge;
};

void GrowBox(MinMaxAABB& box, const Vector3f& lo, const Vector3f& hi)
{
    box.min = Vector3f(std::min(box.min.x, lo.x), std::min(box.min.y, lo.y), std::min(box.min.z, lo.z));
    box.max = Vector3f(std::max(box.max.x, hi.x), std::max(box.max.y, hi.y), std::max(box.max.z, hi.z));
}

MinMaxAABB EmptyBox() { return MinMaxAABB(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity)); }

void CullCasterRange(void* userData, unsigned index)
{
    CasterCullListJob& job = *static_cast<CasterCullListJob*>(userData);
    if (int32_t(index) >= job.rangeCount)
        return;
    ShadowCasterCullResult& result = *job.result;
    const SceneCullingParameters& p = result.lightParameters;
    const RendererCullData& data = p.renderers[job.list];
    const int32_t begin = int32_t(job.ranges[index].startIndex), end = begin + int32_t(job.ranges[index].itemCount);
    IndexList out(result.visibleCasters[job.list].indices + begin, 0, end - begin);
    CullNodeRangeByPlanes(out, p, p.lodDataArrays, data.nodes, data.bounds, begin, end);
    if (job.lightFilter == kCasterFilterSpotPlanes)
        FilterShadowCastersByPlanes(out, data.nodes, data.bounds, job.filter);
    else if (job.lightFilter == kCasterFilterPointSphere)
        FilterShadowCastersBySphere(out, data.nodes, data.bounds, job.filter);
    else
        FilterShadowCasters(out, data.nodes, data.bounds, job.filter);
    if (p.customCullCallback != nullptr)
        p.customCullCallback(data, out, p.customCullUserData);
    job.kept[index] = out.size;
    if (result.wantsBounds)
    {
        MinMaxAABB box = EmptyBox();
        for (int32_t i = 0; i < out.size; ++i)
            GrowBox(box, data.bounds[out[i]].GetMin(), data.bounds[out[i]].GetMax());
        job.bounds[index] = box;
    }
}

void CompactCasterRanges(void* userData)
{
    CasterCullListJob* job = static_cast<CasterCullListJob*>(userData);
    IndexList& list = job->result->visibleCasters[job->list];
    int32_t size = 0;
    MinMaxAABB box = EmptyBox();
    for (int32_t r = 0; r < job->rangeCount; ++r)
    {
        const int32_t* from = list.indices + job->ranges[r].startIndex;
        if (from != list.indices + size)
            std::copy(from, from + job->kept[r], list.indices + size);
        size += job->kept[r];
        if (job->result->wantsBounds)
            GrowBox(box, job->bounds[r].min, job->bounds[r].max);
    }
    list.size = size;
    if (job->merge != nullptr)
        job->merge->listBounds[job->list] = box;
    VX_DELETE(job, kMemTempJobAlloc);
}

void MergeCasterBounds(void* userData)
{
    CasterBoundsMerge* merge = static_cast<CasterBoundsMerge*>(userData);
    MinMaxAABB box = EmptyBox();
    for (const MinMaxAABB& list : merge->listBounds)
        GrowBox(box, list.min, list.max);
    merge->result->casterBounds = box;
    VX_DELETE(merge, kMemTempJobAlloc);
}

bool HasAnyRenderers(const SceneCullingParameters& p)
{
    for (const RendererCullData& list : p.renderers)
        if (list.count > 0)
            return true;
    return false;
}

bool CastsRealtimeShadows(const ActiveLight& light) { return light.castsShadows && light.lightData != nullptr && light.lightData->shadows.m_Type != 0; }

// Spot lights: the planes of their cone's frustum.
void SetupSpotFilterPlanes(const SharedLightData& light, Plane planes[6])
{
    Matrix4x4f projection;
    const float nearPlane = std::max(std::min(light.range * 0.01f, 0.1f), light.shadows.m_NearPlane);
    projection.MakePerspective(light.spotAngle, 1.0f, nearPlane, light.range);
    Matrix4x4f flip;
    flip.MakeScale(Vector3f(1, 1, -1));
    Matrix4x4f view = flip;
    view.MultiplyInPlace(light.worldToLocal);
    projection.MultiplyInPlace(view);
    FrustumPlanesFromMatrixSafe(projection, planes);
}

// One light's jobs over every non-empty renderer list.
void ScheduleLightCasterJobs(CullResults& results, ShadowCasterCullResult& result, const ActiveLight& light, bool local)
{
    const ShadowCullData& cull = *results.shadowCullData;
    result.wantsBounds = (results.parameters.optionWord & kCullOptionCasterBounds) != 0;
    CasterBoundsMerge* merge = result.wantsBounds ? VX_NEW(CasterBoundsMerge, kMemTempJobAlloc) : nullptr;
    if (merge != nullptr)
    {
        merge->result = &result;
        for (MinMaxAABB& box : merge->listBounds)
            box = EmptyBox();
    }
    JobFence fences[kRendererListCount];
    uint32_t fenceCount = 0;
    for (int32_t list = 0; list < kRendererListCount; ++list)
    {
        const int32_t count = result.lightParameters.renderers[list].count;
        if (count == 0)
            continue;
        CasterCullListJob* job = VX_NEW(CasterCullListJob, kMemTempJobAlloc);
        job->result = &result;
        job->list = list;
        job->merge = merge;
        for (int32_t layer = 0; layer < kLayerCount; ++layer)
            job->layerDistances[layer] = cull.layerCullDistances[layer]; // lights keep no layer distances of their own
        job->filter.cullData = &cull;
        job->filter.layerDistances = job->layerDistances;
        job->lightFilter = kCasterFilterNone;
        if (local && light.lightType == kLightSpot)
        {
            job->lightFilter = kCasterFilterSpotPlanes;
            SetupSpotFilterPlanes(*light.lightData, job->filter.lightPlanes);
        }
        else if (local && light.lightType == kLightPoint)
        {
            job->lightFilter = kCasterFilterPointSphere;
            job->filter.lightSphereCentre = light.lightData->GetPosition();
            job->filter.lightSphereRadius = light.lightData->range;
        }
        job->rangeCount = ConfigureJobRanges(job->ranges, count, kMinimumCastersPerCullJob);
        ScheduleJobForEachDepends(fences[fenceCount++], &CullCasterRange, job, uint32_t(job->rangeCount), &CompactCasterRanges, results.cullingFence);
    }
    if (fenceCount == 0)
    {
        if (merge != nullptr)
        {
            result.casterBounds = EmptyBox();
            VX_DELETE(merge, kMemTempJobAlloc);
        }
        return;
    }
    JobFence lists;
    CombineJobFences(lists, nullptr, fences, fenceCount);
    if (merge != nullptr)
        ScheduleJobDepends(result.fence, &MergeCasterBounds, merge, lists);
    else
        result.fence = lists;
}

ShadowCasterCullResult& AddCasterResult(CullResults& results, int32_t lightIndex)
{
    ShadowCasterCullResult* result = VX_NEW(ShadowCasterCullResult, kMemTempJobAlloc);
    result->activeLightIndex = lightIndex;
    results.activeLights.lights[size_t(lightIndex)].shadowIndex = int32_t(results.shadowCasterResults.size());
    results.shadowCasterResults.push_back(result);
    return *result;
}

void ScheduleLightRange(int32_t first, int32_t end, CullResults& results, bool local)
{
    for (int32_t i = first; i < end; ++i)
    {
        const ActiveLight& light = results.activeLights.lights[size_t(i)];
        if (!CastsRealtimeShadows(light) || light.shadowIndex >= 0)
            continue;
        ShadowCasterCullResult& result = AddCasterResult(results, i);
        SetupLightCasterCulling(light, *results.shadowCullData, results.parameters, result);
        ScheduleLightCasterJobs(results, result, light, local);
    }
}

bool CanCullCasters(const CullResults& results)
{
    return results.shadowCullData != nullptr && results.parameters.renderingPath != 0 && HasAnyRenderers(results.parameters);
}
} // namespace

ShadowCasterCullResult::ShadowCasterCullResult() { casterBounds = EmptyBox(); }

ShadowCasterCullResult::~ShadowCasterCullResult() { FreeLists(); }

void ShadowCasterCullResult::FreeLists()
{
    for (IndexList& list : visibleCasters)
        FreeIndexList(list);
}

float CalculateShadowSphereOffset(bool orthographic, float fieldOfView)
{
    if (orthographic)
        return 0.4f;
    const float t = 1.0f - fieldOfView / 180.0f;
    if (t < 0.0f)
        return 0.0f;
    return 0.4f * std::min(t, 1.0f);
}

void SetupShadowCullData(const CameraCullingParameters& c, int32_t replacementShader, uint32_t replacementTagHash,
                         const SceneCullingParameters* sceneParameters, int32_t shadowProjection, ShadowCullData& out, float shadowDistance)
{
    out.cameraToWorld = c.cameraToWorld;
    InvertMatrixGeneral(c.worldToClip, out.inverseViewProjection);
    out.worldToCamera = c.worldToCamera;
    out.viewProjection = c.worldToClip;
    if (c.stereo)
    {
        out.stereoEyeViewProjection[0] = c.stereoEyeViewProjection[0];
        out.stereoEyeViewProjection[1] = c.stereoEyeViewProjection[1];
    }
    if (c.orthographic)
        out.cameraProjection.MakeOrthographic(-c.orthographicSize * c.aspect, c.orthographicSize * c.aspect, -c.orthographicSize, c.orthographicSize,
                                              c.nearClip, c.farClip);
    else
        out.cameraProjection.MakePerspective(c.fieldOfView, c.aspect, c.nearClip, c.farClip);
    out.cullingMatrix = c.cullingMatrix;
    out.cullingMask = c.cullingMask;
    out.position = c.position;
    out.viewDirection = c.viewDirection;
    out.stereo = c.stereo;
    out.orthographic = c.orthographic;
    out.orthographicSize = c.orthographicSize;
    out.pixelWidth = c.pixelWidth;
    out.pixelHeight = c.pixelHeight;
    out.planeOffset = c.planeOffset;
    std::copy(c.cullingPlanes, c.cullingPlanes + 6, out.cameraPlanes);
    out.farPlaneDistance = c.planeOffset + c.farClip;
    std::copy(c.shadowCullPlanes, c.shadowCullPlanes + 6, out.shadowCullPlanes);
    out.projectionNear = c.projectionNear;
    out.projectionFar = c.projectionFar;
    out.nearClip = c.nearClip;
    out.farClip = c.farClip;
    out.fieldOfView = c.fieldOfView;
    out.aspect = c.aspect;
    std::copy(c.layerCullDistances, c.layerCullDistances + kLayerCount, out.layerCullDistances);
    out.useSphereCulling = c.layerCullSpherical;
    out.sphereCentre = c.position;
    out.implicitProjection = c.implicitProjection;

    if (c.implicitProjection)
    {
        Matrix4x4f projection;
        if (c.orthographic)
            projection.MakeOrthographic(-c.orthographicSize * c.aspect, c.orthographicSize * c.aspect, -c.orthographicSize, c.orthographicSize, c.nearClip,
                                        shadowDistance);
        else
            projection.MakePerspective(c.fieldOfView, c.aspect, c.nearClip, shadowDistance);
        projection.MultiplyInPlace(c.worldToCamera);
        InvertMatrixGeneral(projection, out.shadowCullInverseViewProj);
        out.shadowCullFar = shadowDistance;
    }
    else
    {
        out.shadowCullInverseViewProj = out.inverseViewProjection;
        out.shadowCullFar = c.farClip;
    }

    if (shadowProjection != 0)
    {
        const float g = CalculateShadowSphereOffset(c.orthographic, c.fieldOfView);
        out.shadowSphereCentre = c.position + c.viewDirection * (g * shadowDistance);
        out.shadowSphereRadius = (1.0f - g) * shadowDistance;
        out.shadowSphereSqrRadius = out.shadowSphereRadius * out.shadowSphereRadius;
        out.hasShadowSphere = true;
    }
    else
    {
        out.shadowSphereCentre = Vector3f(0, 0, 0);
        out.shadowSphereRadius = 1e15f;
        out.shadowSphereSqrRadius = 1e30f;
        out.hasShadowSphere = false;
    }
    out.shadowDistance = shadowDistance;
    out.replacementShader = replacementShader;
    out.replacementTagHash = replacementTagHash;
    out.sceneCullParameters = sceneParameters;
}

void GetShadowFadeInputs(const ShadowCullData& data, Vector4f& sphere, float& shadowDistance, float& fadeEnd)
{
    sphere = Vector4f(data.shadowSphereCentre.x, data.shadowSphereCentre.y, data.shadowSphereCentre.z, data.hasShadowSphere ? 1.0f : 0.0f);
    shadowDistance = data.shadowDistance;
    fadeEnd = data.hasShadowSphere ? data.shadowSphereRadius : data.shadowDistance;
}

void CalculateShadowFadeParameters(float cameraFar, Vector4f& out, float strength, float shadowDistance, float fadeEnd)
{
    out.x = 1.0f - strength;
    if (fadeEnd > 0.0f)
    {
        out.y = cameraFar / shadowDistance;
        const float fadeStart = fadeEnd - 0.2f * shadowDistance;
        out.z = 1.0f / (fadeEnd - fadeStart);
        out.w = -fadeStart * out.z;
    }
    else
    {
        out.y = kInfinity;
        out.z = 0.0f;
        out.w = 1.0f;
    }
}

int32_t CalculateShadowCasterCullPlanes(bool orthographic, const Plane frustum[6], const Matrix4x4f& inverseViewProjection, const Vector3f& cameraPosition,
                                        int32_t lightType, const Vector3f& lightVector, Plane* outPlanes, const bool skip[6], float nearScale, float farScale)
{
    const bool directional = lightType == kLightDirectional;
    Plane planes[6];
    bool facing[6], usable[6];
    int32_t count = 0;
    for (int32_t i = 0; i < 6; ++i)
    {
        planes[i] = frustum[i];
        if (directional)
        {
            const float s = Dot(frustum[i].normal, lightVector);
            facing[i] = s < 0.0f;
            usable[i] = std::abs(s) > 0.01f;
        }
        else
        {
            const float s = frustum[i].GetDistanceToPoint(lightVector);
            facing[i] = s > -0.01f;
            usable[i] = std::abs(s) >= 0.01f;
            if (facing[i] && s < 0.0f)
                planes[i].distance -= s;
        }
        if (facing[i] && !skip[i])
        {
            outPlanes[count++] = planes[i];
            if (count == kMaxShadowCasterPlanes)
                return count;
        }
    }
    const EdgePlaneInputs in{planes, &inverseViewProjection, cameraPosition, orthographic, directional, lightVector, nearScale, farScale};
    auto addEdge = [&](int32_t a, int32_t b, int32_t c) {
        if (facing[a] == facing[b] || !usable[a] || !usable[b])
            return false;
        Plane plane;
        if (MakeEdgePlane(in, a, b, c, plane))
            outPlanes[count++] = plane;
        return count == kMaxShadowCasterPlanes;
    };
    for (int32_t k = 0; k < 4; ++k)
    {
        const int32_t p = kSideCycle[k], q = kSideCycle[(k + 1) % 4];
        if (!skip[p] && addEdge(p, q, kFarCullingPlane))
            return count;
    }
    for (int32_t plane : {4, 5})
    {
        if (skip[plane])
            continue;
        for (int32_t k = 0; k < 4; ++k)
            if (addEdge(plane, kSideCycle[k], kSideCycle[(k + 1) % 4]))
                return count;
    }
    return count;
}

void SetupLightCasterCulling(const ActiveLight& light, const ShadowCullData& cull, const SceneCullingParameters& cameraParameters,
                             ShadowCasterCullResult& result)
{
    for (int32_t i = 0; i < kRendererListCount; ++i)
    {
        FreeIndexList(result.visibleCasters[i]);
        const int32_t count = cameraParameters.renderers[i].count;
        if (count > 0)
            result.visibleCasters[i].indices = static_cast<int32_t*>(VX_MALLOC_ALIGNED(kMemTempJobAlloc, size_t(count) * sizeof(int32_t), 16));
        result.visibleCasters[i].reservedSize = count;
    }
    result.lightParameters = cameraParameters;
    const SharedLightData& data = *light.lightData;
    const Vector3f lightVector = data.type == kLightDirectional ? data.GetForward() : data.GetPosition();
    const bool skip[6] = {};
    const float farScale = cull.shadowCullFar > 0.0f ? cull.shadowDistance / cull.shadowCullFar : 1.0f;
    Plane planes[kMaxShadowCasterPlanes];
    const int32_t count = CalculateShadowCasterCullPlanes(cull.orthographic, cull.shadowCullPlanes, cull.shadowCullInverseViewProj, cull.position, data.type,
                                                          lightVector, planes, skip, 1.0f, farScale);
    std::copy(planes, planes + count, result.lightParameters.cullingPlanes);
    result.lightParameters.cullingPlaneCount = count;
    result.lightParameters.cullingMatrix = cull.cullingMatrix;
    result.lightParameters.lodParameters.cameraPosition = cull.position;
}

void ScheduleDirectionalShadowCasterCulling(int32_t directionalLightCount, CullResults& results)
{
    if (directionalLightCount <= 0 || !CanCullCasters(results))
        return;
    ScheduleLightRange(0, std::min<int32_t>(directionalLightCount, int32_t(results.activeLights.lights.size())), results, false);
}

void ScheduleLocalShadowCasterCulling(int32_t firstLight, int32_t endLight, CullResults& results)
{
    if (firstLight >= endLight || !CanCullCasters(results))
        return;
    ScheduleLightRange(firstLight, std::min<int32_t>(endLight, int32_t(results.activeLights.lights.size())), results, true);
}

void CullDirectionalShadowCasters(CullResults& results)
{
    ScheduleDirectionalShadowCasterCulling(results.activeLights.counts[kDirectionalLights], results);
}

float ShadowSweepLength(const Vector3f& centre, const Vector3f& direction, const Plane* planes, int32_t planeCount, float radius)
{
    int32_t exit = -1;
    const float c = RaycastNearestPlane(Ray(centre, direction), planes, planeCount, exit);
    if (exit < 0)
        return 0.0f;
    const float e = std::min(std::abs(planes[exit].GetDistanceToPoint(centre)) / (c + 0.0001f), 0.999999f);
    return c + radius / (e / std::sqrt(1.0f - e * e) + 0.0001f);
}

void CalculateSplitCasterMasks(uint8_t* outMasks, const AABB* casterBounds, int32_t casterCount, const ShadowSplitCullInput* splits, int32_t splitCount,
                               const Matrix4x4f& lightToWorld, const ShadowCullData& cull, bool directional)
{
    struct SplitRecord
    {
        uint8_t bit;
        Vector3f centre;
        float radius;
        Vector3f lightCentre;
        Plane planes[kMaxSplitCasterPlanes];
        int32_t planeCount;
    };
    SplitRecord records[4];
    int32_t recordCount = 0;
    const Vector3f axisX = lightToWorld.GetAxisX(), axisY = lightToWorld.GetAxisY(), axisZ = lightToWorld.GetAxisZ();
    const int32_t enabledCount = int32_t(std::count_if(splits, splits + std::min(splitCount, 4), [](const ShadowSplitCullInput& s) { return s.enabled; }));
    uint8_t allBits = 0;
    for (int32_t i = 0; i < splitCount && i < 4; ++i)
    {
        const ShadowSplitCullInput& split = splits[i];
        if (!split.enabled)
            continue;
        SplitRecord& r = records[recordCount];
        r.bit = uint8_t(1u << i);
        allBits |= r.bit;
        r.centre = split.sphereCentre;
        r.radius = split.sphereRadius;
        r.lightCentre = Vector3f(Dot(r.centre, axisX), Dot(r.centre, axisY), Dot(r.centre, axisZ));
        r.planeCount = 0;
        if (enabledCount > 1)
        {
            Plane planes[6];
            std::copy(cull.shadowCullPlanes, cull.shadowCullPlanes + 6, planes);
            const Vector3f nearPoint = cull.position + cull.viewDirection * split.splitNear;
            const Vector3f farPoint = cull.position + cull.viewDirection * split.splitFar;
            planes[4] = Plane(cull.viewDirection, -Dot(cull.viewDirection, nearPoint));
            planes[5] = Plane(-cull.viewDirection, Dot(cull.viewDirection, farPoint));
            const bool skip[6] = {true, true, true, true, recordCount == 0, recordCount == enabledCount - 1};
            const float nearScale = cull.nearClip > 0.0f ? split.splitNear / cull.nearClip : 1.0f;
            const float farScale = cull.shadowCullFar > 0.0f ? split.splitFar / cull.shadowCullFar : 1.0f;
            r.planeCount = CalculateShadowCasterCullPlanes(cull.orthographic, planes, cull.shadowCullInverseViewProj, cull.position, kLightDirectional, axisZ,
                                                           r.planes, skip, nearScale, farScale);
        }
        ++recordCount;
    }
    for (int32_t c = 0; c < casterCount; ++c)
    {
        const AABB& box = casterBounds[c];
        if (!directional)
        {
            outMasks[c] = allBits;
            continue;
        }
        const float r = Magnitude(box.extent);
        const float sweep = ShadowSweepLength(box.center, axisZ, cull.shadowCullPlanes, 6, r);
        const Vector3f lightCentre(Dot(box.center, axisX), Dot(box.center, axisY), Dot(box.center, axisZ));
        uint8_t mask = 0;
        for (int32_t s = 0; s < recordCount; ++s)
        {
            const SplitRecord& split = records[s];
            const float I = lightCentre.x - split.lightCentre.x, J = lightCentre.y - split.lightCentre.y;
            const float H = (r + split.radius) * (r + split.radius);
            const float side = I * I + J * J;
            if (side <= H && lightCentre.z - split.lightCentre.z <= std::sqrt(H - side))
                mask |= split.bit;
            if (split.planeCount > 0)
            {
                const Vector3f e1 = box.center + axisZ * sweep;
                bool inside = true;
                for (int32_t p = 0; p < split.planeCount && inside; ++p)
                    inside = split.planes[p].GetDistanceToPoint(box.center) >= r && split.planes[p].GetDistanceToPoint(e1) >= r;
                if (inside)
                    break;
            }
        }
        if (recordCount > 1)
            for (int32_t s = 0; s < recordCount; ++s)
                if ((mask & records[s].bit) != 0 && !IntersectAABBFrustum(box, records[s].planes, records[s].planeCount))
                    mask = uint8_t(mask & ~records[s].bit);
        outMasks[c] = mask;
    }
}

void CalculateCubeFaceCasterMasks(uint8_t* outMasks, const AABB* casterBounds, int32_t casterCount, const Matrix4x4f faceViews[6],
                                  const Matrix4x4f faceProjections[6])
{
    Plane planes[6][6];
    for (int32_t f = 0; f < 6; ++f)
    {
        Matrix4x4f m = faceProjections[f];
        m.MultiplyInPlace(faceViews[f]);
        FrustumPlanesFromMatrix(m, planes[f]);
    }
    for (int32_t c = 0; c < casterCount; ++c)
    {
        uint8_t mask = 0;
        for (int32_t f = 0; f < 6; ++f)
            if (IntersectAABBPlaneMask(casterBounds[c], planes[f], 15))
                mask |= uint8_t(1u << f);
        outMasks[c] = mask;
    }
}

void BuildCubeFaceCasterLists(dynamic_array<int32_t>* outLists, const uint8_t* masks, const int32_t* casterIndices, int32_t casterCount, int32_t faceCount)
{
    for (int32_t f = 0; f < faceCount; ++f)
    {
        outLists[f].set_memory_label(kMemTempJobAlloc);
        outLists[f].clear();
        for (int32_t c = 0; c < casterCount; ++c)
            if ((masks[c] & (1u << f)) != 0)
                outLists[f].push_back(casterIndices[c]);
    }
}

void CollectShadowCasterRenderers(const IndexList* visibleCasters, const SceneCullingParameters& lists, const ShadowCullData& cull,
                                  const SharedLightData& light)
{
    bool observed[kRendererTypeCount];
    bool any = false;
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
        any |= observed[type] = GetRendererTypeCallbacks(type).GetNumRegistered() != 0;
    if (!any)
        return;
    dynamic_array<BaseRenderer*> byType[kRendererTypeCount];
    for (dynamic_array<BaseRenderer*>& renderers : byType)
        renderers.set_memory_label(kMemTempAlloc);
    for (int32_t list = 0; list < kPrepareRenderNodeListCount; ++list)
        for (int32_t i = 0; i < visibleCasters[list].size; ++i)
        {
            const SceneNode& node = lists.renderers[list].nodes[visibleCasters[list][i]];
            BaseRenderer* renderer = node.IsRemoved() ? nullptr : node.renderer; // a removed one may be destroyed
            if (renderer != nullptr && renderer->GetRendererType() < kRendererTypeCount && observed[renderer->GetRendererType()])
                byType[renderer->GetRendererType()].push_back(renderer);
        }
    RendererViewContext view{};
    view.viewerKind = 1;
    view.viewMatrix = view.worldToView = light.worldToLocal;
    view.cullingMatrix = cull.cullingMatrix;
    view.viewRotation = Quaternionf(0, 0, 0, 1);
    view.viewPosition = light.GetPosition();
    view.fieldOfView = light.spotAngle;
    view.nearClip = light.shadows.m_NearPlane;
    view.farClip = light.range;
    view.orthographic = light.type == kLightDirectional;
    view.shadowPass = true;
    for (uint32_t type = 0; type < kRendererTypeCount; ++type)
        if (!byType[type].empty())
            GetRendererTypeCallbacks(type).Invoke(byType[type].data(), int32_t(byType[type].size()), &view);
}

CameraCullingParameters MakeCameraCullingParameters(Camera& camera, const SceneCullingParameters& parameters, float shadowDistance)
{
    CameraCullingParameters c;
    c.cameraToWorld = camera.GetCameraToWorldMatrix();
    c.worldToCamera = camera.GetWorldToCameraMatrix();
    c.projection = camera.GetProjectionMatrix();
    c.worldToClip = camera.GetWorldToClipMatrix();
    c.cullingMatrix = parameters.cullingMatrix;
    c.stereoEyeViewProjection[0] = c.stereoEyeViewProjection[1] = parameters.cullingMatrix;
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + 6, c.cullingPlanes);
    float baseDistance = 0.0f;
    Camera::ExtractCullingPlanes(camera, c.shadowCullPlanes, parameters.cullingMatrix, baseDistance, true, shadowDistance);
    Plane unused[6];
    Camera::ExtractCullingPlanes(camera, unused, parameters.cullingMatrix, c.planeOffset, false, camera.GetFar());
    c.cullingMask = parameters.cullingMask;
    c.position = parameters.lodParameters.cameraPosition;
    // The camera looks down its -z axis.
    const Vector3f forward = -c.cameraToWorld.GetAxisZ();
    c.viewDirection = Magnitude(forward) > 1e-5f ? Normalize(forward) : Vector3f(0, 0, 1);
    c.stereo = parameters.stereo;
    c.orthographic = camera.GetOrthographic();
    c.implicitProjection = camera.GetState().m_projectionMatrixMode != kProjectionExplicit;
    c.orthographicSize = camera.GetOrthographicSize();
    const RectInt viewport = camera.GetScreenViewportRectInt();
    c.pixelWidth = viewport.width;
    c.pixelHeight = viewport.height;
    c.nearClip = camera.GetNear();
    c.farClip = camera.GetFar();
    c.projectionNear = camera.GetProjectionNear();
    c.projectionFar = camera.GetProjectionFar();
    c.fieldOfView = camera.GetFieldOfView();
    c.aspect = camera.GetAspect();
    std::copy(camera.GetState().m_LayerCullDistances, camera.GetState().m_LayerCullDistances + kLayerCount, c.layerCullDistances);
    c.layerCullSpherical = camera.GetState().m_LayerCullSpherical != 0;
    return c;
}

void InstallShadowCasterCulling() { GetCullSteps().directionalShadowCasters = &CullDirectionalShadowCasters; }
void UninstallShadowCasterCulling() { ClearOwnEntry(GetCullSteps().directionalShadowCasters, &CullDirectionalShadowCasters); }
