#include <gtest/gtest.h>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include <optional>

namespace
{
TEST(KeyCodes, NamesAndCodesMatchTheTable)
{
    const struct
    {
        int32_t code;
        const char* name;
    } cases[] = {
        {8, "backspace"},
        {13, "return"},
        {27, "escape"},
        {32, "space"},
        {33, "!"},
        {48, "0"},
        {57, "9"},
        {64, "@"},
        {91, "["},
        {97, "a"},
        {122, "z"},
        {126, "~"},
        {127, "delete"},
        {160, "world 0"},
        {255, "world 95"},
        {256, "[0]"},
        {265, "[9]"},
        {266, "[.]"},
        {270, "[+]"},
        {271, "enter"},
        {272, "equals"},
        {273, "up"},
        {281, "page down"},
        {282, "f1"},
        {296, "f15"},
        {300, "numlock"},
        {304, "left shift"},
        {313, "alt gr"},
        {322, "undo"},
        {323, "mouse 0"},
        {329, "mouse 6"},
        {330, "joystick button 0"},
        {349, "joystick button 19"},
        {350, "joystick 1 button 0"},
        {371, "joystick 2 button 1"},
        {669, "joystick 16 button 19"},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(KeyCodeToKeyName(c.code), c.name) << c.code;
        EXPECT_EQ(KeyNameToKeyCode(c.name), c.code) << c.name;
    }
    for (int32_t unnamed : {-1, 0, 1, 65, 90, 128, 159, 297, 299, 670, 100000})
        EXPECT_STREQ(KeyCodeToKeyName(unnamed), "") << unnamed;
    for (const char* unknown : {"", "A", "Space", "mouse 7", "joystick 17 button 0", "world 96"})
        EXPECT_EQ(KeyNameToKeyCode(unknown), 0) << unknown;
    EXPECT_EQ(KeyNameToKeyCode(nullptr), 0);
}

TEST(KeyCodes, EveryNamedCodeIsFoundByItsOwnName)
{
    int named = 0;
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
    {
        const char* name = KeyCodeToKeyName(code);
        if (name[0] == '\0')
            continue;
        ++named;
        EXPECT_EQ(KeyNameToKeyCode(name), code) << name;
    }
    // 7 + 68 ASCII + delete + 96 world + 17 keypad + 9 navigation + 15 f-keys + 23 modifiers
    // and specials + 7 mouse + 340 joystick names.
    EXPECT_EQ(named, 7 + 68 + 1 + 96 + 17 + 9 + 15 + 23 + 7 + 340);
}

TEST(KeyCodes, JoystickButtonCodes)
{
    EXPECT_EQ(JoystickButtonKeyCode(0, 0), 330);
    EXPECT_EQ(JoystickButtonKeyCode(1, 0), 350);
    EXPECT_EQ(JoystickButtonKeyCode(16, 19), 669);
    EXPECT_EQ(JoystickButtonKeyCode(17, 0), 0);
    EXPECT_EQ(JoystickButtonKeyCode(0, 20), 0);
    EXPECT_EQ(JoystickButtonKeyCode(-1, 3), 0);
    EXPECT_EQ(JoystickButtonKeyCode(2, -1), 0);
}

class InputManagerTest : public testing::Test
{
protected:
    static double s_Now;
    static double Clock() { return s_Now; }

    std::optional<ScopedSlotInstall<TimeSinceStartupFunction>> m_Clock;
    void SetUp() override
    {
        s_Now = 10.0;
        m_Clock.emplace(gTimeSinceStartup, &Clock);
        time = CreateObjectFromCode<TimeManager>();
        SetGlobalManager(kTimeManagerSlot, time);
        // The reset frame and the fixed first step; from here the step follows the clock.
        time->Update();
        s_Now += 0.5;
        time->Update();
        input = CreateObjectFromCode<InputManager>();
        SetGlobalManager(kInputManagerSlot, input);
    }
    void TearDown() override
    {
        DeleteObjectInternal(input);
        DeleteObjectInternal(time);
        m_Clock.reset();
    }
    // One player-loop frame of `seconds`: time, input evaluation, end-of-frame clear.
    void Frame(double seconds)
    {
        s_Now += seconds;
        time->Update();
        input->ProcessInput();
    }
    void EndFrame() { input->ClearFrameState(); }
    InputAxis& Axis(size_t index) { return input->GetAxes()[index]; }

