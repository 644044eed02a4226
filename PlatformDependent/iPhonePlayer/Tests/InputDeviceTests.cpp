#include <gtest/gtest.h>
#include <optional>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include "Classes/ShellEngine.h"
#include "Classes/UI/iPhoneKeyboard.h"
#include "Classes/iPhone_Sensors/iPhoneJoysticks.h"
#include "Classes/iPhone_Sensors/iPhoneMotion.h"
#include "Host/App/Application.h"
#include "Host/App/Views.h"
#include "Host/Desktop/LiveInput.h"
#include "Host/Desktop/Tests/SdlEvents.h"
#include "Host/Input/InputDevices.h"
#include "Host/Input/InputKit.h"
#include "PlatformDependent/iPhonePlayer/iPhoneHardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputScript.h"
#include "PlatformDependent/iPhonePlayer/iPhoneNewInput.h"
#include "PlatformDependent/iPhonePlayer/iPhoneTouches.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/Tests/FakeInputClock.h"
#include "Runtime/Logging/LogAssert.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Runtime/Logging/LogHooks.h"

using namespace host::input;
using namespace iphone;
namespace kit = host::input::kit;

namespace
{
class ObjectModelOnce : public testing::Environment
{
public:
    void SetUp() override { StartObjectModelAsTheEngineDoes(); }
};
[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ObjectModelOnce);

std::vector<std::string> gErrors;
void CaptureErrors(LogType type, const char* format, va_list args)
{
    char buffer[1024];
    std::vsnprintf(buffer, sizeof(buffer), format, args);
    gErrors.push_back(buffer);
}

double gNow = 0;
double TestClock() { return gNow; }
bool gLegacyDisabled = false;
int gOrientation = 1;

// Screen of 200 x 400 pixels over a main view of 100 x 200 points.
void ScreenSize(float& w, float& h) { w = 200, h = 400; }

class InputDeviceTest : public testing::Test
{
protected:
    void SetUp() override
    {
        gErrors.clear();
        AddLogWriter(&CaptureErrors);
        gNow = 100;
        gLegacyDisabled = false;
        gOrientation = 1;
        engine.getDisableOldInputManagerSupport = [] { return gLegacyDisabled; };
        input = CreateObjectFromCode<InputManager>();
        SetGlobalManager(kInputManagerSlot, input);
        mainView.SetBounds({{0, 0}, {100, 200}});
        ResetInputDevices();
        ResetJoysticks();
        ResetHardwareKeyboard();
        KeyboardDelegate::Destroy();
        InitializeInputBackends();
        GetGUIEventManager().Clear();
    }
    void TearDown() override
    {
        ShutdownInputBackends();
        StopMotionSensors();
        SetGlobalManager(kInputManagerSlot, nullptr);
        DeleteObjectInternal(input);
        RemoveLogWriter(&CaptureErrors);
        ResetInputDevices();
        KeyboardDelegate::Destroy();
    }

    ShellEngine engine;
    ScopedTestHook<const ShellEngine> engineSlot{gShellEngineHook, &engine};
    ScopedTestHook<TouchScreenSizeQuery> screenSize{gTouchScreenSizeQueryHook, &ScreenSize};
    ScopedTestHook<KeyboardClock> keyboardClock{gKeyboardClockHook, &TestClock};
    ScopedTestHook<MotionOrientationQuery> orientation{gMotionOrientationQueryHook, [] { return gOrientation; }};

    TouchRef NewTouch(double x, double y)
    {
        auto t = std::make_shared<PlatformTouch>();
        t->view = &mainView;
        t->locationX = t->previousX = x;
        t->locationY = t->previousY = y;
        t->timestamp = gNow;
        return t;
    }
    void Send(const TouchRef& t, int32_t phase, const AllTouches& all)
    {
        t->phase = phase;
        RecordTouches({t}, all);
    }
    std::vector<Touch> Commit()
    {
        input->ClearFrameState();
        CommitTouchFrame();
        std::vector<Touch> out(GetTouchCount());
        for (uint32_t i = 0; i < out.size(); ++i)
            EXPECT_TRUE(GetTouch(i, out[i]));
        return out;
    }
    int Key(const char* name) { return KeyNameToKeyCode(name); }
    std::vector<std::pair<int, int>> KeyEvents()
    {
        std::vector<std::pair<int, int>> out;
        GUIEventManager& events = GetGUIEventManager();
        for (int i = 0; i < events.GetEventCount(); ++i)
            if (events.GetEventAt(i).rawType == InputEvent::kKeyDown || events.GetEventAt(i).rawType == InputEvent::kKeyUp)
                out.emplace_back((int)events.GetEventAt(i).rawType, (int)events.GetEventAt(i).keyCode);
        events.Clear();
        return out;
    }

    InputManager* input = nullptr;
    host::app::View mainView;
    ScopedTestHook<host::app::View> mainViewSlot{gTouchMainViewHook, &mainView};
};

TEST_F(InputDeviceTest, ATapWithinOneFrameIsBeganThenEnded)
{
    TouchRef tap = NewTouch(0, 0);
    Send(tap, kTouchBegan, {tap});
    gNow += 0.01;
    tap->timestamp = gNow;
    Send(tap, kTouchEnded, {tap});

    std::vector<Touch> frame = Commit();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].phase, kTouchBegan);
    // Top-left corner of the view is (0, H) in engine pixels.
    EXPECT_EQ(frame[0].position.x, 0.f);
    EXPECT_EQ(frame[0].position.y, 400.f);
    EXPECT_FLOAT_EQ(frame[0].timeDelta, 0.01f);
    EXPECT_EQ(GetActiveTouchCount(), 1);

    frame = Commit();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].phase, kTouchEnded);
    EXPECT_EQ(frame[0].fingerId, 0);
    EXPECT_EQ(GetActiveTouchCount(), 0);

    EXPECT_TRUE(Commit().empty()) << "an ended touch is reported once";
    Touch untouched{};
    untouched.fingerId = 77;
    EXPECT_FALSE(GetTouch(0, untouched));
    EXPECT_EQ(untouched.fingerId, 77);
}

