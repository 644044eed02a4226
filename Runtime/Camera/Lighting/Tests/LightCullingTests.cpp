#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullStepServices.h"
#include "Runtime/Camera/Lighting/LightCulling.h"
#include "Runtime/Camera/Lighting/Tests/LightTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/SceneManager/SceneManager.h"

namespace
{
// A camera at the origin looking down -z: 90 degrees, square, near 1, far 100.
Matrix4x4f CameraViewProjection()
{
    Matrix4x4f projection;
    projection.MakePerspective(90.0f, 1.0f, 1.0f, 100.0f);
    return projection; // the view is the identity
}

LightCullingContext CameraContext()
{
    LightCullingContext c;
    c.viewProjection = c.eyeViewProjection[0] = c.eyeViewProjection[1] = CameraViewProjection();
    c.viewDirection = Vector3f(0, 0, -1);
    c.nearDistance = 1;
    c.farDistance = 100;
    c.shadowDistance = 50;
    return c;
}

class LightCullingTest : public LightTest
{
protected:
    void Cull(const Plane* planes, int32_t count, const LightCullingContext& context)
    {
        LightCulling::GatherLights(context, gathered);
        JobFence fence;
        LightCulling::ScheduleCullJob(fence, JobFence(), planes, count, gathered, context, culled);
        if (fence.HasGroup())
            SyncJobFence(fence);
        LightCulling::SetupDirectionalLights(gathered, active);
        LightCulling::SetupSpotAndPointLights(gathered, culled, context, active);
    }
    const ActiveLight* Find(const Light& light) const
    {
        for (const ActiveLight& r : active.lights)
            if (r.lightData == &light.GetLightData())
                return &r;
        return nullptr;
    }
    GatheredLights gathered;
    LightCullingOutput culled;
    ActiveLights active;
};

TEST_F(LightCullingTest, ALightOutsideOnePlaneFadesOverOneRadius)
{
    // One plane x >= 0; the light's centre 15 behind it with radius 10.
    const Plane planes[1] = {Plane(Vector3f(1, 0, 0), 0)};
    Light& faded = MakeLight(kLightPoint, Vector3f(-15, 0, -20));
    Light& gone = MakeLight(kLightPoint, Vector3f(-25, 0, -20));
    Light& seen = MakeLight(kLightPoint, Vector3f(-5, 0, -20));
    Cull(planes, 1, CameraContext());
    const ActiveLight* f = Find(faded);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->offScreen);
    EXPECT_FALSE(f->visibleOnScreen);
    EXPECT_NEAR(f->fade, 0.5f, 1e-6f);
    EXPECT_EQ(Find(gone), nullptr) << "two radii out: culled";
    const ActiveLight* s = Find(seen);
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(s->offScreen);
    EXPECT_EQ(s->fade, 1.0f);
    EXPECT_EQ(active.counts[kOnscreenPointLights], 1);
    EXPECT_EQ(active.counts[kOffscreenPointLights], 1);
    EXPECT_EQ(active.RangeStart(kOffscreenPointLights), 1) << "on-screen records come first";
}

TEST_F(LightCullingTest, AVisibleLightWithNoScreenRectangleIsKeptOffScreenAtFullFade)
{
    // Inside the single plane but behind the camera: nothing of it projects.
    const Plane planes[1] = {Plane(Vector3f(1, 0, 0), 100)};
    Light& behind = MakeLight(kLightPoint, Vector3f(0, 0, 30));
    behind.SetRange(2);
    Cull(planes, 1, CameraContext());
    const ActiveLight* r = Find(behind);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->offScreen);
    EXPECT_EQ(r->fade, 1.0f);
}

TEST_F(LightCullingTest, APointRecordMeetsTheClipPlanesWithinAWidenedRadiusAndCastsWithinTheShadowDistance)
{
    // Unit-range point lights straight ahead at view depth z (near 1, far 100, shadows to 50): a
    // record meets the near plane while 1 x 1.001 >= z - 1.27 and the far plane while
    // 100 x 0.999 <= z + 1.27; it casts while its nearest depth z - 1 is within 50.
    const Plane planes[1] = {Plane(Vector3f(0, 0, -1), 1000)};
    struct Case
    {
        float z;
        bool meetsNear, meetsFar, casts;
    } cases[] = {
        {2.2f, true, false, true}, // 2.2 - 1 alone would not reach the near plane
        {2.4f, false, false, true},
        {50.5f, false, false, true}, // nearest 49.5
        {51.5f, false, false, false},
        {98.7f, false, true, false}, // 98.7 + 1 alone would not reach 99.9, nor 98.7 + 1.27 reach 100
    };
    std::vector<Light*> lights;
    for (const Case& k : cases)
    {
        lights.push_back(&MakeLight(kLightPoint, Vector3f(0, 0, -k.z)));
        lights.back()->SetRange(1);
    }
    Cull(planes, 1, CameraContext());
    for (size_t i = 0; i < lights.size(); ++i)
    {
        const ActiveLight* r = Find(*lights[i]);
        ASSERT_NE(r, nullptr) << cases[i].z;
        EXPECT_TRUE(r->visibleOnScreen) << cases[i].z;
        EXPECT_EQ(r->intersectsNear, cases[i].meetsNear) << cases[i].z;
        EXPECT_EQ(r->intersectsFar, cases[i].meetsFar) << cases[i].z;
        EXPECT_EQ(r->castsShadows, cases[i].casts) << cases[i].z;
    }
}