    TimeManager* time = nullptr;
    InputManager* input = nullptr;
};
double InputManagerTest::s_Now = 0;

TEST_F(InputManagerTest, KeyStateEdgesLastOneFrame)
{
    const int32_t k = KeyNameToKeyCode("space");
    input->SetKeyState(k, true);
    input->SetKeyState(k, true);
    EXPECT_TRUE(input->GetKeyDown(k));
    EXPECT_TRUE(input->GetKey(k));
    EndFrame();
    input->SetKeyState(k, true); // repeated down in a later frame: no new edge
    EXPECT_FALSE(input->GetKeyDown(k));
    EXPECT_TRUE(input->GetKey(k));
    input->SetKeyState(k, false);
    EXPECT_TRUE(input->GetKeyUp(k));
    EXPECT_FALSE(input->GetKey(k));
    EndFrame();
    input->SetKeyState(k, false);
    EXPECT_FALSE(input->GetKeyUp(k));

    // Down and up within one frame: not held, but both edges, and it counts as held.
    const int32_t a = KeyNameToKeyCode("a");
    input->SetKeyState(a, true);
    input->SetKeyState(a, false);
    EXPECT_TRUE(input->GetKeyDown(a));
    EXPECT_TRUE(input->GetKeyUp(a));
    EXPECT_TRUE(input->GetKey(a));
    EndFrame();
    EXPECT_FALSE(input->GetKey(a));

    // Codes outside the table are ignored, never written.
    input->SetKeyState(-1, true);
    input->SetKeyState(kKeyCodeCount, true);
    EXPECT_FALSE(input->GetKey(kKeyCodeCount));
    EXPECT_FALSE(input->GetKey(0));
}

TEST_F(InputManagerTest, KeyboardHorizontalAcceleratesSnapsAndFallsBack)
{
    const int32_t right = KeyNameToKeyCode("right"), left = KeyNameToKeyCode("left");
    input->SetKeyState(right, true);
    Frame(0.1);
    EXPECT_NEAR(input->GetAxis("Horizontal"), 0.3f, 1e-6f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 1.0f);
    EndFrame();

    input->SetKeyState(right, false);
    input->SetKeyState(left, true);
    Frame(0.1);
    EXPECT_EQ(input->GetAxis("Horizontal"), 0.0f); // snapped
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), -1.0f);
    EndFrame();
    Frame(0.1);
    EXPECT_NEAR(input->GetAxis("Horizontal"), -0.3f, 1e-6f);
    EndFrame();
    Frame(0.5);
    EXPECT_EQ(input->GetAxis("Horizontal"), -1.0f); // clamped
    EndFrame();

    // Both held: value stays, raw is 0.
    input->SetKeyState(right, true);
    Frame(0.1);
    EXPECT_EQ(input->GetAxis("Horizontal"), -1.0f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 0.0f);
    EndFrame();

    // Neither: back towards 0 at 3 per second, never past it.
    input->SetKeyState(right, false);
    input->SetKeyState(left, false);
    Frame(0.1);
    EXPECT_NEAR(input->GetAxis("Horizontal"), -0.7f, 1e-6f);
    EndFrame();
    Frame(0.3);
    EXPECT_EQ(input->GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 0.0f);
}

// Without snapping, pressing against the current direction also applies gravity while the
// value is still on the other side.
TEST_F(InputManagerTest, ReversingWithoutSnapAddsGravityUntilZeroIsCrossed)
{
    const int32_t right = KeyNameToKeyCode("right"), left = KeyNameToKeyCode("left");
    Axis(0).snap = false;
    Axis(0).gravity = 1.0f; // sensitivity stays 3
    input->SetKeyState(right, true);
    Frame(0.1);
    EXPECT_NEAR(input->GetAxis("Horizontal"), 0.3f, 1e-6f);
    EndFrame();

    input->SetKeyState(right, false);
    input->SetKeyState(left, true);
    Frame(0.05);
    EXPECT_NEAR(input->GetAxis("Horizontal"), 0.3f - 0.15f - 0.05f, 1e-6f);
    EndFrame();
    Frame(0.1);
    EXPECT_NEAR(input->GetAxis("Horizontal"), 0.1f - 0.3f, 1e-6f); // crossed zero: no gravity
    EndFrame();

    input->SetKeyState(left, false);
    input->SetKeyState(right, true);
    Frame(0.02);
    EXPECT_NEAR(input->GetAxis("Horizontal"), -0.2f + 0.06f + 0.02f, 1e-6f);
}

TEST_F(InputManagerTest, KeyboardAxesStandStillAtTimeScaleZero)
{
    time->SetTimeScale(0);
    input->SetKeyState(KeyNameToKeyCode("d"), true);
    Frame(0.1);
    EXPECT_EQ(input->GetAxis("Horizontal"), 0.0f);
    EXPECT_EQ(input->GetAxisRaw("Horizontal"), 1.0f);
}

