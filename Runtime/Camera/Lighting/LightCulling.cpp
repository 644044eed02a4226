#include "Runtime/Camera/Lighting/LightCulling.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullStepServices.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/Lighting/LightManager.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();

void ReleaseAll(dynamic_array<SharedLightData*>& list)
{
    for (SharedLightData* d : list)
        d->Release();
    list.clear();
}

// ---- screen rectangles: faces clipped against the clip-space frustum, then projected ----

struct ClipExtent
{
    float xmin = kInfinity, xmax = -kInfinity, ymin = kInfinity, ymax = -kInfinity;
};

typedef float ClipDistance(const Vector4f& p);
float LeftOf(const Vector4f& p) { return p.w + p.x; }
float RightOf(const Vector4f& p) { return p.w - p.x; }
float BottomOf(const Vector4f& p) { return p.w + p.y; }
float TopOf(const Vector4f& p) { return p.w - p.y; }
float NearOf(const Vector4f& p) { return p.w + p.z; }
float FarOf(const Vector4f& p) { return p.w - p.z; }
ClipDistance* const kClipPlanes[6] = {&LeftOf, &RightOf, &BottomOf, &TopOf, &NearOf, &FarOf};

constexpr int kMaxClippedVertices = 16;

int ClipPolygon(const Vector4f* in, int count, ClipDistance* plane, Vector4f* out)
{
    int n = 0;
    for (int i = 0; i < count; ++i)
    {
        const Vector4f& a = in[i];
        const Vector4f& b = in[(i + 1) % count];
        const float da = plane(a), db = plane(b);
        if (da >= 0.0f && n < kMaxClippedVertices)
            out[n++] = a;
        if ((da >= 0.0f) != (db >= 0.0f) && n < kMaxClippedVertices)
        {
            const float t = da / (da - db);
            out[n++] = Vector4f(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
        }
    }
    return n;
}

void AddFace(const Matrix4x4f& m, const Vector3f* corners, const int* face, int count, ClipExtent& extent)
{
    Vector4f a[kMaxClippedVertices], b[kMaxClippedVertices];
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& p = corners[face[i]];
        a[i] = Vector4f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
                        m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
                        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3),
                        m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3));
    }
    Vector4f* in = a;
    Vector4f* out = b;
    for (ClipDistance* plane : kClipPlanes)
    {
        count = ClipPolygon(in, count, plane, out);
        std::swap(in, out);
        if (count == 0)
            return;
    }
    for (int i = 0; i < count; ++i)
    {
        if (in[i].w <= 0.0f)
            continue;
        const float x = in[i].x / in[i].w, y = in[i].y / in[i].w;
        extent.xmin = std::min(extent.xmin, x);
        extent.xmax = std::max(extent.xmax, x);
        extent.ymin = std::min(extent.ymin, y);
        extent.ymax = std::max(extent.ymax, y);
    }
}

// The apex and the four base corners of the pyramid that bounds a spot light's cone.
void SpotCorners(const SharedLightData& light, Vector3f out[5])
{
    const Matrix4x4f& m = light.localToWorld;
    const Vector3f apex = m.GetPosition(), forward = m.GetAxisZ(), right = m.GetAxisX(), up = m.GetAxisY();
    const float half = light.range / light.spotCotangent;
    const Vector3f base = apex + forward * light.range;
    out[0] = apex;
    out[1] = base - right * half - up * half;
    out[2] = base + right * half - up * half;
    out[3] = base + right * half + up * half;
    out[4] = base - right * half + up * half;
}

// The light's rectangle for each eye; a bit per eye it covers some of the screen for.
uint8_t ScreenEyeMask(const SharedLightData& light, const LightCullingContext& context, Rectf rects[2])
{
    uint8_t mask = 0;
    const int eyes = context.stereo ? 2 : 1;
    for (int eye = 0; eye < eyes; ++eye)
    {
        Rectf& rect = rects[eye];
        if (context.fullViewportRects)
            rect = Rectf{0, 0, 1, 1};
        else
            rect = LightCulling::ComputeScreenRect(light, context.stereo ? context.eyeViewProjection[eye] : context.viewProjection);
        if (context.fullViewportRects || (rect.width > 0.0f && rect.height > 0.0f))
            mask |= uint8_t(1 << eye);
    }
    return mask;
}

