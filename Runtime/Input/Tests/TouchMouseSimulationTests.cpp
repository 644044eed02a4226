#include <gtest/gtest.h>
#include <cfloat>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputPlatform.h"
#include <optional>

namespace
{
// The shell's touch table as the tests set it for each frame.
class FakeTouchTable : public ITouchTable
{
public:
    int32_t GetTouchCount() override { return int32_t(touches.size()); }
    int32_t GetPressedTouchCount() override
    {
        int32_t count = 0;
        for (const TouchRecord& t : touches)
            count += t.phase != TouchRecord::kEnded && t.phase != TouchRecord::kCancelled && t.type != TouchRecord::kIndirect;
        return count;
    }
    bool GetTouch(int32_t index, TouchRecord& out) override
    {
        if (index < 0 || size_t(index) >= touches.size())
            return false;
        out = touches[size_t(index)];
        return true;
    }
    std::vector<TouchRecord> touches;
};

TouchRecord Touch(float x, float y, int32_t phase = TouchRecord::kMoved, int32_t tapCount = 1, int32_t type = TouchRecord::kDirect)
{
    TouchRecord t;
    t.position = Vector2f(x, y);
    t.phase = phase;
    t.tapCount = tapCount;
    t.type = type;
    return t;
}

int32_t ScreenHeight() { return 480; }

struct SeenEvent
{
    int32_t type;
    int32_t button;
    float x, y;
};

class TouchMouseSimulationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        input = CreateObjectFromCode<InputManager>();
        SetGlobalManager(kInputManagerSlot, input);
        installedTable.emplace(gITouchTable, &table);
        installedHeight.emplace(gScreenHeightQuery, &ScreenHeight);
        GetMouseSimulationState() = MouseSimulationState();
        GetGUIEventManager().Clear();
    }
    void TearDown() override
    {
        GetGUIEventManager().Clear();
        GetMouseSimulationState() = MouseSimulationState();
        installedHeight.reset();
        installedTable.reset();
        DeleteObjectInternal(input);
    }
    // Runs the simulation and answers the events it queued; key edges stay until EndFrame.
    std::vector<SeenEvent> Simulate()
    {
        input->SimulateMouseWithTouches(0);
        std::vector<SeenEvent> seen;
        GUIEventManager& queue = GetGUIEventManager();
        for (int i = 0; i < queue.GetEventCount(); ++i)
        {
            const InputEvent& e = queue.GetEventAt(i);
            seen.push_back({int32_t(e.rawType), e.button, e.mousePosition.x, e.mousePosition.y});
        }
        return seen;
    }
    void EndFrame()
    {
        input->ClearFrameState();
        GetGUIEventManager().Clear();
    }

    FakeTouchTable table;
    std::optional<ScopedSlotInstall<ITouchTable>> installedTable;
    std::optional<ScopedSlotInstall<ScreenHeightQuery>> installedHeight;
    InputManager* input = nullptr;
};

TEST_F(TouchMouseSimulationTest, OneFingerPressesDragsAndReleasesButtonZero)
{
    table.touches = {Touch(100, 80, TouchRecord::kBegan)};
    std::vector<SeenEvent> events = Simulate();
    EXPECT_TRUE(input->GetKeyDown(323));
    EXPECT_FALSE(input->GetKey(324));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseMove); // the pointer jumped from (0, 0)
    EXPECT_EQ(events[1].type, InputEvent::kMouseDown);
    EXPECT_EQ(events[1].button, 0);
    EXPECT_EQ(events[1].x, 100.0f);
    EXPECT_EQ(events[1].y, 400.0f); // flipped against the screen height
    EndFrame();

    table.touches = {Touch(110, 80)};
    events = Simulate();
    EXPECT_FALSE(input->GetKeyDown(323));
    EXPECT_TRUE(input->GetKey(323));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseDrag);
    EXPECT_EQ(events[0].button, 0);
    EXPECT_EQ(input->GetMouseDelta().x, 10.0f);
    EndFrame();

    table.touches = {Touch(110, 80, TouchRecord::kStationary)};
    EXPECT_TRUE(Simulate().empty());
    EndFrame();

    table.touches = {Touch(110, 80, TouchRecord::kEnded)};
    events = Simulate();
    EXPECT_TRUE(input->GetKeyUp(323));
    EXPECT_FALSE(input->GetKey(323));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseUp);
    EXPECT_EQ(events[0].button, 0);
    EXPECT_EQ(events[0].x, 110.0f);
    EXPECT_EQ(events[1].type, InputEvent::kMouseUp);
    EXPECT_EQ(events[1].x, FLT_MAX);
    EXPECT_EQ(events[1].y, FLT_MAX);
    EndFrame();

    // No touch at all: the position stays and, with the delta cleared, nothing is queued.
    table.touches.clear();
    EXPECT_TRUE(Simulate().empty());
    EXPECT_EQ(input->GetMousePosition().x, 110.0f);
    EXPECT_EQ(input->GetMousePosition().y, 80.0f);
}

