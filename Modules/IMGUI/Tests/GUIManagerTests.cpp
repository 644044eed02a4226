#include <gtest/gtest.h>
#include <map>
#include <memory>
#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/IMGUIBindings.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Modules/IMGUI/Tests/IMGUITestAssembly.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Tests/Fixtures/BindingsTestSupport.h"

namespace guimanagertests
{
using imguitests::Calls;

// A screen of a fixed size whose cursor lock the test sets.
class FixedScreen : public ScreenManager
{
public:
    int32_t GetWidth() override { return 1920; }
    int32_t GetHeight() override { return 1080; }
};

// A behaviour of the dispatch: a live object for its instance ID, its control-ID table and the
// body its OnGUI runs.
struct FakeBehaviour
{
    std::string name;
    Object* host = nullptr;
    ObjectGUIState ids;
    int32_t mask = 1;
    bool usesLayout = true;
    std::function<void(FakeBehaviour&, GUIState&)> body;
    std::vector<std::string> seen;
};

IMGUIModule s_Module;
ScriptingMethodPtr s_OnGUI = nullptr;

bool InvokeFake(void* behaviour, int32_t layoutType, int32_t skinMode, int32_t display)
{
    FakeBehaviour& b = *static_cast<FakeBehaviour*>(behaviour);
    imguitests::gOnGUI = [&b] {
        GUIState& state = GetGUIState();
        b.seen.push_back(std::to_string(int(state.currentEvent->rawType)));
        if (b.body)
            b.body(b, state);
    };
    const bool used = s_Module.RunOnGUI(display, &b.ids, layoutType, skinMode, s_OnGUI, b.host->GetInstanceID());
    imguitests::gOnGUI = nullptr;
    return used;
}
ObjectGUIState* FakeState(void* behaviour) { return &static_cast<FakeBehaviour*>(behaviour)->ids; }

InputEvent MakeEvent(InputEvent::Type type, int32_t display = 0)
{
    InputEvent e(display);
    e.rawType = type;
    e.mousePosition = Vector2f(100, 50);
    e.delta = Vector2f(0, 0);
    e.modifiers = 0;
    e.character = 0;
    return e;
}

class GUIManagerTest : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GetBindingsTestMonoManager();
        s_OnGUI = FindScriptingMethodByClassName("VexalEngine.IMGUIModule.dll", "Game", "GUIScript", "OnGUI");
    }
    void SetUp() override
    {
        ASSERT_NE(s_OnGUI, nullptr);
        InitializeGUIManager();
        Calls().clear();
        imguitests::gEndFromExceptionAnswer = true;
        imguitests::gOnGUIThrows = false;
    }
    void TearDown() override
    {
        CleanupGUIManager();
        DestroyGUIGlobalState();
        for (auto& b : m_Behaviours)
            DeleteObjectInternal(b->host);
        GetGUIEventManager().Clear();
    }
    FakeBehaviour& Add(const char* name, std::function<void(FakeBehaviour&, GUIState&)> body, bool usesLayout = true, int32_t mask = 1)
    {
        auto b = std::make_unique<FakeBehaviour>();
        b->name = name;
        b->host = CreateObjectFromCode<TextAsset>();
        b->body = std::move(body);
        b->usesLayout = usesLayout;
        b->mask = mask;
        m_Behaviours.push_back(std::move(b));
        return *m_Behaviours.back();
    }
    dynamic_array<GUIBehaviourCandidate> Candidates()
    {
        dynamic_array<GUIBehaviourCandidate> out(kMemTempAlloc);
        for (auto& b : m_Behaviours)
            out.push_back(GUIBehaviourCandidate{GUIBehaviourRecord{b.get(), b->host->GetInstanceID(), &InvokeFake, &FakeState}, b->mask, b->usesLayout});
        return out;
    }
    InputEvent Dispatch(InputEvent e, bool isInput = true)
    {
        GetGUIManager()->DoGUIEvent(e, isInput, Candidates());
        return e;
    }
    InputEvent Tab(bool shift)
    {
        InputEvent e = MakeEvent(InputEvent::kKeyDown);
        e.character = 9;
        e.modifiers = shift ? InputEvent::kShift : 0;
        return Dispatch(e);
    }
    int32_t Focus() const { return GetGUIManager()->GetStoredKeyboardControl(0); }

    std::vector<std::unique_ptr<FakeBehaviour>> m_Behaviours;
};