TEST_F(InputDeviceTest, MovesAccumulateAndQuietTouchesAreStationary)
{
    TouchRef a = NewTouch(50, 100);
    Send(a, kTouchBegan, {a});
    Commit();
    a->previousX = 50, a->locationX = 60;
    Send(a, kTouchMoved, {a});
    a->previousX = 60, a->locationX = 75;
    Send(a, kTouchMoved, {a});
    std::vector<Touch> frame = Commit();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].phase, kTouchMoved);
    EXPECT_FLOAT_EQ(frame[0].positionDelta.x, 50.f); // 25 points at 2 pixels a point
    EXPECT_FLOAT_EQ(frame[0].position.x, 150.f);
    EXPECT_FLOAT_EQ(frame[0].position.y, 200.f);

    frame = Commit();
    EXPECT_EQ(frame[0].phase, kTouchStationary);
    EXPECT_EQ(frame[0].positionDelta.x, 0.f);

    // A second finger takes the next slot; the first, missing from the event, is cancelled.
    TouchRef b = NewTouch(10, 10);
    Send(b, kTouchBegan, {b});
    frame = Commit();
    ASSERT_EQ(frame.size(), 2u);
    EXPECT_EQ(frame[0].phase, kTouchCancelled);
    EXPECT_EQ(frame[1].fingerId, 1);
    EXPECT_EQ(frame[1].phase, kTouchBegan);
    frame = Commit();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].fingerId, 1);
}

TEST_F(InputDeviceTest, TheTableHoldsOneHundredTwentyEightTouches)
{
    TouchSet all;
    for (int i = 0; i < 129; ++i)
        all.push_back(NewTouch(i, i));
    for (const TouchRef& t : all)
        t->phase = kTouchBegan;
    RecordTouches(all, AllTouches(all.begin(), all.end()));
    EXPECT_EQ(Commit().size(), 128u);
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_NE(gErrors[0].find("Out of free touches!"), std::string::npos);
}

TEST_F(InputDeviceTest, ShutdownClearsTheTouchesAndStopsOrientationNotificationsOfTheLegacyManager)
{
    host::app::Application& application = host::app::Application::Shared();
    for (bool legacyDisabled : {false, true})
    {
        gLegacyDisabled = legacyDisabled;
        InitializeInputBackends();
        application.BeginGeneratingDeviceOrientationNotifications();
        TouchRef t = NewTouch(10, 10);
        Send(t, kTouchBegan, {t});
        Commit();
        ShutdownInputBackends();
        EXPECT_EQ(GetTouchCount(), 0u) << legacyDisabled;
        // Without the legacy manager the backends never took the notifications over.
        EXPECT_EQ(application.IsGeneratingDeviceOrientationNotifications(), legacyDisabled);
    }
    application.EndGeneratingDeviceOrientationNotifications();
    gLegacyDisabled = false;
    InitializeInputBackends();
}

TEST_F(InputDeviceTest, IgnoredViewsAndTheGUIPathWithoutTheLegacyManager)
{
    host::app::View toolbar;
    toolbar.SetBounds({{0, 0}, {100, 40}});
    SetViewTouchProcessing(&toolbar, 0);
    TouchRef t = NewTouch(5, 5);
    t->view = &toolbar;
    Send(t, kTouchBegan, {t});
    EXPECT_TRUE(Commit().empty());
    SetViewTouchProcessing(&toolbar, 2);

    gLegacyDisabled = true;
    InitializeInputBackends();
    GetGUIEventManager().Clear();
    TouchRef g = NewTouch(25, 50);
    Send(g, kTouchBegan, {g});
    Send(g, kTouchMoved, {g});
    Send(g, kTouchStationary, {g});
    Send(g, kTouchEnded, {g});
    EXPECT_TRUE(Commit().empty());
    GUIEventManager& events = GetGUIEventManager();
    ASSERT_EQ(events.GetEventCount(), 3);
    EXPECT_EQ(events.GetEventAt(0).rawType, InputEvent::kMouseDown);
    EXPECT_EQ(events.GetEventAt(0).clickCount, 1);
    EXPECT_EQ(events.GetEventAt(1).rawType, InputEvent::kMouseDrag);
    EXPECT_EQ(events.GetEventAt(2).rawType, InputEvent::kMouseUp);
    // Top-left origin for the GUI: 50 points down is 100 pixels.
    EXPECT_FLOAT_EQ(events.GetEventAt(0).mousePosition.x, 50.f);
    EXPECT_FLOAT_EQ(events.GetEventAt(0).mousePosition.y, 100.f);
}

TEST_F(InputDeviceTest, HeldKeysRepeatAndReleaseHalfASecondAfterTheLastCommand)
{
    handleCommand({"a", 0});
    EXPECT_TRUE(input->GetKeyDown('a'));
    gNow += 0.3;
    handleCommand({"a", 0}); // a repeat only refreshes the time
    gNow += 0.4;
    processKeyboard();
    EXPECT_TRUE(input->GetKey('a'));
    gNow += 0.11;
    processKeyboard();
    EXPECT_TRUE(input->GetKeyUp('a'));
    EXPECT_TRUE(GetHeldKeys().empty());
    EXPECT_EQ(KeyEvents(), (std::vector<std::pair<int, int>>{{4, 'a'}, {5, 'a'}}));
    EXPECT_EQ(input->GetTypedText(), core::string("a")) << "one character per key-down";

    // Only the held time decides: a clock that stands still holds the key.
    handleCommand({"b", 0});
    for (int i = 0; i < 10; ++i)
        processKeyboard();
    EXPECT_EQ(GetHeldKeys().count('b'), 1u);
}

TEST_F(InputDeviceTest, KeyCommandsMapToEngineKeys)
{
    const struct
    {
        KeyCommand command;
        int code;
    } cases[] = {
        {{"A", kModifierShift}, Key("left shift")},
        {{"5", kModifierNumericPad}, Key("[5]")},
        {{"5", 0}, 53},
        {{"\r", kModifierNumericPad}, Key("enter")},
        {{"=", kModifierNumericPad}, Key("equals")},
        {{kKeyInputUpArrow, 0}, Key("up")},
        {{kKeyInputEscape, 0}, Key("escape")},
        {{"", kModifierCommand}, Key("left cmd")},
        {{"", kModifierControl | kModifierAlternate}, Key("left alt")},
    };
    for (const auto& c : cases)
    {
        ResetHardwareKeyboard();
        GetGUIEventManager().Clear();
        handleCommand(c.command);
        EXPECT_EQ(KeyEvents(), (std::vector<std::pair<int, int>>{{4, c.code}})) << c.command.input;
    }
    EXPECT_EQ(createKeyboard().size(), 73u + 17 + 26 + 5 + 5);

    // While the on-screen keyboard is edited the view offers no commands.
    KeyboardCreate(0, 0, false, false, false, "x", "", 0);
    EXPECT_EQ(keyCommands(), nullptr);
    KeyboardDelegate::Instance()->textInputDone();
    ASSERT_NE(keyCommands(), nullptr);
}