TEST_F(TouchMouseSimulationTest, TwoFingersHoldTwoButtonsAtTheirMidpoint)
{
    table.touches = {Touch(100, 100, TouchRecord::kBegan), Touch(200, 300, TouchRecord::kBegan)};
    std::vector<SeenEvent> events = Simulate();
    EXPECT_TRUE(input->GetKey(323));
    EXPECT_TRUE(input->GetKey(324));
    EXPECT_FALSE(input->GetKey(325));
    EXPECT_EQ(input->GetMousePosition().x, 150.0f);
    EXPECT_EQ(input->GetMousePosition().y, 200.0f);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[1].type, InputEvent::kMouseDown);
    EXPECT_EQ(events[1].button, 0);
    EXPECT_EQ(events[2].type, InputEvent::kMouseDown);
    EXPECT_EQ(events[2].button, 1);
    EndFrame();

    table.touches = {Touch(110, 100), Touch(210, 300)};
    events = Simulate();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].type, InputEvent::kMouseDrag);
    EXPECT_EQ(events[0].button, 1); // the second button's drag wins
}

TEST_F(TouchMouseSimulationTest, ThreeFingersLiftedInOneFrameReleaseThreeButtons)
{
    table.touches = {Touch(1, 1, TouchRecord::kBegan), Touch(2, 2, TouchRecord::kBegan), Touch(3, 3, TouchRecord::kBegan)};
    Simulate();
    EXPECT_TRUE(input->GetKey(325));
    EndFrame();
    for (TouchRecord& t : table.touches)
        t.phase = TouchRecord::kEnded;
    std::vector<SeenEvent> events = Simulate();
    for (int32_t code : {323, 324, 325})
    {
        EXPECT_TRUE(input->GetKeyUp(code)) << code;
        EXPECT_FALSE(input->GetKey(code)) << code;
    }
    // Button 2 has no events: two releases, each followed by the away event.
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].button, 0);
    EXPECT_EQ(events[2].button, 1);
}

TEST_F(TouchMouseSimulationTest, PositionAveragesOverEveryRecordSkippingIndirectAndCancelled)
{
    const struct
    {
        std::vector<TouchRecord> touches;
        float x, y;
    } cases[] = {
        // The divisor counts the skipped indirect touch too.
        {{Touch(100, 60), Touch(300, 300, TouchRecord::kMoved, 1, TouchRecord::kIndirect)}, 50, 30},
        // A cancelled touch sends the pointer to the largest float over the count.
        {{Touch(10, 10), Touch(20, 20, TouchRecord::kCancelled)}, FLT_MAX / 2, FLT_MAX / 2},
    };
    for (const auto& c : cases)
    {
        table.touches = c.touches;
        input->SetMouseScrollDelta(Vector2f(3, 4)); // touches never scroll
        Simulate();
        EXPECT_FLOAT_EQ(input->GetMousePosition().x, c.x);
        EXPECT_FLOAT_EQ(input->GetMousePosition().y, c.y);
        EXPECT_EQ(input->GetMouseScrollDelta(), Vector2f(0, 0));
        EndFrame();
    }
}

TEST_F(TouchMouseSimulationTest, EventsCarryModifiersClickCountAndPressure)
{
    input->SetKeyState(304, true); // left shift
    input->SetKeyState(306, true); // left ctrl
    table.touches = {Touch(40, 40, TouchRecord::kBegan, 2), Touch(60, 40, TouchRecord::kBegan, 3)};
    input->SimulateMouseWithTouches(0);
    GUIEventManager& queue = GetGUIEventManager();
    ASSERT_EQ(queue.GetEventCount(), 3);
    const InputEvent& move = queue.GetEventAt(0);
    EXPECT_EQ(move.rawType, InputEvent::kMouseMove);
    EXPECT_EQ(move.modifiers, InputEvent::kShift | InputEvent::kControl);
    EXPECT_EQ(move.clickCount, 3);
    EXPECT_EQ(move.pressure, 1.0f);
    EXPECT_EQ(move.delta.x, 50.0f);
    EXPECT_EQ(move.delta.y, 40.0f);              // delta is not flipped
    EXPECT_EQ(queue.GetEventAt(1).modifiers, 0); // button events carry none
}
}
