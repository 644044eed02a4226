#include <gtest/gtest.h>
#include "Classes/UI/iPhoneKeyboard.h"
#include "PlatformDependent/iPhonePlayer/PlatformGlue.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputScript.h"
#include "PlatformDependent/iPhonePlayer/iPhoneNotifications.h"
#include "Runtime/Export/IPlatformKeyboard.h"
#include "Runtime/Export/InputBindings.h"
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Host/App/RunLoop.h"

namespace
{
TEST(KeyboardBridge, CreationIsRecordedAndShownAtTheShellsNextFrame)
{
    ResetDeferredShellEvents();
    TouchScreenKeyboardRecord record;
    CreateTouchScreenKeyboard(record, "hello", 3, true, false, true, false, "name", 8);
    EXPECT_EQ(record.keyboardType, 3);
    EXPECT_STREQ(record.placeholder.c_str(), "name");
    EXPECT_EQ(record.autocorrection, 1);
    EXPECT_EQ(record.secure, 1);
    EXPECT_EQ(record.multiline, 0);
    ASSERT_NE(KeyboardDelegate::InstanceIfCreated(), nullptr);
    EXPECT_FALSE(KeyboardDelegate::Instance()->textField().firstResponder); // not before the shell's frame
    ProcessDeferredShellRequests();
    EXPECT_TRUE(KeyboardDelegate::Instance()->textField().firstResponder);
    EXPECT_STREQ(GetTouchScreenKeyboardText().c_str(), "hello");
    SetTouchScreenKeyboardCharacterLimit(record, 4);
    EXPECT_EQ(record.characterLimit, 4);
    HideTouchScreenKeyboard(); // the keyboard hides itself a moment later
    DestroyTouchScreenKeyboard(record);
    EXPECT_TRUE(record.placeholder.empty());
}
// The player's own services behind the keyboard and notification calls.
TEST(KeyboardBridge, TheBindingsDriveTheShellKeyboardAndReleaseNotificationRecords)
{
    InstallShellInput();
    ASSERT_TRUE(gPlatformKeyboard.IsInstalled());
    ASSERT_NE(GetScriptInputServices().destroyLocalNotification, nullptr);
    ResetDeferredShellEvents();
    KeyboardDelegate::Destroy();
    TouchScreenKeyboardArguments arguments{0, 0, 0, 0, 0, 2};
    void* handle = TouchScreenKeyboardBindings::TouchScreenKeyboard_InternalConstructorHelper(&arguments, nullptr, nullptr);
    ASSERT_NE(KeyboardDelegate::InstanceIfCreated(), nullptr);
    ProcessDeferredShellRequests();
    EXPECT_TRUE(KeyboardIsActive());
    KeyboardDelegate::Instance()->typeText(u"abc");
    EXPECT_STREQ(KeyboardGetText().c_str(), "ab") << "the limit reached the platform keyboard";
    static_cast<ScreenKeyboard*>(handle)->SetCharacterLimit(3);
    KeyboardDelegate::Instance()->typeText(u"c");
    EXPECT_STREQ(KeyboardGetText().c_str(), "abc");
    TouchScreenKeyboardBindings::Internal_Destroy(handle);
    EXPECT_TRUE(KeyboardIsActive()) << "releasing the handle leaves the platform keyboard up";
    HideTouchScreenKeyboard();
    KeyboardDelegate::Destroy();

    auto local = std::make_shared<const host::app::Dictionary>();
    auto remote = std::make_shared<const host::app::Dictionary>();
    NotificationHelperBindings::DestroyLocal(CreateLocalNotificationRecord(local));
    NotificationHelperBindings::DestroyRemote(CreateRemoteNotificationRecord(remote, "a", "b", "c"));
    NotificationHelperBindings::DestroyLocal(nullptr);
    EXPECT_EQ(local.use_count(), 1) << "the record let go of the platform notification";
    EXPECT_EQ(remote.use_count(), 1);
}

TEST(KeyboardBridge, TheInputSystemsTimeFollowsTheRunLoopsClock)
{
    auto clock = std::make_unique<host::app::VirtualClock>();
    host::app::VirtualClock& virtualClock = *clock;
    host::app::ResetMainRunLoop(std::move(clock));
    ScopedSlotInstall<host::app::InputScriptPlayer> restorePlayer(host::app::gInputScriptPlayer, nullptr);
    InstallShellInput(); // the clock is looked up afresh each time
    const double start = GetInputTime();
    virtualClock.Advance(0.25);
    EXPECT_EQ(GetInputTime() - start, 0.25);
    host::app::ResetMainRunLoop(nullptr);
}
} // namespace