TEST_F(InputDeviceTest, ControllersReachTheLegacyInputManager)
{
    auto pad = std::make_shared<GameController>();
    pad->vendorName = "Pad Co";
    pad->buttons[GameController::kA] = 1;
    pad->axes[GameController::kLeftY] = 0.5f;
    pad->axes[GameController::kRightX] = -0.25f;
    GetControllers().push_back(pad);
    auto basic = std::make_shared<GameController>();
    basic->extendedGamepad = false;
    basic->vendorName = "Forwarded Pad";
    basic->axes[GameController::kDpadY] = 1;
    basic->buttons[GameController::kLeftTrigger] = 1; // a basic pad has no triggers
    GetControllers().push_back(basic);

    CommitTouchFrame();
    EXPECT_TRUE(input->GetKey(Key("joystick 1 button 14")));
    EXPECT_TRUE(input->GetKey(Key("joystick button 14")));
    EXPECT_FALSE(input->GetKey(Key("joystick 1 button 0")));
    EXPECT_EQ(input->GetJoystickAxis(1, 1), -0.5f);
    EXPECT_EQ(input->GetJoystickAxis(1, 2), -0.25f);
    EXPECT_EQ(input->GetJoystickAxis(1, 14), 1.f);
    EXPECT_EQ(input->GetJoystickAxis(2, 1), -1.f);
    EXPECT_FALSE(input->GetKey(Key("joystick 2 button 10")));
    EXPECT_FALSE(input->GetKey(Key("joystick button 10")));

    // A pause press is button 0 for exactly one poll.
    ASSERT_TRUE(pad->pauseHandler);
    pad->pauseHandler(*pad);
    input->ClearFrameState();
    CommitTouchFrame();
    EXPECT_TRUE(input->GetKeyDown(Key("joystick 1 button 0")));
    input->ClearFrameState();
    pad->buttons[GameController::kA] = 0;
    CommitTouchFrame();
    EXPECT_FALSE(input->GetKey(Key("joystick 1 button 0")));
    EXPECT_TRUE(input->GetKeyUp(Key("joystick button 14")));

    char name[128];
    GetJoystickName(0, name, sizeof(name));
    EXPECT_STREQ(name, "[extended,wired] joystick 1 by Pad Co");
    GetJoystickName(1, name, sizeof(name));
    EXPECT_STREQ(name, "[basic,unknown] joystick 2 by Forwarded Pad");
    GetJoystickName(2, name, sizeof(name));
    EXPECT_STREQ(name, "unknown");
    GetJoystickName(0, name, 10);
    EXPECT_STREQ(name, "[extended");
    SetGameControllerFrameworkPresent(false);
    EXPECT_EQ(GetJoystickCount(), 0);
}

TEST_F(InputDeviceTest, AFifthControllerNeverReportsPause)
{
    for (int i = 0; i < 5; ++i)
        GetControllers().push_back(std::make_shared<GameController>());
    CommitTouchFrame();
    GameController& fifth = *GetControllers()[4];
    fifth.pauseHandler(fifth);
    input->ClearFrameState();
    CommitTouchFrame();
    EXPECT_FALSE(input->GetKey(Key("joystick 5 button 0")));
}

TEST_F(InputDeviceTest, ControllerMotionFillsAxesFifteenToTwentySeven)
{
    auto pad = std::make_shared<GameController>();
    pad->buttons[GameController::kX] = 1; // button 15's value gives way to gravity x
    GameController::Motion motion;
    motion.gravity = {0.25, -1, 0};
    motion.userAcceleration = {1, 2, 3};
    motion.rotationRate = {4, 5, 6};
    motion.attitude = {0, 0.5, 0, 0.5};
    pad->motion = motion;
    GetControllers().push_back(pad);
    CommitTouchFrame();
    const float expected[] = {0.25f, -1, 0, 1, 2, 3, 4, 5, 6, 0, 0.5f, 0, 0.5f};
    for (int axis = 15; axis <= 27; ++axis)
        EXPECT_EQ(input->GetJoystickAxis(1, axis), expected[axis - 15]) << axis;
    EXPECT_TRUE(input->GetKey(Key("joystick 1 button 15")));

    // A motion without attitude of its own: the shortest rotation from gravity (0, -1, 0) to
    // (0, 0, -1) is a quarter turn about x, q = (sqrt(1/2), 0, 0, sqrt(1/2)); against the
    // identity it gives angles (pi/2, 0, 0) over (previous time 0 - now 2).
    double now = 2;
    static double* clock = &now;
    ScopedTestHook<JoystickClock> joystickClock(gJoystickClockHook, [] { return *clock; });
    pad->motion->gravity = {0, -1, 0};
    pad->motion->hasAttitudeAndRotationRate = GameController::Motion::kNo;
    CommitTouchFrame();
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(1, 21), float(-M_PI / 4));
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(1, 22), 0.f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(1, 24), 0.70710677f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(1, 25), 0.f);
    EXPECT_FLOAT_EQ(input->GetJoystickAxis(1, 27), 0.70710677f);
    now = 3; // no further turn: no rate
    CommitTouchFrame();
    EXPECT_NEAR(input->GetJoystickAxis(1, 21), 0.f, 1e-6);
    // Gravity already pointing down the screen, then straight up, then too short to tell.
    const struct
    {
        host::input::Vec3 gravity;
        float attitude[4];
    } cases[] = {{{0, 0, -2}, {0, 0, 0, 1}}, {{0, 0, 1}, {0, 0, 1, 0}}, {{0, 0, 1e-8}, {0, 0, 0, 1}}};
    for (const auto& c : cases)
    {
        now += 1;
        pad->motion->gravity = c.gravity;
        CommitTouchFrame();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(input->GetJoystickAxis(1, 24 + i), c.attitude[i]) << c.gravity.z << " " << i;
    }
    CommitTouchFrame(); // a second poll at the same instant
    EXPECT_EQ(input->GetJoystickAxis(1, 21), 0.f);
}

TEST_F(InputDeviceTest, MotionSamplesFollowTheContentOrientation)
{
    MotionHardware& hw = GetMotionHardware();
    SetAccelerometerFrequency(60);
    StartMotionSensors();
    SampleGyroAndMotion();
    EXPECT_EQ(GetMotionAttitude().w, 1.f); // no device motion yet: identity

    gOrientation = 3;
    hw.acceleration = MotionHardware::Acceleration{{1, 0, -1}, 5.0};
    SampleAccelerometer();
    hw.acceleration->timestamp = 5.5;
    SampleAccelerometer();
    std::vector<AccelerationEvent> events = GetAccelerationEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].x, 0.f);
    EXPECT_EQ(events[0].y, 1.f);
    EXPECT_EQ(events[0].z, -1.f);
    EXPECT_EQ(events[0].deltaTime, 0.f);
    EXPECT_FLOAT_EQ(events[1].deltaTime, 0.5f);

    CommitTouchFrame(); // a new frame: the queue keeps only its own samples
    hw.acceleration->timestamp = 6.0;
    SampleAccelerometer();
    EXPECT_EQ(GetAccelerationEvents().size(), 1u);

    hw.deviceMotion = MotionHardware::DeviceMotion{{0, 0, 0, 1}, {1, 2, 3}, {0, 0, 0}, {0, 0, -1}};
    SampleGyroAndMotion();
    EXPECT_FLOAT_EQ(GetMotionAttitude().z, 0.70710677f);
    EXPECT_FLOAT_EQ(GetMotionStores().rotationRate.x, -2.f);

    StopMotionSensors();
    SetAccelerometerFrequency(0);
    StartMotionSensors();
    SampleAccelerometer();
    EXPECT_EQ(GetAccelerationEvents().size(), 1u) << "frequency 0 leaves the accelerometer off";
    SetAccelerometerFrequency(60);
}