// Two keyboard-focusable controls per behaviour; their IDs per pass land in `ids`.
std::map<std::string, std::vector<int32_t>> s_IDs;
void TwoFocusable(FakeBehaviour& b, GUIState& state)
{
    const Rectf r{0, 0, 10, 10};
    s_IDs[b.name + " " + std::to_string(int(state.currentEvent->rawType))] = {GUIUtility::GetControlID(state, 11, 1, r),
                                                                              GUIUtility::GetControlID(state, 12, 1, r)};
}

TEST_F(GUIManagerTest, TheSameHintsGetTheSameIDsInLayoutAndTheEventAfterIt)
{
    s_IDs.clear();
    bool askNew = false;
    Add("a", [&askNew](FakeBehaviour& b, GUIState& state) {
        TwoFocusable(b, state);
        if (askNew && state.currentEvent->rawType == InputEvent::kMouseDown)
            s_IDs["new"] = {GUIUtility::GetControlID(state, 99, 0, Rectf{})};
    });
    Dispatch(MakeEvent(InputEvent::kMouseDown));
    ASSERT_EQ(s_IDs["a 8"].size(), 2u);
    EXPECT_EQ(s_IDs["a 8"], s_IDs["a 0"]);
    EXPECT_NE(s_IDs["a 8"][0], s_IDs["a 8"][1]);
    // The managed side saw one Layout pass, then the MouseDown pass, each bracketed.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"MakeMasterEventCurrent 0", "BeginGUI 0 1 1", "OnGUI", "EndGUI 1", "BeginGUI 0 1 1", "OnGUI",
                                                 "EndGUI 1"}));
    const std::vector<int32_t> before = s_IDs["a 8"];
    askNew = true;
    Dispatch(MakeEvent(InputEvent::kMouseDown));
    EXPECT_EQ(s_IDs["a 0"], before);
    ASSERT_EQ(s_IDs["new"].size(), 1u);
    EXPECT_GT(s_IDs["new"][0], before[1]);
    EXPECT_EQ(m_Behaviours[0]->ids.entries.size(), 3u);
    // The rectangle of a focusable control is kept from the event pass, not from Layout.
    EXPECT_EQ(m_Behaviours[0]->ids.entries[0].rect.width, 10.0f);
}

TEST_F(GUIManagerTest, TabAndShiftTabMoveFocusAcrossTwoBehavioursInDepthOrder)
{
    s_IDs.clear();
    // "back" is gathered first but sorts behind "front" by the depth its layout pass leaves.
    Add("back", [](FakeBehaviour& b, GUIState& state) {
        state.depth = 5;
        TwoFocusable(b, state);
    });
    Add("front", &TwoFocusable);
    Tab(false);
    const std::vector<int32_t> front = s_IDs["front 4"], back = s_IDs["back 4"];
    ASSERT_EQ(front.size(), 2u);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(Focus(), front[0]);
    Tab(false);
    EXPECT_EQ(Focus(), front[1]);
    Tab(false);
    EXPECT_EQ(Focus(), back[0]);
    Tab(true);
    EXPECT_EQ(Focus(), front[1]);
    Tab(true);
    Tab(true);
    // Back past the front's first control wraps to the back-most behaviour's last.
    EXPECT_EQ(Focus(), back[1]);
}

TEST_F(GUIManagerTest, ATabWithNothingFocusableLeavesNoFocus)
{
    Add("plain", [](FakeBehaviour&, GUIState& state) { GUIUtility::GetControlID(state, 1, 2, Rectf{}); });
    Tab(false);
    EXPECT_EQ(Focus(), 0);
}

