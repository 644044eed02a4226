#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/Shadows/ShadowCulling.h"
#include "Runtime/Camera/Tests/StandInRenderers.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// A camera at the origin looking down +z (its view space looks down -z).
CameraCullingParameters MakeCamera(float fov, bool orthographic = false)
{
    CameraCullingParameters c;
    c.worldToCamera.MakeScale(Vector3f(1, 1, -1));
    c.cameraToWorld = c.worldToCamera;
    c.fieldOfView = fov;
    c.aspect = 1.0f;
    c.nearClip = 0.3f;
    c.farClip = 1000.0f;
    c.orthographic = orthographic;
    c.orthographicSize = 5.0f;
    c.viewDirection = Vector3f(0, 0, 1);
    if (orthographic)
        c.projection.MakeOrthographic(-5, 5, -5, 5, c.nearClip, c.farClip);
    else
        c.projection.MakePerspective(fov, 1.0f, c.nearClip, c.farClip);
    c.worldToClip = c.projection;
    c.worldToClip.MultiplyInPlace(c.worldToCamera);
    c.cullingMatrix = c.worldToClip;
    FrustumPlanesFromMatrix(c.worldToClip, c.cullingPlanes);
    std::copy(c.cullingPlanes, c.cullingPlanes + 6, c.shadowCullPlanes);
    return c;
}

// The camera with its far plane at the shadow distance, as the cull hands it over.
ShadowCullData MakeCullData(float fov, float shadowDistance, int32_t projection = 1)
{
    CameraCullingParameters c = MakeCamera(fov);
    Matrix4x4f shadowProjection;
    shadowProjection.MakePerspective(fov, 1.0f, c.nearClip, shadowDistance);
    shadowProjection.MultiplyInPlace(c.worldToCamera);
    FrustumPlanesFromMatrix(shadowProjection, c.shadowCullPlanes);
    ShadowCullData data;
    SetupShadowCullData(c, 0, 0, nullptr, projection, data, shadowDistance);
    return data;
}

Vector3f DeviceToWorld(const Matrix4x4f& inverse, const Vector3f& p)
{
    const float x = inverse.Get(0, 0) * p.x + inverse.Get(0, 1) * p.y + inverse.Get(0, 2) * p.z + inverse.Get(0, 3);
    const float y = inverse.Get(1, 0) * p.x + inverse.Get(1, 1) * p.y + inverse.Get(1, 2) * p.z + inverse.Get(1, 3);
    const float z = inverse.Get(2, 0) * p.x + inverse.Get(2, 1) * p.y + inverse.Get(2, 2) * p.z + inverse.Get(2, 3);
    const float w = inverse.Get(3, 0) * p.x + inverse.Get(3, 1) * p.y + inverse.Get(3, 2) * p.z + inverse.Get(3, 3);
    return Vector3f(x / w, y / w, z / w);
}

TEST(ShadowCullData, StableFitSphereFollowsTheFieldOfView)
{
    struct Case
    {
        const char* what;
        float fov;
        bool orthographic;
        float fraction;
    } cases[] = {
        {"60 degrees", 60.0f, false, 0.4f * (1.0f - 60.0f / 180.0f)},
        {"orthographic", 60.0f, true, 0.4f},
        {"wider than 180 degrees", 200.0f, false, 0.0f},
        {"a zero field of view", 0.0f, false, 0.4f},
    };
    for (const Case& c : cases)
    {
        EXPECT_FLOAT_EQ(CalculateShadowSphereOffset(c.orthographic, c.fov), c.fraction) << c.what;
        ShadowCullData data;
        SetupShadowCullData(MakeCamera(c.fov, c.orthographic), 0, 0, nullptr, 1, data, 100.0f);
        EXPECT_TRUE(data.hasShadowSphere) << c.what;
        EXPECT_NEAR(data.shadowSphereCentre.z, 100.0f * c.fraction, 1e-3f) << c.what;
        EXPECT_NEAR(data.shadowSphereRadius, 100.0f * (1.0f - c.fraction), 1e-3f) << c.what;
        EXPECT_NEAR(data.shadowSphereSqrRadius, data.shadowSphereRadius * data.shadowSphereRadius, 1e-1f) << c.what;
    }
    // The worked example: 26.67 ahead, radius 73.33.
    ShadowCullData data;
    SetupShadowCullData(MakeCamera(60.0f), 0, 0, nullptr, 1, data, 100.0f);
    EXPECT_NEAR(data.shadowSphereCentre.z, 26.667f, 1e-3f);
    EXPECT_NEAR(data.shadowSphereRadius, 73.333f, 1e-3f);
}