TEST_F(InputDeviceTest, ARestartedAccelerometersFirstSampleHasNoTimeStep)
{
    MotionHardware& hw = GetMotionHardware();
    SetAccelerometerFrequency(60);
    StartMotionSensors();
    hw.acceleration = MotionHardware::Acceleration{{0, 0, -1}, 6.0};
    SampleAccelerometer();
    StopMotionSensors();
    StartMotionSensors();
    hw.acceleration->timestamp = 2.0; // the clock of the new run
    SampleAccelerometer();
    const std::vector<AccelerationEvent> events = GetAccelerationEvents();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().deltaTime, 0.f) << "not the gap back to the sample before the stop";
}

TEST_F(InputDeviceTest, AFrameHoldsAtMostOneHundredTwentySamplesAndTheGyroFlagGatesTheGyroscope)
{
    EXPECT_FALSE(IsGyroAvailable()) << "no manager before start-up";
    SetGyroscopeFeatureEnabled(false);
    StartMotionSensors();
    EXPECT_FALSE(GetMotionManager()->gyroActive);
    EXPECT_FALSE(GetMotionManager()->motionActive);
    EXPECT_TRUE(GetMotionManager()->accelerometerActive);
    EXPECT_TRUE(IsGyroAvailable());
    for (int i = 1; i <= 121; ++i)
    {
        // The last at time 0, so no previous sample outlives the test.
        GetMotionHardware().acceleration = MotionHardware::Acceleration{{double(i), 0, 0}, i < 121 ? double(i) : 0.0};
        SampleAccelerometer();
    }
    EXPECT_EQ(GetAccelerationEvents().size(), 120u);
    EXPECT_EQ(GetAccelerationEvents().back().x, 120.f);
    EXPECT_EQ(GetCurrentAcceleration().x, 121.f) << "the newest sample, kept or not";
    StopMotionSensors();
    SetGyroscopeFeatureEnabled(true);
}

TEST_F(InputDeviceTest, OnScreenKeyboardLimitsEmojiAndCancel)
{
    KeyboardCreate(0, 0, false, false, false, "abc", "name", 5);
    KeyboardDelegate& k = *KeyboardDelegate::Instance();
    EXPECT_EQ(KeyboardGetStatus(), 0);
    EXPECT_FALSE(k.shouldChangeCharacters(3, 0, u"defgh"));
    EXPECT_EQ(KeyboardGetText(), "abcde");
    EXPECT_FALSE(k.shouldChangeCharacters(9, 0, u"x")) << "a range beyond the text";
    // Within the limit, so only the emoji test refuses (and the text stays).
    EXPECT_FALSE(k.shouldChangeCharacters(0, 2, u"\U0001F600"));
    EXPECT_FALSE(k.shouldChangeCharacters(0, 2, u"1\u20E3"));
    EXPECT_TRUE(k.shouldChangeCharacters(0, 2, u"12"));
    EXPECT_EQ(KeyboardGetText(), "abcde");
    EXPECT_FALSE(ContainsEmoji(u"plain \u00E9"));
    EXPECT_TRUE(ContainsEmoji(u"x\u2764"));
    k.typeText(u"!");
    EXPECT_EQ(KeyboardGetText(), "abcde") << "the limit holds for typing too";
    k.textInputCancel();
    EXPECT_EQ(KeyboardGetStatus(), 2);
    EXPECT_EQ(KeyboardGetText(), "abc");
}

TEST_F(InputDeviceTest, DoneAndLostFocusCountOnlyWhileEditingButCancelAlwaysDoes)
{
    typedef void (KeyboardDelegate::*Action)();
    const struct
    {
        Action first, second;
        int32_t status;
    } cases[] = {
        {&KeyboardDelegate::textInputDone, &KeyboardDelegate::textInputCancel, 2},
        {&KeyboardDelegate::textInputCancel, &KeyboardDelegate::textInputDone, 2},
        {&KeyboardDelegate::textInputLostFocus, &KeyboardDelegate::textInputDone, 3},
        {&KeyboardDelegate::textInputDone, &KeyboardDelegate::textInputLostFocus, 1},
    };
    for (const auto& c : cases)
    {
        KeyboardCreate(0, 0, false, false, false, "x", "", 0);
        KeyboardDelegate& k = *KeyboardDelegate::Instance();
        EXPECT_EQ(KeyboardGetStatus(), 0) << "a request starts editing";
        (k.*c.first)();
        (k.*c.second)();
        EXPECT_EQ(KeyboardGetStatus(), c.status);
    }
}

TEST_F(InputDeviceTest, KeyboardRequestsMapTypesAutocorrectionAndAppearance)
{
    const struct
    {
        int32_t type, autocorrection;
        bool alert;
        int64_t editorType, editorAutocorrection, appearance, capitalization;
    } cases[] = {
        {8, 0, false, 0, 1, 0, 2}, // index 8 falls back to the default type; autocorrection 0 switches it off
        {7, 1, true, 7, 0, 1, 0},  // no capitalisation for type 7
        {4, 1, false, 4, 0, 0, 2},
        {42, 1, false, 0, 0, 0, 2}, // out of the table
    };
    for (const auto& c : cases)
    {
        KeyboardCreate(c.type, c.autocorrection, false, false, c.alert, "x", "", 0);
        const KeyboardEditor& field = KeyboardDelegate::Instance()->textField();
        EXPECT_EQ(field.keyboardType, c.editorType) << c.type;
        EXPECT_EQ(field.autocorrectionType, c.editorAutocorrection) << c.type;
        EXPECT_EQ(field.appearance, c.appearance) << c.type;
        EXPECT_EQ(field.capitalization, c.capitalization) << c.type;
    }
}

