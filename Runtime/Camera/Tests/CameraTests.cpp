#include <cmath>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RenderLoops/Tests/FakeXRCameraDevice.h"
#include "Runtime/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/RecordingAnimationModule.h"

GenericPropertyBindingT<16>* GetCameraAnimationBindings();
void RegisterCameraAnimationBindings();
void UnregisterCameraAnimationBindings();

namespace
{
constexpr float kPi = 3.14159265358979f;

TEST_F(CameraTest, ConstructionLeavesTheRectangleEmptyUntilTheDefaultsAreSet)
{
    Camera& c = MakeCamera("c");
    const CameraState& s = c.GetState();
    EXPECT_EQ(s.m_NormalizedViewPortRect, (Rectf{0, 0, 1, 1}));
    EXPECT_FLOAT_EQ(s.m_NearClip, 0.3f);
    EXPECT_FLOAT_EQ(s.m_FarClip, 1000);
    EXPECT_FLOAT_EQ(s.m_FieldOfView, 60);
    EXPECT_EQ(s.m_ClearFlags, 1u);
    EXPECT_FLOAT_EQ(s.m_BackGroundColor.g, 77.0f / 255);
    EXPECT_EQ(s.m_CullingMask, 0xFFFFFFFFu);
    EXPECT_EQ(s.m_TargetEye, 3);
    EXPECT_EQ(s.m_GateFitMode, 2);

    CameraState fresh;
    EXPECT_EQ(fresh.m_NormalizedViewPortRect, (Rectf{0, 0, 0, 0}));
    c.SetNormalizedViewportRect(Rectf{0, 0, 0, 0});
    EXPECT_FALSE(c.IsValidToRender());
    c.SetNormalizedViewportRect(Rectf{0.5f, 0, 0.5f, 1});
    EXPECT_TRUE(c.IsValidToRender());
    c.SetNormalizedViewportRect(Rectf{1.0f, 0, 0.5f, 1}); // wholly right of the target
    EXPECT_FALSE(c.IsValidToRender());
    EXPECT_EQ(Camera::GetAllCameras().back(), &c);
}

TEST_F(CameraTest, RenderValidityNeedsAnOrderedDepthRangeAndAnOpenView)
{
    struct Case
    {
        bool orthographic;
        float nearClip, farClip, fov, size;
        bool valid;
    } cases[] = {
        {false, 0.3f, 1000, 60, 5, true},
        {false, 1, 1, 60, 5, false},    // far on near
        {false, 2, 1, 60, 5, false},    // far before near
        {false, 0, 10, 60, 5, false},   // a perspective camera needs a positive near plane
        {true, 0, 10, 60, 5, true},     // an orthographic one does not
        {false, 0.3f, 10, 0, 5, false}, // no field of view
        {true, 0.3f, 10, 0, 5, true},   // ... which an orthographic camera does not read
        {true, 0.3f, 10, 60, 0, false}, // no orthographic size
        {true, 0.3f, 10, 60, -2, true}, // only its magnitude counts
    };
    Camera& c = MakeCamera("c");
    for (const Case& k : cases)
    {
        CameraState& s = const_cast<CameraState&>(c.GetState());
        s.m_Orthographic = k.orthographic;
        s.m_NearClip = k.nearClip;
        s.m_FarClip = k.farClip;
        s.m_FieldOfView = k.fov;
        s.m_OrthographicSize = k.size;
        EXPECT_EQ(c.IsValidToRender(), k.valid) << k.orthographic << " " << k.nearClip << " " << k.farClip << " " << k.fov << " " << k.size;
    }
}

TEST_F(CameraTest, AnXRDeviceThatDrivesTheFieldOfViewRefusesASetAndKeepsTheCamerasOwn)
{
    struct DrivingXR : FakeXRCameraDevice
    {
        DrivingXR() : FakeXRCameraDevice(true) {}
        bool DrivesFieldOfView() override { return true; }
        float GetFieldOfView() override { return 90; }
    } xr;
    Camera& c = MakeCamera("Head");
    c.SetFieldOfView(40);
    ScopedSlotInstall<IXRCameraDevice> installed(gXRCameraDevice, &xr);
    c.SetCameraKind(4);
    EXPECT_FLOAT_EQ(c.GetFieldOfView(), 40) << "a preview camera keeps its own";

    ASSERT_TRUE(IsWorldPlaying());
    c.SetCameraKind(1); // a game camera follows the device while the world plays
    ScopedLogCapture log;
    c.SetFieldOfView(10);
    EXPECT_EQ(log.Count("Cannot set field of view on camera with name 'Head' while VR is enabled."), 1);
    EXPECT_FLOAT_EQ(c.GetFieldOfView(), 90);
    EXPECT_FLOAT_EQ(c.GetState().m_SavedFieldOfView, 40) << "the camera's own value is kept, not the refused one";

    xr.stereo = false; // a camera that does not render stereo is its own again
    c.SetFieldOfView(10);
    EXPECT_FLOAT_EQ(c.GetFieldOfView(), 10);
    EXPECT_EQ(log.lines.size(), 1u);
}

// Writes the stored fields the consistency check reads, as a load would.
void Load(Camera& c, bool orthographic, float nearClip, float farClip, float fov, int32_t path, int32_t mode = 1)
{
    CameraState& s = const_cast<CameraState&>(c.GetState());
    s.m_Orthographic = orthographic;
    s.m_NearClip = nearClip;
    s.m_FarClip = farClip;
    s.m_FieldOfView = fov;
    s.m_RenderingPath = path;
    s.m_projectionMatrixMode = mode;
}

TEST_F(CameraTest, LoadedValuesAreClamped)
{
    struct Case
    {
        bool orthographic;
        float nearIn, farIn, fovIn;
        int32_t pathIn;
        float nearOut, farOut, fovOut;
        int32_t pathOut;
    } cases[] = {
        {false, 0, 0, 60, 0, 0.01f, 0.02f, 60, 0},
        {true, 0, 0, 60, 1, 0, 0.01f, 60, 1},
        {false, 1, 5, 0, 7, 1, 5, 1e-5f, 3},
        {false, 1, 5, 200, -5, 1, 5, 179, -1},
    };
    Camera& c = MakeCamera("c");
    for (const Case& k : cases)
    {
        Load(c, k.orthographic, k.nearIn, k.farIn, k.fovIn, k.pathIn);
        c.CheckConsistency();
        EXPECT_FLOAT_EQ(c.GetNear(), k.nearOut);
        EXPECT_FLOAT_EQ(c.GetFar(), k.farOut);
        EXPECT_FLOAT_EQ(c.GetState().m_FieldOfView, k.fovOut);
        EXPECT_EQ(c.GetRenderingPath(), k.pathOut);
    }
    c.SetFieldOfView(0);
    EXPECT_FLOAT_EQ(c.GetFieldOfView(), 1e-5f);
    c.SetFieldOfView(500);
    EXPECT_FLOAT_EQ(c.GetFieldOfView(), 179);
}

TEST_F(CameraTest, PhysicalCameraDerivesItsFieldOfViewFromTheSensor)
{
    Camera& c = MakeCamera("c");
    c.SetUsePhysicalProperties(true);
    // 36 x 24 sensor at 50 mm: 2 atan(12 / 50) in degrees.
    const float expected = 2.0f * std::atan(12.0f / 50.0f) * 180.0f / kPi;
    EXPECT_NEAR(c.GetPhysicalFieldOfView(), expected, 1e-4);
    EXPECT_NEAR(c.GetFieldOfView(), 26.99f, 0.01f);
    c.SetFocalLength(0.0001f);
    EXPECT_FLOAT_EQ(c.GetFocalLength(), 12.0f / 114.58831f);
    // Setting the field of view in physical mode moves the focal length back.
    c.SetFieldOfView(expected);
    EXPECT_NEAR(c.GetFocalLength(), 50.0f, 1e-3);
    // The stored field of view is what the unphysical camera answers; animation leaves it alone.
    c.SetFieldOfViewUnlessPhysical(90);
    EXPECT_NEAR(c.GetFieldOfView(), expected, 1e-4);
}

TEST_F(CameraTest, MotionVectorsWithoutDepthAddTheDepthBitWithAWarning)
{
    Camera& c = MakeCamera("Main");
    ScopedLogCapture log;
    c.SetDepthTextureMode(4);
    EXPECT_EQ(c.GetDepthTextureMode(), 5);
    EXPECT_EQ(log.Count("Motion vectors require depth texture for camera with name 'Main'. Adding this flag to depthTextureMode."), 1);
    c.SetDepthTextureMode(6); // depth-normals do not count as depth
    EXPECT_EQ(c.GetDepthTextureMode(), 7);
    EXPECT_EQ(log.lines.size(), 2u);
    c.SetDepthTextureMode(5);
    EXPECT_EQ(c.GetDepthTextureMode(), 5);
    EXPECT_EQ(log.lines.size(), 2u);
}

TEST_F(CameraTest, ImplicitAspectFollowsTheScreenAndAnEmptyHeightGivesOne)
{
    Camera& c = MakeCamera("c");
    EXPECT_FLOAT_EQ(c.GetAspect(), 2.0f); // 1000 x 500
    screen.height = 0;
    c.UpdateImplicitAspect();
    EXPECT_FLOAT_EQ(c.GetAspect(), 1.0f);
    c.SetAspect(1.5f);
    EXPECT_FALSE(c.GetImplicitAspect());
}

TEST_F(CameraTest, TargetBuffersUnchangedDoNotReRegister)
{
    Camera& a = MakeCamera("a", 0);
    Camera& b = MakeCamera("b", 1);
    RenderManager& manager = GetRenderManager();
    ASSERT_EQ(manager.GetOnScreenCameras(), (RenderManager::CameraList{a.GetInstanceID(), b.GetInstanceID()}));
    a.SetDepth(5); // not re-sorted by itself
    RenderSurfaceBase* color = a.GetTargetColorBuffer(0);
    a.SetTargetBuffersImpl(nullptr, 1, &color, a.GetTargetDepthBuffer(), nullptr);
    EXPECT_EQ(manager.GetOnScreenCameras(), (RenderManager::CameraList{a.GetInstanceID(), b.GetInstanceID()})) << "same handles, no texture: nothing";

    Object& texture = MakeTexture(64, 32);
    a.SetTargetTextureInternal(&texture);
    EXPECT_EQ(manager.GetOffScreenCameras(), (RenderManager::CameraList{a.GetInstanceID()}));
    EXPECT_EQ(a.GetTargetTexture(), &texture);
    EXPECT_FLOAT_EQ(a.GetAspect(), 2.0f); // the texture's 64 x 32
    a.SetDepth(-5);
    a.SetTargetTextureInternal(&texture); // the same texture again: nothing, not even a re-sort
    EXPECT_EQ(manager.GetOffScreenCameras().size(), 1u);

    // Destroying the texture sends the camera back to the screen with an error.
    ScopedLogCapture log;
    Camera::OnRenderTextureDestroyed(&texture);
    EXPECT_EQ(log.Count("Releasing render texture that is set as Camera.targetTexture!"), 1);
    EXPECT_EQ(a.GetTargetTexture(), nullptr);
    EXPECT_EQ(manager.GetOnScreenCameras().front(), a.GetInstanceID());
}

TEST_F(CameraTest, ReleasedTargetBufferFallsBackToTheBackBufferWithAWarning)
{
    Camera& c = MakeCamera("Cam");
    RenderSurfaceBase surfaces[2] = {};
    RenderSurfaceBase* colors[2] = {&surfaces[0], &surfaces[1]};
    c.SetTargetBuffersImpl(nullptr, 2, colors, nullptr, nullptr);
    EXPECT_EQ(c.GetTargetColorBufferCount(), 2);
    ScopedLogCapture log;
    Camera::OnRenderSurfaceReleased(nullptr, &surfaces[1]);
    EXPECT_EQ(c.GetTargetColorBufferCount(), 1);
    EXPECT_EQ(c.GetTargetColorBuffer(0), nullptr);
    EXPECT_EQ(log.Count("Releasing a render texture which is being used as a camera target (via Camera.SetTargetBuffers) for camera with name 'Cam'."), 1);

    // A disabled camera falls back too, without the warning.
    c.SetTargetBuffersImpl(nullptr, 2, colors, &surfaces[0], nullptr);
    c.SetEnabled(false);
    Camera::OnRenderSurfaceReleased(nullptr, &surfaces[0]);
    EXPECT_EQ(c.GetTargetDepthBuffer(), nullptr);
    EXPECT_EQ(c.GetTargetColorBufferCount(), 1);
    EXPECT_EQ(log.lines.size(), 1u);
}

TEST_F(CameraTest, RenderCallbacksAreUniqueAndKeepTheirOrder)
{
    Camera& c = MakeCamera("c");
    CameraRenderCallback* f = [](Camera&, void*) {};
    int a = 0, b = 0;
    c.AddRenderCallback(f, &a, 0);
    c.AddRenderCallback(f, &b, 0);
    c.AddRenderCallback(f, &a, 0);
    c.AddRenderCallback(f, &a, 1);
    ASSERT_EQ(c.GetRenderCallbacks().size(), 3u);
    c.RemoveRenderCallback(f, &a, 0);
    ASSERT_EQ(c.GetRenderCallbacks().size(), 2u);
    EXPECT_EQ(c.GetRenderCallbacks()[0].userData, &b);
    EXPECT_EQ(c.GetRenderCallbacks()[1].stage, 1);
}

TEST_F(CameraTest, VelocityIsTheMoveOverTheFrame)
{
    Camera& c = MakeCamera("c");
    TransformOf(c).SetPosition(Vector3f(1, 2, 3));
    c.UpdateVelocity(); // no time manager: the inverse step is 0
    EXPECT_EQ(c.GetVelocity(), Vector3f(0, 0, 0));
    EXPECT_EQ(c.GetState().m_LastPosition, Vector3f(1, 2, 3));
}

TEST_F(CameraTest, AnimationDrivesFieldOfViewAndFocalLength)
{
    RecordingAnimationModule animation;
    ScopedSlotInstall<IAnimation> installed(gIAnimation, &animation);
    UnregisterCameraAnimationBindings();
    RegisterCameraAnimationBindings();
    ASSERT_EQ(animation.bindings.count(37), 1u);
    EXPECT_EQ(animation.types[37], Camera::GetTypeStatic());
    GenericPropertyBindingT<16>* table = GetCameraAnimationBindings();
    ASSERT_EQ(animation.bindings[37], table);
    EXPECT_EQ(table->GetCount(), 2u);

    Camera& c = MakeCamera("c");
    GenericBinding fov, focal;
    ASSERT_TRUE(table->GenerateBinding("field of view", false, fov));
    ASSERT_TRUE(table->GenerateBinding("m_FocalLength", false, focal));
    BoundCurve fovValue, focalValue;
    table->BindValue(c, fov, fovValue);
    table->BindValue(c, focal, focalValue);
    table->SetFloatValue(fovValue, 45);
    EXPECT_FLOAT_EQ(c.GetFieldOfView(), 45);
    EXPECT_FLOAT_EQ(table->GetFloatValue(fovValue), 45);
    c.SetUsePhysicalProperties(true);
    table->SetFloatValue(focalValue, 24);
    EXPECT_NEAR(table->GetFloatValue(fovValue), 2.0f * std::atan(12.0f / 24.0f) * 180.0f / kPi, 1e-4);
    UnregisterCameraAnimationBindings();
    EXPECT_EQ(GetCameraAnimationBindings(), nullptr);
}

// ---- matrices, viewports and conversions ----

TEST_F(CameraTest, NearAndFarAreRecoveredFromAnExplicitMatrix)
{
    Camera& c = MakeCamera("c");
    Matrix4x4f p;
    p.MakePerspective(60, 1, 0.3f, 1000);
    c.SetProjectionMatrix(p);
    EXPECT_NEAR(c.GetProjectionNear(), 0.3f, 1e-4);
    EXPECT_NEAR(c.GetProjectionFar(), 1000.0f, 0.5f);
    // Oblique terms, in either element, keep the previous non-jittered projection; other
    // matrices replace it.
    for (int column : {0, 1})
    {
        Matrix4x4f oblique = p;
        oblique.Get(2, column) = 0.5f;
        c.SetProjectionMatrix(oblique);
        EXPECT_FLOAT_EQ(c.GetMatrixState().nonJitteredProjection.Get(2, column), 0) << "element (2, " << column << ")";
    }
    Matrix4x4f offCentre = p;
    offCentre.Get(0, 2) = 0.25f;
    c.SetProjectionMatrix(offCentre);
    EXPECT_FLOAT_EQ(c.GetMatrixState().nonJitteredProjection.Get(0, 2), 0.25f);
}

TEST_F(CameraTest, ImplicitMatricesByValue)
{
    Camera& c = MakeCamera("c");
    TransformOf(c).SetPosition(Vector3f(0, 0, -10));
    const Matrix4x4f& v = c.GetWorldToCameraMatrix();
    // Looking down +z from z = -10: view z is minus the distance in front.
    EXPECT_FLOAT_EQ(v.MultiplyPoint3(Vector3f(0, 0, 0)).z, -10);
    EXPECT_FLOAT_EQ(v.MultiplyPoint3(Vector3f(3, 0, 0)).x, 3);
    // Perspective 60 degrees, aspect 2 (the 1000 x 500 screen), 0.3 .. 1000.
    const Matrix4x4f& p = c.GetProjectionMatrix();
    const float cot = 1.0f / std::tan(30.0f * kPi / 180.0f);
    EXPECT_NEAR(p.Get(1, 1), cot, 1e-5);
    EXPECT_NEAR(p.Get(0, 0), cot / 2, 1e-5);
    EXPECT_NEAR(p.Get(2, 2), -(1000.3f) / (999.7f), 1e-5);
    EXPECT_FLOAT_EQ(p.Get(3, 2), -1);
    c.SetOrthographic(true);
    c.SetOrthographicSize(5);
    const Matrix4x4f& o = c.GetProjectionMatrix();
    EXPECT_FLOAT_EQ(o.Get(0, 0), 1.0f / 10); // half width 5 x 2
    EXPECT_FLOAT_EQ(o.Get(1, 1), 1.0f / 5);
}

TEST_F(CameraTest, ViewportRectanglesOnAThousandByFiveHundredTarget)
{
    Camera& c = MakeCamera("c");
    c.SetNormalizedViewportRect(Rectf{0.5f, 0, 0.5f, 1});
    EXPECT_EQ(c.GetScreenViewportRect(), (Rectf{500, 0, 500, 500}));
    c.SetNormalizedViewportRect(Rectf{0.8f, 0, 0.5f, 1});
    EXPECT_EQ(c.GetScreenViewportRectInt(), (RectInt{800, 0, 200, 500}));
    c.SetScreenViewportRect(Rectf{250, 125, 500, 250});
    EXPECT_EQ(c.GetNormalizedViewportRect(), (Rectf{0.25f, 0.25f, 0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(c.GetAspect(), 2.0f);
    screen.width = 0;
    c.SetScreenViewportRect(Rectf{250, 125, 500, 250});
    EXPECT_EQ(c.GetNormalizedViewportRect(), (Rectf{0, 0, 0, 0}));
}

TEST_F(CameraTest, OrthographicRayAtTheCentreRunsAlongForwardFromTheNearPlane)
{
    Camera& c = MakeCamera("c");
    TransformOf(c).SetPosition(Vector3f(0, 0, -10));
    c.SetOrthographic(true);
    Ray r = c.ScreenPointToRay(Vector2f(500, 250));
    EXPECT_NEAR(r.origin.x, 0, 1e-4);
    EXPECT_NEAR(r.origin.y, 0, 1e-4);
    EXPECT_NEAR(r.origin.z, -9.7f, 1e-3);
    EXPECT_NEAR(r.direction.z, 1, 1e-6);
    // A quarter in from the left: x = -size x aspect / 2 = -5.
    r = c.ScreenPointToRay(Vector2f(250, 250));
    EXPECT_NEAR(r.origin.x, -5, 1e-3);
}

TEST_F(CameraTest, WorldAndScreenPointsRoundTrip)
{
    Camera& c = MakeCamera("c");
    // A point 10 in front on the axis lands in the middle of the screen.
    Vector3f s = c.WorldToScreenPoint(Vector3f(0, 0, 10));
    EXPECT_NEAR(s.x, 500, 1e-3);
    EXPECT_NEAR(s.y, 250, 1e-3);
    EXPECT_NEAR(s.z, 10, 1e-5);
    Vector3f w = c.ScreenToWorldPoint(Vector3f(750, 375, 20));
    Vector3f back = c.WorldToScreenPoint(w);
    EXPECT_NEAR(back.x, 750, 1e-2);
    EXPECT_NEAR(back.y, 375, 1e-2);
    EXPECT_NEAR(back.z, 20, 1e-3);
    Vector3f v = c.ViewportToWorldPoint(Vector3f(0.75f, 0.75f, 20));
    EXPECT_NEAR(v.x, w.x, 1e-3);
    EXPECT_EQ(c.ScreenToViewportPoint(Vector3f(750, 375, 2)), Vector3f(0.75f, 0.75f, 2));
}

TEST_F(CameraTest, UnprojectionOnTheCameraPlaneReportsAndAnswersZero)
{
    Camera& c = MakeCamera("c");
    // Clip z 0.95 maps back onto view z 0: the unprojected point sits on the camera plane.
    Matrix4x4f p = Matrix4x4f::identity;
    p.Get(2, 3) = 0.95f;
    c.SetProjectionMatrix(p);
    ScopedLogCapture log;
    EXPECT_EQ(c.ScreenToWorldPoint(Vector3f(500, 250, 3)), Vector3f(0, 0, 0));
    EXPECT_EQ(log.Count("Screen position out of view frustum (screen pos 500.000000, 250.000000, 3.000000) (Camera rect 0 0 1000 500)"), 1);
    TransformOf(c).SetPosition(Vector3f(1, 2, 3));
    Ray r = c.ScreenPointToRay(Vector2f(10, 20));
    EXPECT_EQ(log.Count("Screen position out of view frustum (screen pos 10.000000, 20.000000) (Camera rect 0 0 1000 500)"), 1);
    EXPECT_EQ(r.origin, Vector3f(1, 2, 3));
    EXPECT_EQ(r.direction, Vector3f(0, 0, 1));
}

TEST_F(CameraTest, FrustumSizeAndCorners)
{
    Camera& c = MakeCamera("c");
    c.SetFieldOfView(90);
    Vector2f size = c.GetFrustumSizeAtDistance(10);
    EXPECT_NEAR(size.y, 20, 1e-3);
    EXPECT_NEAR(size.x, 40, 1e-3);
    Vector3f corners[4];
    c.CalculateFrustumCorners(Rectf{0, 0, 1, 1}, 10, kCameraEyeNone, corners);
    EXPECT_NEAR(corners[0].x, -20, 1e-2);
    EXPECT_NEAR(corners[0].y, -10, 1e-2);
    EXPECT_NEAR(corners[0].z, 10, 1e-4);
    EXPECT_NEAR(corners[2].x, 20, 1e-2);
    EXPECT_NEAR(corners[2].y, 10, 1e-2);
    // Fill gate, 36 x 24 sensor, aspect 2: g = 1.333 fits horizontally.
    c.SetUsePhysicalProperties(true);
    c.SetGateFitMode(kGateFitFill);
    c.SetFocalLength(50);
    // Half height at distance 1: half the sensor width over the aspect, over f.
    size = c.GetFrustumSizeAtDistance(1);
    EXPECT_NEAR(size.y, 2.0f * (36.0f / 2.0f * 0.5f) / 50.0f, 1e-5);
    EXPECT_NEAR(size.x, size.y * 2.0f, 1e-5);
}
} // namespace

namespace
{
std::vector<std::pair<Object*, bool>> s_WillRender;
void RecordWillRender(void* receiver, int32_t, MessageData&)
{
    s_WillRender.push_back({static_cast<Object*>(receiver), GetRendererScene().IsLocked()});
}

TEST_F(CameraTest, WillRenderObjectReachesEachRendererWithTheSceneLocked)
{
    // Cameras stand in for renderers: any component on the message path will do.
    GetMessageHandlerTable().RegisterHandler(Camera::GetTypeStatic(), kOnWillRenderObject, &RecordWillRender, nullptr);
    GetMessageHandlerTable().Build();
    Camera& a = MakeCamera("a");
    Camera& b = MakeCamera("b");
    Vexal::Component* renderers[2] = {&b, &a};
    s_WillRender.clear();
    const bool ownScene = GetRendererScenePtr() == nullptr;
    if (ownScene)
        CreateRendererScene();
    DispatchOnWillRenderObject(renderers, 2);
    ASSERT_EQ(s_WillRender.size(), 2u);
    EXPECT_EQ(s_WillRender[0].first, &b);
    EXPECT_EQ(s_WillRender[1].first, &a);
    EXPECT_TRUE(s_WillRender[0].second && s_WillRender[1].second);
    EXPECT_FALSE(GetRendererScene().IsLocked());
    if (ownScene)
        DestroyRendererScene();
}
} // namespace