// A spot light is bounded by the sphere around its cone's far corners.
Vector4f CullingSphere(const SharedLightData& light)
{
    const float radius = light.type == kLightSpot ? light.range * light.spotInvCos : light.range;
    const Vector3f p = light.GetPosition();
    return Vector4f(p.x, p.y, p.z, radius);
}

// ---- the culling job ----

struct LightCullJobData
{
    const GatheredLights* lights;
    LightCullingContext context;
    Plane planes[kMaxCullingPlanes];
    int32_t planeCount;
    JobRange ranges[kMaxJobRangeCount];
    int32_t rangeCount;
    dynamic_array<int32_t> visible[kMaxJobRangeCount];
    dynamic_array<int32_t> faded[kMaxJobRangeCount];
    dynamic_array<float> fades[kMaxJobRangeCount];
    LightCullingOutput* out;
};

void CullLightRange(void* userData, unsigned index)
{
    LightCullJobData& job = *static_cast<LightCullJobData*>(userData);
    if (int32_t(index) >= job.rangeCount)
        return;
    const JobRange& range = job.ranges[index];
    const int32_t begin = int32_t(range.startIndex), end = begin + int32_t(range.itemCount);
    LightCullingOutput& out = *job.out;
    for (int32_t j = begin; j < end; ++j)
    {
        const Vector4f& sphere = job.lights->spheres[j];
        const float radius = sphere.w;
        const float d = DistanceBehindNearestPlane(Vector3f(sphere.x, sphere.y, sphere.z), job.planes, job.planeCount);
        if (d < radius)
        {
            job.visible[index].push_back(j);
            out.eyeMasks[j] = ScreenEyeMask(*job.lights->lightData[j], job.context, &out.screenRects[j * 2]);
        }
        else if (d < 2.0f * radius)
        {
            job.faded[index].push_back(j);
            job.fades[index].push_back(1.0f - (d - radius) / radius);
        }
    }
}

void CombineLightRanges(void* userData)
{
    LightCullJobData* job = static_cast<LightCullJobData*>(userData);
    LightCullingOutput& out = *job->out;
    for (int32_t r = 0; r < job->rangeCount; ++r)
    {
        out.visible.insert(out.visible.end(), job->visible[r].begin(), job->visible[r].end());
        out.faded.insert(out.faded.end(), job->faded[r].begin(), job->faded[r].end());
        out.fades.insert(out.fades.end(), job->fades[r].begin(), job->fades[r].end());
    }
    VX_DELETE(job, kMemTempJobAlloc);
}

// ---- records ----

// Without a reference of its own.
void FillRecordFields(ActiveLight& r, SharedLightData& light)
{
    r.lightData = &light;
    r.bakingOutput = light.bakingOutput;
    r.shadowIndex = -1;
    r.effectiveBakeType = GetLightBakedShadowMode(light);
    r.cullingMask = light.cullingMask;
    r.hasCookie = light.hasCookie;
    r.cookie = light.cookieCache;
    r.renderMode = light.renderMode;
    r.lightType = light.type;
    r.importance = LightImportance(light);
    r.position = light.GetPosition();
    r.range = light.range;
}

void FillCommonRecord(ActiveLight& r, SharedLightData& light)
{
    light.AddRef();
    FillRecordFields(r, light);
}

bool IsMixedSubtractive(const LightBakingOutput& b) { return b.lightmapBakeMode.lightmapBakeType == 1 && b.lightmapBakeMode.mixedLightingMode == 2; }

void AddDirectionalRecord(SharedLightData& light, ActiveLights& out)
{
    ActiveLight& r = out.lights.emplace_back();
    FillCommonRecord(r, light);
    r.castsShadows = true;
    r.visibleOnScreen = true;
    r.bounds = AABB(Vector3f(0, 0, 0), Vector3f(kInfinity, kInfinity, kInfinity));
    r.screenRects[0] = r.screenRects[1] = Rectf{0, 0, 1, 1};
    r.offScreen = false;
    r.fade = 1.0f;
}