TEST_F(GUIManagerTest, AMouseDownOutsideEveryControlClearsFocusAndAUsedOneKeepsIt)
{
    s_IDs.clear();
    bool consume = false;
    Add("a", [&consume](FakeBehaviour& b, GUIState& state) {
        TwoFocusable(b, state);
        if (consume && state.currentEvent->rawType == InputEvent::kMouseDown)
            state.currentEvent->rawType = InputEvent::kUsed;
    });
    Tab(false);
    const int32_t focused = Focus();
    ASSERT_NE(focused, 0);
    consume = true;
    InputEvent used = Dispatch(MakeEvent(InputEvent::kMouseDown));
    EXPECT_EQ(used.rawType, InputEvent::kUsed);
    EXPECT_EQ(Focus(), focused);
    consume = false;
    InputEvent unused = Dispatch(MakeEvent(InputEvent::kMouseDown));
    EXPECT_EQ(unused.rawType, InputEvent::kMouseDown);
    EXPECT_EQ(Focus(), 0);
}

// Behaviours without GUI layout are called at once, in gathering order, until one uses the event.
TEST_F(GUIManagerTest, PlainBehavioursAfterOneThatUsedTheEventAreNotCalled)
{
    FakeBehaviour& first = Add(
        "first", [](FakeBehaviour&, GUIState& state) { state.currentEvent->rawType = InputEvent::kUsed; }, false);
    FakeBehaviour& second = Add("second", nullptr, false);
    InputEvent e = Dispatch(MakeEvent(InputEvent::kMouseDown));
    EXPECT_EQ(e.rawType, InputEvent::kUsed);
    EXPECT_EQ(first.seen.size(), 1u);
    EXPECT_TRUE(second.seen.empty());
}

// Keyboard focus (1) and every type above passive (2) can take focus; native (0) and passive
// cannot. A control's rectangle is stored only from a pass that is neither Layout nor Used.
TEST_F(GUIManagerTest, FocusTypesAboveTwoTakeTabFocusAndLayoutStoresNoRectangle)
{
    int32_t id = 0;
    float width = 5;
    FakeBehaviour& b = Add("a", [&](FakeBehaviour&, GUIState& state) {
        GUIUtility::GetControlID(state, 1, 0, Rectf{0, 0, 1, 1});
        GUIUtility::GetControlID(state, 2, 2, Rectf{0, 0, 1, 1});
        id = GUIUtility::GetControlID(state, 3, 3, Rectf{0, 0, width, 1});
    });
    Dispatch(MakeEvent(InputEvent::kLayout));
    ASSERT_EQ(b.ids.entries.size(), 3u);
    EXPECT_EQ(b.ids.entries[2].rect.width, -1.0f) << "a Layout event stores no rectangle";
    Tab(false);
    EXPECT_EQ(Focus(), id);
    width = 7;
    Dispatch(MakeEvent(InputEvent::kMouseUp));
    EXPECT_EQ(b.ids.entries[2].rect.width, 7.0f);
    EXPECT_EQ(b.ids.entries[0].rect.width, -1.0f) << "not focusable";
}

// The mouse-used mark of a press outlives the release that follows it; a later press that no
// control takes clears it.
TEST_F(GUIManagerTest, AUsedPressKeepsTheMouseUsedThroughItsRelease)
{
    bool consume = true;
    Add("a", [&consume](FakeBehaviour&, GUIState& state) {
        if (consume && state.currentEvent->rawType == InputEvent::kMouseDown)
            state.currentEvent->rawType = InputEvent::kUsed;
    });
    Dispatch(MakeEvent(InputEvent::kMouseDown));
    EXPECT_TRUE(GetGUIManager()->GetMouseUsed());
    Dispatch(MakeEvent(InputEvent::kMouseUp));
    EXPECT_TRUE(GetGUIManager()->GetMouseUsed()) << "the release of a used press";
    Dispatch(MakeEvent(InputEvent::kRepaint), false);
    EXPECT_FALSE(GetGUIManager()->GetMouseUsed()) << "a repaint starts over";
}

// Input goes front to back; a repaint draws back to front, so the front is drawn last.
TEST_F(GUIManagerTest, ARepaintDrawsTheBackMostBehaviourFirst)
{
    std::vector<std::string> order;
    Add("back", [&order](FakeBehaviour& b, GUIState& state) {
        state.depth = 5;
        if (state.currentEvent->rawType == InputEvent::kRepaint)
            order.push_back(b.name);
    });
    Add("front", [&order](FakeBehaviour& b, GUIState& state) {
        if (state.currentEvent->rawType == InputEvent::kRepaint)
            order.push_back(b.name);
    });
    Dispatch(MakeEvent(InputEvent::kRepaint), false);
    EXPECT_EQ(order, (std::vector<std::string>{"back", "front"}));
}