TEST(ShadowCullData, CasterCullingProjectionEndsAtTheShadowDistance)
{
    ShadowCullData data;
    SetupShadowCullData(MakeCamera(60.0f), 7, 9, nullptr, 1, data, 100.0f);
    EXPECT_FLOAT_EQ(data.shadowCullFar, 100.0f);
    const Vector3f farCentre = DeviceToWorld(data.shadowCullInverseViewProj, Vector3f(0, 0, 1));
    EXPECT_NEAR(farCentre.z, 100.0f, 1e-2f);
    EXPECT_NEAR(farCentre.x, 0.0f, 1e-3f);
    const Vector3f nearCorner = DeviceToWorld(data.shadowCullInverseViewProj, Vector3f(1, 1, -1));
    EXPECT_NEAR(nearCorner.z, 0.3f, 1e-4f);
    EXPECT_NEAR(nearCorner.x, 0.3f * std::tan(30.0f * 3.14159265f / 180.0f), 1e-4f);
    EXPECT_EQ(data.replacementShader, 7);
    EXPECT_EQ(data.replacementTagHash, 9u);

    // An explicit projection keeps the camera's own inverse and far plane.
    CameraCullingParameters c = MakeCamera(60.0f);
    c.implicitProjection = false;
    SetupShadowCullData(c, 0, 0, nullptr, 1, data, 100.0f);
    EXPECT_FLOAT_EQ(data.shadowCullFar, 1000.0f);
    EXPECT_NEAR(DeviceToWorld(data.shadowCullInverseViewProj, Vector3f(0, 0, 1)).z, 1000.0f, 1.0f);
}