TEST_F(LightCullingTest, AShadowCastingSphereKeepsOnlyTheLightsThatOverlapIt)
{
    const Plane planes[1] = {Plane(Vector3f(0, 0, -1), 1000)};
    Light& nearby = MakeLight(kLightPoint, Vector3f(0, 0, -20));
    Light& apart = MakeLight(kLightPoint, Vector3f(0, 0, -2.2f));
    nearby.SetRange(1);
    apart.SetRange(1);
    LightCullingContext context = CameraContext();
    context.hasShadowSphere = true;
    context.shadowSphereCentre = Vector3f(0, 1.4f, -20); // 1.4 from the first: within 1 + 0.5
    context.shadowSphereRadius = 0.5f;
    Cull(planes, 1, context);
    ASSERT_NE(Find(nearby), nullptr);
    ASSERT_NE(Find(apart), nullptr);
    EXPECT_TRUE(Find(nearby)->castsShadows);
    EXPECT_FALSE(Find(apart)->castsShadows) << "within the shadow distance, but clear of the sphere";
}

TEST_F(LightCullingTest, ScreenRectanglesBoundTheProjectedVolume)
{
    // A unit-range point light straight ahead at depth 10: the cube's near face at depth 9
    // spans x in [-1, 1], projecting to +-1/9.
    SharedLightData& d = MakeData(kLightPoint);
    d.range = 1;
    d.localToWorld.MakeTranslation(Vector3f(0, 0, -10));
    const Rectf r = LightCulling::ComputeScreenRect(d, CameraViewProjection());
    EXPECT_NEAR(r.x, (1.0f - 1.0f / 9.0f) * 0.5f, 1e-5f);
    EXPECT_NEAR(r.width, 1.0f / 9.0f, 1e-5f);
    EXPECT_NEAR(r.height, 1.0f / 9.0f, 1e-5f);
    d.localToWorld.MakeTranslation(Vector3f(0, 0, 10));
    EXPECT_EQ(LightCulling::ComputeScreenRect(d, CameraViewProjection()), Rectf()) << "behind the camera";
}

TEST_F(LightCullingTest, TheMainLightIsTheStrongestScoreWithShadowsCountingSixteenfold)
{
    SharedLightData& bright = MakeData(kLightDirectional);
    bright.intensity = 10;
    SharedLightData& shadowed = MakeData(kLightDirectional);
    shadowed.shadows.m_Type = 1;
    SharedLightData* lights[2] = {&bright, &shadowed};
    EXPECT_EQ(LightCulling::FindMainLight(lights, 2), 1);
    shadowed.shadows.m_Type = 0;
    shadowed.intensity = 10;
    EXPECT_EQ(LightCulling::FindMainLight(lights, 2), 0) << "ties keep the earlier light";
    bright.renderMode = kLightRenderNotImportant;
    EXPECT_EQ(LightCulling::FindMainLight(lights, 2), 1);
    shadowed.renderMode = kLightRenderNotImportant;
    EXPECT_EQ(LightCulling::FindMainLight(lights, 2), -1);
}

TEST_F(LightCullingTest, DirectionalRecordsPutTheMainLightFirst)
{
    Light& plain = MakeLight(kLightDirectional);
    plain.SetIntensity(10);
    Light& shadowed = MakeLight(kLightDirectional);
    shadowed.SetShadowType(1);
    const Plane planes[1] = {Plane(Vector3f(1, 0, 0), 0)};
    Cull(planes, 1, CameraContext());
    ASSERT_GE(active.lights.size(), 2u);
    EXPECT_TRUE(active.hasMainLight);
    EXPECT_EQ(active.lights[0].lightData, &shadowed.GetLightData());
    EXPECT_EQ(active.counts[kDirectionalLights], int32_t(gathered.directional.size()));
    EXPECT_TRUE(active.hasDirectionalShadows);
    EXPECT_EQ(active.lights[1].screenRects[0], (Rectf{0, 0, 1, 1}));
    EXPECT_TRUE(std::isinf(active.lights[1].bounds.extent.x));
}

