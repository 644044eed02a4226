// The per-frame mouse-event dispatch over a scene of the test's own: cameras, the mouse and the
// casts answered by natives that read a small table, messages recorded in order. (It lives
// with the 2D module's tests, whose process no other suite binds camera natives in.)
#include <map>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Display.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/SendMouseEvents.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"

using namespace moduletests;
namespace VE = VexalEngine;

namespace
{
// What one camera sees.
struct FakeCamera
{
    Rectf rect{0, 0, 100, 100};
    int32_t clearFlags = 3; // depth only: keeps what an earlier camera found
    int32_t eventMask = -1;
    VE::GameObject* hit3D = nullptr;
    VE::GameObject* hit2D = nullptr;
};

struct Scene
{
    Vector3f mouse{50, 50, 0};
    bool down = false, held = false;
    std::vector<VE::Camera*> cameras;
    std::map<ScriptingObjectPtr, FakeCamera> views;
    std::map<ScriptingObjectPtr, std::string> names;
    std::vector<std::string> messages;
    int casts = 0;
};
Scene scene;

FakeCamera& View(ScriptingObjectPtr camera) { return scene.views[camera]; }
std::string Text(ScriptingStringPtr s) { return Ascii(reinterpret_cast<vexrt::String*>(s)); }

template <class F>
void Register(vexrt::InternalCall<F>& slot, F function)
{
    vexrt::RegisterInternalCall(slot.Signature(), reinterpret_cast<const void*>(function), typeid(F));
}

using GetGameObject = ScriptingObjectPtr (*)(ScriptingObjectPtr);
using GetComponent = ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr);
GetGameObject s_EngineGameObject = nullptr;
GetComponent s_EngineGetComponent = nullptr;
// Static, so the collector sees the test's objects (the fixture and the tables are malloc'd).
VE::GameObject* s_CameraObject = nullptr;
vexrt::List<vexrt::Object*>* s_Kept = nullptr;

void InstallSceneNatives()
{
    s_Kept = vexrt::List<vexrt::Object*>::Create();
    s_CameraObject = vexrt::New<VE::GameObject>();
    s_CameraObject->m_CachedPtr = s_CameraObject;
    using namespace VE::icalls;
    Register(
        Input_get_mousePosition_Injected, +[](Vector3f* out) { *out = scene.mouse; });
    Register(
        Input_GetMouseButtonDown, +[](int32_t) -> ScriptingBool { return scene.down; });
    Register(
        Input_GetMouseButton, +[](int32_t) -> ScriptingBool { return scene.held; });
    Register(
        Camera_GetAllCamerasCount, +[]() { return int32_t(scene.cameras.size()); });
    Register(
        Camera_GetAllCamerasImpl, +[](ScriptingArrayPtr array) {
            auto* cameras = reinterpret_cast<VE::CameraArray*>(array);
            for (size_t i = 0; i < scene.cameras.size(); ++i)
                cameras->Elements()[i] = scene.cameras[i];
            return int32_t(scene.cameras.size());
        });
    Register(
        Camera_get_targetTexture, +[](ScriptingObjectPtr) -> ScriptingObjectPtr { return nullptr; });
    Register(
        Camera_get_targetDisplay, +[](ScriptingObjectPtr) { return int32_t(0); });
    Register(
        Display_RelativeMouseAtImpl, +[](int32_t, int32_t, int32_t* x, int32_t* y) {
            *x = *y = 0; // one display: the position is used as it is
            return int32_t(0);
        });
    Register(
        Camera_get_pixelRect_Injected, +[](ScriptingObjectPtr c, Rectf* out) { *out = View(c).rect; });
    // The scene's cameras stand on one object with no GUI layer; everything else reaches the engine.
    s_EngineGameObject = reinterpret_cast<GetGameObject>(const_cast<void*>(vexrt::ResolveInternalCall(Component_get_gameObject.Signature(), typeid(GetGameObject))));
    s_EngineGetComponent = reinterpret_cast<GetComponent>(const_cast<void*>(vexrt::ResolveInternalCall(GameObject_GetComponent.Signature(), typeid(GetComponent))));
    Register(
        Component_get_gameObject, +[](ScriptingObjectPtr c) -> ScriptingObjectPtr { return scene.views.count(c) ? s_CameraObject : s_EngineGameObject(c); });
    Register(
        GameObject_GetComponent, +[](ScriptingObjectPtr go, ScriptingObjectPtr type) -> ScriptingObjectPtr {
            return go == s_CameraObject ? nullptr : s_EngineGetComponent(go, type);
        });
    Register(
        Camera_get_eventMask, +[](ScriptingObjectPtr c) { return View(c).eventMask; });
    Register(
        Camera_get_cullingMask, +[](ScriptingObjectPtr) { return int32_t(-1); });
    Register(
        Camera_get_clearFlags, +[](ScriptingObjectPtr c) { return View(c).clearFlags; });
    Register(
        Camera_get_nearClipPlane, +[](ScriptingObjectPtr) { return 0.3f; });
    Register(
        Camera_get_farClipPlane, +[](ScriptingObjectPtr) { return 1000.0f; });
    Register(
        Camera_ScreenPointToRay_Injected, +[](ScriptingObjectPtr, const Vector2f* p, int32_t, ::Ray* out) {
            *out = ::Ray(Vector3f(p->x, p->y, -10.0f), Vector3f(0, 0, 1));
        });
    Register(
        Camera_RaycastTry_Injected, +[](ScriptingObjectPtr c, const ::Ray*, float, int32_t) -> ScriptingObjectPtr {
            ++scene.casts;
            return View(c).hit3D;
        });
    Register(
        Camera_RaycastTry2D_Injected, +[](ScriptingObjectPtr c, const ::Ray*, float, int32_t) -> ScriptingObjectPtr { return View(c).hit2D; });
    Register(
        GameObject_SendMessage, +[](ScriptingObjectPtr target, ScriptingStringPtr name, ScriptingObjectPtr, int32_t options) {
            scene.messages.push_back(scene.names[target] + "." + Text(name) + (options == 1 ? "" : "(required)"));
        });
}

