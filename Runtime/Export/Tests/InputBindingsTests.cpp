#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/IPlatformKeyboard.h"
#include "Runtime/Export/InputBindings.h"
#include "Tests/Fixtures/BindingsTestAssembly.h"
#include "Tests/Fixtures/BindingsTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Tests/Fixtures/NullServices.h"

namespace
{
ScriptingStringPtr Managed(const char* text) { return ScriptingStringFromUTF8(text); }

class InputBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetBindingsTestMonoManager();
        previous = GetInputManagerPtr();
        input = CreateObjectFromCode<InputManager>();
        SetGlobalManager(kInputManagerSlot, input);
    }
    void TearDown() override
    {
        SetGlobalManager(kInputManagerSlot, previous);
        DestroyObjectHighLevel(input);
    }
    InputManager* previous = nullptr;
    InputManager* input = nullptr;
};

TEST_F(InputBindingsTest, KeyCodesButtonsAndTouchIndicesAreChecked)
{
    struct Case
    {
        const char* call;
        std::function<void()> run;
        const char* message; // empty: raises nothing
    };
    ScriptingTouch touch{};
    const Case cases[] = {
        {"GetKeyInt(0)", [] { EXPECT_EQ(InputBindings::GetKeyInt(0), 0); }, ""},
        {"GetKeyInt(669)", [] { InputBindings::GetKeyInt(669); }, ""},
        {"GetKeyInt(670)", [] { InputBindings::GetKeyInt(670); }, "Invalid KeyCode enum."},
        {"GetKeyDownInt(-1)", [] { InputBindings::GetKeyDownInt(-1); }, "Invalid KeyCode enum."},
        {"GetKeyString(nope)", [] { InputBindings::GetKeyString(Managed("nope")); }, "Input Key named: nope is unknown"},
        {"GetMouseButton(6)", [] { InputBindings::GetMouseButton(6); }, ""},
        {"GetMouseButton(7)", [] { InputBindings::GetMouseButton(7); }, "Invalid mouse button index."},
        {"GetMouseButtonUp(-1)", [] { InputBindings::GetMouseButtonUp(-1); }, "Invalid mouse button index."},
        {"GetTouch_Injected(0) without touches", [&] { InputBindings::GetTouch_Injected(0, &touch); }, "Index out of bounds."},
    };
    for (const Case& c : cases)
    {
        vexrt::Exception* e = RaisedBy(c.run);
        if (*c.message)
        {
            EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException") << c.call;
            EXPECT_EQ(ExceptionMessage(e), c.message) << c.call;
        }
        else
            EXPECT_EQ(e, nullptr) << c.call;
    }
}

TEST_F(InputBindingsTest, KeysAndButtonsReadTheInputManager)
{
    input->SetKeyState(97, true); // went down this frame: GetKey reads it too
    EXPECT_EQ(InputBindings::GetKeyInt(97), 1);
    EXPECT_EQ(InputBindings::GetKeyDownInt(97), 1);
    EXPECT_EQ(InputBindings::GetKeyString(Managed("a")), 1);
    input->SetKeyState(98, true);
    input->SetKeyState(98, false); // down and up again within the frame: still read as held
    EXPECT_EQ(InputBindings::GetKeyInt(98), 1);
    EXPECT_EQ(InputBindings::GetMouseButtonUp(0), 0);
    input->SetKeyState(323 + 2, true);
    EXPECT_EQ(InputBindings::GetMouseButtonDown(2), 1);
    EXPECT_EQ(InputBindings::GetMouseButton(1), 0);
    EXPECT_EQ(InputBindings::GetAxis(Managed("No Such Axis")), 0.0f);

    input->SetMousePosition(Vector2f(3, 4));
    Vector3f mouse(9, 9, 9);
    InputBindings::get_mousePosition_Injected(&mouse);
    EXPECT_EQ(mouse.x, 3.0f);
    EXPECT_EQ(mouse.y, 4.0f);
    EXPECT_EQ(mouse.z, 0.0f);
    InputBindings::set_imeCompositionMode(2);
    EXPECT_EQ(InputBindings::get_imeCompositionMode(), 2);
    EXPECT_EQ(InputBindings::get_mousePresent(), 0);
    EXPECT_EQ(InputBindings::get_touchSupported(), 1);
}

