// The standalone module over the engine's input: touches from the shell, the mouse through an
// input that reports one, keys and axes of the input manager, time on the test's clock.
#include "Managed/Packages/UI/Tests/UITestSupport.h"
#include "Runtime/Misc/ScreenManager.h"

namespace uitests
{
namespace
{
constexpr int32_t kRightArrow = 275;

class InputModuleTest : public UISceneTest
{
protected:
    GameObject *a = nullptr, *b = nullptr, *c = nullptr;

    // Objects A, B and C in screen columns 0, 1 and 2, the module made current by a first frame.
    void Scene(bool mouse)
    {
        a = Make("A");
        b = Make("B");
        c = Make("C");
        MakeStandaloneScene({a, b, c});
        if (mouse)
            standalone->set_inputOverride(Add<MouseInput>(Make("Mouse")));
        standalone->set_forceModuleActive(true);
        Frame();
        ASSERT_EQ(system->get_currentInputModule(), standalone);
        Take();
    }
    static void TouchAt(float x, float y, int32_t phase, int32_t type = 0, int32_t finger = 3)
    {
        ScriptingTouch touch{};
        touch.fingerId = finger;
        touch.position = Vector2f(x, y);
        touch.phase = phase;
        touch.type = type;
        inputtests::GetShell().touches = {touch};
    }
    static void NoTouches() { inputtests::GetShell().touches.clear(); }
    // A press and release of the left button at (x, 10), one frame each.
    void Click(float x, double after = 1.0 / 60.0)
    {
        Frame(
            [&] {
                MouseAt(x, 10);
                Press(0);
            },
            after);
        Frame([&] { Release(0); });
    }
    PointerEventData* Mouse() { return standalone->GetLastPointerEventData(PointerInputModule::kMouseLeftId); }
};

TEST_F(InputModuleTest, ClicksInARowCountWithinAThirdOfASecond)
{
    Scene(true);
    Add<ClickRecorder>(a);
    Add<ClickRecorder>(b);
    Click(50);
    EXPECT_EQ(Mouse()->clickCount, 1);
    Click(50, 0.29 - 1.0 / 60.0);
    EXPECT_EQ(Mouse()->clickCount, 2);
    Click(50, 0.31 - 1.0 / 60.0);
    EXPECT_EQ(Mouse()->clickCount, 1);
    Click(150); // another target starts again
    EXPECT_EQ(Mouse()->clickCount, 1);
    EXPECT_EQ(Take(), "A:OnPointerClick A:OnPointerClick A:OnPointerClick B:OnPointerClick");
}

TEST_F(InputModuleTest, PressOnOneObjectAndReleaseOnAnotherIsNoClick)
{
    Scene(true);
    Add<PressRecorder>(a);
    Add<ClickRecorder>(a);
    Add<DropRecorder>(b);
    Frame([&] {
        MouseAt(50, 10);
        Press(0);
    });
    EXPECT_EQ(Mouse()->get_pointerPress(), a);
    Frame([&] {
        MouseAt(150, 10);
        Release(0);
    });
    EXPECT_EQ(Take(), "A:OnPointerDown A:OnPointerUp");
    EXPECT_EQ(Mouse()->get_pointerPress(), nullptr);
}

TEST_F(InputModuleTest, AClickOnlyHandlerBecomesThePressTarget)
{
    Scene(true);
    Add<ClickRecorder>(a);
    Frame([&] {
        MouseAt(50, 10);
        Press(0);
        Release(0); // pressed and released in one frame: press, then release
    });
    EXPECT_EQ(Take(), "A:OnPointerClick");
}

TEST_F(InputModuleTest, ADragMovesToItsHandlerAndDropsWhereItEnds)
{
    a = Make("A");
    b = Make("B");
    c = Make("C");
    GameObject* child = Make("Child", b); // pressed; its parent B drags
    MakeStandaloneScene({child, a, c});
    standalone->set_inputOverride(Add<MouseInput>(Make("Mouse")));
    standalone->set_forceModuleActive(true);
    Frame();
    Add<PressRecorder>(child);
    Add<ClickRecorder>(child);
    Add<DragRecorder>(b);
    Add<DropRecorder>(c);
    Frame([&] {
        MouseAt(50, 10);
        Press(0);
    });
    Frame([&] { MouseAt(60, 10); });
    Frame([&] {
        MouseAt(250, 10);
        Release(0);
    });
    EXPECT_EQ(Take(), "Child:OnPointerDown B:OnInitializePotentialDrag B:OnBeginDrag Child:OnPointerUp B:OnDrag C:OnDrop B:OnEndDrag");
}

TEST_F(InputModuleTest, ADragStartsAtTheThresholdDistance)
{
    Scene(false);
    Add<DragRecorder>(a);
    ASSERT_EQ(system->get_pixelDragThreshold(), 10);
    Frame([] { TouchAt(50, 10, 0); });
    Frame([] { TouchAt(59, 10, 1); }); // 9 pixels: not yet
    EXPECT_EQ(Take(), "A:OnInitializePotentialDrag");
    Frame([] { TouchAt(60, 10, 1); }); // 10 pixels: starts
    EXPECT_EQ(Take(), "A:OnBeginDrag A:OnDrag");
    Frame([] { TouchAt(60, 10, 3); });
    EXPECT_EQ(Take(), "A:OnEndDrag");
    EXPECT_EQ(standalone->GetLastPointerEventData(3), nullptr); // an ended touch is forgotten

    // Without the threshold any movement drags.
    EXPECT_TRUE(PointerInputModule::ShouldStartDrag(Vector2{0, 0}, Vector2{0.5f, 0}, 10, false));
    EXPECT_FALSE(PointerInputModule::ShouldStartDrag(Vector2{0, 0}, Vector2{9, 0}, 10, true));
}

TEST_F(InputModuleTest, HoverExitsAndEntersBelowTheCommonAncestor)
{
    GameObject* parent = Make("P");
    a = Make("A", parent);
    b = Make("B", parent);
    MakeStandaloneScene({a, b});
    standalone->set_inputOverride(Add<MouseInput>(Make("Mouse")));
    standalone->set_forceModuleActive(true);
    for (GameObject* go : {parent, a, b})
        Add<HoverRecorder>(go);
    Frame([&] { MouseAt(350, 10); });
    Take();
    Frame([&] { MouseAt(50, 10); });
    EXPECT_EQ(Take(), "A:OnPointerEnter P:OnPointerEnter");
    Frame([&] { MouseAt(150, 10); });
    EXPECT_EQ(Take(), "A:OnPointerExit B:OnPointerEnter");
    EXPECT_TRUE(system->IsPointerOverGameObject());
    // To nothing: every hovered object exits, in the order it entered the hovered list.
    Frame([&] { MouseAt(350, 10); });
    EXPECT_EQ(Take(), "P:OnPointerExit B:OnPointerExit");
    EXPECT_EQ(Mouse()->hovered->get_Count(), 0);
    EXPECT_FALSE(system->IsPointerOverGameObject());
}

TEST_F(InputModuleTest, TouchesComeBeforeTheMouseAndIndirectTouchesAreIgnored)
{
    Scene(true);
    Add<PressRecorder>(a);
    Add<PressRecorder>(b);
    Frame([&] {
        TouchAt(50, 10, 0);
        MouseAt(150, 10);
        Press(0);
    });
    EXPECT_EQ(Take(), "A:OnPointerDown");
    Frame([&] {
        TouchAt(50, 10, 3);
        Release(0);
    });
    EXPECT_EQ(Take(), "A:OnPointerUp");

    Frame([] { TouchAt(50, 10, 0, 1, 7); });
    Frame([] { TouchAt(50, 10, 3, 1, 7); });
    EXPECT_EQ(standalone->GetLastPointerEventData(7), nullptr);
    NoTouches();
    EXPECT_EQ(Take(), "");
}

TEST_F(InputModuleTest, AFirstSeenTouchPressesAndACancelledOneReleasesOverNothing)
{
    Scene(false);
    Add<PressRecorder>(a);
    Add<ClickRecorder>(a);
    // Already moving when first seen: still a press.
    Frame([] { TouchAt(50, 10, 1); });
    EXPECT_EQ(Take(), "A:OnPointerDown");
    // Cancelled over A: released, but its raycast is emptied, so no click.
    Frame([] { TouchAt(50, 10, 4); });
    EXPECT_EQ(Take(), "A:OnPointerUp");
    NoTouches();
    // The same gesture ended rather than cancelled clicks.
    Frame([] { TouchAt(50, 10, 0); });
    Frame([] { TouchAt(50, 10, 3); });
    NoTouches();
    EXPECT_EQ(Take(), "A:OnPointerDown A:OnPointerUp A:OnPointerClick");
}

TEST_F(InputModuleTest, ALockedCursorSitsAtMinusOneHoversNothingAndNeverDrags)
{
    Scene(true);
    Add<HoverRecorder>(a);
    Add<DragRecorder>(a);
    struct LockingScreen : ScreenManager
    {
        int32_t GetWidth() override { return 1334; }
        int32_t GetHeight() override { return 750; }
    } screen;
    ScopedSlotInstall<ScreenManager> installed(gScreenManagerInstance, &screen);
    screen.SetRequestedCursorLock(1);
    Frame([&] {
        MouseAt(50, 10);
        Press(0);
    });
    Frame([&] { MouseAt(80, 10); });
    EXPECT_EQ(Mouse()->position.x, -1.0f);
    EXPECT_EQ(Mouse()->position.y, -1.0f);
    EXPECT_EQ(Mouse()->delta.x, 0.0f);
    const std::string seen = Take();
    EXPECT_EQ(seen.find("OnPointerEnter"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("OnBeginDrag"), std::string::npos) << seen;
    Frame([&] { Release(0); });
    screen.SetRequestedCursorLock(0);
}

TEST_F(InputModuleTest, TheStandaloneModuleWantsActivationOnMouseMovementOrTouches)
{
    MakeStandaloneScene({});
    standalone->set_inputOverride(Add<MouseInput>(Make("Mouse")));
    Frame([&] { MouseAt(10, 10); });
    Frame([&] { MouseAt(10, 10); });
    EXPECT_FALSE(standalone->ShouldActivateModule()); // nothing happened since the last update
    Frame([&] { MouseAt(20, 10); });
    EXPECT_TRUE(standalone->ShouldActivateModule());
    Frame([&] { MouseAt(20, 10); });
    EXPECT_FALSE(standalone->ShouldActivateModule());
    Frame([] { TouchAt(50, 10, 2); });
    EXPECT_TRUE(standalone->ShouldActivateModule());
    NoTouches();
}

TEST_F(InputModuleTest, AHeldDirectionRepeatsAfterHalfASecondThenTenTimesASecond)
{
    Scene(false);
    Add<SelectionRecorder>(a);
    system->SetSelectedGameObject(a);
    Take();
    std::vector<int> movedAt;
    for (int frame = 0; frame < 26; ++frame)
    {
        Frame([&] { input->SetKeyState(kRightArrow, true); }, 0.04);
        for (const std::string& d : Deliveries())
            if (d == "A:OnMoveRight")
                movedAt.push_back(frame);
        Deliveries().clear();
    }
    EXPECT_EQ(movedAt, (std::vector<int>{0, 13, 16, 19, 22, 25}));
    // Released and pressed again: a move at once.
    Frame([&] { input->SetKeyState(kRightArrow, false); }, 0.04);
    Frame([&] { input->SetKeyState(kRightArrow, true); }, 0.04);
    EXPECT_NE(Take().find("A:OnMoveRight"), std::string::npos);
}

TEST_F(InputModuleTest, SubmitAndCancelGoToTheSelectionOnlyWithNavigationEvents)
{
    constexpr int32_t kReturn = 13, kEscape = 27;
    Scene(false);
    Add<SelectionRecorder>(a);
    system->SetSelectedGameObject(a);
    Take();
    Frame([&] {
        input->SetKeyState(kReturn, true);
        input->SetKeyState(kEscape, true);
    });
    EXPECT_EQ(Take(), "A:OnUpdateSelected A:OnSubmit A:OnCancel");
    Frame([&] {
        input->SetKeyState(kReturn, false);
        input->SetKeyState(kEscape, false);
    });
    Take();
    system->set_sendNavigationEvents(false);
    Frame([&] {
        input->SetKeyState(kReturn, true);
        input->SetKeyState(kEscape, true);
    });
    EXPECT_EQ(Take(), "A:OnUpdateSelected");
}

TEST_F(InputModuleTest, TheWheelScrollsTheNearestScrollHandlerAbove)
{
    GameObject* panel = Make("Panel");
    GameObject* leaf = Make("Leaf", panel);
    Add<Recorder>(panel);
    MakeStandaloneScene({leaf});
    standalone->set_inputOverride(Add<MouseInput>(Make("Mouse")));
    standalone->set_forceModuleActive(true);
    Frame();
    const auto scrolls = [] {
        std::string found;
        for (const std::string& d : Deliveries())
            if (d.find("OnScroll") != std::string::npos)
                found += d + " ";
        Deliveries().clear();
        return found;
    };
    Frame([&] { MouseAt(50, 10); });
    EXPECT_EQ(scrolls(), "");
    Frame([&] { input->SetMouseScrollDelta(Vector2f(0, 1)); });
    EXPECT_EQ(scrolls(), "Panel:OnScroll ");
    Frame([&] { input->SetMouseScrollDelta(Vector2f(0, 0)); });
    EXPECT_EQ(scrolls(), "");
}

TEST_F(InputModuleTest, MovesQuantiseWithADeadZone)
{
    EXPECT_EQ(BaseInputModule::DetermineMoveDirection(0.5f, 0.3f, 0.6f), MoveDirection::None);
    EXPECT_EQ(BaseInputModule::DetermineMoveDirection(0.6f, 0.0f, 0.6f), MoveDirection::Right);
    EXPECT_EQ(BaseInputModule::DetermineMoveDirection(0.5f, -0.5f, 0.6f), MoveDirection::Down);
    EXPECT_EQ(BaseInputModule::DetermineMoveDirection(-0.7f, 0.2f), MoveDirection::Left);
    EXPECT_EQ(BaseInputModule::DetermineMoveDirection(0.2f, 0.7f), MoveDirection::Up);
}

TEST_F(InputModuleTest, ActivationSelectsTheFirstSelectionAndDeactivationClearsIt)
{
    a = Make("A");
    MakeStandaloneScene({a});
    Add<SelectionRecorder>(a);
    system->set_firstSelectedGameObject(a);
    standalone->set_forceModuleActive(true);
    Frame();
    EXPECT_EQ(system->get_currentSelectedGameObject(), a);
    standalone->set_enabled(false);
    system->set_enabled(false);
    EXPECT_EQ(system->get_currentSelectedGameObject(), nullptr);
    EXPECT_EQ(Take(), "A:OnSelect A:OnDeselect");
}

// The touch module's own tests name it despite its notice.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// allowActivation is the older name of forceModuleActive on both modules: one setting.
TEST_F(InputModuleTest, AllowActivationIsForceModuleActiveUnderItsOlderName)
{
    GameObject* root = Make("EventSystem");
    auto* touchModule = Add<TouchInputModule>(root);
    auto* standaloneModule = Add<StandaloneInputModule>(root);
    for (bool on : {true, false})
    {
        standaloneModule->set_allowActivation(on);
        touchModule->set_allowActivation(on);
        EXPECT_EQ(standaloneModule->get_forceModuleActive(), on);
        EXPECT_EQ(touchModule->get_forceModuleActive(), on);
        standaloneModule->set_forceModuleActive(!on);
        touchModule->set_forceModuleActive(!on);
        EXPECT_EQ(standaloneModule->get_allowActivation(), !on);
        EXPECT_EQ(touchModule->get_allowActivation(), !on);
    }
}

#pragma GCC diagnostic pop

TEST_F(InputModuleTest, TheDefaultInputIsAddedOnceAndAnOverrideWins)
{
    Scene(false);
    BaseInput* own = standalone->get_input();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetClass(), vexrt::ClassOf<BaseInput>());
    EXPECT_EQ(standalone->get_input(), own);
    auto* mouse = Add<MouseInput>(Make("Mouse"));
    standalone->set_inputOverride(mouse);
    EXPECT_EQ(standalone->get_input(), mouse);
}

TEST_F(InputModuleTest, ADerivedInputOnTheModuleIsNotTakenAsTheDefault)
{
    MakeStandaloneScene({});
    GameObject* own = static_cast<GameObject*>(standalone->get_gameObject());
    auto* derived = Add<MouseInput>(own);
    auto* plain = Add<BaseInput>(own); // after the derived one: the search passes over it
    EXPECT_EQ(standalone->get_input(), plain);
    EXPECT_NE(standalone->get_input(), derived);
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
TEST_F(InputModuleTest, TheTouchModuleTakesTheLeftButtonForATouchWithoutTouchSupport)
{
    a = Make("A");
    GameObject* root = Make("EventSystem");
    system = Add<EventSystem>(root);
    auto* touchModule = Add<TouchInputModule>(root);
    raycaster = Add<ColumnRaycaster>(Make("Raycaster"));
    raycaster->columns = ObjectColumns::Create();
    raycaster->columns->Add(a);
    touchModule->set_inputOverride(Add<NoTouchInput>(Make("Mouse")));
    ASSERT_TRUE(touchModule->UseFakeInput());
    touchModule->set_forceModuleActive(true);
    Frame();
    ASSERT_EQ(system->get_currentInputModule(), touchModule);
    Add<PressRecorder>(a);
    Add<ClickRecorder>(a);
    Add<HoverRecorder>(a);
    Frame([&] { MouseAt(50, 10); }); // hovering without the button: nothing
    EXPECT_EQ(Take(), "");
    Frame([&] { Press(0); });
    EXPECT_EQ(Take(), "A:OnPointerEnter A:OnPointerDown");
    Frame([&] { Release(0); });
    EXPECT_EQ(Take(), "A:OnPointerUp A:OnPointerClick A:OnPointerExit");
    EXPECT_NE(TextOf(touchModule->ToString()).find("Input: Faked"), std::string::npos);
}
#pragma GCC diagnostic pop
} // namespace
} // namespace uitests
