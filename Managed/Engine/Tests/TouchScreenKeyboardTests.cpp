#include <gtest/gtest.h>
#include "Managed/Engine/Tests/InputTestSupport.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Managed/Engine/TouchScreenKeyboard.h"

using namespace VexalEngine;
using inputtests::GetShell;
using managedtests::ClassNameOf;
using managedtests::RaisedBy;
using managedtests::Utf8;

namespace
{
class ManagedTouchScreenKeyboard : public inputtests::InputFixture
{
protected:
    static void SetUpTestSuite()
    {
        InputFixture::SetUpTestSuite();
        managedtests::InstallFakeNatives(); // the platform code behind isSupported
    }
    static TouchScreenKeyboard* OpenDefault(const char* text = "")
    {
        return TouchScreenKeyboard::Open(vexrt::NewStringUTF8(text), TouchScreenKeyboardType::Default, true, false, false, false, nullptr, 0);
    }
};

std::string ParamNameOf(vexrt::Exception* e)
{
    auto* argument = dynamic_cast<vexrt::ArgumentException*>(e);
    return argument ? Utf8(argument->get_ParamName()) : std::string("not an argument exception");
}

TEST_F(ManagedTouchScreenKeyboard, OpenHandsItsArgumentsToTheNativeKeyboard)
{
    TouchScreenKeyboard* keyboard = TouchScreenKeyboard::Open(vexrt::NewStringUTF8("hello"), TouchScreenKeyboardType::NumberPad, true, false, true,
                                                              false, vexrt::NewStringUTF8("hint"), 12);
    const inputtests::Shell& shell = GetShell();
    EXPECT_EQ(shell.keyboardsCreated, 1);
    ASSERT_NE(keyboard->m_Ptr, nullptr);
    EXPECT_EQ(static_cast<ScreenKeyboard*>(keyboard->m_Ptr)->GetKeyboardType(), 4);
    const TouchScreenKeyboardArguments& a = shell.lastArguments;
    EXPECT_EQ((std::vector<int32_t>{a.keyboardType, a.autocorrection, a.multiline, a.secure, a.alert, a.characterLimit}),
              (std::vector<int32_t>{4, 1, 0, 1, 0, 12}));
    EXPECT_EQ(shell.lastText, "hello");
    EXPECT_EQ(shell.lastPlaceholder, "hint");
    EXPECT_FALSE(keyboard->get_canGetSelection());
    EXPECT_FALSE(keyboard->get_canSetSelection());

    keyboard->set_text(vexrt::NewStringUTF8("typed"));
    EXPECT_EQ(Utf8(keyboard->get_text()), "typed");
    EXPECT_EQ(keyboard->get_status(), 0);
    keyboard->Destroy(); // the collector's heap is not scanned for the native keyboard
}

TEST_F(ManagedTouchScreenKeyboard, DestroyReleasesTheNativeKeyboardOnce)
{
    const int32_t before = ScreenKeyboard::GetLiveCount();
    TouchScreenKeyboard* keyboard = OpenDefault();
    EXPECT_EQ(ScreenKeyboard::GetLiveCount(), before + 1);
    keyboard->Destroy();
    keyboard->Destroy();
    keyboard->Finalize();
    EXPECT_EQ(ScreenKeyboard::GetLiveCount(), before);
    EXPECT_EQ(keyboard->m_Ptr, nullptr);

    // A released keyboard has no native handle left for its instance calls.
    vexrt::Exception* e = RaisedBy([&] { keyboard->get_status(); });
    EXPECT_EQ(ClassNameOf(e), "System.ArgumentNullException");
    EXPECT_EQ(ParamNameOf(e), "_vexal_self");
}

TEST_F(ManagedTouchScreenKeyboard, SupportedOnlyOnThePlatformsWithAnOnScreenKeyboard)
{
    const struct
    {
        int32_t platform;
        bool supported;
    } cases[] = {{8, true}, {11, true}, {31, true}, {32, true}, {0, false}, {18, false}, {19, false}, {20, false}};
    for (const auto& c : cases)
    {
        managedtests::Answers().platform = c.platform;
        EXPECT_EQ(TouchScreenKeyboard::get_isSupported(), c.supported) << c.platform;
    }
    managedtests::Answers().platform = 0;
}

TEST_F(ManagedTouchScreenKeyboard, NotificationsReleaseTheirNativeObjectWhenFinalised)
{
    int localRecord = 0, remoteRecord = 0;
    auto* local = vexrt::New<iOS::LocalNotification>();
    local->notificationWrapper = &localRecord;
    local->Finalize();
    auto* remote = vexrt::New<iOS::RemoteNotification>();
    remote->notificationWrapper = &remoteRecord;
    remote->Finalize();
    vexrt::New<iOS::LocalNotification>()->Finalize(); // no handle: nothing to release
    EXPECT_EQ(GetShell().localReleased, std::vector<void*>{&localRecord});
    EXPECT_EQ(GetShell().remoteReleased, std::vector<void*>{&remoteRecord});
}
} // namespace

namespace
{
TEST_F(ManagedTouchScreenKeyboard, ASelectionMustLieWithinTheText)
{
    TouchScreenKeyboard* keyboard = OpenDefault("abcde");
    const struct
    {
        int32_t start, length;
        bool refused;
    } cases[] = {{2, 3, false}, {0, 5, false}, {5, 0, false}, {2, 4, true}, {-1, 0, true}, {0, -1, true}, {INT32_MAX, 1, true}};
    for (const auto& c : cases)
    {
        RangeInt range{};
        range.Ctor(c.start, c.length);
        vexrt::Exception* e = RaisedBy([&] { keyboard->set_selection(range); });
        EXPECT_EQ(ClassNameOf(e), c.refused ? "System.ArgumentOutOfRangeException" : "null") << c.start << "," << c.length;
    }
    const std::vector<std::pair<int32_t, int32_t>> passed = {{2, 3}, {0, 5}, {5, 0}};
    EXPECT_EQ(GetShell().selections, passed);

    RangeInt shown = keyboard->get_selection();
    EXPECT_EQ(shown.start, 1);
    EXPECT_EQ(shown.length, 2);

    // A negative part is refused before the text is read; reading it needs the native handle.
    keyboard->Destroy();
    RangeInt negative{}, empty{};
    negative.Ctor(-1, 0);
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { keyboard->set_selection(negative); })), "System.ArgumentOutOfRangeException");
    EXPECT_EQ(ClassNameOf(RaisedBy([&] { keyboard->set_selection(empty); })), "System.ArgumentNullException");
}
} // namespace