TEST_F(InputDeviceTest, OnScreenKeyboardFollowsThePlatformKeyboard)
{
    mainView.SetFrame({{0, 0}, {100, 200}});
    mainView.SetBounds({{0, 0}, {100, 200}});
    KeyboardCreate(0, 1, false, false, false, nullptr, "", 0);
    KeyboardShow();
    KeyboardDelegate& k = *KeyboardDelegate::Instance();
    k.keyboardWillShow({{0, 120}, {100, 80}});
    EXPECT_FALSE(k.editView().hidden);
    EXPECT_EQ(k.editView().frame.origin.y, 80.0); // the toolbar sits on the keyboard
    EXPECT_EQ(k.textField().frame.size.width, 100.0 - 174);
    const host::app::Rect area = k.queryArea();
    EXPECT_EQ(area.origin.y, 80.0);
    EXPECT_EQ(area.size.height, 120.0);

    // During rotation the will-hide notification leaves the editor up.
    KeyboardDelegate::StartReorientation();
    k.keyboardWillHide();
    EXPECT_FALSE(k.editView().hidden);
    KeyboardDelegate::FinishReorientation();
    // A frame moved off the bottom hides it.
    k.keyboardDidChangeFrame({{0, 200}, {100, 80}});
    EXPECT_TRUE(k.editView().hidden);
    EXPECT_EQ(k.queryArea().size.height, 0.0);
}

TEST_F(InputDeviceTest, ScriptEventsReachTheShellBeforeTheirFrame)
{
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(ParseInputScript("1 touch began id=7 x=50 y=100\n"
                                 "1 touch ended id=7 x=50 y=100\n"
                                 "1 key q\n"
                                 "1 key q mods=shift\n" // not a registered command: never delivered
                                 "2 controller connect id=3\n"
                                 "2 controller button id=3 name=x value=1\n",
                                 "s", events, &error))
        << error;
    ShellInputScriptPlayer player;
    player.SetEvents(events);
    player.DeliverThrough(1);
    std::vector<Touch> frame = Commit();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].phase, kTouchBegan);
    EXPECT_TRUE(input->GetKey('q'));
    EXPECT_FALSE(input->GetKey(Key("left shift")));
    player.DeliverThrough(2);
    frame = Commit();
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0].phase, kTouchEnded);
    EXPECT_TRUE(input->GetKey(Key("joystick 1 button 15")));
    EXPECT_TRUE(player.IsFinished());
}

// The CPU seconds this thread spent in `work`: the least of three runs, so a busy machine
// shows as little as it can.
template <class Work>
double LeastThreadSeconds(Work work)
{
    double least = 1e9;
    for (int run = 0; run < 3; ++run)
    {
        timespec start{}, end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        work();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        least = std::min(least, double(end.tv_sec - start.tv_sec) + 1e-9 * double(end.tv_nsec - start.tv_nsec));
    }
    return least;
}

// Each touch event hands over the live touches as they stand: four times the touches held at
// once take about four times the time to deliver, where a copy of the live touches at each
// event would take sixteen; the factor of four keeps a loaded machine's noise well inside the
// margin. The view's touches are ignored, so the delivery alone is measured.
TEST_F(InputDeviceTest, FourTimesTheTouchesHeldAtOnceTakeAboutFourTimesTheTimeToDeliver)
{
    SetViewTouchProcessing(&mainView, 0);
    auto deliver = [&](int touches) {
        std::vector<ScriptEvent> events;
        for (int32_t phase : {kTouchBegan, kTouchMoved})
            for (int id = 0; id < touches; ++id)
            {
                ScriptEvent event;
                event.frame = 1;
                event.phase = phase;
                event.id = id;
                event.x = 10, event.y = float(id % 100);
                event.timestamp = gNow;
                events.push_back(event);
            }
        return LeastThreadSeconds([&] {
            ShellInputScriptPlayer player;
            player.SetEvents(events);
            player.DeliverThrough(1);
            EXPECT_TRUE(player.IsFinished());
        });
    };
    const double some = deliver(10000);
    const double fourTimes = deliver(40000);
    EXPECT_LT(fourTimes, 8 * some) << some << " s for 10,000 touches, " << fourTimes << " s for 40,000";
    SetViewTouchProcessing(&mainView, 2);
    EXPECT_TRUE(Commit().empty());
}

// The input kit over the shell's devices, frame by frame at 60 frames a second as the input
// script plays: each row is the frame, then whether jump is down and pressed that frame.
TEST_F(InputDeviceTest, TheInputKitSeesScriptedKeysAndButtonsAsTheShellDeliversThem)
{
    std::vector<ScriptEvent> events;
    std::string error;
    ASSERT_TRUE(ParseInputScript("1 controller connect id=1\n"
                                 "2 key space\n"
                                 "20 key space\n" // a repeat within half a second: still held
                                 "70 controller button id=1 name=a value=1\n"
                                 "70 controller button id=1 name=a value=0\n" // down and up within one frame
                                 "72 controller button id=1 name=a value=1\n"
                                 "73 key space\n" // both bindings held: no second press
                                 "75 controller button id=1 name=a value=0\n",
                                 "s", events, &error))
        << error;
    ShellInputScriptPlayer player;
    player.SetEvents(events);
    kit::ResetInputKit();
    kit::ActionSet set;
    kit::Action& jump = set.CreateAction("jump");
    jump.AddBinding(kit::Binding::OfKey(kit::kKeySpace));
    jump.AddBinding(kit::Binding::OfControl(kit::kAction1));
    std::vector<uint64_t> pressed, released;
    for (uint64_t frame = 1; frame <= 120; ++frame)
    {
        gNow = 100 + frame / 60.0;
        player.DeliverThrough(frame);
        processKeyboard();
        kit::UpdateInputKit();
        if (jump.WasPressed())
            pressed.push_back(frame);
        if (jump.WasReleased())
            released.push_back(frame);
    }
    // Space from 2, held by its repeat at 20, let go half a second after it (frame 51).
    EXPECT_EQ(pressed, (std::vector<uint64_t>{2, 70, 72}));
    EXPECT_EQ(released, (std::vector<uint64_t>{51, 71, 104}));
}

