// Cameras, lights, renderers, lines, trails and gradients through their managed wrappers over
// the engine's own natives, so both sides of every binding are exercised.
#include <cmath>
#include <limits>
#include "Managed/Engine/AnimationCurve.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/CommandBuffer.h"
#include "Managed/Engine/LightsAndLines.h"
#include "Managed/Engine/TrailRenderer.h"
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CommandBuffer/RenderingCommandBuffer.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Renderer/LineRenderer.h"
#include "Runtime/Graphics/Renderer/TrailRenderer.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/NullServices.h"
#include "Runtime/Math/Gradient.h"

using namespace managedtests;

namespace
{
template <class T>
T* NativeOf(vexrt::Object* managed)
{
    return static_cast<T*>(static_cast<VexalEngine::Object*>(managed)->GetCachedPtr());
}

std::string ParamNameOf(vexrt::Exception* e) { return Utf8(static_cast<vexrt::ArgumentException*>(e)->get_ParamName()); }

// ---- cameras ----

class CameraOnEngineNatives : public EngineNativeTest
{
protected:
    static VexalEngine::Camera* NewCamera() { return Bound<VexalEngine::Camera, ::Camera>(); }
};

TEST_F(CameraOnEngineNatives, SettingsReachTheEngineCameraAndReadBack)
{
    VexalEngine::Camera* camera = NewCamera();
    ::Camera& native = *NativeOf<::Camera>(camera);
    camera->set_nearClipPlane(0.5f);
    camera->set_farClipPlane(250.0f);
    camera->set_fieldOfView(45.0f);
    camera->set_orthographicSize(3.0f);
    camera->set_aspect(2.0f);
    camera->set_depthTextureMode(5);
    camera->set_backgroundColor(VexalEngine::Color{0.25f, 0.5f, 0.75f, 1.0f});
    camera->set_rect(VexalEngine::Rect{0.1f, 0.2f, 0.3f, 0.4f});
    camera->set_useJitteredProjectionMatrixForTransparentRendering(false);

    EXPECT_EQ(native.GetNear(), 0.5f);
    EXPECT_EQ(camera->get_nearClipPlane(), 0.5f);
    EXPECT_EQ(camera->get_farClipPlane(), 250.0f);
    EXPECT_EQ(camera->get_fieldOfView(), 45.0f);
    EXPECT_EQ(camera->get_orthographicSize(), 3.0f);
    EXPECT_EQ(camera->get_aspect(), 2.0f);
    EXPECT_EQ(camera->get_depthTextureMode(), 5);
    EXPECT_EQ(native.GetBackgroundColor().b, 0.75f);
    EXPECT_EQ(camera->get_backgroundColor().g, 0.5f);
    EXPECT_EQ(camera->get_rect().width, 0.3f);
    EXPECT_EQ(native.GetNormalizedViewportRect().y, 0.2f);
    EXPECT_FALSE(native.GetUseJitteredForTransparent());
    EXPECT_EQ(camera->get_cullingMask(), int32_t(native.GetCullingMask()));
    EXPECT_EQ(camera->get_eventMask(), int32_t(native.GetState().m_EventMask));
    EXPECT_EQ(camera->get_clearFlags(), int32_t(native.GetClearFlags()));
    EXPECT_EQ(camera->get_orthographic(), native.GetOrthographic());
    EXPECT_EQ(camera->get_allowHDR(), native.GetHDR());
    EXPECT_EQ(camera->get_depth(), native.GetDepth());
    EXPECT_EQ(camera->get_targetDisplay(), 0);
    EXPECT_EQ(camera->get_targetTexture(), nullptr);
}

TEST_F(CameraOnEngineNatives, PixelSizeRoundsTheUnscaledViewport)
{
    VexalEngine::Camera* camera = NewCamera();
    RenderSurfaceBase surface{};
    surface.width = surface.scaledWidth = 1001;
    surface.height = surface.scaledHeight = 600;
    RenderSurfaceBase* colors[] = {&surface};
    NativeOf<::Camera>(camera)->SetTargetBuffersImpl(nullptr, 1, colors, nullptr, nullptr);
    camera->set_rect(VexalEngine::Rect{0.0f, 0.0f, 0.5f, 1.0f});
    EXPECT_EQ(camera->get_pixelWidth(), 501); // 500.5 + 0.5, truncated
    EXPECT_EQ(camera->get_pixelHeight(), 600);
    EXPECT_EQ(camera->get_pixelRect().width, 500.5f);
}

TEST_F(CameraOnEngineNatives, RaysThatCannotHitAnswerNull)
{
    VexalEngine::Camera* camera = NewCamera();
    const VexalEngine::Ray forward{VexalEngine::Vector3{0, 0, 0}, VexalEngine::Vector3{0, 0, 1}};
    const VexalEngine::Ray still{VexalEngine::Vector3{0, 0, 0}, VexalEngine::Vector3{0, 0, 0}};
    EXPECT_EQ(camera->RaycastTry(forward, 100.0f, -1), nullptr); // no 3D physics here
    EXPECT_EQ(camera->RaycastTry2D(forward, 0.0f, -1), nullptr);
    EXPECT_EQ(camera->RaycastTry2D(still, 100.0f, -1), nullptr);
}

// Answers every ray with a hit on `hitObject` and keeps what it was asked.
struct RecordingPhysics2D : NullPhysics2D
{
    GameObject* hitObject = nullptr;
    int32_t casts = 0, layerMask = 0;
    Vector3f direction{0, 0, 0};
    float distance = 0;

