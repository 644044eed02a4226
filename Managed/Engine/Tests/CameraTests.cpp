#include <gtest/gtest.h>
#include <cstdio>
#include <mutex>
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace managedtests;
using namespace VexalEngine;

namespace
{
int32_t gCameraCount = 2;
void Record(std::string s) { Journal().push_back(std::move(s)); }
std::string F(float v)
{
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return b;
}
std::string V(const Vector3f* v) { return F(v->x) + " " + F(v->y) + " " + F(v->z); }

// Each transform answers the point plus (1, 2, 3) and names itself and the eye.
#define VX_FAKE_TRANSFORM(Name) \
    void Name(ScriptingObjectPtr, const Vector3f* p, int32_t eye, Vector3f* out) \
    { \
        Record(#Name "(" + V(p) + "," + std::to_string(eye) + ")"); \
        *out = Vector3f(p->x + 1, p->y + 2, p->z + 3); \
    }
VX_FAKE_TRANSFORM(WorldToScreenPoint)
VX_FAKE_TRANSFORM(ViewportToWorldPoint)
VX_FAKE_TRANSFORM(ScreenToWorldPoint)
#undef VX_FAKE_TRANSFORM
void ScreenPointToRay(ScriptingObjectPtr, const Vector2f* p, int32_t eye, ::Ray* out)
{
    Record("ScreenPointToRay(" + F(p->x) + " " + F(p->y) + "," + std::to_string(eye) + ")");
    out->origin = Vector3f(p->x, p->y, 0);
    out->direction = Vector3f(0, 0, 1);
}
void GetRect(ScriptingObjectPtr, Rectf* r)
{
    r->x = 0.25f;
    r->height = 0.5f;
}
void SetRect(ScriptingObjectPtr, const Rectf* r) { Record("set_rect_Injected(" + F(r->x) + " " + F(r->y) + " " + F(r->width) + " " + F(r->height) + ")"); }
int32_t CameraCount()
{
    Record("GetAllCamerasCount");
    return gCameraCount;
}
int32_t AllCameras(ScriptingArrayPtr cameras)
{
    Record("GetAllCamerasImpl(" + std::to_string(GetScriptingArrayLength(cameras)) + ")");
    return gCameraCount;
}
void AddBuffer(ScriptingObjectPtr, int32_t evt, ScriptingObjectPtr) { Record("AddCommandBufferImpl(" + std::to_string(evt) + ")"); }
void RemoveBuffer(ScriptingObjectPtr, int32_t evt, ScriptingObjectPtr) { Record("RemoveCommandBufferImpl(" + std::to_string(evt) + ")"); }

#define VX_MEMBERS_CameraListener(F, S, M, X)
class CameraListener : public vexrt::Object
{
    VX_CLASS(CameraListener, vexrt::Object, "CameraTests", "CameraListener", "CameraTests.dll", TypeAttr::Public)
    void OnCamera(Camera* cam) { Journal().push_back(cam ? "callback(camera)" : "callback(null)"); }
};

class CameraTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        InstallFakeNatives();
        static std::once_flag once;
        std::call_once(once, [] {
            vexrt::RegisterInternalCall("VexalEngine.Camera::WorldToScreenPoint_Injected", &WorldToScreenPoint);
            vexrt::RegisterInternalCall("VexalEngine.Camera::ViewportToWorldPoint_Injected", &ViewportToWorldPoint);
            vexrt::RegisterInternalCall("VexalEngine.Camera::ScreenToWorldPoint_Injected", &ScreenToWorldPoint);
            vexrt::RegisterInternalCall("VexalEngine.Camera::ScreenPointToRay_Injected", &ScreenPointToRay);
            vexrt::RegisterInternalCall("VexalEngine.Camera::get_rect_Injected", &GetRect);
            vexrt::RegisterInternalCall("VexalEngine.Camera::set_rect_Injected", &SetRect);
            vexrt::RegisterInternalCall("VexalEngine.Camera::GetAllCamerasCount", &CameraCount);
            vexrt::RegisterInternalCall("VexalEngine.Camera::GetAllCamerasImpl", &AllCameras);
            vexrt::RegisterInternalCall("VexalEngine.Camera::AddCommandBufferImpl", &AddBuffer);
            vexrt::RegisterInternalCall("VexalEngine.Camera::RemoveCommandBufferImpl", &RemoveBuffer);
        });
    }
    void SetUp() override
    {
        Journal().clear();
        camera = vexrt::New<Camera>();
    }
    Camera* camera = nullptr;
};