TEST(ShadowCullData, CloseFitFadesOverTheLastFifth)
{
    ShadowCullData data;
    SetupShadowCullData(MakeCamera(60.0f), 0, 0, nullptr, 0, data, 50.0f);
    EXPECT_FALSE(data.hasShadowSphere);
    EXPECT_EQ(data.shadowSphereRadius, 1e15f);
    Vector4f sphere;
    float distance = 0, fadeEnd = 0;
    GetShadowFadeInputs(data, sphere, distance, fadeEnd);
    EXPECT_EQ(sphere.w, 0.0f);
    EXPECT_EQ(distance, 50.0f);
    EXPECT_EQ(fadeEnd, 50.0f);
    Vector4f fade;
    CalculateShadowFadeParameters(1000.0f, fade, 0.75f, distance, fadeEnd);
    EXPECT_FLOAT_EQ(fade.x, 0.25f);
    EXPECT_FLOAT_EQ(fade.y, 20.0f);
    // Linear in the view distance: 0 at 40, 1 at 50.
    EXPECT_NEAR(40.0f * fade.z + fade.w, 0.0f, 1e-5f);
    EXPECT_NEAR(45.0f * fade.z + fade.w, 0.5f, 1e-5f);
    EXPECT_NEAR(50.0f * fade.z + fade.w, 1.0f, 1e-5f);

    // Stable fit ends the fade at the sphere's radius instead.
    SetupShadowCullData(MakeCamera(60.0f), 0, 0, nullptr, 1, data, 100.0f);
    GetShadowFadeInputs(data, sphere, distance, fadeEnd);
    EXPECT_EQ(sphere.w, 1.0f);
    EXPECT_NEAR(fadeEnd, 73.333f, 1e-3f);
    CalculateShadowFadeParameters(1000.0f, fade, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(fade.y, std::numeric_limits<float>::infinity());
    EXPECT_EQ(fade.z, 0.0f);
    EXPECT_EQ(fade.w, 1.0f);
}

// The frustum corners between the near plane and the shadow distance.
std::vector<Vector3f> FrustumCorners(const ShadowCullData& data)
{
    std::vector<Vector3f> corners;
    for (int i = 0; i < 8; ++i)
        corners.push_back(DeviceToWorld(data.shadowCullInverseViewProj, Vector3f(i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f)));
    return corners;
}

int32_t CasterPlanes(const ShadowCullData& data, int32_t type, const Vector3f& light, Plane* out)
{
    const bool skip[6] = {};
    return CalculateShadowCasterCullPlanes(false, data.shadowCullPlanes, data.shadowCullInverseViewProj, data.position, type, light, out, skip, 1.0f,
                                           data.shadowDistance / data.shadowCullFar);
}

TEST(ShadowCasterPlanes, EveryVolumeHoldsTheFrustumAndTheLight)
{
    const ShadowCullData data = MakeCullData(60.0f, 50.0f);
    const std::vector<Vector3f> corners = FrustumCorners(data);
    int32_t directionalCount = 0;
    for (int xi = -2; xi <= 2; ++xi)
        for (int yi = -2; yi <= 2; ++yi)
            for (int zi = -2; zi <= 2; ++zi)
            {
                if (xi == 0 && yi == 0 && zi == 0)
                    continue;
                const Vector3f v = Normalize(Vector3f(float(xi), float(yi), float(zi)));
                Plane planes[kMaxShadowCasterPlanes + 2];
                const int32_t n = CasterPlanes(data, kLightDirectional, v, planes);
                ASSERT_LE(n, kMaxShadowCasterPlanes);
                directionalCount += n;
                for (int32_t p = 0; p < n; ++p)
                    for (const Vector3f& c : corners)
                        EXPECT_GE(planes[p].GetDistanceToPoint(c), -1e-2f) << "directional " << xi << yi << zi << " plane " << p;

                // A point light 30 away in the same direction from the frustum's middle.
                const Vector3f position = Vector3f(0, 0, 25) + v * 30.0f;
                const int32_t m = CasterPlanes(data, kLightPoint, position, planes);
                ASSERT_LE(m, kMaxShadowCasterPlanes);
                for (int32_t p = 0; p < m; ++p)
                {
                    EXPECT_GE(planes[p].GetDistanceToPoint(position), -1e-2f) << "point " << xi << yi << zi << " plane " << p;
                    for (const Vector3f& c : corners)
                        EXPECT_GE(planes[p].GetDistanceToPoint(c), -1e-2f) << "point " << xi << yi << zi << " plane " << p;
                }
            }
    EXPECT_GT(directionalCount, 0);

    // Light shining straight down the view: the far plane and its four silhouette edges.
    Plane planes[kMaxShadowCasterPlanes];
    EXPECT_EQ(CasterPlanes(data, kLightDirectional, Vector3f(0, 0, 1), planes), 5);
    EXPECT_NEAR(planes[0].normal.z, -1.0f, 1e-5f);
}

TEST(ShadowCasterPlanes, APointLightJustBehindANearPlaneMovesItFartherOneDropsIt)
{
    const ShadowCullData data = MakeCullData(60.0f, 50.0f);
    const Plane nearPlane = data.shadowCullPlanes[4];
    ASSERT_NEAR(nearPlane.normal.z, 1.0f, 1e-5f);
    ASSERT_NEAR(nearPlane.distance, -0.3f, 1e-4f);
    Plane planes[kMaxShadowCasterPlanes];

    // 0.005 behind: kept, pushed back so that it contains the light.
    int32_t n = CasterPlanes(data, kLightPoint, Vector3f(0, 0, 0.295f), planes);
    bool kept = false;
    for (int32_t p = 0; p < n; ++p)
        if (std::abs(planes[p].normal.z - 1.0f) < 1e-5f)
        {
            kept = true;
            EXPECT_NEAR(planes[p].distance, -0.295f, 1e-5f);
        }
    EXPECT_TRUE(kept);

    // 0.1 behind: dropped; the near plane's edges towards the light close the volume instead.
    n = CasterPlanes(data, kLightPoint, Vector3f(0, 0, 0.2f), planes);
    for (int32_t p = 0; p < n; ++p)
        EXPECT_FALSE(std::abs(planes[p].normal.z - 1.0f) < 1e-5f && std::abs(planes[p].distance + 0.3f) < 1e-3f) << p;
    EXPECT_EQ(n, 5 + 4);
}

class ShadowCasterCullingTest : public testing::Test
{
protected:
    void SetUp() override { InitializeJobSystem(4); }
    void TearDown() override
    {
        results.SyncAllJobs();
        StopJobQueues();
        CleanupJobSystem();
        light->Release();
    }

    // `count` unit boxes along x at z = 10 in front of the camera; every third casts shadows.
    void MakeScene(int32_t count)
    {
        nodes.assign(size_t(count), SceneNode());
        bounds.assign(size_t(count), AABB(Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0.5f)));
        for (int32_t i = 0; i < count; ++i)
        {
            nodes[size_t(i)].renderer = &renderer;
            nodes[size_t(i)].sceneMask = 1;
            nodes[size_t(i)].SetCastShadows(i % 3 == 0 ? kShadowCastingOn : kShadowCastingOff);
            bounds[size_t(i)].center.x = float(i % 20) - 10.0f;
        }
        results.parameters.renderers[kDynamicRenderers] = RendererCullData{bounds.data(), nodes.data(), count};
        results.shadowCullData = VX_NEW(ShadowCullData, kMemTempJobAlloc);
        *results.shadowCullData = MakeCullData(60.0f, 50.0f);
        results.parameters.SetPlanes(LODParameters(), ~0u, ~uint64_t(0), results.shadowCullData->cameraPlanes, 6);
        results.parameters.renderingPath = 1;

        light->type = kLightDirectional;
        light->shadows.m_Type = 1;
        // Shining down the view direction.
        light->localToWorld = Matrix4x4f::identity;
        ActiveLight& record = results.activeLights.lights.emplace_back();
        light->AddRef();
        record.lightData = light;
        record.lightType = kLightDirectional;
        record.castsShadows = true;
        results.activeLights.counts[kDirectionalLights] = 1;
    }

    std::vector<int32_t> Casters()
    {
        ShadowCasterCullResult& r = *results.shadowCasterResults[0];
        if (r.fence.HasGroup())
            SyncJobFence(r.fence);
        const IndexList& list = r.visibleCasters[kDynamicRenderers];
        return std::vector<int32_t>(list.indices, list.indices + list.size);
    }

    SharedLightData* light = VX_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
    StandInRenderer renderer;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    CullResults results;
};

