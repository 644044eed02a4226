// Scenes of managed game objects over the engine's real natives, with handler components that
// write what they received into one journal, a raycaster that hits objects by screen column,
// and the engine's input and time on an injected clock.
#pragma once
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include "Managed/Engine/Tests/InputTestSupport.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Managed/Packages/UI/EventSystem/StandaloneInputModule.h"
#include "Managed/Packages/UI/EventSystem/TouchInputModule.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Utilities/Slot.h"

class TagManager;


namespace uitests
{
using namespace VexalEngine::EventSystems;
// The fakes hold their references checked, as the package's scripts do; declared here, the flag
// is found before the package's and the global one, which the directive above makes ambiguous.
inline constexpr bool kVxCheckedReferences = true;
// The managed classes by name, ahead of the native ones of the same names.
using GameObject = VexalEngine::GameObject;
using Transform = VexalEngine::Transform;
using Camera = VexalEngine::Camera;
using Component = VexalEngine::Component;
using MonoBehaviour = VexalEngine::MonoBehaviour;
using Vector2 = VexalEngine::Vector2;
using Vector3 = VexalEngine::Vector3;
using VexalEngine::KeyCode;
namespace ui = VexalEngine::UI;
namespace FieldAttr = vexrt::FieldAttr;
namespace TypeAttr = vexrt::TypeAttr;

// "object:Event" per delivery, in order.
std::vector<std::string>& Deliveries();
std::string Take(); // joined by " ", then cleared
std::string NameOf(vexrt::Object* component);
void Deliver(vexrt::Object* component, const char* kind);

#define UI_TEST_RECORD(Interface, Method, Data) \
    void Method(Data*) { Deliver(this, #Method); }

// Every handler interface.
#define VX_MEMBERS_Recorder(F, S, M, X) \
    X(EventHandlers<IPointerEnterHandler, IPointerExitHandler, IPointerDownHandler, IPointerUpHandler, IPointerClickHandler, IInitializePotentialDragHandler, \
                    IBeginDragHandler, IDragHandler, IEndDragHandler, IDropHandler, IScrollHandler, IUpdateSelectedHandler, ISelectHandler, IDeselectHandler, \
                    IMoveHandler, ISubmitHandler, ICancelHandler>)
class Recorder : public MonoBehaviour
{
    VX_CLASS(Recorder, MonoBehaviour, "UITests", "Recorder", "UITests.dll", TypeAttr::Public)
#define UI_TEST_RECORD_KIND(function, Interface, Method, Data) UI_TEST_RECORD(Interface, Method, Data)
    VX_UI_EVENT_KINDS(UI_TEST_RECORD_KIND)
};

#define VX_MEMBERS_ClickRecorder(F, S, M, X) X(EventHandlers<IPointerClickHandler>)
class ClickRecorder : public MonoBehaviour
{
    VX_CLASS(ClickRecorder, MonoBehaviour, "UITests", "ClickRecorder", "UITests.dll", TypeAttr::Public)
    UI_TEST_RECORD(IPointerClickHandler, OnPointerClick, PointerEventData)
};

#define VX_MEMBERS_PressRecorder(F, S, M, X) X(EventHandlers<IPointerDownHandler, IPointerUpHandler>)
class PressRecorder : public MonoBehaviour
{
    VX_CLASS(PressRecorder, MonoBehaviour, "UITests", "PressRecorder", "UITests.dll", TypeAttr::Public)
    UI_TEST_RECORD(IPointerDownHandler, OnPointerDown, PointerEventData)
    UI_TEST_RECORD(IPointerUpHandler, OnPointerUp, PointerEventData)
};

#define VX_MEMBERS_HoverRecorder(F, S, M, X) X(EventHandlers<IPointerEnterHandler, IPointerExitHandler>)
class HoverRecorder : public MonoBehaviour
{
    VX_CLASS(HoverRecorder, MonoBehaviour, "UITests", "HoverRecorder", "UITests.dll", TypeAttr::Public)
    UI_TEST_RECORD(IPointerEnterHandler, OnPointerEnter, PointerEventData)
    UI_TEST_RECORD(IPointerExitHandler, OnPointerExit, PointerEventData)
};

#define VX_MEMBERS_DragRecorder(F, S, M, X) X(EventHandlers<IInitializePotentialDragHandler, IBeginDragHandler, IDragHandler, IEndDragHandler>)
class DragRecorder : public MonoBehaviour
{
    VX_CLASS(DragRecorder, MonoBehaviour, "UITests", "DragRecorder", "UITests.dll", TypeAttr::Public)
    UI_TEST_RECORD(IInitializePotentialDragHandler, OnInitializePotentialDrag, PointerEventData)
    UI_TEST_RECORD(IBeginDragHandler, OnBeginDrag, PointerEventData)
    UI_TEST_RECORD(IDragHandler, OnDrag, PointerEventData)
    UI_TEST_RECORD(IEndDragHandler, OnEndDrag, PointerEventData)
};

#define VX_MEMBERS_DropRecorder(F, S, M, X) X(EventHandlers<IDropHandler>)
class DropRecorder : public MonoBehaviour
{
    VX_CLASS(DropRecorder, MonoBehaviour, "UITests", "DropRecorder", "UITests.dll", TypeAttr::Public)
    UI_TEST_RECORD(IDropHandler, OnDrop, PointerEventData)
};

// A click handler that fails.
#define VX_MEMBERS_ThrowingClick(F, S, M, X) X(EventHandlers<IPointerClickHandler>)
class ThrowingClick : public MonoBehaviour
{
    VX_CLASS(ThrowingClick, MonoBehaviour, "UITests", "ThrowingClick", "UITests.dll", TypeAttr::Public)
    void OnPointerClick(PointerEventData*)
    {
        Deliver(this, "Throw");
        vexrt::Raise<vexrt::InvalidOperationException>("handler failed");
    }
};

// Selection events; with `reselect` set, its select handler tries to select it again.
#define VX_MEMBERS_SelectionRecorder(F, S, M, X) \
    F(GameObject*, reselect, FieldAttr::Public) \
    X(EventHandlers<ISelectHandler, IDeselectHandler, IUpdateSelectedHandler, IMoveHandler, ISubmitHandler, ICancelHandler>)
class SelectionRecorder : public MonoBehaviour
{
    VX_CLASS(SelectionRecorder, MonoBehaviour, "UITests", "SelectionRecorder", "UITests.dll", TypeAttr::Public)
    void OnSelect(BaseEventData* data)
    {
        Deliver(this, "OnSelect");
        if (reselect)
            EventSystem::get_current()->SetSelectedGameObject(reselect, data);
    }
    UI_TEST_RECORD(IDeselectHandler, OnDeselect, BaseEventData)
    UI_TEST_RECORD(IUpdateSelectedHandler, OnUpdateSelected, BaseEventData)
    void OnMove(AxisEventData* data)
    {
        static const char* const kNames[] = {"Left", "Up", "Right", "Down", "None"};
        Deliver(this, (std::string("OnMove") + kNames[int32_t(data->get_moveDir())]).c_str());
    }
    UI_TEST_RECORD(ISubmitHandler, OnSubmit, BaseEventData)
    UI_TEST_RECORD(ICancelHandler, OnCancel, BaseEventData)
};

using ObjectColumns = vexrt::List<GameObject*>;
// Hits the object of the pointer's screen column (x / 100), at the column's distance.
#define VX_MEMBERS_ColumnRaycaster(F, S, M, X) \
    F(ObjectColumns*, columns, FieldAttr::Public) \
    F(Camera*, camera, FieldAttr::Public) \
    F(int32_t, sortPriority, FieldAttr::Public) \
    F(int32_t, renderPriority, FieldAttr::Public)
class ColumnRaycaster : public BaseRaycaster
{
    VX_CLASS(ColumnRaycaster, BaseRaycaster, "UITests", "ColumnRaycaster", "UITests.dll", TypeAttr::Public)
    void Raycast(PointerEventData* eventData, RaycastResultList* results) override;
    Camera* get_eventCamera() override { return camera; }
    int32_t get_sortOrderPriority() override { return sortPriority; }
    int32_t get_renderOrderPriority() override { return renderPriority; }
};

// Counts the event system's calls; `wantsActivation` and `supported` answer its questions.
#define VX_MEMBERS_CountingModule(F, S, M, X) \
    F(bool, wantsActivation, FieldAttr::Public) \
    F(bool, supported, FieldAttr::Public) \
    F(int32_t, processed, FieldAttr::Public) \
    F(int32_t, updated, FieldAttr::Public) \
    F(int32_t, activated, FieldAttr::Public) \
    F(int32_t, deactivated, FieldAttr::Public) \
    M(".ctor", &CountingModule::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class CountingModule : public BaseInputModule
{
    VX_CLASS(CountingModule, BaseInputModule, "UITests", "CountingModule", "UITests.dll", TypeAttr::Public)
    void Ctor()
    {
        BaseInputModule::Ctor();
        supported = true;
    }
    void Process() override { ++processed; }
    void UpdateModule() override { ++updated; }
    void ActivateModule() override { ++activated; }
    void DeactivateModule() override { ++deactivated; }
    bool IsModuleSupported() override { return supported; }
    bool ShouldActivateModule() override { return BaseInputModule::ShouldActivateModule() && wantsActivation; }
};

// The engine's input with a mouse present, as a desktop would report it.
#define VX_MEMBERS_MouseInput(F, S, M, X)
class MouseInput : public BaseInput
{
    VX_CLASS(MouseInput, BaseInput, "UITests", "MouseInput", "UITests.dll", TypeAttr::Public)
    bool get_mousePresent() override { return true; }
};

// A device without touch, with a mouse.
#define VX_MEMBERS_NoTouchInput(F, S, M, X)
class NoTouchInput : public BaseInput
{
    VX_CLASS(NoTouchInput, BaseInput, "UITests", "NoTouchInput", "UITests.dll", TypeAttr::Public)
    bool get_mousePresent() override { return true; }
    bool get_touchSupported() override { return false; }
};

// Game objects over the engine's natives, the input manager and shell double of the input
// tests, a time manager on a clock the test moves, and the UI's static state cleared.
class UISceneTest : public inputtests::InputFixture
{
protected:
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    GameObject* Make(const char* name, GameObject* parent = nullptr);
    template <class T>
    T* Add(GameObject* go)
    {
        T* component = go->AddComponent<T>();
        EXPECT_NE(component, nullptr) << (errors.empty() ? "" : errors.back());
        return component;
    }
    // An event system with a standalone module and a column raycaster over `columns`.
    void MakeStandaloneScene(std::initializer_list<GameObject*> columns);
    // One frame: the clock moves, the time manager updates, the input of this frame is applied
    // (the callback), the event system runs its Update, then the frame's key state clears.
    template <class Apply>
    void Frame(Apply&& apply, double seconds = 1.0 / 60.0)
    {
        now += seconds;
        time->Update();
        apply();
        input->ProcessInput();
        system->Update();
        input->ClearFrameState();
    }
    void Frame()
    {
        Frame([] {});
    }
    void MouseAt(float x, float y);
    void Press(int32_t button);
    void Release(int32_t button);

public:
    static inline double now = 0;

protected:
    std::optional<ScopedSlotInstall<TimeSinceStartupFunction>> clockSlot;
    std::optional<ScopedSlotInstall<DestroyObjectHighLevelFunction>> destroySlot;
    TimeManager* time = nullptr;
    TagManager* tags = nullptr;
    EventSystem* system = nullptr;
    StandaloneInputModule* standalone = nullptr;
    ColumnRaycaster* raycaster = nullptr;
    std::vector<int32_t> made;
    std::vector<std::string> errors; // the engine's error and exception lines
};
} // namespace uitests