TEST_F(CameraTest, OneArgumentTransformsUseTheOrdinaryView)
{
    Vector3 s = camera->WorldToScreenPoint(Vector3{1, 2, 3});
    camera->ViewportToWorldPoint(Vector3{0, 0, 0});
    camera->ScreenToWorldPoint(Vector3{5, 5, 5}, Camera::Right);
    EXPECT_EQ(TakeJournal(), "WorldToScreenPoint(1 2 3,2); ViewportToWorldPoint(0 0 0,2); ScreenToWorldPoint(5 5 5,1)");
    EXPECT_EQ(s.x, 2.0f);
    EXPECT_EQ(s.z, 6.0f);
}

TEST_F(CameraTest, ScreenPointToRayDropsDepth)
{
    VexalEngine::Ray r = camera->ScreenPointToRay(Vector3{10, 20, 99});
    EXPECT_EQ(TakeJournal(), "ScreenPointToRay(10 20,2)");
    EXPECT_EQ(r.origin.y, 20.0f);
    EXPECT_EQ(r.direction.z, 1.0f);
}

TEST_F(CameraTest, RectanglesCrossByAddress)
{
    Rect r = camera->get_rect();
    EXPECT_EQ(r.x, 0.25f);
    EXPECT_EQ(r.width, 0.0f); // not written: zero
    EXPECT_EQ(r.height, 0.5f);
    camera->set_rect(r);
    EXPECT_EQ(TakeJournal(), "set_rect_Injected(0.25 0 0 0.5)");
}

TEST_F(CameraTest, GetAllCamerasChecksTheArrayFirst)
{
    EXPECT_EQ(Camera::GetAllCameras(CameraArray::New(2)), 2); // exactly as long as the count
    EXPECT_EQ(TakeJournal(), "GetAllCamerasCount; GetAllCamerasImpl(2)");
    EXPECT_EQ(ClassNameOf(RaisedBy([] { Camera::GetAllCameras(CameraArray::New(1)); })), "System.ArgumentException");
    EXPECT_EQ(ClassNameOf(RaisedBy([] { Camera::GetAllCameras(nullptr); })), "System.NullReferenceException");
    EXPECT_EQ(TakeJournal(), "GetAllCamerasCount"); // nothing filled; a null array asks nothing
}

TEST_F(CameraTest, CommandBufferEventsAreCheckedAsUnsigned)
{
    vexrt::Object* buffer = vexrt::New<CameraListener>();
    camera->AddCommandBuffer(24, buffer);
    camera->RemoveCommandBuffer(0, buffer);
    EXPECT_EQ(TakeJournal(), "AddCommandBufferImpl(24); RemoveCommandBufferImpl(0)");
    for (int32_t evt : {25, -1})
    {
        vexrt::Exception* e = RaisedBy([&] { camera->AddCommandBuffer(evt, buffer); });
        ASSERT_EQ(ClassNameOf(e), "System.ArgumentException") << evt;
        EXPECT_EQ(Utf8(static_cast<vexrt::ArgumentException*>(e)->get_ParamName()), "evt");
        EXPECT_EQ(ClassNameOf(RaisedBy([&] { camera->RemoveCommandBuffer(evt, buffer); })), "System.ArgumentException") << evt;
    }
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { camera->AddCommandBuffer(3, nullptr); })), "System.NullReferenceException");
    EXPECT_EQ(TakeJournal(), "");
}

TEST_F(CameraTest, RenderCallbacksReachTheirOwnHandlersOnly)
{
    Camera::FireOnPreCull(camera); // none set: nothing
    auto* listener = vexrt::New<CameraListener>();
    Camera::preRenderHandlers = CameraCallback::Bind<&CameraListener::OnCamera>(listener);
    Camera::FireOnPreCull(camera);
    Camera::FireOnPostRender(camera);
    Camera::FireOnPreRender(camera);
    Camera::preRenderHandlers = nullptr;
    EXPECT_EQ(TakeJournal(), "callback(camera)");
}

TEST_F(CameraTest, CallsWithoutANativeRaiseMissingMethod)
{
    vexrt::Exception* e = RaisedBy([&] { camera->get_depth(); });
    EXPECT_EQ(ClassNameOf(e), "System.MissingMethodException");
    EXPECT_EQ(MessageOf(e), "VexalEngine.Camera::get_depth()");
    EXPECT_EQ(MessageOf(RaisedBy([] { Camera::get_main(); })), "VexalEngine.Camera::get_main()");
}
} // namespace