TEST_F(ShadowCasterCullingTest, DirectionalCastersAreCulledOnJobsInOrder)
{
    const int32_t count = 3 * kMinimumCastersPerCullJob + 17; // several ranges
    MakeScene(count);
    // Boxes far beside the frustum cast nothing into it when the light shines along the view.
    for (int32_t i = 0; i < count; i += 7)
        bounds[size_t(i)].center.x = 500.0f;
    CullDirectionalShadowCasters(results);
    ASSERT_EQ(results.shadowCasterResults.size(), 1u);
    EXPECT_EQ(results.activeLights.lights[0].shadowIndex, 0);
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < count; ++i)
        if (i % 3 == 0 && i % 7 != 0)
            expected.push_back(i);
    EXPECT_EQ(Casters(), expected);
}

TEST_F(ShadowCasterCullingTest, CasterBoundsAreMergedWhenAsked)
{
    MakeScene(60);
    results.parameters.optionWord |= kCullOptionCasterBounds;
    CullDirectionalShadowCasters(results);
    Casters();
    const MinMaxAABB& box = results.shadowCasterResults[0]->casterBounds;
    // Casters are i = 0, 3, ..., 57: x = i % 20 - 10 covers -10 .. 8 (box half size 0.5).
    EXPECT_FLOAT_EQ(box.min.x, -10.5f);
    EXPECT_FLOAT_EQ(box.max.x, 9.5f);
    EXPECT_FLOAT_EQ(box.min.z, 9.5f);
}