// Depth range, bounds and shadow casting of a spot or point record; false when the light lies
// beyond the far distance.
bool FillLocalRecord(ActiveLight& r, const SharedLightData& light, const Vector4f& sphere, const LightCullingContext& context)
{
    const Vector3f c(sphere.x, sphere.y, sphere.z);
    const float radius = sphere.w;
    const CameraPlane plane = LightCulling::GetCameraPlane(context);
    const Vector3f& n = plane.normal;
    const float planeDistance = plane.distance;
    const float z = Dot(n, c) + planeDistance;
    float nearest;
    r.boundingSphere = sphere;
    if (light.type == kLightPoint)
    {
        r.bounds = AABB(c, Vector3f(radius, radius, radius));
        r.intersectsNear = context.nearDistance * 1.001f >= z - 1.27f * radius;
        r.intersectsFar = context.farDistance * 0.999f <= z + 1.27f * radius;
        nearest = z - radius;
    }
    else
    {
        Vector3f corners[5];
        SpotCorners(light, corners);
        float m = kInfinity, M = -kInfinity;
        Vector3f lo = corners[0], hi = corners[0];
        for (const Vector3f& p : corners)
        {
            const float depth = Dot(n, p) + planeDistance;
            m = std::min(m, depth);
            M = std::max(M, depth);
            lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
            hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
        }
        r.intersectsNear = context.nearDistance * 1.001f >= m;
        r.intersectsFar = context.farDistance * 0.999f <= M;
        nearest = std::max(m, z - radius);
        r.bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        if (nearest > context.farDistance)
        {
            r.visibleOnScreen = false;
            r.screenRects[0] = r.screenRects[1] = Rectf();
        }
    }
    bool casts = r.visibleOnScreen && nearest < context.shadowDistance && plane.shadowsReachPastNear;
    if (casts && context.hasShadowSphere)
    {
        const Vector3f d = c - context.shadowSphereCentre;
        const float reach = radius + context.shadowSphereRadius;
        casts = Dot(d, d) <= reach * reach;
    }
    r.castsShadows = casts;
    return r.visibleOnScreen;
}

// Copies with a reference of their own.
void AppendRecords(const dynamic_array<ActiveLight>& records, dynamic_array<ActiveLight>& out)
{
    for (const ActiveLight& record : records)
    {
        ActiveLight& r = out.emplace_back(record);
        if (r.lightData != nullptr)
            r.lightData->AddRef();
    }
}

// What the light-culling job needs after the visibility jobs; it frees it.
struct LightCullingCompletion
{
    CullResults* results;
    LightCullingContext context;
    GatheredLights lights;
    LightCullingOutput culled;
};

void RunLightCullingJob(void* userData)
{
    LightCullingCompletion* c = static_cast<LightCullingCompletion*>(userData);
    CullResults& results = *c->results;
    ActiveLights& active = results.activeLights;
    LightCulling::SetupSpotAndPointLights(c->lights, c->culled, c->context, active);
    for (int32_t i = 0; i < kActiveLightRangeCount; ++i)
        results.lightCounters[i] = active.counts[i];
    ScheduleLocalShadowCasterCulling(active.RangeStart(kOnscreenSpotLights), active.RangeStart(kOffscreenSpotLights), results);
    VX_DELETE(c, kMemTempJobAlloc);
}
} // namespace

float LightImportance(const SharedLightData& light)
{
    return light.intensity * (0.3f * light.color.r + 0.59f * light.color.g + 0.11f * light.color.b);
}

void ActiveLights::Clear()
{
    for (ActiveLight& r : lights)
        if (r.lightData != nullptr)
            r.lightData->Release();
    lights.clear();
    hasMainLight = false;
    for (int32_t& c : counts)
        c = 0;
    hasDirectionalShadows = hasMixedDirectionalSubtractive = hasMixedLocalSubtractive = false;
}

void ActiveLights::CopyFrom(const ActiveLights& other)
{
    Clear();
    lights = other.lights;
    for (ActiveLight& r : lights)
        if (r.lightData != nullptr)
            r.lightData->AddRef();
    hasMainLight = other.hasMainLight;
    std::copy(other.counts, other.counts + kActiveLightRangeCount, counts);
    hasDirectionalShadows = other.hasDirectionalShadows;
    hasMixedDirectionalSubtractive = other.hasMixedDirectionalSubtractive;
    hasMixedLocalSubtractive = other.hasMixedLocalSubtractive;
}

int32_t ActiveLights::RangeStart(int32_t range) const
{
    int32_t start = 0;
    for (int32_t i = 0; i < range; ++i)
        start += counts[i];
    return start;
}

GatheredLights::~GatheredLights()
{
    ReleaseAll(directional);
    ReleaseAll(lightData);
    for (dynamic_array<ActiveLight>& records : extra)
        for (ActiveLight& r : records)
            if (r.lightData != nullptr)
                r.lightData->Release();
}