TEST_F(GUIManagerTest, QueuedEventsThatWereUsedLeaveTheQueueAndMouseMovesAreNeverDispatched)
{
    FakeBehaviour& b = Add("a", [](FakeBehaviour&, GUIState& state) {
        if (state.currentEvent->rawType == InputEvent::kMouseDown)
            state.currentEvent->rawType = InputEvent::kUsed;
    });
    GUIEventManager& queue = GetGUIEventManager();
    queue.QueueEvent(MakeEvent(InputEvent::kMouseMove));
    queue.QueueEvent(MakeEvent(InputEvent::kMouseDown));
    queue.QueueEvent(MakeEvent(InputEvent::kKeyUp));
    ASSERT_EQ(queue.GetEventCount(), 3);
    const dynamic_array<GUIBehaviourCandidate> candidates = Candidates();
    GUIManager& manager = *GetGUIManager();
    manager.DispatchQueuedEvents(queue, [&](InputEvent& e) { manager.DoGUIEvent(e, true, candidates); });
    ASSERT_EQ(queue.GetEventCount(), 2);
    EXPECT_EQ(queue.GetEventAt(0).rawType, InputEvent::kMouseMove);
    EXPECT_EQ(queue.GetEventAt(1).rawType, InputEvent::kKeyUp);
    for (const std::string& type : b.seen)
        EXPECT_NE(type, std::to_string(int(InputEvent::kMouseMove)));
    // With no behaviour in the manager's own list nothing is used and everything stays.
    GUIManager::SendQueuedEvents();
    EXPECT_EQ(queue.GetEventCount(), 2);
    EXPECT_EQ(GetGUIManager()->GetLastEvent(0).rawType, InputEvent::kKeyUp);
}

TEST_F(GUIManagerTest, WithTheCursorLockedEveryEventSeesTheMouseAtTheLockedPositionInside)
{
    FixedScreen screen;
    ScopedSlotInstall<ScreenManager> installed(gScreenManagerInstance, &screen);
    screen.SetRequestedCursorLock(1);
    Vector2f seen(0, 0);
    int32_t type = -1;
    Add("a", [&](FakeBehaviour&, GUIState& state) {
        seen = state.currentEvent->mousePosition;
        type = GUIEvent::GetType(state, *state.currentEvent);
    });
    Dispatch(MakeEvent(InputEvent::kMouseDown));
    EXPECT_EQ(seen.x, -10000.0f);
    EXPECT_EQ(seen.y, -10000.0f);
    EXPECT_EQ(type, InputEvent::kMouseDown);
}

TEST_F(GUIManagerTest, DisplayMasksChooseTheDisplaysABehaviourServes)
{
    FakeBehaviour& b = Add("a", nullptr, true, 0b0011);
    Dispatch(MakeEvent(InputEvent::kMouseDown, 1));
    EXPECT_EQ(b.seen.size(), 2u);
    Dispatch(MakeEvent(InputEvent::kMouseDown, 2));
    EXPECT_EQ(b.seen.size(), 2u);
    EXPECT_EQ(GetGUIContextDepth(), 0);
}

TEST_F(GUIManagerTest, AnEventForADisplayOutsideTheEightIsNotDispatchedAndWarnedOnce)
{
    FakeBehaviour& b = Add("a", nullptr, true, -1);
    ScopedLogCapture log;
    // Each index on its own, those past 31 and below 0 too.
    const int32_t displays[] = {9, -1, 32, 1000, -7};
    for (int i = 0; i < 2; ++i)
        for (int32_t display : displays)
            Dispatch(MakeEvent(InputEvent::kMouseDown, display));
    EXPECT_TRUE(b.seen.empty());
    for (int32_t display : displays)
        EXPECT_EQ(log.Count(("GUI event for display " + std::to_string(display) + " is not dispatched").c_str()), 1) << display;
}

