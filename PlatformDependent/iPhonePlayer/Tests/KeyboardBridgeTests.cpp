#include <gtest/gtest.h>
#include "Classes/UI/iPhoneKeyboard.h"
#include "PlatformDependent/iPhonePlayer/PlatformGlue.h"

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
} // namespace