// The window's live input through the shell's one delivery path, a frame at 30 frames a second:
// the left button is a finger with the touch record's phases and positions (the view at scale 2
// between bars of 50 pixels), and a key held two seconds is one press and one release.
TEST_F(InputDeviceTest, TheWindowsLiveInputReachesTheEngineAsTheDevicesDo)
{
    using desktoptest::Mouse;
    namespace sdl = desktoptest;
    host::desktop::LiveInput live;
    live.SetViewPlacement({50, 0, 200, 400, 100, 200});
    ShellInputScriptPlayer player;
    uint64_t frame = 0;
    auto play = [&](std::initializer_list<SDL_Event> events) {
        for (const SDL_Event& e : events)
            live.Handle(e);
        std::vector<ScriptEvent> taken;
        live.TakeFrame(++frame, taken);
        gNow = 100 + frame / 30.0;
        for (const ScriptEvent& e : taken)
            player.Deliver(e);
        processKeyboard();
        return Commit();
    };
    const struct
    {
        std::initializer_list<SDL_Event> events;
        int32_t phase;
        float x, y, deltaX; // engine pixels
    } frames[] = {
        {{Mouse(SDL_MOUSEBUTTONDOWN, 150, 100)}, kTouchBegan, 100, 300, 0},
        {{Mouse(SDL_MOUSEMOTION, 160, 100), Mouse(SDL_MOUSEMOTION, 170, 100)}, kTouchMoved, 120, 300, 20},
        {{}, kTouchStationary, 120, 300, 0},
        {{Mouse(SDL_MOUSEBUTTONUP, 170, 100)}, kTouchEnded, 120, 300, 0},
    };
    for (const auto& f : frames)
    {
        const std::vector<Touch> touches = play(f.events);
        ASSERT_EQ(touches.size(), 1u) << "frame " << frame;
        EXPECT_EQ(touches[0].phase, f.phase) << "frame " << frame;
        EXPECT_EQ(touches[0].fingerId, 0);
        EXPECT_FLOAT_EQ(touches[0].position.x, f.x) << "frame " << frame;
        EXPECT_FLOAT_EQ(touches[0].position.y, f.y) << "frame " << frame;
        EXPECT_FLOAT_EQ(touches[0].positionDelta.x, f.deltaX) << "frame " << frame;
    }
    EXPECT_TRUE(play({}).empty()) << "an ended touch is reported once";
    EXPECT_TRUE(play({Mouse(SDL_MOUSEBUTTONDOWN, 20, 100)}).empty()) << "a press in the bars";
    play({Mouse(SDL_MOUSEBUTTONUP, 20, 100)});
    KeyEvents();

    std::vector<std::pair<uint64_t, std::pair<int, int>>> keys;
    const uint64_t pressedAt = frame + 1;
    for (int i = 0; i < 120; ++i)
    {
        if (i == 0)
            play({sdl::Key(SDL_KEYDOWN, SDLK_RIGHT)});
        else if (i < 60)
            play({sdl::Key(SDL_KEYDOWN, SDLK_RIGHT, KMOD_NONE, 1)}); // the desktop's own repeats
        else if (i == 60)
            play({sdl::Key(SDL_KEYUP, SDLK_RIGHT)});
        else
            play({});
        for (const auto& event : KeyEvents())
            if (event.second == Key("right")) // the controllers' keys are reported every frame too
                keys.push_back({frame, event});
    }
    // One press, released on the frame of the key-up.
    EXPECT_EQ(keys, (std::vector<std::pair<uint64_t, std::pair<int, int>>>{{pressedAt, {4, Key("right")}}, {pressedAt + 60, {5, Key("right")}}}));

    // Three quick taps, well within half a second: three presses, each let go at its key-up,
    // as a slider stepped by the key moves three steps.
    keys.clear();
    const uint64_t tapsAt = frame + 1;
    for (int i = 0; i < 6; ++i)
    {
        play({sdl::Key(i % 2 == 0 ? SDL_KEYDOWN : SDL_KEYUP, SDLK_LEFT)});
        for (const auto& event : KeyEvents())
            if (event.second == Key("left"))
                keys.push_back({frame, event});
    }
    std::vector<std::pair<uint64_t, std::pair<int, int>>> taps;
    for (uint64_t tap = 0; tap < 3; ++tap)
        taps.insert(taps.end(), {{tapsAt + 2 * tap, {4, Key("left")}}, {tapsAt + 2 * tap + 1, {5, Key("left")}}});
    EXPECT_EQ(keys, taps);
}
} // namespace

// ---- The new input system's devices ----
namespace
{
typedef std::vector<uint8_t> Bytes;
double gInputNow = 0, gUptime = 0;
FakeInputClock gInputClock(gInputNow);

struct QueuedEvent
{
    Bytes bytes;
    uint32_t Type() const { return U32(0); }
    uint16_t Device() const { return uint16_t(bytes[6] | bytes[7] << 8); }
    uint32_t U32(size_t at) const { return uint32_t(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | uint32_t(bytes[at + 3]) << 24); }
    float F32(size_t at) const
    {
        float f;
        std::memcpy(&f, &bytes[at], 4);
        return f;
    }
    double Time() const
    {
        double d;
        std::memcpy(&d, &bytes[12], 8);
        return d;
    }
    uint32_t Format() const { return U32(20); }
};

std::vector<QueuedEvent> TakeEvents()
{
    dynamic_array<uint8_t> all = TakeQueuedInputEvents();
    std::vector<QueuedEvent> out;
    for (size_t at = 0; at + 8 <= all.size();)
    {
        const size_t size = all[at + 4] | all[at + 5] << 8;
        out.push_back({Bytes(all.begin() + at, all.begin() + at + size)});
        at += size;
    }
    return out;
}

std::string gConsoleText;
bool CaptureConsole(int, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof(text), format, args);
    gConsoleText += text;
    return false;
}

class NewInputTest : public InputDeviceTest
{
protected:
    void SetUp() override
    {
        InputDeviceTest::SetUp();
        ShutdownInputBackends();
        ResetInputDeviceRegistry();
        gInputNow = 0;
        inputClock.emplace(host::app::gInputScriptPlayer, &gInputClock);
        GetInputTime(); // the input time starts here
        gInputNow = 2;
        gUptime = 100;
        uptimeClock.emplace(gUptimeClockHook, [] { return gUptime; });
        gConsoleText.clear();
        consoleHook.emplace(gConsoleOutputHook, &CaptureConsole);
        engine.getEnableNativePlatformBackendsForNewInputSystem = [] { return true; };
        InitializeInputBackends();
    }
    void TearDown() override
    {
        InputDeviceTest::TearDown();
        consoleHook.reset();
        uptimeClock.reset();
        inputClock.reset();
        ResetInputDeviceRegistry();
    }
    std::string Description(int32_t id) { return GetInputDeviceRegistry().GetDescription(id).c_str(); }
    std::optional<ScopedTestHook<UptimeClock>> uptimeClock;
    std::optional<ScopedSlotInstall<host::app::InputScriptPlayer>> inputClock;
    std::optional<ScopedSlotInstall<ConsoleOutputHook>> consoleHook;
};

