#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/Input/GUIEventManager.h"

namespace
{
InputEvent MakeEvent(int64_t type, int32_t display = 0, int32_t button = 0)
{
    InputEvent event(display);
    event.rawType = InputEvent::Type(type);
    event.button = button;
    return event;
}

TEST(InputEvent, FreshEventIsIgnoreTypeForItsDisplay)
{
    InputEvent event(3);
    EXPECT_EQ(event.rawType, InputEvent::kIgnore);
    EXPECT_EQ(event.displayIndex, 3);
    EXPECT_EQ(event.commandName, nullptr);
    EXPECT_EQ(event.pressure, 0.0f);
    EXPECT_EQ(event.clickCount, 0);
}

TEST(InputEvent, CopiesOwnTheirCommandName)
{
    InputEvent source;
    source.SetCommandName("Copy");
    InputEvent copy(source);
    ASSERT_NE(copy.commandName, nullptr);
    EXPECT_NE(copy.commandName, source.commandName);
    EXPECT_STREQ(copy.commandName, "Copy");

    InputEvent target;
    target.SetCommandName("Old");
    target = source;
    EXPECT_STREQ(target.commandName, "Copy");
    EXPECT_NE(target.commandName, source.commandName);
    const InputEvent& self = target;
    target = self; // self-assignment keeps the name
    EXPECT_STREQ(target.commandName, "Copy");
    target = InputEvent();
    EXPECT_EQ(target.commandName, nullptr);
}

TEST(InputEvent, WideTypeAndTrailingFlagSurviveCopies)
{
    static_assert(sizeof(InputEvent::rawType) == 8);
    InputEvent source(1);
    EXPECT_FALSE(source.flag);
    source.rawType = InputEvent::Type((int64_t(1) << 40) | InputEvent::kKeyUp);
    source.flag = true;
    InputEvent copy(source);
    EXPECT_EQ(copy.rawType, source.rawType);
    EXPECT_TRUE(copy.flag);
    InputEvent target(0);
    target = source;
    EXPECT_EQ(target.rawType, source.rawType);
    EXPECT_TRUE(target.flag);
}

TEST(GUIEventManager, DropsTypesThatNeverTravelAndQueuesTheRest)
{
    GUIEventManager queue;
    for (int32_t dropped : {9, 10, 11, 15, 16, 20, 21})
        queue.QueueEvent(MakeEvent(dropped));
    EXPECT_EQ(queue.GetEventCount(), 0);
    for (int32_t kept : {0, 1, 2, 3, 4, 5, 12, 22})
        queue.QueueEvent(MakeEvent(kept));
    ASSERT_EQ(queue.GetEventCount(), 8);
    EXPECT_EQ(queue.GetEventAt(7).rawType, 22);
}

TEST(GUIEventManager, PopOnEmptyQueueLeavesTargetUntouched)
{
    GUIEventManager queue;
    InputEvent target = MakeEvent(InputEvent::kKeyDown, 2);
    target.keyCode = 97;
    EXPECT_FALSE(queue.PopEvent(target));
    EXPECT_EQ(target.rawType, InputEvent::kKeyDown);
    EXPECT_EQ(target.keyCode, 97);
    EXPECT_EQ(target.displayIndex, 2);
}

TEST(GUIEventManager, PopsOldestFirstAndTheCommandNameSurvives)
{
    GUIEventManager queue;
    {
        InputEvent named = MakeEvent(InputEvent::kKeyDown);
        named.SetCommandName("SelectAll");
        queue.QueueEvent(named);
    } // the producer's copy is gone
    queue.QueueEvent(MakeEvent(InputEvent::kKeyUp));

    InputEvent popped;
    ASSERT_TRUE(queue.PopEvent(popped));
    EXPECT_EQ(popped.rawType, InputEvent::kKeyDown);
    ASSERT_NE(popped.commandName, nullptr);
    EXPECT_STREQ(popped.commandName, "SelectAll");
    ASSERT_TRUE(queue.PopEvent(popped));
    EXPECT_EQ(popped.rawType, InputEvent::kKeyUp);
    EXPECT_EQ(popped.commandName, nullptr);
    EXPECT_FALSE(queue.PopEvent(popped));
}

TEST(GUIEventManager, RemovingFromHighIndexDownKeepsOrder)
{
    GUIEventManager queue;
    for (int32_t i = 0; i < 5; ++i)
        queue.QueueEvent(MakeEvent(InputEvent::kMouseDown, 0, i));
    queue.RemoveEventAt(3);
    queue.RemoveEventAt(1);
    ASSERT_EQ(queue.GetEventCount(), 3);
    EXPECT_EQ(queue.GetEventAt(0).button, 0);
    EXPECT_EQ(queue.GetEventAt(1).button, 2);
    EXPECT_EQ(queue.GetEventAt(2).button, 4);
}

TEST(GUIEventManager, FindLastEventOfDisplaySearchesFromTheBack)
{
    GUIEventManager queue;
    queue.QueueEvent(MakeEvent(InputEvent::kMouseDown, 0, 1));
    queue.QueueEvent(MakeEvent(InputEvent::kMouseDown, 1, 7));
    queue.QueueEvent(MakeEvent(InputEvent::kMouseUp, 0, 2));
    const InputEvent* last = queue.FindLastEventOfDisplay(0);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->button, 2);
    EXPECT_EQ(queue.FindLastEventOfDisplay(5), nullptr);

    queue.Clear();
    EXPECT_EQ(queue.GetEventCount(), 0);
    EXPECT_EQ(queue.FindLastEventOfDisplay(0), nullptr);
}
}