    bool GetFirstRayIntersection(int32_t, const Vector3f&, const Vector3f& d, float dist, int32_t mask, RaycastHit2D&) override
    {
        ++casts;
        direction = d;
        distance = dist;
        layerMask = mask;
        return true;
    }
    GameObject* GetRayHitGameObject(const RaycastHit2D&) override { return hitObject; }
};

TEST_F(CameraOnEngineNatives, RaysIn2DCastOnTheCamerasLayersLessLayerTwo)
{
    const char* const classes[] = {"Transform", "Camera", nullptr};
    GameObject& owner = CreateGameObjectWithHideFlags("viewer", false, 0, classes);
    ::Camera& native = *owner.QueryComponent<::Camera>();
    native.SetCullingMask(0b10111);
    auto* camera = static_cast<VexalEngine::Camera*>(VexalEngine::FromScripting(Scripting::ScriptingWrapperFor(&native)));
    const uint32_t expectedMask = 0b10111u & native.GetState().m_EventMask & ~4u;

    RecordingPhysics2D physics;
    physics.hitObject = &owner;
    IPhysics2D* installed = GetIPhysics2D();
    SetIPhysics2D(&physics);
    const VexalEngine::Ray ray{VexalEngine::Vector3{1, 2, 3}, VexalEngine::Vector3{0, 0, 2}};
    vexrt::Object* hit = camera->RaycastTry2D(ray, 50.0f, 0);
    EXPECT_EQ(physics.layerMask, int32_t(expectedMask));
    camera->RaycastTry2D(ray, 50.0f, -1); // the argument's mask plays no part
    EXPECT_EQ(physics.layerMask, int32_t(expectedMask));
    EXPECT_EQ(physics.direction.z, 1.0f);
    EXPECT_EQ(physics.distance, 50.0f);
    camera->RaycastTry2D(ray, 1e-8f, -1);
    EXPECT_EQ(physics.casts, 2);
    SetIPhysics2D(installed);

    EXPECT_EQ(hit, VexalEngine::FromScripting(Scripting::ScriptingWrapperFor(&owner)));
    DestroyObjectHighLevel(&owner);
}

TEST_F(CameraOnEngineNatives, PointsAndRaysConvertBetweenTheSpaces)
{
    const char* const classes[] = {"Transform", "Camera", nullptr};
    GameObject& owner = CreateGameObjectWithHideFlags("viewer", false, 0, classes);
    ::Camera& native = *owner.QueryComponent<::Camera>();
    RenderSurfaceBase surface{};
    surface.width = surface.scaledWidth = 200;
    surface.height = surface.scaledHeight = 100;
    RenderSurfaceBase* colors[] = {&surface};
    native.SetTargetBuffersImpl(nullptr, 1, colors, nullptr, nullptr);
    auto* camera = static_cast<VexalEngine::Camera*>(VexalEngine::FromScripting(Scripting::ScriptingWrapperFor(&native)));

    // The camera sits at the origin looking down +z: the viewport's centre is straight ahead.
    const VexalEngine::Vector3 ahead = camera->ViewportToWorldPoint(VexalEngine::Vector3{0.5f, 0.5f, 10.0f});
    EXPECT_NEAR(ahead.x, 0.0f, 1e-4f);
    EXPECT_NEAR(ahead.z, 10.0f, 1e-4f);
    const VexalEngine::Vector3 screen = camera->WorldToScreenPoint(VexalEngine::Vector3{1.0f, 2.0f, 10.0f});
    const VexalEngine::Vector3 back = camera->ScreenToWorldPoint(screen);
    EXPECT_NEAR(back.x, 1.0f, 1e-3f);
    EXPECT_NEAR(back.y, 2.0f, 1e-3f);
    EXPECT_NEAR(back.z, 10.0f, 1e-3f);
    const VexalEngine::Vector3 viewport = camera->ScreenToViewportPoint(VexalEngine::Vector3{100.0f, 25.0f, 3.0f});
    EXPECT_FLOAT_EQ(viewport.x, 0.5f);
    EXPECT_FLOAT_EQ(viewport.y, 0.25f);
    EXPECT_FLOAT_EQ(viewport.z, 3.0f);
    const VexalEngine::Ray ray = camera->ScreenPointToRay(VexalEngine::Vector3{100.0f, 50.0f, 0.0f});
    EXPECT_NEAR(ray.direction.z, 1.0f, 1e-4f);

    VexalEngine::Matrix4x4 projection = camera->get_projectionMatrix();
    EXPECT_NE(projection.m00, 0.0f);
    EXPECT_EQ(camera->get_worldToCameraMatrix().m22, -1.0f); // the view looks down -z
    DestroyObjectHighLevel(&owner);
}

TEST_F(CameraOnEngineNatives, TheMainCameraIsTheEnabledOneTaggedFive)
{
    EXPECT_EQ(VexalEngine::Camera::get_main(), nullptr);
    const char* const classes[] = {"Transform", "Camera", nullptr};
    GameObject& owner = CreateGameObjectWithHideFlags("main", false, 0, classes);
    owner.SetTag(5);
    owner.Activate();
    ::Camera& native = *owner.QueryComponent<::Camera>();
    EXPECT_EQ(VexalEngine::Camera::get_main(), VexalEngine::FromScripting(Scripting::ScriptingWrapperFor(&native)));
    native.SetEnabled(false);
    EXPECT_EQ(VexalEngine::Camera::get_main(), nullptr);
    EXPECT_EQ(VexalEngine::Camera::get_current(), nullptr); // nothing renders now
    DestroyObjectHighLevel(&owner);
}

TEST_F(CameraOnEngineNatives, AllCamerasFillsTheFrontOfTheArrayAndKeepsItsTail)
{
    VexalEngine::Camera* first = NewCamera();
    VexalEngine::Camera* second = NewCamera();
    VexalEngine::Camera* marker = NewCamera();
    const int32_t before = VexalEngine::Camera::get_allCamerasCount();
    GetRenderManager().AddCamera(*NativeOf<::Camera>(first));
    GetRenderManager().AddCamera(*NativeOf<::Camera>(second));
    ASSERT_EQ(VexalEngine::Camera::get_allCamerasCount(), before + 2);

    auto* cameras = VexalEngine::CameraArray::New(before + 4);
    for (uint32_t i = 0; i < cameras->Length(); ++i)
        cameras->Elements()[i] = marker;
    EXPECT_EQ(VexalEngine::Camera::GetAllCameras(cameras), before + 2);
    EXPECT_EQ(cameras->Elements()[before], first);
    EXPECT_EQ(cameras->Elements()[before + 1], second);
    EXPECT_EQ(cameras->Elements()[before + 2], marker);
    EXPECT_EQ(cameras->Elements()[before + 3], marker);

    GetRenderManager().RemoveCamera(*NativeOf<::Camera>(first));
    GetRenderManager().RemoveCamera(*NativeOf<::Camera>(second));

    vexrt::Exception* e = RaisedBy([] { VexalEngine::icalls::Camera_GetAllCamerasImpl(nullptr); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ClassNameOf(e), "System.ArgumentNullException");
    EXPECT_EQ(ParamNameOf(e), "cam");
}

TEST_F(CameraOnEngineNatives, CommandBuffersAreAddedPerEventAndRemovedWithEveryOccurrence)
{
    VexalEngine::Camera* camera = NewCamera();
    VexalEngine::Rendering::CommandBuffer* buffer = VexalEngine::Rendering::CommandBuffer::Make();
    auto& native = *static_cast<RenderingCommandBuffer*>(buffer->m_Ptr);
    const int32_t heldBefore = native.GetRefCount();
    camera->AddCommandBuffer(3, buffer);
    camera->AddCommandBuffer(3, buffer);
    const CommandBufferEventLists& lists = NativeOf<::Camera>(camera)->GetCommandBuffers();
    EXPECT_EQ(lists.GetBuffers(3).size(), 2u);
    EXPECT_EQ(native.GetRefCount(), heldBefore + 2);
    camera->RemoveCommandBuffer(3, buffer);
    EXPECT_EQ(lists.GetBuffers(3).size(), 0u);
    EXPECT_EQ(native.GetRefCount(), heldBefore);

    // The native refuses what the managed side would have refused, before touching the lists.
    struct Refused
    {
        int32_t event;
        vexrt::Object* buffer;
        const char* exception;
    };
    for (const Refused& r : {Refused{25, buffer, "System.ArgumentException"}, Refused{-1, buffer, "System.ArgumentException"},
                             Refused{0, nullptr, "System.ArgumentNullException"}})
    {
        for (auto* call : {&VexalEngine::icalls::Camera_AddCommandBufferImpl, &VexalEngine::icalls::Camera_RemoveCommandBufferImpl})
        {
            vexrt::Exception* e = RaisedBy([&] { (*call)(camera, r.event, VexalEngine::ToScripting(r.buffer)); });
            ASSERT_NE(e, nullptr) << r.event;
            EXPECT_EQ(ClassNameOf(e), r.exception) << r.event;
        }
    }
    EXPECT_EQ(MessageOf(RaisedBy([&] { VexalEngine::icalls::Camera_AddCommandBufferImpl(camera, 25, VexalEngine::ToScripting(buffer)); })),
              "Invalid CameraEvent value \"25\".");
    EXPECT_EQ(ParamNameOf(RaisedBy([&] { VexalEngine::icalls::Camera_AddCommandBufferImpl(camera, 0, nullptr); })), "buffer");
    EXPECT_EQ(lists.CountAll(), 0);
}

TEST_F(CameraOnEngineNatives, AManagedCameraWithoutAnEngineCameraRaisesNullReference)
{
    auto* orphan = vexrt::New<VexalEngine::Camera>();
    vexrt::Exception* e = RaisedBy([&] { orphan->get_fieldOfView(); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ClassNameOf(e), "System.NullReferenceException");
}

// ---- lights ----

class LightOnEngineNatives : public EngineNativeTest
{
};

TEST_F(LightOnEngineNatives, ShadowStrengthIsClampedWithOneWarningPerClamp)
{
    VexalEngine::Light* light = Bound<VexalEngine::Light, ::Light>();
    struct Case
    {
        float given;
        float stored;
        const char* warning;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Case& c : {Case{1.5f, 1.0f, "Shadow strength 1.500000 was clamped to 0..1 range."},
                          Case{-0.2f, 0.0f, "Shadow strength -0.200000 was clamped to 0..1 range."}, Case{0.5f, 0.5f, nullptr},
                          Case{nan, 1.0f, "Shadow strength nan was clamped to 0..1 range."}})
    {
        engineErrors.clear();
        light->set_shadowStrength(c.given);
        EXPECT_EQ(light->get_shadowStrength(), c.stored) << c.given;
        if (c.warning)
            EXPECT_EQ(engineErrors, std::vector<std::string>{c.warning});
        else
            EXPECT_TRUE(engineErrors.empty()) << engineErrors.front();
    }
}

TEST_F(LightOnEngineNatives, ColourAndIntensityGoThroughTheSharedLightData)
{
    VexalEngine::Light* light = Bound<VexalEngine::Light, ::Light>();
    light->set_color(VexalEngine::Color{1.0f, 0.5f, 0.25f, 1.0f});
    light->set_intensity(-3.0f);
    EXPECT_EQ(NativeOf<::Light>(light)->GetLightData().color.g, 0.5f);
    EXPECT_EQ(light->get_color().b, 0.25f);
    EXPECT_EQ(light->get_intensity(), 0.0f);
    light->set_intensity(2.5f);
    EXPECT_EQ(light->get_intensity(), 2.5f);
}

// ---- renderers, lines and trails ----

class LineAndTrailOnEngineNatives : public EngineNativeTest
{
protected:
    static VexalEngine::LineRenderer* NewLine() { return Bound<VexalEngine::LineRenderer, ::LineRenderer>(); }
};

TEST_F(LineAndTrailOnEngineNatives, SortingOrderKeepsTheLow16BitsSignExtended)
{
    VexalEngine::LineRenderer* line = NewLine();
    for (const auto& [given, stored] : {std::pair{40000, -25536}, std::pair{-40000, 25536}, std::pair{32767, 32767}, std::pair{65536, 0}, std::pair{-5, -5}})
    {
        line->set_sortingOrder(given);
        EXPECT_EQ(line->get_sortingOrder(), stored) << given;
        EXPECT_EQ(NativeOf<::LineRenderer>(line)->GetSortingOrder(), stored) << given;
    }
    line->set_enabled(false);
    EXPECT_FALSE(NativeOf<::LineRenderer>(line)->GetEnabled());
    line->set_enabled(true);
    EXPECT_TRUE(NativeOf<::LineRenderer>(line)->GetEnabled());
}

TEST_F(LineAndTrailOnEngineNatives, LineEndColoursAreQuantisedAndMakeTwoKeys)
{
    VexalEngine::LineRenderer* line = NewLine();
    ::LineRenderer& native = *NativeOf<::LineRenderer>(line);
    Gradient& gradient = native.GetWritableParameters().colorGradient;
    gradient.m_NumColorKeys = gradient.m_NumAlphaKeys = 1;
    line->set_startColor(VexalEngine::Color{0.5f, 0.5f, 0.5f, 1.0f});
    line->set_endColor(VexalEngine::Color{0.0f, 1.0f, 2.0f, 0.2f});

    const Gradient& result = native.GetParameters().colorGradient;
    EXPECT_EQ(result.m_Keys[0].r, 128.0f / 255.0f); // 0.5 * 255 + 0.5, truncated
    EXPECT_EQ(result.m_Keys[0].a, 1.0f);
    ASSERT_EQ(result.m_NumColorKeys, 2);
    ASSERT_EQ(result.m_NumAlphaKeys, 2);
    EXPECT_EQ(result.m_ColorTimes[1], 65535);
    EXPECT_EQ(result.m_AlphaTimes[1], 65535);
    EXPECT_EQ(result.m_Keys[1].g, 1.0f);
    EXPECT_EQ(result.m_Keys[1].b, 1.0f); // clamped
    EXPECT_EQ(result.m_Keys[1].a, 51.0f / 255.0f);
}

TEST_F(LineAndTrailOnEngineNatives, PositionsCrossInPlaceAndANullArrayIsRefused)
{
    VexalEngine::LineRenderer* line = NewLine();
    line->set_positionCount(5);
    EXPECT_EQ(line->get_positionCount(), 5);
    auto* two = VexalEngine::Vector3Array::New(2);
    two->Elements()[0] = VexalEngine::Vector3{1, 2, 3};
    two->Elements()[1] = VexalEngine::Vector3{4, 5, 6};
    line->SetPositions(two);

    auto* eight = VexalEngine::Vector3Array::New(8);
    for (int32_t i = 0; i < 8; ++i)
        eight->Elements()[i] = VexalEngine::Vector3{9, 9, 9};
    EXPECT_EQ(line->GetPositions(eight), 5);
    EXPECT_EQ(eight->Elements()[1].y, 5.0f);
    EXPECT_EQ(eight->Elements()[2].x, 0.0f);
    EXPECT_EQ(eight->Elements()[5].x, 9.0f);

    auto* three = VexalEngine::Vector3Array::New(3);
    EXPECT_EQ(line->GetPositions(three), 3);
    EXPECT_EQ(engineErrors, std::vector<std::string>{"LineRenderer.GetPositions array is too small!"});

    for (auto* call : {+[](VexalEngine::LineRenderer* l) { l->GetPositions(nullptr); }, +[](VexalEngine::LineRenderer* l) { l->SetPositions(nullptr); }})
    {
        vexrt::Exception* e = RaisedBy([&] { call(line); });
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(ClassNameOf(e), "System.ArgumentNullException");
        EXPECT_EQ(ParamNameOf(e), "positions");
    }
    engineErrors.clear();
    line->set_positionCount(-1);
    EXPECT_EQ(line->get_positionCount(), 0);
    EXPECT_EQ(engineErrors, std::vector<std::string>{"LineRenderer.SetPositionsCount: Vertex count can't be set to negative value!"});
}

class TrailOnEngineNatives : public EngineNativeTest
{
protected:
    void SetUp() override
    {
        EngineNativeTest::SetUp();
        managed = Bound<VexalEngine::TrailRenderer, ::TrailRenderer>();
        native = NativeOf<::TrailRenderer>(managed);
    }
    // Keys as (time, value) pairs.
    void SetKeys(std::initializer_list<std::pair<float, float>> keys)
    {
        AnimationCurve& curve = native->GetWritableParameters().widthCurve;
        dynamic_array<Keyframe> frames(kMemTempAlloc);
        for (const auto& [t, v] : keys)
            frames.push_back(Keyframe(t, v));
        curve.Assign(frames.begin(), frames.end());
    }
    const AnimationCurve& Curve() const { return native->GetParameters().widthCurve; }
    VexalEngine::TrailRenderer* managed = nullptr;
    ::TrailRenderer* native = nullptr;
};

TEST_F(TrailOnEngineNatives, WidthsAreTheEndKeysTimesTheMultiplier)
{
    SetKeys({{0.0f, 1.0f}, {1.0f, 1.0f}});
    managed->set_widthMultiplier(4.0f);
    managed->set_startWidth(2.0f);
    EXPECT_EQ(Curve().GetKey(0).value, 0.5f);
    EXPECT_EQ(managed->get_startWidth(), 2.0f);
    managed->set_endWidth(6.0f);
    EXPECT_EQ(Curve().GetKey(1).value, 1.5f);
    EXPECT_EQ(managed->get_endWidth(), 6.0f);

    managed->set_time(-2.0f); // stored unchanged
    EXPECT_EQ(managed->get_time(), -2.0f);
    managed->set_numCapVertices(500);
    EXPECT_EQ(native->GetParameters().numCapVertices, 500);
}

TEST_F(TrailOnEngineNatives, EndWidthOnOneKeyAddsAKeyAtOneUnlessOneIsThere)
{
    SetKeys({{0.0f, 1.0f}});
    managed->set_endWidth(3.0f);
    ASSERT_EQ(Curve().GetKeyCount(), 2);
    EXPECT_EQ(Curve().GetKey(1).time, 1.0f);
    EXPECT_EQ(Curve().GetKey(1).value, 3.0f);
    EXPECT_EQ(Curve().GetKey(1).inWeight, 1.0f / 3.0f);
    EXPECT_EQ(Curve().GetKey(0).value, 1.0f);

    SetKeys({{1.0f, 1.0f}});
    managed->set_endWidth(3.0f);
    ASSERT_EQ(Curve().GetKeyCount(), 1);
    EXPECT_EQ(Curve().GetKey(0).value, 1.0f);
}

TEST_F(TrailOnEngineNatives, AnEmptyCurveAnswersZeroAndAZeroMultiplierChangesNothing)
{
    SetKeys({});
    EXPECT_EQ(managed->get_startWidth(), 0.0f);
    EXPECT_EQ(managed->get_endWidth(), 0.0f);
    managed->set_startWidth(2.0f);
    ASSERT_EQ(Curve().GetKeyCount(), 1);
    EXPECT_EQ(Curve().GetKey(0).time, 0.0f);
    EXPECT_EQ(Curve().GetKey(0).value, 2.0f);
    SetKeys({});
    managed->set_endWidth(2.0f);
    ASSERT_EQ(Curve().GetKeyCount(), 1);
    EXPECT_EQ(Curve().GetKey(0).time, 1.0f);

    SetKeys({{0.0f, 1.0f}, {1.0f, 1.0f}});
    managed->set_widthMultiplier(0.0f);
    managed->set_startWidth(2.0f);
    managed->set_endWidth(2.0f);
    EXPECT_EQ(Curve().GetKey(0).value, 1.0f);
    EXPECT_EQ(Curve().GetKey(1).value, 1.0f);
}

TEST_F(TrailOnEngineNatives, SetWidthCurveCopiesTheCurveAndRefusesNull)
{
    VexalEngine::KeyframeArray* keys = VexalEngine::KeyframeArray::New(3);
    for (int32_t i = 0; i < 3; ++i)
        *reinterpret_cast<::Keyframe*>(&keys->Elements()[i]) = ::Keyframe(float(i) * 0.5f, float(i + 1));
    VexalEngine::AnimationCurve* curve = VexalEngine::AnimationCurve::Make(keys);
    curve->set_postWrapMode(VexalEngine::WrapMode::Loop);
    managed->set_widthCurve(curve);
    ASSERT_EQ(Curve().GetKeyCount(), 3);
    EXPECT_EQ(Curve().GetKey(2).value, 3.0f);
    EXPECT_EQ(Curve().GetPostInfinity(), static_cast<::AnimationCurve*>(curve->m_Ptr)->GetPostInfinity());
    // The collector would free the curve's engine side; the process ends first.
    curve->Finalize();
    curve->m_Ptr = nullptr;

    vexrt::Exception* e = RaisedBy([&] { managed->set_widthCurve(nullptr); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ClassNameOf(e), "System.ArgumentNullException");
    EXPECT_EQ(ParamNameOf(e), "curve");
    // The receiver is checked first.
    e = RaisedBy([&] { vexrt::New<VexalEngine::TrailRenderer>()->SetWidthCurve(nullptr); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ClassNameOf(e), "System.NullReferenceException");
}

TEST_F(TrailOnEngineNatives, TheLifetimeSetByScriptDecidesWhichPointsExpire)
{
    managed->set_time(1.5f);
    for (float t : {0.0f, 1.0f, 2.0f, 3.0f})
        native->AddPoint(Vector3f(t, 2.0f * t, 0.0f), t);
    // At 3.2 the points of 0 and 1 are older than 1.5 s; the newer of them stays as the trail's tail.
    native->RemoveExpiredPoints(false, 3.2f);
    ASSERT_EQ(native->GetPointCount(), 3);
    EXPECT_EQ(native->GetPoint(0).position.x, 1.0f);
    EXPECT_EQ(native->GetPoint(2).position.y, 6.0f);
    // A longer lifetime keeps them all later on.
    managed->set_time(10.0f);
    native->RemoveExpiredPoints(false, 5.0f);
    EXPECT_EQ(native->GetPointCount(), 3);
}

TEST_F(TrailOnEngineNatives, EveryCallOnARendererWithoutAnEngineSideRaisesNullReference)
{
    VexalEngine::TrailRenderer* dead = vexrt::New<VexalEngine::TrailRenderer>();
    VexalEngine::AnimationCurve* curve = VexalEngine::AnimationCurve::Make(nullptr);
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"get_time", [&] { dead->get_time(); }},
        {"set_time", [&] { dead->set_time(1.0f); }},
        {"get_startWidth", [&] { dead->get_startWidth(); }},
        {"set_startWidth", [&] { dead->set_startWidth(1.0f); }},
        {"get_endWidth", [&] { dead->get_endWidth(); }},
        {"set_endWidth", [&] { dead->set_endWidth(1.0f); }},
        {"set_widthMultiplier", [&] { dead->set_widthMultiplier(1.0f); }},
        {"set_numCapVertices", [&] { dead->set_numCapVertices(2); }},
        {"set_widthCurve", [&] { dead->set_widthCurve(curve); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(ClassNameOf(RaisedBy(call)), "System.NullReferenceException") << name;
    curve->Finalize();
    curve->m_Ptr = nullptr;
}

// ---- gradients ----

class GradientOnEngineNatives : public EngineNativeTest
{
protected:
    // The collector would free the gradients' engine sides; the process ends first.
    void TearDown() override
    {
        for (VexalEngine::Gradient* gradient : made)
        {
            gradient->Finalize();
            gradient->m_Ptr = nullptr;
        }
        made.clear();
        EngineNativeTest::TearDown();
    }
    VexalEngine::Gradient* NewGradient()
    {
        auto* gradient = vexrt::New<VexalEngine::Gradient>();
        gradient->Ctor();
        made.push_back(gradient);
        return gradient;
    }
    std::vector<VexalEngine::Gradient*> made;
    static VexalEngine::GradientColorKeyArray* ColorKeys(std::initializer_list<std::pair<float, float>> redAndTime)
    {
        auto* keys = VexalEngine::GradientColorKeyArray::New(int32_t(redAndTime.size()));
        int32_t i = 0;
        for (const auto& [red, time] : redAndTime)
        {
            keys->Elements()[i].color = VexalEngine::Color{red, 0.0f, 0.0f, 0.3f};
            keys->Elements()[i++].time = time;
        }
        return keys;
    }
};

TEST_F(GradientOnEngineNatives, ColourKeysAreSortedQuantisedAndReadWithAlphaOne)
{
    VexalEngine::Gradient* gradient = NewGradient();
    gradient->set_colorKeys(ColorKeys({{0.7f, 0.7f}, {0.2f, 0.2f}, {0.5f, 0.5f}}));
    VexalEngine::GradientColorKeyArray* keys = gradient->get_colorKeys();
    ASSERT_EQ(keys->Length(), 3);
    EXPECT_EQ(keys->Elements()[0].color.r, 0.2f);
    EXPECT_EQ(keys->Elements()[1].time, 32768.0f / 65535.0f);
    EXPECT_EQ(keys->Elements()[2].color.r, 0.7f);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(keys->Elements()[i].color.a, 1.0f);

    gradient->set_colorKeys(ColorKeys({{0.4f, 0.6f}}));
    keys = gradient->get_colorKeys();
    ASSERT_EQ(keys->Length(), 2);
    EXPECT_EQ(keys->Elements()[0].time, 0.0f);
    EXPECT_EQ(keys->Elements()[1].time, 1.0f);
    EXPECT_EQ(keys->Elements()[1].color.r, 0.4f);
}

TEST_F(GradientOnEngineNatives, RefusedKeyArraysAreLoggedAndChangeNothing)
{
    VexalEngine::Gradient* gradient = NewGradient();
    gradient->set_colorKeys(ColorKeys({{0.1f, 0.0f}, {0.9f, 1.0f}}));
    gradient->set_colorKeys(ColorKeys({{0, 0}, {0, 0.1f}, {0, 0.2f}, {0, 0.3f}, {0, 0.4f}, {0, 0.5f}, {0, 0.6f}, {0, 0.7f}, {0, 0.8f}}));
    gradient->set_colorKeys(nullptr);
    gradient->set_alphaKeys(VexalEngine::GradientAlphaKeyArray::New(9));
    gradient->set_alphaKeys(nullptr);
    EXPECT_EQ(engineErrors, (std::vector<std::string>{"Max number of color keys is 8 (given 9)", "SetKeys: Invalid input ColorKey array",
                                                      "Max number of alpha keys is 8 (given 9)", "SetKeys: Invalid input AlphaKey array"}));
    EXPECT_EQ(gradient->get_colorKeys()->Elements()[1].color.r, 0.9f);
    EXPECT_EQ(gradient->get_alphaKeys()->Length(), 2);
}

TEST_F(GradientOnEngineNatives, EvaluateClampsTimeAndEqualityComparesContent)
{
    VexalEngine::Gradient* a = NewGradient();
    VexalEngine::Gradient* b = NewGradient();
    a->set_colorKeys(ColorKeys({{0.2f, 0.0f}, {0.8f, 1.0f}}));
    EXPECT_EQ(a->Evaluate(-3.0f).r, 0.2f);
    EXPECT_EQ(a->Evaluate(7.0f).r, 0.8f);
    EXPECT_FALSE(a->Equals(b));
    b->set_colorKeys(ColorKeys({{0.2f, 0.0f}, {0.8f, 1.0f}}));
    EXPECT_TRUE(a->Equals(b));
    b->set_mode(VexalEngine::GradientMode::Fixed);
    EXPECT_EQ(b->get_mode(), VexalEngine::GradientMode::Fixed);
    EXPECT_FALSE(a->Equals(b));
    EXPECT_FALSE(VexalEngine::icalls::Gradient_Internal_Equals(a, nullptr));

    auto* released = vexrt::New<VexalEngine::Gradient>(); // never made its engine gradient
    vexrt::Exception* e = RaisedBy([&] { released->get_mode(); });
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(ParamNameOf(e), "_vexal_self");
}
} // namespace
