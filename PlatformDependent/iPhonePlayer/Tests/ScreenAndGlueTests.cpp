#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "PlatformDependent/iPhonePlayer/PlatformGlue.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputPlatform.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"

namespace
{
class ScreenManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetScreenState();
        SetScreenDeviceGenerationOverride(31);
        // The touch-to-mouse simulation keeps the buttons an earlier case pressed.
        GetMouseSimulationState() = MouseSimulationState();
    }
    void TearDown() override
    {
        ResetScreenState();
        SetIdleTimerEnabled(true);
    }
    ScreenManagerIPhone& screen = GetScreenManagerIPhone();
};

TEST_F(ScreenManagerTest, SizeShapeCorrectsTheOrientation)
{
    struct Case
    {
        unsigned w, h;
        int in, out;
    };
    const Case cases[] = {{1334, 750, 1, 3}, {1334, 750, 2, 4}, {750, 1334, 3, 2}, {750, 1334, 4, 1}, {750, 1334, 1, 1}, {800, 600, 0, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(UpdateScreenSizeAndOrientation(c.w, c.h, c.in), c.out) << c.w << "x" << c.h << " " << c.in;
    unsigned w, h;
    GetSystemScreenSize(&w, &h);
    EXPECT_EQ(w, 800u);
    EXPECT_EQ(h, 600u);
}

TEST_F(ScreenManagerTest, ResolutionRequestFollowsTheOrientation)
{
    UpdateScreenSizeAndOrientation(750, 1334, 1);
    EXPECT_EQ(screen.GetWidth(), 750);
    screen.RequestResolution(1280, 720, 1, 60);
    int w, h;
    GetRenderingResolutionRequest(&w, &h);
    EXPECT_EQ(w, 720);
    EXPECT_EQ(h, 1280);
    // The view rebuilt the surface: turning to landscape swaps the request back.
    EXPECT_EQ(UpdateScreenSizeAndOrientation(1334, 750, 3), 3);
    EXPECT_EQ(screen.GetWidth(), 1280);
    EXPECT_EQ(screen.GetHeight(), 720);
    screen.SetResolutionImmediate(1, 1, 0, 0);
    EXPECT_EQ(screen.GetWidth(), 1280) << "the shell applies sizes only when it lays the view out";
}

// One touch as the input script delivers it.
class OneTouch : public ITouchTable
{
public:
    int32_t GetTouchCount() override { return 1; }
    int32_t GetPressedTouchCount() override { return 1; }
    bool GetTouch(int32_t index, TouchRecord& out) override
    {
        if (index != 0)
            return false;
        out.position = Vector2f(100, 80);
        out.phase = TouchRecord::kBegan;
        out.tapCount = 1;
        return true;
    }
};

TEST_F(ScreenManagerTest, ATouchBecomesAMouseDownFlippedAgainstTheScreensHeight)
{
    CreateScreenManager();
    UpdateScreenSizeAndOrientation(750, 1334, 1);
    EXPECT_EQ(GetScreenHeight(), 1334);
    OneTouch touches;
    ScopedSlotInstall<ITouchTable> table(gITouchTable, &touches);
    InputManager* input = CreateObjectFromCode<InputManager>();
    SetGlobalManager(kInputManagerSlot, input);
    GetGUIEventManager().Clear();
    input->SimulateMouseWithTouches(0);
    const InputEvent* down = GetGUIEventManager().FindLastEventOfDisplay(0);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->rawType, InputEvent::kMouseDown);
    EXPECT_EQ(down->mousePosition.x, 100.0f);
    EXPECT_EQ(down->mousePosition.y, 1334.0f - 80.0f);
    GetGUIEventManager().Clear();
    SetGlobalManager(kInputManagerSlot, nullptr);
    DeleteObjectInternal(input);
    ReleaseScreenManager();
    EXPECT_EQ(GetScreenHeight(), 0);
}

TEST_F(ScreenManagerTest, OrientationRequestsOnTheDeviceMask)
{
    UpdateScreenSizeAndOrientation(750, 1334, 1);
    SetScreenDeviceGenerationOverride(39);
    screen.RequestOrientation(2);
    EXPECT_FALSE(IsOrientationRequestPending());
    EXPECT_EQ(GetEffectiveOrientation(), 1);
    screen.RequestOrientation(5);
    EXPECT_TRUE(IsOrientationRequestPending());
    EXPECT_TRUE(GetRequestedAutorotation());
    EXPECT_EQ(GetEffectiveOrientation(), 5);
    AcknowledgeOrientationRequest();
    EXPECT_FALSE(IsOrientationRequestPending());

    SetScreenDeviceGenerationOverride(31);
    screen.RequestOrientation(3);
    EXPECT_TRUE(IsOrientationRequestPending());
    EXPECT_FALSE(GetRequestedAutorotation());
    EXPECT_EQ(GetEffectiveOrientation(), 3);
    screen.RequestOrientation(9);
    EXPECT_EQ(GetEffectiveOrientation(), 3); // still the pending one

    screen.SetOrientationAllowed(1u << 2, true);
    EXPECT_TRUE(HaveAllowedOrientationsChanged());
    EXPECT_TRUE(IsAutorotationAllowedFor(3));
    EXPECT_FALSE(IsAutorotationAllowedFor(1));
    EXPECT_FALSE(IsAutorotationAllowedFor(0));
    AcknowledgeOrientationRequest();
    EXPECT_FALSE(HaveAllowedOrientationsChanged());
}

// The modes a game can choose: the device's own size and, while it renders at another, that one.
TEST_F(ScreenManagerTest, TheModesAreTheDevicesSizeAndTheOneRenderedAt)
{
    UpdateScreenSizeAndOrientation(1000, 2000, 1);
    SetCurrentScreenSize(500, 1000);
    dynamic_array<Resolution> modes(kMemTempAlloc);
    screen.GetResolutions(modes);
    ASSERT_EQ(modes.size(), 2u);
    EXPECT_EQ(modes[0].width, 1000);
    EXPECT_EQ(modes[0].height, 2000);
    EXPECT_EQ(modes[1].width, 500);
    EXPECT_EQ(modes[1].height, 1000);
    SetCurrentScreenSize(1000, 2000);
    screen.GetResolutions(modes);
    EXPECT_EQ(modes.size(), 1u);
}

// The size the main display renders at reaches the cameras whose aspect follows the screen.
TEST_F(ScreenManagerTest, TheRenderedSizeTellsTheScreenSizeListeners)
{
    static int s_Told;
    s_Told = 0;
    void (*listener)() = [] { ++s_Told; };
    GlobalCallbacks::Get().screenSizeChanged.Register(listener);
    SetCurrentScreenSize(640, 480);
    GlobalCallbacks::Get().screenSizeChanged.Unregister(listener);
    EXPECT_EQ(s_Told, 1);
    EXPECT_EQ(screen.GetWidth(), 640);
}

TEST_F(ScreenManagerTest, SafeAreaScalesToTheCurrentSizeAndSleepFollowsTheIdleTimer)
{
    UpdateScreenSizeAndOrientation(1000, 2000, 1);
    UpdateSafeArea(11, 21, 977, 1955);
    SetCurrentScreenSize(500, 1000);
    const ScreenRect area = screen.GetUsableArea();
    EXPECT_EQ(area.x, 6.f); // 5.5 rounds away from zero
    EXPECT_EQ(area.y, 11.f);
    EXPECT_EQ(area.width, 489.f);
    EXPECT_EQ(area.height, 978.f);
    const Resolution current = screen.GetCurrentResolution();
    EXPECT_EQ(current.width, 500);
    EXPECT_GT(current.refreshRate, 0);

    screen.SetSleepTimeout(-1);
    EXPECT_FALSE(IsIdleTimerEnabled());
    EXPECT_EQ(screen.GetSleepTimeout(), -1);
    screen.SetSleepTimeout(30);
    EXPECT_TRUE(IsIdleTimerEnabled());
    EXPECT_EQ(screen.GetSleepTimeout(), 15);
}

TEST_F(ScreenManagerTest, RunTimeGestureAndHomeValuesOverrideTheSettings)
{
    SetDeferSystemGesturesMode(1 | 8);
    EXPECT_TRUE(DeferSystemGesturesTopEdge());
    EXPECT_FALSE(DeferSystemGesturesLeftEdge());
    EXPECT_FALSE(DeferSystemGesturesBottomEdge());
    EXPECT_TRUE(DeferSystemGesturesRightEdge());
    SetHideHomeButton(true);
    EXPECT_TRUE(GetHomeIndicatorAutoHidden());
}

struct GlueTest : ::testing::Test
{
    static inline std::vector<std::string> log;
    void SetUp() override
    {
        log.clear();
        ResetDeferredShellEvents();
    }
    static constexpr GlueDeliveries kRecorders{[] { log.push_back("displays"); }, [] { log.push_back("changed"); },
                                               [](bool paused) { log.push_back(paused ? "pause true" : "pause false"); }};
    ScopedTestHook<const GlueDeliveries> deliveries{gGlueDeliveriesHook, &kRecorders};
};

TEST_F(GlueTest, DeferredEventsAreDeliveredOnceInOrder)
{
    DeliverIosPlatformEvents();
    EXPECT_TRUE(log.empty());
    RequestDeferredResume();
    RequestDeferredPause();
    MarkDisplayListChanged();
    EXPECT_TRUE(IsDeferredPausePending());
    DeliverIosPlatformEvents();
    EXPECT_EQ(log, (std::vector<std::string>{"displays", "changed", "pause true", "pause false"}));
    EXPECT_FALSE(IsDeferredPausePending());
    EXPECT_FALSE(IsDeferredResumePending());
    log.clear();
    DeliverIosPlatformEvents();
    EXPECT_TRUE(log.empty());
}

TEST_F(GlueTest, FixedAnswers)
{
    int32_t list[4] = {-1, -1, -1, -1};
    // Without build settings the only candidate is OpenGL ES 2.
    EXPECT_EQ(GetRenderingAPICandidates(4, list), 1);
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(GetRenderingAPICandidates(0, list), 0);
    EXPECT_TRUE(IsMainDisplay(0));
    EXPECT_FALSE(IsMainDisplay(1));
    int32_t rx = 7, ry = 7;
    EXPECT_EQ(GetRelativeMousePosition(3, 4, &rx, &ry), 0);
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 0);
    EXPECT_FALSE(ShouldAbortOnManagedException());
    EXPECT_EQ(GetFixedCapabilityFlag(), 1);
    EXPECT_EQ(GetFixedZeroFlag(), 0);
}
} // namespace