TEST_F(ShadowCasterCullingTest, NothingIsScheduledOnTheVertexLitPathOrWithoutShadowData)
{
    MakeScene(30);
    results.parameters.renderingPath = 0;
    CullDirectionalShadowCasters(results);
    EXPECT_TRUE(results.shadowCasterResults.empty());
    results.parameters.renderingPath = 1;
    light->shadows.m_Type = 0;
    CullDirectionalShadowCasters(results);
    EXPECT_TRUE(results.shadowCasterResults.empty());
}

TEST(ShadowCubeFaceMasks, CastersGoToTheFacesThatSeeThem)
{
    // Face matrices of a light at the origin: looking along +x and along -x.
    Matrix4x4f views[6], projections[6];
    const Vector3f rows[6][3] = {{Vector3f(0, 0, -1), Vector3f(0, -1, 0), Vector3f(-1, 0, 0)}, {Vector3f(0, 0, 1), Vector3f(0, -1, 0), Vector3f(1, 0, 0)}, {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, -1, 0)}, {Vector3f(1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)}, {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, -1)}, {Vector3f(-1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)}};
    for (int f = 0; f < 6; ++f)
    {
        views[f].SetFromRowAxes(rows[f][0], rows[f][1], rows[f][2]);
        projections[f].MakePerspective(90.0f, 1.0f, 0.1f, 20.0f);
    }
    const AABB casters[] = {AABB(Vector3f(5, 0, 0), Vector3f(0.5f, 0.5f, 0.5f)), AABB(Vector3f(0, -5, 0), Vector3f(0.5f, 0.5f, 0.5f)),
                            AABB(Vector3f(5, 5, 0), Vector3f(0.5f, 0.5f, 0.5f))};
    uint8_t masks[3];
    CalculateCubeFaceCasterMasks(masks, casters, 3, views, projections);
    EXPECT_EQ(masks[0], 1u << 0);
    EXPECT_EQ(masks[1], 1u << 3);
    EXPECT_EQ(masks[2], (1u << 0) | (1u << 2)) << "on the edge between +x and +y";
    dynamic_array<int32_t> lists[6];
    const int32_t indices[3] = {10, 11, 12};
    BuildCubeFaceCasterLists(lists, masks, indices, 3, 6);
    EXPECT_EQ(std::vector<int32_t>(lists[0].begin(), lists[0].end()), (std::vector<int32_t>{10, 12}));
    EXPECT_TRUE(lists[1].empty());
}
std::vector<int32_t> s_Watched;
bool s_WatchedInShadowPass = false;
void WatchCasters(BaseRenderer* const* renderers, int32_t count, const RendererViewContext* view)
{
    for (int32_t i = 0; i < count; ++i)
        s_Watched.push_back(renderers[i]->GetLayer());
    s_WatchedInShadowPass = view->shadowPass && view->viewerKind == 1;
}

TEST(ShadowCasterRenderers, WatchingTypesGetTheirCastersOnlyInAShadowView)
{
    constexpr uint32_t kWatched = 2, kUnwatched = 3;
    StandInRenderer a(10, kWatched), b(11, kUnwatched), c(12, kWatched);
    SceneNode nodes[3];
    nodes[0].renderer = &a;
    nodes[1].renderer = &b;
    nodes[2].renderer = &c;
    SceneCullingParameters lists;
    lists.renderers[kDynamicRenderers] = RendererCullData{nullptr, nodes, 3};
    int32_t kept[3] = {2, 1, 0};
    IndexList casters[kRendererListCount];
    casters[kDynamicRenderers] = IndexList(kept, 3, 3);
    SharedLightData* light = VX_NEW(SharedLightData, kMemTempJobAlloc, kMemTempJobAlloc);
    s_Watched.clear();
    GetRendererTypeCallbacks(kWatched).Register(&WatchCasters);
    CollectShadowCasterRenderers(casters, lists, ShadowCullData(), *light);
    GetRendererTypeCallbacks(kWatched).Unregister(&WatchCasters);
    EXPECT_EQ(s_Watched, (std::vector<int32_t>{12, 10}));
    EXPECT_TRUE(s_WatchedInShadowPass);
    light->Release();
}
} // namespace