class MouseEventDispatchTest : public testing::Test
{
protected:
    // The fakes stand for this suite only. A slot an earlier suite called keeps the function it
    // bound: an empty scope first sends every slot back to the table, so they find the fakes.
    static void SetUpTestSuite()
    {
        StartEngineForManagedModules();
        {
            vexrt::ScopedInternalCalls unbind;
        }
        s_Natives = new vexrt::ScopedInternalCalls;
        InstallSceneNatives();
    }
    static void TearDownTestSuite()
    {
        delete s_Natives;
        s_Natives = nullptr;
    }
    static inline vexrt::ScopedInternalCalls* s_Natives = nullptr;
    void SetUp() override
    {
        scene = Scene{};
        VE::SendMouseEvents::StaticCtor(); // a fresh dispatch state per test
        VE::SendMouseEvents::m_Cameras = nullptr;
        VE::SendMouseEvents::s_MouseUsed = false;
        a = Alive<VE::GameObject>("A");
        b = Alive<VE::GameObject>("B");
    }
    // A managed object that counts as alive (its native pointer is never followed here).
    template <class T>
    static T* Alive(const char* name)
    {
        T* object = vexrt::New<T>();
        object->m_CachedPtr = object;
        s_Kept->Add(object);
        scene.names[object] = name;
        return object;
    }
    static VE::Camera* AddCamera(FakeCamera view = FakeCamera{})
    {
        VE::Camera* camera = Alive<VE::Camera>("camera");
        scene.cameras.push_back(camera);
        scene.views[camera] = view;
        return camera;
    }
    // One frame: the pointer over what the cameras' tables say, with the button as given.
    static std::vector<std::string> Frame(bool down, bool held)
    {
        scene.down = down;
        scene.held = held;
        scene.messages.clear();
        VE::SendMouseEvents::DoSendMouseEvents(1);
        return scene.messages;
    }
    using Lines = std::vector<std::string>;
    VE::GameObject* a = nullptr;
    VE::GameObject* b = nullptr;
};

TEST_F(MouseEventDispatchTest, PressOnOneAndReleaseOnAnotherSendsNoButtonRelease)
{
    VE::Camera* camera = AddCamera();
    View(camera).hit2D = a;
    EXPECT_EQ(Frame(true, true), (Lines{"A.OnMouseDown", "A.OnMouseEnter", "A.OnMouseOver"}));
    View(camera).hit2D = b;
    EXPECT_EQ(Frame(false, true), (Lines{"A.OnMouseDrag", "A.OnMouseExit", "B.OnMouseEnter", "B.OnMouseOver"}));
    EXPECT_EQ(Frame(false, false), (Lines{"A.OnMouseUp", "B.OnMouseOver"}));
    EXPECT_EQ(Frame(false, false), (Lines{"B.OnMouseOver"}));
}