TEST_F(InputBindingsTest, ShellTouchesControllersAndAttitude)
{
    static ScriptingTouch s_Touch{};
    s_Touch.fingerId = 5;
    s_Touch.azimuthAngle = 0.25f;
    static const ScriptInputServices kShell{
        .touchCount = [] { return int32_t(2); },
        .touch = [](int32_t index, ScriptingTouch& out) {
            if (index != 0)
                return false;
            out = s_Touch;
            return true; },
        .motionAttitude = [](Quaternionf& q) { q = Quaternionf(0, 0, 1, 0); },
        .controllerCount = [] { return int32_t(1); },
        .controllerName = [](int32_t) { return core::string("[extended,wired] joystick 1 by Acme"); },
    };
    ScopedSlotInstall<const ScriptInputServices> shell(gScriptInputServices, &kShell);

    ScriptingTouch out{};
    InputBindings::GetTouch_Injected(0, &out);
    EXPECT_EQ(std::memcmp(&out, &s_Touch, sizeof(out)), 0); // the whole 68-byte record
    EXPECT_EQ(ExceptionMessage(RaisedBy([&] { InputBindings::GetTouch_Injected(1, &out); })), "Internal error.");
    EXPECT_EQ(ExceptionMessage(RaisedBy([&] { InputBindings::GetTouch_Injected(2, &out); })), "Index out of bounds.");

    GetJoystickNames().FindOrAdd("Pad", true);
    ScriptingArrayPtr names = InputBindings::GetJoystickNames();
    ASSERT_GE(GetScriptingArraySize(names), 2);
    EXPECT_EQ(ScriptingStringToCoreString(static_cast<ScriptingStringPtr>(*ScriptingArrayElementPtrOf<void*>(names, 0))),
              core::string("[extended,wired] joystick 1 by Acme"));

    Quaternionf attitude;
    GyroscopeBindings::attitude_Internal_Injected(3, &attitude);
    EXPECT_EQ(attitude.z, 1.0f);
}

TEST_F(InputBindingsTest, KeyboardCallsNeedTheirHandleAndThePlatformKeyboard)
{
    auto* keyboard = vexrt::New<bindingtests::Gradient>(); // any handle class: native handle first
    vexrt::Exception* e = RaisedBy([&] { TouchScreenKeyboardBindings::get_status(keyboard); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentNullException");
    EXPECT_EQ(ExceptionParamName(e), "_vexal_self");
    TouchScreenKeyboardBindings::Internal_Destroy(nullptr); // zero handle: nothing

    static int s_Created = 0;
    static bool s_Secure = false;
    static int32_t s_Limit = 0;
    s_Created = 0;
    s_Secure = false;
    s_Limit = 0;
    struct RecordingKeyboard : NullPlatformKeyboard
    {
        void Open(const core::string&, int32_t, bool, bool, bool secure, bool, const core::string&, int32_t limit) override
        {
            s_Created++;
            s_Secure = secure;
            s_Limit = limit;
        }
        void SetCharacterLimit(int32_t limit) override { s_Limit = limit; }
    } platformKeyboard;
    ScopedSlotInstall<IPlatformKeyboard> installed(gPlatformKeyboard, &platformKeyboard);
    const int32_t live = ScreenKeyboard::GetLiveCount();
    TouchScreenKeyboardArguments arguments{3, 1, 0, 5, 0, 10}; // a boolean of 5 is true
    keyboard->m_Ptr = TouchScreenKeyboardBindings::TouchScreenKeyboard_InternalConstructorHelper(&arguments, nullptr, Managed("name"));
    ASSERT_NE(keyboard->m_Ptr, nullptr);
    ScreenKeyboard& native = *static_cast<ScreenKeyboard*>(keyboard->m_Ptr);
    EXPECT_EQ(s_Created, 1);
    EXPECT_TRUE(s_Secure);
    EXPECT_EQ(native.GetKeyboardType(), 3);
    EXPECT_EQ(native.GetPlaceholder(), core::string("name"));
    EXPECT_EQ(ScreenKeyboard::GetLiveCount(), live + 1);
    // The limit is the keyboard's own as well as the platform keyboard's.
    TouchScreenKeyboardBindings::set_characterLimit(keyboard, 4);
    EXPECT_EQ(native.GetCharacterLimit(), 4);
    EXPECT_EQ(s_Limit, 4);
    // A live managed keyboard whose platform keyboard was never created.
    EXPECT_EQ(TouchScreenKeyboardBindings::get_status(keyboard), 2);
    EXPECT_EQ(TouchScreenKeyboardBindings::get_active(keyboard), 0);
    int32_t start = 7, length = 7;
    TouchScreenKeyboardBindings::GetSelection(&start, &length);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(length, 0);
    TouchScreenKeyboardBindings::Internal_Destroy(keyboard->m_Ptr);
    EXPECT_EQ(ScreenKeyboard::GetLiveCount(), live) << "the handle's keyboard is freed";
}
} // namespace