TEST_F(GUIManagerTest, ADispatchNestedDeeperThan128IsRefused)
{
    int depth = 0;
    Add(
        "nest", [&](FakeBehaviour&, GUIState&) {
            ++depth;
            if (depth < 200)
                Dispatch(MakeEvent(InputEvent::kKeyUp));
        },
        false);
    ScopedLogCapture log;
    Dispatch(MakeEvent(InputEvent::kKeyUp));
    EXPECT_EQ(depth, 128);
    EXPECT_EQ(log.Count("nested deeper than 128"), 1);
    EXPECT_EQ(GetGUIContextDepth(), 0);
}

TEST_F(GUIManagerTest, AnExceptionInOnGUIGoesToEndGUIFromExceptionAndIsLoggedOnlyWhenRefused)
{
    imguitests::gOnGUIThrows = true;
    Add("a", nullptr, false);
    Dispatch(MakeEvent(InputEvent::kKeyUp)); // builds the class table, which logs what the fake lacks
    EXPECT_EQ(Calls(), (std::vector<std::string>{"MakeMasterEventCurrent 0", "BeginGUI 0 1 0", "OnGUI", "EndGUIFromException exception"}));
    {
        CapturedBindingLog log;
        Dispatch(MakeEvent(InputEvent::kKeyUp));
        EXPECT_TRUE(log.messages.empty());
    }
    imguitests::gEndFromExceptionAnswer = false;
    CapturedBindingLog log;
    Dispatch(MakeEvent(InputEvent::kKeyUp));
    EXPECT_EQ(log.messages.size(), 1u);
    // The state is left outside any OnGUI call either way.
    EXPECT_EQ(GetGUIStateByIndex(0)->m_OnGUIDepth, 0);
    EXPECT_EQ(GetGUIStateByIndex(0)->currentIDList, nullptr);
}

TEST_F(GUIManagerTest, OnGUIRunsWithTheEventPositionAndGivesItBack)
{
    Vector2f position, delta;
    Add("a", [&](FakeBehaviour&, GUIState& state) {
        position = state.currentEvent->mousePosition;
        delta = state.currentEvent->delta;
        state.currentEvent->mousePosition = Vector2f(1, 1);
    });
    InputEvent e = MakeEvent(InputEvent::kMouseDown);
    Dispatch(e);
    EXPECT_EQ(position.x, 100.0f);
    EXPECT_EQ(position.y, 50.0f);
    EXPECT_EQ(delta.x, 0.0f);
    EXPECT_EQ(GetGUIStateByIndex(0)->currentEvent->mousePosition.x, 100.0f);
}

TEST_F(GUIManagerTest, TheTargetDisplayMaskComesFromTheAttributeOrIsDisplayZero)
{
    ScriptingClassPtr klass = FindScriptingClass("VexalEngine.IMGUIModule.dll", "Game", "GUIScript");
    ASSERT_NE(klass, nullptr);
    imguitests::gTargetDisplayMask = -1;
    EXPECT_EQ(IMGUIModule::GetGUITargetDisplayMask(klass), 1);
    imguitests::gTargetDisplayMask = 6;
    EXPECT_EQ(IMGUIModule::GetGUITargetDisplayMask(klass), 6);
    imguitests::gTargetThrows = true;
    EXPECT_EQ(IMGUIModule::GetGUITargetDisplayMask(klass), 1);
    imguitests::gTargetThrows = false;
    EXPECT_EQ(IMGUIModule::GetGUITargetDisplayMask(nullptr), 1);
}

TEST_F(GUIManagerTest, SetChangedTellsManagedCodeOnlyOfAChange)
{
    GUIState& state = *GetGUIStateByIndex(0);
    state.SetChanged(0);
    EXPECT_TRUE(Calls().empty());
    state.SetChanged(1);
    state.SetChanged(1);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"MarkGUIChanged"}));
}

TEST_F(GUIManagerTest, ControlIDsOutsideOnGUIComeFromTheCounterAndAUsedEventGetsMinusOne)
{
    GUIState& state = *GetGUIStateByIndex(0);
    const int32_t first = GUIUtility::GetControlID(state, 5, 1, Rectf{});
    EXPECT_EQ(GUIUtility::GetControlID(state, 5, 1, Rectf{}), first + 1);
    ObjectGUIState ids;
    state.BeginOnGUI(ids);
    state.currentEvent->rawType = InputEvent::kUsed;
    EXPECT_EQ(GUIUtility::GetControlID(state, 5, 1, Rectf{}), -1);
    EXPECT_TRUE(ids.entries.empty());
    state.EndOnGUI();
}