TEST_F(MouseEventDispatchTest, ReleasingOverThePressedObjectIsAButtonRelease)
{
    VE::Camera* camera = AddCamera();
    View(camera).hit3D = a;
    Frame(true, true);
    EXPECT_EQ(Frame(false, false), (Lines{"A.OnMouseUpAsButton", "A.OnMouseUp", "A.OnMouseOver"}));
    View(camera).hit3D = nullptr;
    View(camera).clearFlags = 2;
    EXPECT_EQ(Frame(false, false), (Lines{"A.OnMouseExit"}));
    EXPECT_EQ(Frame(true, true), Lines{}); // a press over nothing keeps no object
    EXPECT_EQ(Frame(false, false), Lines{});
}

TEST_F(MouseEventDispatchTest, MovingFromOneObjectToAnotherInOneFrame)
{
    VE::Camera* camera = AddCamera();
    View(camera).hit2D = a;
    Frame(false, false);
    View(camera).hit2D = b;
    EXPECT_EQ(Frame(false, false), (Lines{"A.OnMouseExit", "B.OnMouseEnter", "B.OnMouseOver"}));
    EXPECT_EQ(Frame(false, false), (Lines{"B.OnMouseOver"}));
}

TEST_F(MouseEventDispatchTest, ALaterCameraThatClearsEmptiesTheChannelsItMisses)
{
    struct Case
    {
        int32_t laterClearFlags;
        Lines wanted;
    } cases[] = {
        {1, Lines{}},                                                                     // sky box
        {2, Lines{}},                                                                     // solid colour
        {3, Lines{"A.OnMouseEnter", "A.OnMouseOver", "B.OnMouseEnter", "B.OnMouseOver"}}, // depth only
    };
    for (const Case& c : cases)
    {
        SetUp();
        VE::Camera* first = AddCamera();
        View(first).hit3D = a;
        View(first).hit2D = b;
        FakeCamera later;
        later.clearFlags = c.laterClearFlags;
        AddCamera(later);
        EXPECT_EQ(Frame(false, false), c.wanted) << c.laterClearFlags;
    }
}

TEST_F(MouseEventDispatchTest, TheUsedFlagSkipsOneFrameOfHitTesting)
{
    VE::Camera* camera = AddCamera();
    View(camera).hit2D = a;
    Frame(true, true);
    VE::SendMouseEvents::SetMouseMoved();
    scene.casts = 0;
    EXPECT_EQ(Frame(false, true), (Lines{"A.OnMouseDrag", "A.OnMouseExit"}));
    EXPECT_EQ(scene.casts, 0);
    EXPECT_FALSE(VE::SendMouseEvents::s_MouseUsed);
    EXPECT_EQ(Frame(false, false), (Lines{"A.OnMouseUpAsButton", "A.OnMouseUp", "A.OnMouseEnter", "A.OnMouseOver"}));
    EXPECT_EQ(scene.casts, 1);
}

TEST_F(MouseEventDispatchTest, TheRightAndTopEdgesAreOutsideAndTheOthersInside)
{
    FakeCamera view;
    view.rect = Rectf{10, 20, 100, 50};
    view.hit2D = a;
    AddCamera(view);
    struct Case
    {
        float x, y;
        bool inside;
    } cases[] = {{10, 20, true}, {109.9f, 69.9f, true}, {110, 40, false}, {50, 70, false}, {9.9f, 40, false}, {50, 19.9f, false}};
    for (const Case& c : cases)
    {
        scene.mouse = Vector3f(c.x, c.y, 0);
        scene.casts = 0;
        Frame(false, false);
        EXPECT_EQ(scene.casts, c.inside ? 1 : 0) << c.x << "," << c.y;
    }
}

TEST_F(MouseEventDispatchTest, TheCameraArrayIsReusedUntilTheCountChanges)
{
    AddCamera();
    Frame(false, false);
    VE::CameraArray* first = VE::SendMouseEvents::m_Cameras;
    Frame(false, false);
    EXPECT_EQ(VE::SendMouseEvents::m_Cameras, first);
    AddCamera();
    Frame(false, false);
    EXPECT_NE(VE::SendMouseEvents::m_Cameras, first);
    EXPECT_EQ(VE::SendMouseEvents::m_Cameras->Length(), 2u);

    // A destroyed camera is passed over.
    scene.cameras[0]->m_CachedPtr = nullptr;
    scene.cameras[1]->m_CachedPtr = nullptr;
    scene.casts = 0;
    Frame(false, false);
    EXPECT_EQ(scene.casts, 0);
}
} // namespace