TEST_F(LightCullingTest, AreaAndUnknownLightsStayOut)
{
    Light& area = MakeLight(kLightRectangle);
    Light& odd = MakeLight(kLightPoint);
    odd.Modify([](SharedLightData& d) { d.type = 5; });
    ScopedLogCapture log;
    Cull(nullptr, 0, CameraContext());
    EXPECT_EQ(Find(area), nullptr);
    EXPECT_EQ(Find(odd), nullptr);
    EXPECT_EQ(log.Count("Unsupported light type"), 1);
    EXPECT_EQ(log.lines.size(), 1u) << "the area light is dropped silently";
}

TEST_F(LightCullingTest, OnlyLightsInOneOfTheCullsScenesAreGathered)
{
    CreateRuntimeSceneManager();
    GetRuntimeSceneManager()->CreateEmptyScene(); // the main stage's
    MakeLight(kLightDirectional);
    MakeLight(kLightPoint, Vector3f(0, 0, -20));
    LightCullingContext context = CameraContext();
    context.sceneCullingMask = 1; // a scene the lights are not in
    LightCulling::GatherLights(context, gathered);
    EXPECT_TRUE(gathered.directional.empty());
    EXPECT_TRUE(gathered.spheres.empty());
    EXPECT_EQ(LightCulling::FindSceneMainLight(false, 1), nullptr);

    context.sceneCullingMask = kDefaultSceneCullingMask | 1;
    GatheredLights inScene;
    LightCulling::GatherLights(context, inScene);
    EXPECT_EQ(inScene.directional.size(), 1u);
    EXPECT_EQ(inScene.spheres.size(), 1u);
    EXPECT_NE(LightCulling::FindSceneMainLight(false, kDefaultSceneCullingMask), nullptr);
    TearDown();
    DestroyRuntimeSceneManager();
    SetUp();
}

// A light takes the culling mask of its game object's scene.
TEST_F(LightCullingTest, ALightInASceneWithAMaskOfItsOwnIsSeenOnlyThroughThatMask)
{
    CreateRuntimeSceneManager();
    GetRuntimeSceneManager()->CreateEmptyScene()->cullingMask = 0x10;
    Light& staged = MakeLight(kLightDirectional);
    Light& kept = MakeLight(kLightDirectional);
    ASSERT_TRUE(GetRuntimeSceneManager()->DontDestroyOnLoad(&kept));
    EXPECT_EQ(staged.GetSceneCullingMask(), 0x10u);
    EXPECT_EQ(LightCulling::FindSceneMainLight(false, 0x10), &staged);
    EXPECT_EQ(LightCulling::FindSceneMainLight(false, kDefaultSceneCullingMask), &kept);
    TearDown();
    DestroyRuntimeSceneManager();
    SetUp();
}

TEST_F(LightCullingTest, CullableLightsNeedIntensityVolumeAndASharedLayer)
{
    SharedLightData& d = MakeData(kLightSpot);
    EXPECT_TRUE(LightCulling::IsLightCullable(d, ~0u));
    d.cullingMask = 2;
    EXPECT_FALSE(LightCulling::IsLightCullable(d, 1));
    d.cullingMask = ~0u;
    d.intensity = 0.0005f;
    EXPECT_FALSE(LightCulling::IsLightCullable(d, ~0u));
    d.intensity = 1;
    d.spotAngle = 0.0005f;
    EXPECT_FALSE(LightCulling::IsLightCullable(d, ~0u));
    d.spotAngle = 30;
    d.bakingOutput.isBaked = true;
    d.bakingOutput.lightmapBakeMode.lightmapBakeType = 2;
    EXPECT_FALSE(LightCulling::IsLightCullable(d, ~0u)) << "fully baked";
}

TEST_F(LightCullingTest, TheCullStepSlotFillsTheResults)
{
    ASSERT_EQ(GetCullSteps().sceneLights, &CullSceneLights) << "the light class installs the culling";
    Light& ahead = MakeLight(kLightPoint, Vector3f(0, 0, -20));
    MakeLight(kLightDirectional);
    CullResults results;
    Plane planes[kPlaneFrustumCount];
    FrustumPlanesFromMatrix(CameraViewProjection(), planes);
    LODParameters lod;
    results.parameters.SetPlanes(lod, ~0u, ~uint64_t(0), planes, kPlaneFrustumCount);
    results.parameters.cullingMatrix = CameraViewProjection();
    CullSceneLights(results);
    EXPECT_EQ(results.activeLights.counts[kDirectionalLights], 1) << "the directional records are this thread's";
    // The spot and point records are the light-culling job's: readers wait on its fence.
    ASSERT_TRUE(results.lightListFence.HasGroup());
    SyncJobFence(results.lightListFence);
    EXPECT_GE(results.lightCounters[kDirectionalLights], 1);
    EXPECT_EQ(results.lightCounters[kOnscreenPointLights], 1);
    bool found = false;
    for (const ActiveLight& r : results.activeLights.lights)
        found |= r.lightData == &ahead.GetLightData();
    EXPECT_TRUE(found);
    // The cull holds its own references until the results go.
    EXPECT_EQ(ahead.GetLightData().GetRefCount(), 2);
}
} // namespace
