// A camera's probe culling on jobs, and the probes camera set up from a probe.
#include <cmath>
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeCulling.h"
#include "Runtime/Camera/ReflectionProbes/Tests/ReflectionProbeTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// The box |x| <= 10, |y| <= 10, |z| <= 10 as six inward planes.
void SetCubeFrustum(SceneCullingParameters& parameters)
{
    const Vector3f normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
        parameters.cullingPlanes[i] = Plane(normals[i], 10.0f);
    parameters.cullingPlaneCount = 6;
}

TEST_F(ProbeTest, EveryCandidateGetsARecordFlaggedByWhetherItIsInView)
{
    InitializeJobSystem(2);
    Transform::InstallGameObjectHierarchy();
    CreateRuntimeSceneManager();
    GetRuntimeSceneManager()->CreateEmptyScene(); // the main stage's
    MakeProbe(Vector3f(1, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce);
    ReflectionProbe& far = MakeProbe(Vector3f(2, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce);
    far.GetGameObjectPtr()->QueryComponent<Transform>()->SetLocalPosition(Vector3f(100, 0, 0));
    // Enough probes for more than one job range.
    for (int i = 0; i < 20; ++i)
        MakeProbe(Vector3f(3, float(i), 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce);
    registry->RefreshProbeData();
    {
        CullResults results;
        SetCubeFrustum(results.parameters);
        CullSceneReflectionProbes(results);
        SyncJobFence(results.visibleProbesFence);
        ASSERT_EQ(results.visibleProbes.size(), 22u);
        int32_t inView = 0;
        for (size_t i = 0; i < results.visibleProbes.size(); ++i)
        {
            const VisibleReflectionProbe& v = results.visibleProbes[i];
            EXPECT_EQ(v.probeID, int64_t(i)) << "candidate order";
            EXPECT_EQ(v.probeData.probeInstanceID, registry->GetProbes()[i]->GetInstanceID());
            inView += v.inView;
        }
        EXPECT_FALSE(results.visibleProbes[1].inView) << "the probe at x = 100";
        EXPECT_EQ(results.visibleProbes[1].bounds.center, Vector3f(100, 0, 0));
        // y up to 19 with half-size 5: boxes from y = 15 still reach the top plane at 10.
        EXPECT_EQ(inView, 1 + 16);
    }
    {
        // A cull that shares no scene with the probes schedules nothing.
        CullResults results;
        SetCubeFrustum(results.parameters);
        results.parameters.sceneMask = 1;
        CullSceneReflectionProbes(results);
        EXPECT_FALSE(results.visibleProbesFence.HasGroup());
        EXPECT_TRUE(results.visibleProbes.empty());
    }
    CleanupJobSystem();
    TearDown();
    DestroyRuntimeSceneManager();
    SetUp();
}

TEST_F(ProbeTest, ACubeRenderSetsTheProbesCameraUpFromTheProbeAndPutsTheShadowDistanceBack)
{
    ReflectionProbe& p = MakeProbe(Vector3f(1, 2, 3), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeNoTimeSlicing);
    p.m_NearClip = 0.5f;
    p.m_FarClip = 50;
    p.m_ShadowDistance = 7;
    p.m_ClearFlags = 2;
    p.m_CullingMask = 0x10;
    p.m_BackGroundColor = ColorRGBAf(0.1f, 0.5f, 1, 0);
    QualitySettings& q = *quality;
    q.SetShadowDistance(33);
    float shadowDuringRender = 0;
    cubemaps.onRender = [&](Camera& camera) {
        shadowDuringRender = q.GetShadowDistance();
        EXPECT_FLOAT_EQ(camera.GetNear(), 0.5f);
        EXPECT_FLOAT_EQ(camera.GetFar(), 50);
        EXPECT_EQ(camera.GetClearFlags(), 2u);
        EXPECT_EQ(camera.GetCullingMask(), 0x10u);
        EXPECT_FLOAT_EQ(camera.GetAspect(), 1);
        EXPECT_FALSE(camera.GetOrthographic());
        // Eight bits per channel, alpha always 1.
        EXPECT_FLOAT_EQ(camera.GetBackgroundColor().r, 26.0f / 255.0f);
        EXPECT_FLOAT_EQ(camera.GetBackgroundColor().g, 128.0f / 255.0f);
        EXPECT_FLOAT_EQ(camera.GetBackgroundColor().a, 1);
        EXPECT_EQ(camera.GetGameObjectPtr()->QueryComponent<Transform>()->GetPosition(), Vector3f(1, 2, 3));
        EXPECT_EQ(GetReflectionProbeRenderDepth(), 1);
    };
    p.RequestRefresh(kReflectionProbeNoTimeSlicing, 0, false);
    Frame();
    EXPECT_EQ(shadowDuringRender, 7.0f);
    EXPECT_EQ(q.GetShadowDistance(), 33.0f);
    EXPECT_EQ(GetReflectionProbeRenderDepth(), 0);
    // The probes camera is hidden, never renders by itself, and is the probes' kind.
    Camera* camera = registry->GetReflectionProbesCamera();
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_EQ(camera->GetState().m_CameraKind, 16);
    EXPECT_STREQ(camera->GetGameObjectPtr()->GetName(), "Reflection Probes Camera");
    EXPECT_EQ(camera->GetGameObjectPtr()->GetHideFlags(), 61u);
    EXPECT_EQ(registry->GetReflectionProbesCamera(), camera);
}

TEST_F(ProbeTest, ACardProbeRendersOneOrthographicViewAndOtherTypesRenderNothing)
{
    ReflectionProbe& card = MakeProbe(Vector3f(1, 0, 0), kReflectionProbeRealtime, kReflectionProbeRefreshViaScripting, kReflectionProbeNoTimeSlicing);
    card.m_Type = kReflectionProbeTypeCard;
    card.GetGameObjectPtr()->QueryComponent<Transform>()->SetLocalScale(Vector3f(0, 0, 0));
    ReflectionProbeRenderState& state = registry->GetRenderState(card);
    EXPECT_EQ(state.texture1->GetDimension(), 2);
    RenderProbeFaces(state, &card, 63, true);
    EXPECT_EQ(cubemaps.Take(), std::vector<std::string>{"card 4"});
    Camera& camera = *registry->GetReflectionProbesCamera();
    EXPECT_TRUE(camera.GetOrthographic());
    EXPECT_FLOAT_EQ(camera.GetOrthographicSize(), 0.01f);
    EXPECT_FLOAT_EQ(camera.GetAspect(), 1.0f);
    card.m_Type = 5;
    RenderProbeFaces(state, &card, 63, true);
    EXPECT_TRUE(cubemaps.Take().empty());
    state.free = true;
}
} // namespace

TEST_F(ProbeTest, AnAnchorForcesTheRegisteredCubeProbeOfItsObjectOnly)
{
    const auto make = [this](float x) -> ReflectionProbe& {
        return MakeProbe(Vector3f(x, 0, 0), kReflectionProbeBaked, kReflectionProbeRefreshOnAwake, kReflectionProbeAllFacesAtOnce);
    };
    make(1);
    ReflectionProbe& cube = make(2);
    cube.m_Importance = 7;
    ReflectionProbe& card = make(3);
    card.m_Type = kReflectionProbeTypeCard;
    ReflectionProbe& off = make(4);
    Frame();
    off.SetEnabled(false);
    const auto query = [](ReflectionProbe& probe, int16_t& index, int16_t& importance) {
        index = importance = -2;
        return AnchorReflectionProbe(*probe.GetGameObjectPtr()->QueryComponent<Transform>(), index, importance);
    };
    int16_t index = -2, importance = -2;
    ASSERT_TRUE(query(cube, index, importance));
    EXPECT_EQ(index, 1) << "the second cube probe's data";
    EXPECT_EQ(importance, 7);
    EXPECT_FALSE(query(card, index, importance)) << "a card probe holds no cube data";
    EXPECT_FALSE(query(off, index, importance)) << "no longer registered";
    EXPECT_EQ(index, -2);
}
