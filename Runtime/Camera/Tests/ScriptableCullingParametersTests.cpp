#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/ScriptableCullingParameters.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Camera/Tests/StandInRenderers.h"
#include "Runtime/SceneManager/SceneManager.h"

namespace
{
// x / w of a world point through a world-to-clip matrix.
float ClipX(const Matrix4x4f& m, const Vector3f& p)
{
    const float w = m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3);
    return m.MultiplyPoint3(p).x / w;
}
} // namespace

// An orthographic projection has parallel frustum edges, so the corner test fails and the
// camera's own world-to-clip is rebuilt from its near, far and size: with an explicit
// projection twice as wide, a point on the edge of the camera's own view lands at clip x 1.
TEST_F(CameraTest, AnOrthographicCamerasCullingMatrixIsRebuiltFromItsOwnRange)
{
    Camera& camera = MakeCamera("Ortho");
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(5.0f);
    camera.SetAspect(2.0f);
    camera.SetNear(1.0f);
    camera.SetFar(101.0f);
    Matrix4x4f wide;
    wide.MakeOrthographic(-20.0f, 20.0f, -10.0f, 10.0f, 1.0f, 101.0f);
    camera.SetProjectionMatrix(wide);
    ScriptableCullingParameters p;
    ASSERT_TRUE(camera.GetScriptableCullingParameters(false, p));
    const Vector3f edge(10.0f, 0.0f, 50.0f); // size 5 x aspect 2 to the right, ahead of the camera
    EXPECT_NEAR(ClipX(p.worldToClip, edge), 0.5f, 1e-5f);
    EXPECT_NEAR(ClipX(p.cameraWorldToClip, edge), 1.0f, 1e-5f);
    EXPECT_NEAR(p.clipToWorld.MultiplyPoint3(p.cameraWorldToClip.MultiplyPoint3(edge)).x, 10.0f, 1e-3f) << "its inverse";
    EXPECT_EQ(p.projectionNotExplicit, 0);
    EXPECT_EQ(p.flags & kCullingFlagsAlways, kCullingFlagsAlways);
    EXPECT_EQ(p.minusOne, -1.0f);
    EXPECT_EQ(p.cameraInstanceID, camera.GetInstanceID());
    EXPECT_EQ(p.scene.sceneMask, uint64_t(1) << 63);
    EXPECT_NEAR(p.viewDirection.z, 1.0f, 1e-6f) << "the camera looks along its transform's +z";
}

TEST_F(CameraTest, APerspectiveCameraKeepsItsWorldToClipForCulling)
{
    Camera& camera = MakeCamera("Perspective");
    camera.SetNear(0.5f);
    camera.SetFar(200.0f);
    ScriptableCullingParameters p;
    ASSERT_TRUE(camera.GetScriptableCullingParameters(false, p));
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(p.cameraWorldToClip[i], p.worldToClip[i]) << i;
    EXPECT_EQ(p.projectionNotExplicit, 1);
    EXPECT_EQ(p.hasObliqueProjection, 0);
    EXPECT_EQ(p.farDistance, 200.0f);
    EXPECT_EQ(p.cameraType, 1) << "a game camera";
    camera.SetCameraKind(16); // the reflection probes' camera
    ASSERT_TRUE(camera.GetScriptableCullingParameters(false, p));
    EXPECT_EQ(p.cameraType, 16);

    Matrix4x4f oblique = camera.GetProjectionMatrix();
    oblique.Get(2, 0) = 0.25f; // a clip plane tilted sideways
    camera.SetProjectionMatrix(oblique);
    ASSERT_TRUE(camera.GetScriptableCullingParameters(false, p));
    EXPECT_EQ(p.hasObliqueProjection, 1);
    EXPECT_EQ(p.projectionNotExplicit, 0);

    ScriptableCullingParameters untouched;
    untouched.farDistance = 7.0f;
    camera.SetNormalizedViewportRect(Rectf{0, 0, 0, 0});
    EXPECT_FALSE(camera.GetScriptableCullingParameters(false, untouched));
    EXPECT_EQ(untouched.farDistance, 7.0f);
}

// A camera owned by a scene with a culling mask of its own culls in only that scene's renderers,
// for the built-in cull and in what the scriptable pipeline reads, and keeps the scene's record
// alive while it owns it.
TEST_F(CameraTest, ACameraOwnedByASceneCullsInOnlyThatScenesRenderers)
{
    constexpr uint64_t kMainStage = uint64_t(1) << 63, kOwnStage = 0x10;
    Camera& camera = MakeCamera("Staged");
    StandInRenderer renderer;
    SceneNode mainStage, ownStage;
    mainStage.renderer = ownStage.renderer = &renderer;
    mainStage.sceneMask = kMainStage;
    ownStage.sceneMask = kOwnStage;
    struct Seen
    {
        uint64_t cullMask, scriptableMask;
        bool mainStage, ownStage;
    };
    auto look = [&] {
        SceneCullingParameters cull;
        camera.CalculateCullingParameters(cull);
        ScriptableCullingParameters p;
        EXPECT_TRUE(camera.GetScriptableCullingParameters(false, p));
        return Seen{cull.sceneMask, p.scene.sceneMask, IsNodeVisibleByFilter(mainStage, cull, nullptr), IsNodeVisibleByFilter(ownStage, cull, nullptr)};
    };

    Seen seen = look();
    EXPECT_EQ(seen.cullMask, kMainStage);
    EXPECT_EQ(seen.scriptableMask, kMainStage);
    EXPECT_TRUE(seen.mainStage);
    EXPECT_FALSE(seen.ownStage);

    RuntimeScene* stage = VX_NEW(RuntimeScene, kMemSceneManager, kMemSceneManager);
    stage->cullingMask = kOwnStage;
    camera.SetOwningScene(stage);
    EXPECT_EQ(camera.GetOwningScene(), stage);
    EXPECT_EQ(stage->GetRefCount(), 2);
    seen = look();
    EXPECT_EQ(seen.cullMask, kOwnStage);
    EXPECT_EQ(seen.scriptableMask, kOwnStage);
    EXPECT_FALSE(seen.mainStage);
    EXPECT_TRUE(seen.ownStage);

    camera.SetOwningScene(nullptr);
    EXPECT_EQ(stage->GetRefCount(), 1);
    EXPECT_EQ(look().cullMask, kMainStage);
    // The camera's own reference is the last one: destroying the camera frees the record.
    camera.SetOwningScene(stage);
    stage->Release();
    EXPECT_EQ(look().scriptableMask, kOwnStage);
}
