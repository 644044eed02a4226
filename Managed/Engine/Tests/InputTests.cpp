#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Tests/InputTestSupport.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"
#include "Runtime/Input/InputManager.h"

using namespace VexalEngine;
using inputtests::GetShell;
using managedtests::ClassNameOf;
using managedtests::MessageOf;
using managedtests::RaisedBy;

namespace
{
class ManagedInput : public inputtests::InputFixture
{
};

vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }

struct RaiseCase
{
    const char* label;
    std::function<void()> call;
    const char* message; // empty: raises nothing
};

void ExpectRaises(const RaiseCase& c)
{
    vexrt::Exception* e = RaisedBy(c.call);
    if (!*c.message)
    {
        EXPECT_EQ(e, nullptr) << c.label << ": " << MessageOf(e);
        return;
    }
    EXPECT_EQ(ClassNameOf(e), "System.ArgumentException") << c.label;
    EXPECT_EQ(MessageOf(e), c.message) << c.label;
}

TEST_F(ManagedInput, AKeyPressReadsBackByCodeAndByName)
{
    input->SetKeyState(32, true); // space
    EXPECT_TRUE(Input::GetKey(KeyCode(32)));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode(32)));
    EXPECT_TRUE(Input::GetKey(S("space")));
    EXPECT_FALSE(Input::GetKey(S("a")));
    EXPECT_TRUE(Input::GetButtonDown(S("Jump"))); // a default axis of that name has space as its button

    input->ClearFrameState(); // the next frame: still held, no longer just pressed
    EXPECT_TRUE(Input::GetKey(KeyCode(32)));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode(32)));
    EXPECT_FALSE(Input::GetButtonDown(S("Jump")));
    EXPECT_FALSE(Input::GetButtonDown(S("No Such Button")));
}

TEST_F(ManagedInput, KeyCodesNamesAndMouseButtonsAreChecked)
{
    const RaiseCase cases[] = {
        {"GetKey(None)", [] { EXPECT_FALSE(Input::GetKey(KeyCode::None)); }, ""},
        {"GetKey(669)", [] { EXPECT_FALSE(Input::GetKey(KeyCode(669))); }, ""},
        {"GetKey(670)", [] { Input::GetKey(KeyCode(670)); }, "Invalid KeyCode enum."},
        {"GetKeyDown(-1)", [] { Input::GetKeyDown(KeyCode(-1)); }, "Invalid KeyCode enum."},
        {"GetKey(\"nope\")", [] { Input::GetKey(S("nope")); }, "Input Key named: nope is unknown"},
        {"GetMouseButton(6)", [] { EXPECT_FALSE(Input::GetMouseButton(6)); }, ""},
        {"GetMouseButton(7)", [] { Input::GetMouseButton(7); }, "Invalid mouse button index."},
        {"GetMouseButtonDown(-1)", [] { Input::GetMouseButtonDown(-1); }, "Invalid mouse button index."},
        {"GetMouseButtonUp(7)", [] { Input::GetMouseButtonUp(7); }, "Invalid mouse button index."},
        {"GetAxis(unknown)", [] { EXPECT_EQ(Input::GetAxis(S("No Such Axis")), 0.0f); }, ""},
        {"GetAxisRaw(unknown)", [] { EXPECT_EQ(Input::GetAxisRaw(S("No Such Axis")), 0.0f); }, ""},
    };
    for (const RaiseCase& c : cases)
        ExpectRaises(c);
}

TEST_F(ManagedInput, MouseButtonsAreTheMouseKeyCodes)
{
    input->SetKeyState(int32_t(KeyCode::Mouse6), true);
    EXPECT_TRUE(Input::GetMouseButton(6));
    EXPECT_TRUE(Input::GetMouseButtonDown(6));
    EXPECT_FALSE(Input::GetMouseButton(0));
    input->ClearFrameState();
    input->SetKeyState(int32_t(KeyCode::Mouse6), false);
    EXPECT_FALSE(Input::GetMouseButton(6));
    EXPECT_TRUE(Input::GetMouseButtonUp(6));
}

TEST_F(ManagedInput, AxesAnswerTheLargestValueOfTheirName)
{
    input->SetKeyState(275, true);       // right arrow: the keyboard "Horizontal" axis
    input->SetJoystickAxis(1, 0, -0.5f); // the joystick "Horizontal" axis, smaller
    input->ProcessInput();
    EXPECT_EQ(Input::GetAxisRaw(S("Horizontal")), 1.0f);
    EXPECT_EQ(Input::GetAxisRaw(S("Vertical")), 0.0f);
}

// A touch record worked out by hand, little-endian, four bytes a field.
const uint8_t kTouchBytes[68] = {
    0x07, 0x00, 0x00, 0x00, // finger id 7
    0x00, 0x00, 0x28, 0x41, // position x 10.5
    0x00, 0x00, 0x00, 0xC0, // position y -2
    0x00, 0x00, 0x80, 0x3F, // raw position x 1
    0x00, 0x00, 0x00, 0x40, // raw position y 2
    0x00, 0x00, 0x80, 0x3E, // delta x 0.25
    0x00, 0x00, 0x00, 0xBF, // delta y -0.5
    0x00, 0x00, 0x00, 0x3E, // time delta 0.125
    0x02, 0x00, 0x00, 0x00, // tap count 2
    0x01, 0x00, 0x00, 0x00, // phase: moved
    0x02, 0x00, 0x00, 0x00, // type: stylus
    0x00, 0x00, 0x40, 0x3F, // pressure 0.75
    0x00, 0x00, 0xC0, 0x3F, // maximum possible pressure 1.5
    0x00, 0x00, 0x40, 0x40, // radius 3
    0x00, 0x00, 0x00, 0x3F, // radius variance 0.5
    0x00, 0x00, 0xC0, 0x3F, // altitude 1.5
    0x00, 0x00, 0x20, 0x40, // azimuth 2.5
};