TEST_F(GUIManagerTest, TheBindingsCaptureTheMouseAndReadTheInnermostState)
{
    GUIBindings::GrabMouseControl(5);
    EXPECT_TRUE(GUIBindings::HasMouseControl(5));
    EXPECT_FALSE(GUIBindings::HasMouseControl(6));
    GUIBindings::ReleaseMouseControl();
    EXPECT_FALSE(GUIBindings::HasMouseControl(5));
    EXPECT_EQ(GetGUIGlobalState().hotControl, 0);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"TakeCapture", "RemoveCapture"}));

    ColorRGBAf color(0, 0, 0, 0);
    GetGUIStateByIndex(2)->color = ColorRGBAf(0.5f, 0.25f, 1, 1);
    ASSERT_TRUE(PushGUIContext(2));
    GUIBindings::get_color_Injected(&color);
    PopGUIContext();
    EXPECT_EQ(color.g, 0.25f);
    Rectf window{1, 2, 3, 4};
    GUILayoutUtilityBindings::Internal_GetWindowRect_Injected(7, &window);
    EXPECT_EQ(window, (Rectf{0, 0, 0, 0}));
}

TEST_F(GUIManagerTest, AManagedEventReadsItsTypeThroughItsDisplaysClipState)
{
    InputEvent native = MakeEvent(InputEvent::kMouseDown, 3);
    imguitests::Event* managed = vexrt::New<imguitests::Event>();
    managed->m_Ptr = &native;
    ScriptingObjectPtr self = reinterpret_cast<ScriptingObjectPtr>(static_cast<vexrt::Object*>(managed));
    GUIState& state = *GetGUIStateByIndex(3);
    state.m_CanvasGUIState.m_GUIClipState.mouseInside = 0;
    EXPECT_EQ(EventBindings::get_type(self), int32_t(InputEvent::kIgnore));
    state.m_CanvasGUIState.m_GUIClipState.mouseInside = -1;
    EXPECT_EQ(EventBindings::get_type(self), int32_t(InputEvent::kMouseDown));
    EventBindings::Internal_SetNativeEvent(&native);
    EXPECT_EQ(state.currentEvent, &native);
    EXPECT_FALSE(state.ownsEvent);
    // The state no longer owns an event: making another current frees nothing.
    InputEvent other = MakeEvent(InputEvent::kKeyDown, 3);
    state.SetNativeEvent(other);
    EXPECT_EQ(state.currentEvent, &other);
    state.currentEvent = new InputEvent(3);
    state.ownsEvent = true;
}

TEST_F(GUIManagerTest, ModuleInstallsTheManagerHooksAndTakesThemOut)
{
    CleanupGUIManager();
    ScopedSlotInstall<IIMGUI> empty(gIIMGUI, nullptr);
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    ScopedSlotInstall<void(int32_t)> overlay(table.overlayPerDisplay, nullptr);
    CreateIMGUIModule();
    CreateIMGUIModule();
    EXPECT_NE(GetIIMGUI(), nullptr);
    EXPECT_NE(GetGUIManager(), nullptr);
    EXPECT_EQ(table.overlayPerDisplay.Get(), &GUIManager::RepaintDisplay);
    EXPECT_EQ(table.Slot(PlayerLoopSystem::PreUpdate_IMGUISendQueuedEvents), &GUIManager::SendQueuedEvents);
    // Suspended while the managed domain goes away: OnGUI is not run.
    GetGUIGlobalState().suspended = true;
    ObjectGUIState ids;
    EXPECT_FALSE(GetIIMGUI()->RunOnGUI(0, &ids, 0, 0, s_OnGUI, m_Behaviours.empty() ? 0 : 1));
    EXPECT_TRUE(Calls().empty());
    DestroyIMGUIModule();
    EXPECT_EQ(GetIIMGUI(), nullptr);
    EXPECT_EQ(GetGUIManager(), nullptr);
    EXPECT_EQ(table.overlayPerDisplay.Get(), nullptr);
    EXPECT_EQ(table.Slot(PlayerLoopSystem::PreUpdate_IMGUISendQueuedEvents), nullptr);
    InitializeGUIManager();
}
} // namespace guimanagertests