TEST_F(NewInputTest, StartUpRegistersTheDevices)
{
    EXPECT_EQ(gConsoleText, "New input system (experimental) initialized\n");
    EXPECT_FALSE(InputSystem::IsShutDown());
    const NewInputDevices devices = GetNewInputDevices();
    ASSERT_TRUE(devices.accelerometer && devices.gyroscope && devices.motion);
    EXPECT_EQ(Description(devices.accelerometer->GetDeviceIds()[0]), R"({"interface":"iOS","type":"Accelerometer","product":"","manufacturer":"","serial":"","version":""})");
    EXPECT_NE(Description(devices.gyroscope->GetDeviceIds()[0]).find(R"("type":"Gyroscope")"), std::string::npos);
    ASSERT_EQ(devices.motion->GetDeviceIds().size(), 3u);
    EXPECT_NE(Description(devices.motion->GetDeviceIds()[2]).find(R"("type":"LinearAcceleration")"), std::string::npos);
    EXPECT_NE(Description(devices.keyboard).find(R"("type":"Keyboard")"), std::string::npos);
    EXPECT_NE(Description(devices.touchscreen).find(R"("type":"Touchscreen")"), std::string::npos);
    EXPECT_EQ(devices.pen, 0) << "no stylus on this device";

    // Shutdown removes the sensor devices; a sensor the platform lacks never registers.
    const std::vector<int32_t> motionIds = devices.motion->GetDeviceIds();
    ShutdownInputBackends();
    EXPECT_TRUE(InputSystem::IsShutDown());
    const std::vector<QueuedEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 5u);
    for (const QueuedEvent& e : events)
        EXPECT_EQ(e.Type(), FourCC("DREM"));
    EXPECT_EQ(events[4].Device(), motionIds[2]);
    EXPECT_FALSE(GetInputDeviceRegistry().Contains(motionIds[0]));

    GetMotionHardware().gyroAvailable = false;
    SetTouchCapabilities(false, true);
    InitializeInputBackends();
    EXPECT_EQ(GetNewInputDevices().gyroscope, nullptr);
    EXPECT_NE(Description(GetNewInputDevices().pen).find(R"("type":"Pen")"), std::string::npos);
    SetTouchCapabilities(false, false);
}

TEST_F(NewInputTest, TouchesBecomeTouchscreenStates)
{
    TouchRef t = NewTouch(25, 50);
    t->majorRadius = 3;
    t->timestamp = 99.5;
    Send(t, kTouchMoved, {t}); // a touch first seen moving begins with a new ID
    const std::vector<QueuedEvent> first = TakeEvents();
    ASSERT_EQ(first.size(), 1u);
    const uint8_t device = uint8_t(GetNewInputDevices().touchscreen);
    // Worked out by hand: (25, 50) of a 100 x 200 view on a 200 x 400 screen is (50, 300);
    // time 2 - (100 - 99.5) = 1.5; no force touch, so pressure 1.
    const Bytes expected = {0x54, 0x41, 0x54, 0x53, 0x3C, 0x00, device, 0x00, 0x01, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F,
                            0x43, 0x55, 0x4F, 0x54, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x48, 0x42, 0x00, 0x00, 0x96, 0x43,
                            0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x40, 0x40,
                            0x01, 0x00, 0x00, 0x00};
    EXPECT_EQ(first[0].bytes, expected);

    Send(t, kTouchStationary, {t});
    Send(t, kTouchEnded, {});
    Send(t, kTouchEnded, {}); // ending twice
    TouchRef u = NewTouch(0, 0);
    u->type = kTouchIndirect;
    Send(u, kTouchBegan, {u});
    Send(u, 7, {u});
    const std::vector<QueuedEvent> rest = TakeEvents();
    ASSERT_EQ(rest.size(), 3u);
    EXPECT_EQ(rest[0].U32(24), 1u);
    EXPECT_EQ(rest[0].bytes[56], 2) << "moving on";
    EXPECT_EQ(rest[1].bytes[56], 3) << "one ended";
    EXPECT_EQ(rest[2].U32(24), 2u) << "the next touch gets the next ID";
    EXPECT_EQ(rest[2].bytes[59], 1) << "indirect";
    Send(u, kTouchBegan, {u}); // began again while it holds an ID
    EXPECT_TRUE(TakeEvents().empty());
    ASSERT_EQ(gErrors.size(), 3u);
    EXPECT_EQ(gErrors[0].rfind("Touch was already deallocated", 0), 0u);
    EXPECT_EQ(gErrors[1].rfind("Unknown touch event: 7", 0), 0u);
    EXPECT_EQ(gErrors[2].rfind("Touch was already allocated", 0), 0u);
}

TEST_F(NewInputTest, AStylusReachesThePenOnly)
{
    ShutdownInputBackends();
    SetTouchCapabilities(false, true);
    InitializeInputBackends();
    TakeEvents();
    TouchRef pen = NewTouch(50, 100);
    pen->type = kTouchStylus;
    pen->force = 1;
    pen->maximumPossibleForce = 4;
    pen->altitudeAngle = M_PI / 3;
    pen->azimuthAngle = M_PI / 6;
    Send(pen, kTouchBegan, {pen});
    Send(pen, kTouchEnded, {});
    const std::vector<QueuedEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].Format(), FourCC("PEN "));
    EXPECT_EQ(events[0].Device(), GetNewInputDevices().pen);
    EXPECT_EQ(events[0].F32(24), 100.f);
    EXPECT_EQ(events[0].F32(28), 200.f);
    EXPECT_FLOAT_EQ(events[0].F32(40), 0.5f * std::sqrt(3.f) / 2) << "tilt x = cos(60 degrees) cos(30 degrees)";
    EXPECT_FLOAT_EQ(events[0].F32(44), 0.25f) << "tilt y = cos(60 degrees) sin(30 degrees)";
    EXPECT_EQ(events[0].F32(48), 0.25f);
    EXPECT_EQ(events[0].U32(56), 1u);
    EXPECT_EQ(events[1].U32(56), 0u);
    SetTouchCapabilities(false, false);
}

TEST_F(NewInputTest, KeyCommandsSetKeyBitsAndSendText)
{
    EXPECT_EQ(NewInputKeyNumber('a'), 15);
    EXPECT_EQ(NewInputKeyNumber(Key("left shift")), 51);
    EXPECT_EQ(NewInputKeyNumber(Key("[5]")), 89);
    EXPECT_EQ(NewInputKeyNumber(311), 0);
    handleCommand({"a", 0});
    handleCommand({"A", kModifierShift});
    std::vector<QueuedEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].Type(), FourCC("TEXT"));
    EXPECT_EQ(events[0].U32(20), uint32_t('a'));
    EXPECT_EQ(events[0].Device(), GetNewInputDevices().keyboard);
    EXPECT_EQ(events[1].Format(), FourCC("KEYS"));
    EXPECT_EQ(events[1].bytes[24 + 1], 0x80) << "key 15";
    EXPECT_EQ(events[2].U32(20), uint32_t('A'));
    EXPECT_EQ(events[3].bytes[24 + 1], 0x80);
    EXPECT_EQ(events[3].bytes[24 + 6], 0x08) << "key 51";
    EXPECT_TRUE(input->GetKey('a')) << "the legacy path runs alongside";

    SendNewInputKey(311, true); // beyond the table
    SendNewInputKey(-1, true);
    SendNewInputKey(1, true); // a code the table has no key for
    EXPECT_TRUE(TakeEvents().empty());
    CreateDeviceState(99, FourCC("XYZW"));
    ASSERT_EQ(gErrors.size(), 1u);
    EXPECT_EQ(gErrors[0].rfind("Unknown device state: " + std::to_string(int32_t(FourCC("XYZW"))), 0), 0u) << gErrors[0];
    EXPECT_EQ(FindGameControllerState(99), nullptr);

    gNow += 1;
    processKeyboard();
    events = TakeEvents();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].bytes[24 + 1], 0x00);
    EXPECT_EQ(events[1].bytes[24 + 6], 0x00);
}