TEST_F(InputManagerTest, JoystickAxesUseDeadZoneSensitivityAndInvert)
{
    const struct
    {
        float stick;
        float expected;
    } cases[] = {{0.1f, 0.0f}, {0.595f, 0.5f}, {1.5f, 1.0f}, {-0.595f, -0.5f}, {-2.0f, -1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases)
    {
        input->SetJoystickAxis(1, 0, c.stick);
        Frame(0.02);
        EXPECT_NEAR(Axis(9).value, c.expected, 1e-6f) << c.stick;
        EXPECT_EQ(Axis(9).rawValue, c.stick);
        // A joystick axis answers its dead-zoned value as its raw value.
        EXPECT_NEAR(input->GetAxisRaw("Horizontal"), c.expected, 1e-6f) << c.stick;
    }

    input->SetJoystickAxis(1, 1, 1.0f);
    Frame(0.02);
    EXPECT_EQ(input->GetAxis("Vertical"), -1.0f);
    EXPECT_EQ(Axis(10).rawValue, -1.0f);
    Frame(0.02); // the stored value is the negated one, so it holds steady
    EXPECT_EQ(input->GetAxis("Vertical"), -1.0f);
}

TEST_F(InputManagerTest, GetAxisPicksTheLargestMagnitudeOfSameNamedAxes)
{
    const struct
    {
        float stick;
        float joystick;
        float expected;
    } cases[] = {{-0.19f - 0.2f * 0.81f, -0.2f, 0.3f}, {-0.595f, -0.5f, -0.5f}};
    for (const auto& c : cases)
    {
        input->ResetInput();
        input->SetKeyState(KeyNameToKeyCode("right"), true); // keyboard 0.3
        input->SetJoystickAxis(2, 0, c.stick);
        Frame(0.1);
        ASSERT_NEAR(Axis(0).value, 0.3f, 1e-6f);
        ASSERT_NEAR(Axis(9).value, c.joystick, 1e-6f);
        EXPECT_NEAR(input->GetAxis("Horizontal"), c.expected, 1e-6f);
        EndFrame();
    }

    EXPECT_EQ(input->GetAxis("horizontal"), 0.0f); // names are case-sensitive
    EXPECT_EQ(input->GetAxis("Nothing"), 0.0f);
    EXPECT_EQ(input->GetAxis(nullptr), 0.0f);
}

TEST_F(InputManagerTest, RowZeroHoldsTheLargestMagnitudeOverAllJoysticks)
{
    input->SetJoystickAxis(1, 3, 0.4f);
    input->SetJoystickAxis(2, 3, -0.6f);
    input->SetJoystickAxis(4, 5, 0.25f);
    input->SetJoystickAxis(5, 5, -0.25f); // a tie: the lower joystick wins
    input->SetJoystickAxis(0, 7, 0.9f);   // stale combined value is cleared
    Frame(0.02);
    EXPECT_EQ(input->GetJoystickAxis(0, 3), -0.6f);
    EXPECT_EQ(input->GetJoystickAxis(0, 5), 0.25f);
    EXPECT_EQ(input->GetJoystickAxis(0, 7), 0.0f);

    input->SetJoystickAxis(17, 0, 1.0f);
    input->SetJoystickAxis(1, 28, 1.0f);
    input->SetJoystickAxis(-1, 0, 1.0f);
    EXPECT_EQ(input->GetJoystickAxis(17, 0), 0.0f);
    EXPECT_EQ(input->GetJoystickAxis(1, 28), 0.0f);
    EXPECT_EQ(input->GetJoystickAxis(1, -1), 0.0f);
}

TEST_F(InputManagerTest, MouseAxesScaleThisFramesMovement)
{
    input->SetMouseDelta(Vector2f(4.0f, -2.0f));
    input->SetMouseScrollDelta(Vector2f(1.0f, 3.0f));
    Frame(0.02);
    EXPECT_FLOAT_EQ(input->GetAxis("Mouse X"), 0.4f);
    EXPECT_FLOAT_EQ(input->GetAxis("Mouse Y"), -0.2f);
    EXPECT_FLOAT_EQ(input->GetAxis("Mouse ScrollWheel"), 0.3f);
    EXPECT_FLOAT_EQ(input->GetAxisRaw("Mouse X"), 0.4f); // not a button axis: the value
    EndFrame();
    Frame(0.02);
    EXPECT_EQ(input->GetAxis("Mouse X"), 0.0f);
}

TEST_F(InputManagerTest, ButtonDownLastsTheFrameOfThePress)
{
    const int32_t mouse0 = KeyNameToKeyCode("mouse 0");
    EXPECT_FALSE(input->GetButtonDown("Fire1"));
    input->SetKeyState(mouse0, true);
    EXPECT_TRUE(input->GetButtonDown("Fire1"));
    EXPECT_FALSE(input->GetButtonDown("Fire2"));
    EndFrame();
    EXPECT_FALSE(input->GetButtonDown("Fire1"));
    // The second "Fire1" axis reads the any-joystick button 0.
    input->SetKeyState(JoystickButtonKeyCode(0, 0), true);
    EXPECT_TRUE(input->GetButtonDown("Fire1"));
    EXPECT_TRUE(input->GetButtonDown("Submit"));
}

TEST_F(InputManagerTest, DefaultAxesInOrderAndResetRebuildsThem)
{
    const char* names[] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y", "Mouse ScrollWheel",
                           "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Submit", "Submit", "Cancel"};
    auto check = [&] {
        ASSERT_EQ(input->GetAxes().size(), 18u);
        for (size_t i = 0; i < 18; ++i)
        {
            EXPECT_STREQ(Axis(i).GetName().c_str(), names[i]) << i;
            EXPECT_EQ(Axis(i).GetNameHash(), core::HashFNV1a32(names[i], std::strlen(names[i]))) << i;
        }
    };
    check();
    const InputAxis& horizontal = Axis(0);
    EXPECT_EQ(horizontal.positiveButton, 275);
    EXPECT_EQ(horizontal.negativeButton, 276);
    EXPECT_EQ(horizontal.altPositiveButton, 100);
    EXPECT_EQ(horizontal.altNegativeButton, 97);
    EXPECT_TRUE(horizontal.snap);
    EXPECT_EQ(Axis(8).axis, 2);
    EXPECT_EQ(Axis(10).dead, 0.19f);
    EXPECT_TRUE(Axis(10).invert);
    EXPECT_EQ(Axis(17).positiveButton, 27);
    EXPECT_EQ(Axis(17).altPositiveButton, 331);

    input->GetAxes().erase(input->GetAxes().begin());
    input->ResetToDefaults();
    check();
    input->AddNavigationAxes();
    EXPECT_EQ(input->GetAxes().size(), 21u);
}