CameraPlane LightCulling::GetCameraPlane(const LightCullingContext& context)
{
    CameraPlane plane;
    plane.normal = context.viewDirection;
    plane.distance = -Dot(context.viewDirection, context.position);
    plane.farDistance = context.farDistance;
    plane.shadowsReachPastNear = context.shadowDistance > context.nearDistance;
    plane.cullingMask = context.cullingMask;
    return plane;
}

bool LightCulling::IsLightCullable(const SharedLightData& light, uint32_t cullingMask)
{
    return GetLightBakedShadowMode(light) != 2 && (light.cullingMask & cullingMask) != 0 && light.intensity >= 0.001f && LightHasVolume(light);
}

void LightCulling::GatherLights(const LightCullingContext& context, GatheredLights& out)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    manager->ForEach([&](Light& light) {
        const SharedLightData& data = light.GetLightData();
        if (!IsLightCullable(data, context.cullingMask) || (light.GetSceneCullingMask() & context.sceneCullingMask) == 0)
            return;
        if (data.type == kLightDirectional)
        {
            out.directional.push_back(light.AcquireLightData());
            return;
        }
        if (data.type != kLightSpot && data.type != kLightPoint)
        {
            ErrorStringObject("Unsupported light type", light.GetInstanceID());
            return;
        }
        light.EnsureTransformUpToDate();
        SharedLightData* shared = light.AcquireLightData();
        out.spheres.push_back(CullingSphere(*shared));
        out.lightData.push_back(shared);
        out.shadowBytes.push_back(shared->shadows.m_Type != 0 && shared->shadows.m_Strength >= 1.0f ? 1 : 0);
    });
}

bool LightCulling::ComputeLightVisibility(SharedLightData& light, const Plane* planes, int32_t planeCount, const LightCullingContext& context,
                                          ActiveLight& out)
{
    const Vector4f sphere = CullingSphere(light);
    if (!(DistanceBehindNearestPlane(Vector3f(sphere.x, sphere.y, sphere.z), planes, std::min(planeCount, int32_t(kMaxCullingPlanes))) < sphere.w))
        return false;
    Rectf rects[2];
    if (ScreenEyeMask(light, context, rects) == 0)
        return false;
    out = ActiveLight();
    FillRecordFields(out, light);
    out.visibleOnScreen = true;
    out.screenRects[0] = rects[0];
    out.screenRects[1] = context.stereo ? rects[1] : Rectf();
    out.twoEyes = context.stereo;
    out.fade = 1.0f;
    return FillLocalRecord(out, light, sphere, context);
}

void LightCulling::GatherProviderLights(const CullResults& results, const LightCullingContext& context, GatheredLights& out)
{
    CallbackArrayBase<int32_t, ExtraLightOutput*>& providers = GlobalCallbacks::Get().extraLights;
    if (providers.GetNumRegistered() == 0)
        return;
    const int32_t types[2] = {kLightSpot, kLightPoint};
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        ExtraLightOutput provided;
        provided.results = &results;
        provided.context = &context;
        providers.Invoke(types[pass], &provided);
        AppendRecords(provided.lights, out.extra[pass]);
    }
}

void LightCulling::ScheduleCullJob(JobFence& fence, JobFence dependency, const Plane* planes, int32_t planeCount, const GatheredLights& lights,
                                   const LightCullingContext& context, LightCullingOutput& out)
{
    const int32_t count = int32_t(lights.spheres.size());
    if (count == 0)
        return;
    LightCullJobData* job = VX_NEW(LightCullJobData, kMemTempJobAlloc);
    job->lights = &lights;
    job->context = context;
    job->planeCount = std::min<int32_t>(planeCount, kMaxCullingPlanes);
    std::copy(planes, planes + job->planeCount, job->planes);
    job->rangeCount = ConfigureJobRanges(job->ranges, count, kMinimumLightsPerCullJob);
    for (int32_t r = 0; r < kMaxJobRangeCount; ++r)
    {
        job->visible[r].set_memory_label(kMemTempJobAlloc);
        job->faded[r].set_memory_label(kMemTempJobAlloc);
        job->fades[r].set_memory_label(kMemTempJobAlloc);
    }
    job->out = &out;
    out.screenRects.resize_initialized(size_t(count) * 2, Rectf());
    out.eyeMasks.resize_initialized(size_t(count), 0);
    ScheduleJobForEachDepends(fence, &CullLightRange, job, uint32_t(job->rangeCount), &CombineLightRanges, dependency);
}