TEST_F(NewInputTest, SensorsAnswerCommandsAndQueueTheirSamples)
{
    NewInput::SensorDevice& accelerometer = *GetNewInputDevices().accelerometer;
    float frequency = 60;
    EXPECT_EQ(accelerometer.DeviceCommand(FourCC("SMPL"), &frequency, 4), 1);
    EXPECT_DOUBLE_EQ(GetNewInputDevices().accelerometer->DeviceCommand(FourCC("SMPL"), &frequency, 8), -1);
    uint8_t active = 7;
    EXPECT_EQ(accelerometer.DeviceCommand(FourCC("QENB"), &active, 1), 1);
    EXPECT_EQ(active, 0);
    EXPECT_EQ(accelerometer.DeviceCommand(FourCC("QENB"), &active, 4), -1);
    EXPECT_EQ(accelerometer.DeviceCommand(FourCC("RSET"), nullptr, 0), -1); // not a command it knows

    DeliverAccelerometerSample({1, 2, 3}, 99);
    EXPECT_TRUE(TakeEvents().empty()) << "not enabled yet";
    EXPECT_EQ(accelerometer.DeviceCommand(FourCC("ENBL"), nullptr, 0), 1);
    accelerometer.DeviceCommand(FourCC("QENB"), &active, 1);
    EXPECT_EQ(active, 1);
    DeliverAccelerometerSample({1, 2, 3}, 99);
    NewInput::SensorDevice& motion = *GetNewInputDevices().motion;
    motion.DeviceCommand(FourCC("ENBL"), nullptr, 0);
    host::input::MotionHardware::DeviceMotion sample;
    sample.gravity = {0, -1, 0};
    sample.userAcceleration = {0.5, 0, 0};
    sample.attitude = {0, 0, 0.5, 0.5};
    DeliverDeviceMotionSample(sample, 99.75);
    std::vector<QueuedEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[0].Format(), FourCC("ACCL"));
    EXPECT_EQ(events[0].bytes.size(), 36u);
    EXPECT_EQ(events[0].Time(), 1.0);
    EXPECT_EQ(events[0].F32(32), 3.f);
    EXPECT_EQ(events[1].Format(), FourCC("LACC"));
    EXPECT_EQ(events[1].F32(24), 0.5f);
    EXPECT_EQ(events[2].Format(), FourCC("ATTD"));
    EXPECT_EQ(events[2].bytes.size(), 40u);
    EXPECT_EQ(events[2].F32(36), 0.5f);
    EXPECT_EQ(events[3].Format(), FourCC("GRV "));
    EXPECT_EQ(events[3].Time(), 1.75);

    EXPECT_EQ(accelerometer.DeviceCommand(FourCC("DSBL"), nullptr, 0), 1);
    DeliverAccelerometerSample({1, 2, 3}, 99);
    EXPECT_EQ(TakeEvents().size(), 0u);
}

TEST_F(NewInputTest, ControllersAreDevicesWithStateEvents)
{
    std::vector<ScriptEvent> script;
    std::string error;
    ASSERT_TRUE(ParseInputScript("1 controller connect id=1 vendor=\"Pad Co\"\n"
                                 "1 controller connect id=2 profile=basic\n"
                                 "2 controller button id=1 name=a value=0.75\n"
                                 "2 controller axis id=1 name=lefty value=-0.5\n"
                                 "2 controller button id=1 name=down value=1\n"
                                 "2 controller button id=2 name=rtrigger value=1\n" // a basic pad has no triggers
                                 "3 controller pause id=2\n"
                                 "4 controller disconnect id=1\n"
                                 "5 controller connect id=1\n",
                                 "s", script, &error))
        << error;
    ShellInputScriptPlayer player;
    player.SetEvents(script);
    player.DeliverThrough(1);
    const std::vector<int32_t> ids = GetGameControllerDeviceIds();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(Description(ids[0]),
              R"({"interface":"iOS","type":"iOSGameController","product":"Pad Co","manufacturer":"","serial":"","version":"","capabilities":"{\"controllerType\":1}"})");
    EXPECT_NE(Description(ids[1]).find(R"("product":"Unknown")"), std::string::npos);
    EXPECT_NE(Description(ids[1]).find(R"(controllerType\":0)"), std::string::npos);

    player.DeliverThrough(2);
    std::vector<QueuedEvent> events = TakeEvents();
    ASSERT_EQ(events.size(), 3u);
    const QueuedEvent& a = events[0];
    EXPECT_EQ(a.bytes.size(), 108u);
    EXPECT_EQ(a.Format(), FourCC("IGC "));
    EXPECT_EQ(a.Device(), ids[0]);
    EXPECT_EQ(a.Time(), 2.0);
    EXPECT_EQ(a.U32(24), 1u << 12);
    EXPECT_EQ(a.F32(28 + 4 * 12), 0.75f);
    EXPECT_EQ(events[1].F32(92 + 4), -0.5f) << "left stick y on axis 1";
    EXPECT_EQ(events[2].U32(24), 1u << 12 | 1u << 1) << "the direction pad's down";

    player.DeliverThrough(3);
    events = TakeEvents();
    ASSERT_EQ(events.size(), 2u) << "one pause: a press and a release";
    EXPECT_EQ(events[0].Device(), ids[1]);
    EXPECT_EQ(events[0].U32(24), 1u << 14);
    EXPECT_EQ(events[0].F32(28 + 4 * 14), 1.f);
    EXPECT_EQ(events[1].U32(24), 0u);

    player.DeliverThrough(5);
    events = TakeEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].Type(), FourCC("DREM"));
    EXPECT_EQ(events[0].Device(), ids[0]);
    EXPECT_EQ(FindGameControllerState(ids[0]), nullptr);
    EXPECT_EQ(GetGameControllerDeviceIds().size(), 2u);
    EXPECT_GT(GetGameControllerDeviceIds()[1], ids[1]) << "plugged back in: a new device";

    // Without the framework no controller is ever reported.
    ShutdownInputBackends();
    SetGameControllerFrameworkPresent(false);
    InitializeInputBackends();
    GetControllers().push_back(std::make_shared<GameController>());
    RefreshGameControllers();
    EXPECT_TRUE(GetGameControllerDeviceIds().empty());
}
} // namespace