TEST_F(InputManagerTest, ResetInputZeroesEveryInputState)
{
    input->SetKeyState(KeyNameToKeyCode("w"), true);
    input->SetJoystickAxis(3, 2, 0.7f);
    input->SetMouseDelta(Vector2f(1, 1));
    input->SetMouseScrollDelta(Vector2f(1, 1));
    Frame(0.1);
    ASSERT_NE(input->GetAxis("Vertical"), 0.0f);
    input->CheckConsistency();
    EXPECT_FALSE(input->GetKey(KeyNameToKeyCode("w")));
    EXPECT_FALSE(input->GetKeyDown(KeyNameToKeyCode("w")));
    EXPECT_EQ(input->GetJoystickAxis(3, 2), 0.0f);
    EXPECT_EQ(input->GetMouseDelta().x, 0.0f);
    EXPECT_EQ(input->GetMouseScrollDelta().y, 0.0f);
    for (const InputAxis& axis : input->GetAxes())
    {
        EXPECT_EQ(axis.value, 0.0f);
        EXPECT_EQ(axis.rawValue, 0.0f);
    }
    EXPECT_EQ(&GetInputManager(), input);
}

TEST(JoystickNames, KnownNamesKeepTheirRowWhenDisconnected)
{
    JoystickNames names;
    EXPECT_EQ(names.FindOrAdd(nullptr, true), -1);
    EXPECT_EQ(names.FindOrAdd("Pad", false), -1);
    EXPECT_EQ(names.FindOrAdd("Pad", true), 0);
    EXPECT_EQ(names.FindOrAdd("Stick", true), 1);
    EXPECT_EQ(names.FindOrAdd("pad", true), 2); // case-sensitive
    names.SetConnected("Pad", false);
    EXPECT_EQ(names.FindOrAdd("Pad", true), 0);
    dynamic_array<core::string> list = names.GetNames();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_STREQ(list[0].c_str(), "");
    EXPECT_STREQ(list[1].c_str(), "Stick");
    EXPECT_STREQ(list[2].c_str(), "pad");
    names.SetConnected("Pad", true);
    EXPECT_STREQ(names.GetNames()[0].c_str(), "Pad");
}
}