Rectf LightCulling::ComputeScreenRect(const SharedLightData& light, const Matrix4x4f& viewProjection)
{
    ClipExtent extent;
    if (light.type == kLightPoint)
    {
        const Vector3f c = light.GetPosition();
        const float r = light.range;
        Vector3f corners[8];
        for (int i = 0; i < 8; ++i)
            corners[i] = Vector3f(c.x + ((i & 1) ? r : -r), c.y + ((i & 2) ? r : -r), c.z + ((i & 4) ? r : -r));
        static const int kFaces[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const int* face : kFaces)
            AddFace(viewProjection, corners, face, 4, extent);
    }
    else
    {
        Vector3f corners[5];
        SpotCorners(light, corners);
        static const int kBase[4] = {1, 2, 3, 4};
        static const int kSides[4][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
        AddFace(viewProjection, corners, kBase, 4, extent);
        for (const int* side : kSides)
            AddFace(viewProjection, corners, side, 3, extent);
    }
    if (!(extent.xmax > extent.xmin) || !(extent.ymax > extent.ymin))
        return Rectf();
    return Rectf{(extent.xmin + 1.0f) * 0.5f, (extent.ymin + 1.0f) * 0.5f, (extent.xmax - extent.xmin) * 0.5f, (extent.ymax - extent.ymin) * 0.5f};
}

int32_t LightCulling::FindMainLight(SharedLightData* const* directional, int32_t count)
{
    int32_t best = -1;
    float bestScore = 0.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        const SharedLightData& light = *directional[i];
        if (light.renderMode == kLightRenderNotImportant)
            continue;
        const float score = LightImportance(light) * (light.shadows.m_Type != 0 ? 16.0f : 1.0f);
        if (best < 0 || score > bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void LightCulling::SetupDirectionalLights(const GatheredLights& lights, ActiveLights& out)
{
    out.hasDirectionalShadows = out.hasMixedDirectionalSubtractive = out.hasMixedLocalSubtractive = false;
    const int32_t main = FindMainLight(lights.directional.data(), int32_t(lights.directional.size()));
    if (main >= 0)
    {
        SharedLightData& light = *lights.directional[main];
        AddDirectionalRecord(light, out);
        out.hasMainLight = true;
        out.hasDirectionalShadows = light.shadows.m_Type != 0;
        out.hasMixedDirectionalSubtractive = IsMixedSubtractive(light.bakingOutput);
    }
    for (int32_t i = 0; i < int32_t(lights.directional.size()); ++i)
    {
        if (i == main)
            continue;
        SharedLightData& light = *lights.directional[i];
        out.hasDirectionalShadows |= light.shadows.m_Type != 0;
        out.hasMixedDirectionalSubtractive |= IsMixedSubtractive(light.bakingOutput);
        AddDirectionalRecord(light, out);
    }
    out.counts[kDirectionalLights] = int32_t(out.lights.size());
}

void LightCulling::SetupSpotAndPointLights(const GatheredLights& lights, const LightCullingOutput& culled, const LightCullingContext& context,
                                           ActiveLights& out)
{
    // Visible lights with no on-screen rectangle join the fade list at full strength.
    dynamic_array<int32_t> faded(culled.faded);
    dynamic_array<float> fades(culled.fades);
    const int32_t passTypes[2] = {kLightSpot, kLightPoint};
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        const size_t before = out.lights.size();
        for (int32_t j : culled.visible)
        {
            SharedLightData& light = *lights.lightData[j];
            if (light.type != passTypes[pass])
                continue;
            if (culled.eyeMasks[j] == 0)
            {
                faded.push_back(j);
                fades.push_back(1.0f);
                continue;
            }
            ActiveLight& r = out.lights.emplace_back();
            FillCommonRecord(r, light);
            r.visibleOnScreen = true;
            r.screenRects[0] = culled.screenRects[j * 2];
            r.screenRects[1] = culled.screenRects[j * 2 + 1];
            r.twoEyes = context.stereo;
            r.fade = 1.0f;
            FillLocalRecord(r, light, lights.spheres[j], context);
            out.hasMixedLocalSubtractive |= IsMixedSubtractive(light.bakingOutput);
        }
        AppendRecords(lights.extra[pass], out.lights);
        out.counts[kOnscreenSpotLights + pass] = int32_t(out.lights.size() - before);
    }
    for (int32_t pass = 0; pass < 2; ++pass)
    {
        const size_t before = out.lights.size();
        for (size_t k = 0; k < faded.size(); ++k)
        {
            const int32_t j = faded[k];
            SharedLightData& light = *lights.lightData[j];
            if (light.type != passTypes[pass])
                continue;
            ActiveLight& r = out.lights.emplace_back();
            FillCommonRecord(r, light);
            r.visibleOnScreen = false;
            r.offScreen = true;
            r.fade = fades[k];
            FillLocalRecord(r, light, lights.spheres[j], context);
            out.hasMixedLocalSubtractive |= IsMixedSubtractive(light.bakingOutput);
        }
        out.counts[kOffscreenSpotLights + pass] = int32_t(out.lights.size() - before);
    }
}

Light* LightCulling::FindSceneMainLight(bool onlyCullable, uint64_t sceneCullingMask)
{
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return nullptr;
    dynamic_array<Light*> candidates(kMemTempAlloc);
    dynamic_array<SharedLightData*> data(kMemTempAlloc);
    manager->ForEach([&](Light& light) {
        const SharedLightData& d = light.GetLightData();
        if (d.type != kLightDirectional || (onlyCullable && !IsLightCullable(d, ~0u)) || (light.GetSceneCullingMask() & sceneCullingMask) == 0)
            return;
        candidates.push_back(&light);
        data.push_back(const_cast<SharedLightData*>(&d));
    });
    const int32_t main = FindMainLight(data.data(), int32_t(data.size()));
    return main >= 0 ? candidates[main] : nullptr;
}

LightCullingContext MakeLightCullingContext(const SceneCullingParameters& parameters)
{
    LightCullingContext c;
    c.cullingMask = parameters.lightCullingMask & parameters.cullingMask;
    c.position = parameters.lodParameters.cameraPosition;
    c.stereo = parameters.stereo;
    c.viewProjection = parameters.cullingMatrix;
    c.eyeViewProjection[0] = c.eyeViewProjection[1] = parameters.cullingMatrix;
    c.sceneCullingMask = parameters.sceneMask;
    if (parameters.cullingPlaneCount > kFarCullingPlane)
    {
        // The near plane faces along the view; the camera sits its near distance behind it.
        const Plane& nearPlane = parameters.cullingPlanes[4];
        const Plane& farPlane = parameters.cullingPlanes[kFarCullingPlane];
        c.viewDirection = nearPlane.normal;
        c.nearDistance = -nearPlane.GetDistanceToPoint(c.position);
        c.farDistance = farPlane.GetDistanceToPoint(c.position);
    }
    if (const QualitySettings* quality = GetQualitySettingsPtr())
        c.shadowDistance = quality->GetShadowDistance();
    return c;
}

void CullSceneLights(CullResults& results)
{
    ActiveLights& active = results.activeLights;
    active.Clear();
    LightCullingCompletion* c = VX_NEW(LightCullingCompletion, kMemTempJobAlloc);
    c->results = &results;
    c->context = MakeLightCullingContext(results.parameters);
    LightCulling::GatherLights(c->context, c->lights);
    LightCulling::GatherProviderLights(results, c->context, c->lights);
    const GatheredLights& gathered = c->lights;
    if (gathered.directional.empty() && gathered.spheres.empty() && gathered.extra[0].empty() && gathered.extra[1].empty())
    {
        VX_DELETE(c, kMemTempJobAlloc);
        for (int32_t& count : results.lightCounters)
            count = 0;
        return; // nothing to cull: no job
    }
    // Room for every record the cull may make.
    active.lights.reserve(c->lights.directional.size() + c->lights.spheres.size() + c->lights.extra[0].size() + c->lights.extra[1].size());
    LightCulling::SetupDirectionalLights(c->lights, active);
    for (int32_t i = 0; i < kActiveLightRangeCount; ++i)
        results.lightCounters[i] = active.counts[i];
    LightCulling::ScheduleCullJob(results.lightCullingJobFence, results.cullingFence, results.parameters.cullingPlanes,
                                  results.parameters.cullingPlaneCount, c->lights, c->context, c->culled);
    // The directional casters take their slots on this thread before the job adds the others'.
    if (CullStepFunction* casters = GetCullSteps().directionalShadowCasters)
        casters(results);
    ScheduleJobDepends(results.lightListFence, &RunLightCullingJob, c, results.lightCullingJobFence);
}

void InstallLightCulling() { GetCullSteps().sceneLights = &CullSceneLights; }
void UninstallLightCulling() { ClearOwnEntry(GetCullSteps().sceneLights, &CullSceneLights); }