TEST_F(ManagedInput, ATouchReadsBackFieldByFieldFromTheEnginesRecord)
{
    ScriptingTouch shellTouch;
    std::memcpy(&shellTouch, kTouchBytes, sizeof(shellTouch));
    GetShell().touches = {ScriptingTouch{}, shellTouch};
    ASSERT_EQ(Input::get_touchCount(), 2);

    Touch touch = Input::GetTouch(1);
    EXPECT_EQ(std::memcmp(&touch, kTouchBytes, sizeof(kTouchBytes)), 0);
    EXPECT_EQ(touch.get_fingerId(), 7);
    EXPECT_EQ(touch.get_position().x, 10.5f);
    EXPECT_EQ(touch.get_position().y, -2.0f);
    EXPECT_EQ(touch.get_tapCount(), 2);
    EXPECT_EQ(touch.get_phase(), TouchPhase::Moved);
    EXPECT_EQ(touch.get_type(), TouchType::Stylus);
    EXPECT_EQ(touch.get_pressure(), 0.75f);
    EXPECT_EQ(touch.get_maximumPossiblePressure(), 1.5f);
    EXPECT_EQ(touch.get_radius(), 3.0f);
    EXPECT_EQ(touch.get_radiusVariance(), 0.5f);
    EXPECT_EQ(touch.get_altitudeAngle(), 1.5f);
    EXPECT_EQ(touch.get_azimuthAngle(), 2.5f);

    // Called the way the engine calls managed methods, the record comes back boxed, unchanged.
    const vexrt::MethodInfo* getTouch = vexrt::FindMethod(vexrt::ClassOf<Input>(), "GetTouch", 1);
    ASSERT_NE(getTouch, nullptr);
    int32_t index = 1;
    void* args[] = {&index};
    vexrt::Exception* raised = nullptr;
    vexrt::Object* boxed = vexrt::InvokeMethod(getTouch, nullptr, args, &raised);
    ASSERT_EQ(raised, nullptr);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(std::memcmp(vexrt::Unbox(boxed), kTouchBytes, sizeof(kTouchBytes)), 0);
}

TEST_F(ManagedInput, TouchIndicesOutsideTheFrameAndFailedCopiesRaise)
{
    GetShell().touches.resize(2);
    const RaiseCase cases[] = {
        {"GetTouch(1)", [] { Input::GetTouch(1); }, ""},
        {"GetTouch(touchCount)", [] { Input::GetTouch(2); }, "Index out of bounds."},
        {"GetTouch(-1)", [] { Input::GetTouch(-1); }, "Index out of bounds."},
    };
    for (const RaiseCase& c : cases)
        ExpectRaises(c);
    GetShell().refuseCopy = true;
    ExpectRaises({"refused copy", [] { Input::GetTouch(0); }, "Internal error."});
}

TEST_F(ManagedInput, MouseAndCompositionStateCrossByValue)
{
    input->SetMousePosition(Vector2f(3, 4));
    input->SetMouseScrollDelta(Vector2f(0, -1.5f));
    Vector3 mouse = Input::get_mousePosition();
    EXPECT_EQ(mouse.x, 3.0f);
    EXPECT_EQ(mouse.y, 4.0f);
    EXPECT_EQ(mouse.z, 0.0f);
    EXPECT_EQ(Input::get_mouseScrollDelta().y, -1.5f);

    Input::set_compositionCursorPos(Vector2{5, 6});
    EXPECT_EQ(input->GetCompositionCursorPos().x, 5.0f);
    EXPECT_EQ(input->GetCompositionCursorPos().y, 6.0f);
    EXPECT_EQ(Input::get_compositionCursorPos().y, 6.0f);
    Input::set_imeCompositionMode(IMECompositionMode::Off);
    EXPECT_EQ(Input::get_imeCompositionMode(), IMECompositionMode::Off);
    EXPECT_EQ(managedtests::Utf8(Input::get_compositionString()), "");
    input->SetCompositionString("ka");
    EXPECT_EQ(managedtests::Utf8(Input::get_compositionString()), "ka") << "the input manager's text";
    EXPECT_FALSE(Input::get_mousePresent());
    EXPECT_TRUE(Input::get_touchSupported());
}

TEST_F(ManagedInput, TheGyroscopeIsCreatedOnceAndReadsTheDeviceAttitude)
{
    Gyroscope* gyro = Input::get_gyro();
    ASSERT_NE(gyro, nullptr);
    EXPECT_EQ(Input::get_gyro(), gyro);
    EXPECT_EQ(gyro->m_GyroIndex, Input::GetGyroInternal());

    GetShell().attitude = Quaternionf(0.5f, -0.5f, 0.25f, 0.75f);
    Quaternion q = gyro->get_attitude();
    EXPECT_EQ(q.x, 0.5f);
    EXPECT_EQ(q.y, -0.5f);
    EXPECT_EQ(q.z, 0.25f);
    EXPECT_EQ(q.w, 0.75f);
    EXPECT_EQ(Gyroscope::attitude_Internal(3).w, 0.75f);
}
} // namespace
