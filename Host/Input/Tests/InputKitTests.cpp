#include <gtest/gtest.h>
#include <string>
#include "Host/Input/InputKit.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

using namespace host::input;
using namespace host::input::kit;

namespace
{
using GC = GameController;

class InputKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetInputDevices();
        ResetInputKit();
    }
    void TearDown() override
    {
        ResetInputDevices();
        ResetInputKit();
    }
    GameController& Connect(int id = 1)
    {
        auto pad = std::make_shared<GameController>();
        pad->scriptId = id;
        GetControllers().push_back(pad);
        return *pad;
    }
};

// A little-endian record laid by hand: the bytes the format's description gives.
struct Record
{
    std::vector<uint8_t> bytes;
    Record& Raw(const std::string& s)
    {
        bytes.insert(bytes.end(), s.begin(), s.end());
        return *this;
    }
    Record& Int(int64_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(uint64_t(v) >> (8 * i)));
        return *this;
    }
    Record& Name(const std::string& s) { return Int(int64_t(s.size())).Raw(s); }
    std::string Base64() const
    {
        static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string out;
        for (size_t i = 0; i < bytes.size(); i += 3)
        {
            uint32_t v = uint32_t(bytes[i]) << 16;
            if (i + 1 < bytes.size())
                v |= uint32_t(bytes[i + 1]) << 8;
            if (i + 2 < bytes.size())
                v |= bytes[i + 2];
            out += kDigits[v >> 18 & 63];
            out += kDigits[v >> 12 & 63];
            out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
            out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
        }
        return out;
    }
};

std::vector<std::string> Names(const Action& action)
{
    std::vector<std::string> names;
    for (const Binding& binding : action.Bindings())
        names.push_back(BindingName(binding));
    return names;
}
} // namespace

TEST_F(InputKitTest, KeyNumbersMapToEngineCodesAndNames)
{
    struct Case
    {
        int32_t key, engineCode;
        const char* name;
    } cases[] = {{83, 276, "Left Arrow"}, {84, 275, "Right Arrow"}, {85, 273, "Up Arrow"}, {86, 274, "Down Arrow"}, {36, 97, "A"}, {39, 100, "D"}, {53, 114, "R"}, {54, 115, "S"}, {58, 119, "W"}, {61, 122, "Z"}, {76, 32, "Space"}, {13, 27, "Escape"}, {72, 13, "Return"}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(EngineKeyCode(c.key), c.engineCode) << c.name;
        EXPECT_EQ(KeyOfEngineCode(c.engineCode), c.key) << c.name;
        EXPECT_STREQ(KeyName(c.key), c.name);
    }
    EXPECT_EQ(EngineKeyCode(6), -1);
    EXPECT_STREQ(KeyName(999), "");
    EXPECT_EQ(BindingName(Binding::OfControl(kLeftStickUp)), "Left Stick Up");
    EXPECT_EQ(BindingName(Binding::OfControl(kAction1)), "A");
    EXPECT_EQ(BindingName(Binding::OfControl(5)), "");
}

TEST_F(InputKitTest, BindingsAreEqualByKindAndNumber)
{
    EXPECT_EQ(Binding::OfKey(kKeySpace), Binding::OfKey(76));
    EXPECT_NE(Binding::OfKey(19), Binding::OfControl(19));
    EXPECT_NE(Binding::OfKey(kKeySpace), Binding::OfKey(kKeyEscape));
}

// Each row: the device change before an update, then the action's state at that update.
TEST_F(InputKitTest, PressHoldAndReleaseFollowTheDevices)
{
    GameController& pad = Connect();
    ActionSet set;
    Action& jump = set.CreateAction("jump");
    jump.AddBinding(Binding::OfKey(kKeySpace));
    jump.AddBinding(Binding::OfControl(kAction1));
    jump.AddBinding(Binding::OfControl(kLeftStickUp));
    struct Step
    {
        const char* what;
        std::function<void()> change;
        bool down, pressed, released;
    } steps[] = {
        {"nothing", [] {}, false, false, false},
        {"space down", [] { GetKeyboard().SetKey(32, true); }, true, true, false},
        {"space held", [] {}, true, false, false},
        {"button a down as well", [&] { pad.SetButton(GC::kA, 1); }, true, false, false},
        {"space up, a still down", [] { GetKeyboard().SetKey(32, false); }, true, false, false},
        {"a up", [&] { pad.SetButton(GC::kA, 0); }, false, false, true},
        {"a down and up within the frame", [&] { pad.SetButton(GC::kA, 1), pad.SetButton(GC::kA, 0); }, true, true, false},
        {"after the tap", [] {}, false, false, true},
        {"space down and up within the frame", [] { GetKeyboard().SetKey(32, true), GetKeyboard().SetKey(32, false); }, true, true, false},
        {"stick up to 0.4", [&] { pad.SetAxis(GC::kLeftY, 0.4f); }, false, false, true},
        {"stick up to 0.6", [&] { pad.SetAxis(GC::kLeftY, 0.6f); }, true, true, false},
        {"stick down", [&] { pad.SetAxis(GC::kLeftY, -1); }, false, false, true},
    };
    for (const Step& step : steps)
    {
        step.change();
        UpdateInputKit();
        EXPECT_EQ(jump.IsPressed(), step.down) << step.what;
        EXPECT_EQ(jump.WasPressed(), step.pressed) << step.what;
        EXPECT_EQ(jump.WasReleased(), step.released) << step.what;
    }
}

TEST_F(InputKitTest, TwoHeldBindingsOfOneActionGiveOnePress)
{
    GameController& pad = Connect();
    ActionSet set;
    Action& jump = set.CreateAction("jump");
    jump.AddBinding(Binding::OfKey(kKeySpace));
    jump.AddBinding(Binding::OfControl(kAction1));
    UpdateInputKit();
    GetKeyboard().SetKey(32, true);
    pad.SetButton(GC::kA, 1);
    int presses = 0;
    for (int frame = 0; frame < 4; ++frame)
    {
        UpdateInputKit();
        presses += jump.WasPressed();
    }
    EXPECT_EQ(presses, 1);
}

TEST_F(InputKitTest, ControlTypesReadTheirControls)
{
    struct Case
    {
        int32_t type;
        std::function<void(GameController&)> push;
    } cases[] = {
        {kLeftStickDown, [](GameController& p) { p.SetAxis(GC::kLeftY, -0.7f); }},
        {kLeftStickLeft, [](GameController& p) { p.SetAxis(GC::kLeftX, -0.7f); }},
        {kLeftStickRight, [](GameController& p) { p.SetAxis(GC::kLeftX, 0.7f); }},
        {kRightStickUp, [](GameController& p) { p.SetAxis(GC::kRightY, 0.7f); }},
        {kRightStickLeft, [](GameController& p) { p.SetAxis(GC::kRightX, -0.7f); }},
        {kDPadUp, [](GameController& p) { p.SetButton(GC::kUp, 1); }},
        {kDPadLeft, [](GameController& p) { p.SetAxis(GC::kDpadX, -1); }},
        {kLeftShoulder, [](GameController& p) { p.SetButton(GC::kLeftShoulder, 1); }},
        {kRightTrigger, [](GameController& p) { p.SetButton(GC::kRightTrigger, 1); }},
        {kAction2, [](GameController& p) { p.SetButton(GC::kB, 1); }},
        {kAction4, [](GameController& p) { p.SetButton(GC::kY, 1); }},
    };
    for (const Case& c : cases)
    {
        ResetInputDevices();
        GameController& pad = Connect();
        ActionSet set;
        Action& action = set.CreateAction("a");
        action.AddBinding(Binding::OfControl(c.type));
        UpdateInputKit();
        EXPECT_FALSE(action.IsPressed()) << ControlName(c.type);
        c.push(pad);
        UpdateInputKit();
        EXPECT_TRUE(action.WasPressed()) << ControlName(c.type);
        EXPECT_FLOAT_EQ(action.Value(), c.type >= kDPadUp ? 1.0f : 0.7f) << ControlName(c.type);
    }
    // A stick counts beyond 0.5: at 0.5 exactly it is not down.
    ResetInputDevices();
    GameController& pad = Connect();
    ActionSet set;
    Action& right = set.CreateAction("right");
    right.AddBinding(Binding::OfControl(kLeftStickRight));
    pad.SetAxis(GC::kLeftX, 0.5f);
    UpdateInputKit();
    EXPECT_FALSE(right.IsPressed());
    pad.SetAxis(GC::kLeftX, 0.51f);
    UpdateInputKit();
    EXPECT_TRUE(right.WasPressed());
}

TEST_F(InputKitTest, ThePauseEventIsDownForOneUpdate)
{
    GameController& pad = Connect();
    ActionSet set;
    Action& pause = set.CreateAction("pause");
    pause.AddBinding(Binding::OfControl(kPause));
    pause.AddBinding(Binding::OfControl(kMenu));
    pad.Pause();
    UpdateInputKit();
    EXPECT_TRUE(pause.WasPressed());
    UpdateInputKit();
    EXPECT_FALSE(pause.IsPressed());
}

TEST_F(InputKitTest, AxesComeFromTheirActions)
{
    GameController& pad = Connect();
    ActionSet set;
    Action& left = set.CreateAction("left");
    Action& right = set.CreateAction("right");
    Action& down = set.CreateAction("down");
    Action& up = set.CreateAction("up");
    left.AddBinding(Binding::OfKey(kKeyLeftArrow));
    left.AddBinding(Binding::OfControl(kLeftStickLeft));
    right.AddBinding(Binding::OfKey(kKeyRightArrow));
    right.AddBinding(Binding::OfControl(kLeftStickRight));
    down.AddBinding(Binding::OfControl(kLeftStickDown));
    up.AddBinding(Binding::OfKey(kKeyUpArrow));
    const OneAxisAction horizontal = set.CreateOneAxisAction(left, right);
    const TwoAxisAction move = set.CreateTwoAxisAction(left, right, down, up);

    pad.SetAxis(GC::kLeftX, -0.25f);
    UpdateInputKit();
    EXPECT_FLOAT_EQ(horizontal.Value(), -0.25f);
    pad.SetAxis(GC::kLeftX, 0);
    GetKeyboard().SetKey(275, true);
    pad.SetAxis(GC::kLeftY, -0.75f);
    UpdateInputKit();
    EXPECT_FLOAT_EQ(horizontal.Value(), 1.0f);
    EXPECT_FLOAT_EQ(move.X(), 1.0f);
    EXPECT_FLOAT_EQ(move.Y(), -0.75f);
    GetKeyboard().SetKey(276, true);
    UpdateInputKit();
    EXPECT_FLOAT_EQ(horizontal.Value(), 0.0f);
}

TEST_F(InputKitTest, ListeningReplacesTheGivenBindingWithTheNextPress)
{
    GameController& pad = Connect();
    ActionSet set;
    Action& jump = set.CreateAction("jump");
    jump.AddBinding(Binding::OfKey(kKeyUpArrow));
    jump.AddBinding(Binding::OfKey(kKeySpace));
    jump.AddBinding(Binding::OfControl(kAction1));
    GetKeyboard().SetKey(13, true); // Return, held from before the listening
    UpdateInputKit();

    jump.ListenForBindingReplacing(jump.Bindings()[1]);
    UpdateInputKit();
    EXPECT_TRUE(jump.IsListening()) << "a key held from before is not a new press";
    GetKeyboard().SetKey(101, true); // E
    UpdateInputKit();
    EXPECT_FALSE(jump.IsListening());
    EXPECT_FALSE(jump.WasPressed()) << "the update that takes the press does not give it to the action";
    EXPECT_EQ(Names(jump), (std::vector<std::string>{"Up Arrow", "E", "A"}));
    UpdateInputKit();
    EXPECT_TRUE(jump.IsPressed());
    EXPECT_FALSE(jump.WasPressed()) << "the press the listening took is not the action's";

    jump.ListenForBindingReplacing(Binding::OfKey(41)); // F
    pad.SetAxis(GC::kRightX, 0.9f);
    UpdateInputKit();
    EXPECT_EQ(Names(jump), (std::vector<std::string>{"Up Arrow", "E", "A", "Right Stick Right"})) << "a binding the action lacks gains the new one";
}

TEST_F(InputKitTest, TheFilterAndTheSwitchesDecideWhatListeningTakes)
{
    ActionSet set;
    Action& jump = set.CreateAction("jump");
    Action& restart = set.CreateAction("restart");
    jump.AddBinding(Binding::OfKey(kKeyUpArrow));
    jump.AddBinding(Binding::OfKey(kKeySpace));
    restart.AddBinding(Binding::OfKey(53)); // R
    set.listenOptions.allowDuplicates = false;
    set.listenOptions.keepReplacedBinding = false;
    set.listenOptions.acceptModifierKeys = false;
    int filtered = 0;
    set.listenOptions.filter = [&](Action& action, const Binding& found) {
        ++filtered;
        if (found == Binding::OfKey(kKeyEscape))
        {
            action.StopListening();
            return false;
        }
        return true;
    };
    const std::vector<std::string> before = Names(jump);
    auto pressAndUpdate = [](int32_t code) {
        GetKeyboard().SetKey(code, true);
        UpdateInputKit();
        GetKeyboard().SetKey(code, false);
        UpdateInputKit();
    };

    jump.ListenForBindingReplacing(jump.Bindings()[1]);
    pressAndUpdate(304); // left shift: a modifier alone
    pressAndUpdate(114); // R: restart has it
    EXPECT_TRUE(jump.IsListening());
    EXPECT_EQ(filtered, 0) << "passed over before the filter";
    pressAndUpdate(27);
    EXPECT_FALSE(jump.IsListening()) << "Escape stops the listening";
    EXPECT_EQ(Names(jump), before);

    set.listenOptions.keepReplacedBinding = true;
    jump.ListenForBindingReplacing(jump.Bindings()[1]);
    pressAndUpdate(102); // F
    EXPECT_EQ(Names(jump), (std::vector<std::string>{"Up Arrow", "Space", "F"}));
    EXPECT_EQ(filtered, 2);
}

// The saved record, byte by byte: "BIND", version 2, the action count, then per action its
// name's byte count and bytes, its binding count, and per binding its kind and number.
TEST_F(InputKitTest, SavedTextIsTheHandLaidRecord)
{
    ActionSet set;
    Action& jump = set.CreateAction("jump");
    jump.AddBinding(Binding::OfKey(kKeySpace));
    jump.AddBinding(Binding::OfControl(kAction1));
    set.CreateAction("up");
    const Record expected = Record().Raw("BIND").Int(2).Int(2).Name("jump").Int(2).Int(1).Int(76).Int(2).Int(19).Name("up").Int(0);
    EXPECT_EQ(set.Save(), expected.Base64());
    EXPECT_EQ(set.Save(), "QklORAIAAAACAAAABAAAAGp1bXACAAAAAQAAAEwAAAACAAAAEwAAAAIAAAB1cAAAAAA=");
}

TEST_F(InputKitTest, LoadRestoresEveryBindingAndSkipsUnknownActions)
{
    ActionSet saved;
    Action& left = saved.CreateAction("left");
    left.AddBinding(Binding::OfKey(kKeyLeftArrow));
    left.AddBinding(Binding::OfKey(kKeyZ));
    for (int32_t control : {kDPadLeft, kLeftStickLeft, kRightStickLeft, kPause, kMenu, kLeftTrigger})
        left.AddBinding(Binding::OfControl(control));
    saved.CreateAction("gone").AddBinding(Binding::OfKey(kKeyA));

    ActionSet loaded;
    Action& target = loaded.CreateAction("left");
    target.AddBinding(Binding::OfKey(kKeyA));
    Action& other = loaded.CreateAction("other");
    other.AddBinding(Binding::OfKey(kKeyReturn));
    ASSERT_TRUE(loaded.Load(saved.Save()));
    EXPECT_EQ(target.Bindings(), left.Bindings());
    EXPECT_EQ(Names(other), (std::vector<std::string>{"Return"}));
    EXPECT_EQ(loaded.Find("gone"), nullptr);
}

TEST_F(InputKitTest, ADamagedTextChangesNothingAndWarnsOnce)
{
    ActionSet set;
    Action& jump = set.CreateAction("jump");
    jump.AddBinding(Binding::OfKey(kKeySpace));
    const Record good = Record().Raw("BIND").Int(2).Int(1).Name("jump").Int(2).Int(1).Int(53).Int(2).Int(20);
    std::vector<std::pair<std::string, std::string>> damaged = {
        {"wrong magic", Record().Raw("BINE").Int(2).Int(0).Base64()},
        {"wrong version", Record().Raw("BIND").Int(3).Int(0).Base64()},
        {"action count 2^31", Record().Raw("BIND").Int(2).Int(int64_t(1) << 31).Base64()},
        {"action count 257", Record().Raw("BIND").Int(2).Int(257).Base64()},
        {"name 2^31 bytes", Record().Raw("BIND").Int(2).Int(1).Int(int64_t(1) << 31).Base64()},
        {"name 257 bytes", Record().Raw("BIND").Int(2).Int(1).Name(std::string(257, 'a')).Int(0).Base64()},
        {"binding count 2^31", Record().Raw("BIND").Int(2).Int(1).Name("jump").Int(int64_t(1) << 31).Base64()},
        {"binding count 65", Record().Raw("BIND").Int(2).Int(1).Name("jump").Int(65).Base64()},
        {"unknown kind", Record().Raw("BIND").Int(2).Int(1).Name("jump").Int(1).Int(3).Int(1).Base64()},
        {"unknown key", Record().Raw("BIND").Int(2).Int(1).Name("jump").Int(1).Int(1).Int(6).Base64()},
        {"bytes after the record", Record(good).Int(0).Base64()},
        {"not Base64", "BIND*"},
    };
    for (size_t cut = 0; cut < good.bytes.size(); ++cut)
        damaged.push_back({"cut at " + std::to_string(cut), Record{std::vector<uint8_t>(good.bytes.begin(), good.bytes.begin() + cut)}.Base64()});
    const std::string goodText = good.Base64();
    damaged.push_back({"text cut", goodText.substr(0, goodText.size() - 3)});
    for (const auto& [what, text] : damaged)
    {
        ScopedLogCapture log;
        EXPECT_FALSE(set.Load(text)) << what;
        EXPECT_EQ(log.lines.size(), 1u) << what;
        EXPECT_EQ(Names(jump), (std::vector<std::string>{"Space"})) << what;
    }
    ASSERT_TRUE(set.Load(goodText));
    EXPECT_EQ(Names(jump), (std::vector<std::string>{"R", "B"}));
}

TEST_F(InputKitTest, TheActiveDeviceIsTheLastWithInputAndRecordsItsRumble)
{
    EXPECT_EQ(GetActiveDevice().kind, ActiveDevice::kNone);
    GameController& first = Connect(1);
    GameController& second = Connect(2);
    second.SetButton(GC::kB, 1);
    first.SetAxis(GC::kLeftX, 0.2f);
    ActiveDevice device = GetActiveDevice();
    ASSERT_EQ(device.kind, ActiveDevice::kController);
    EXPECT_EQ(device.controller.get(), &first);
    device.Vibrate(0.75f);
    EXPECT_FLOAT_EQ(first.vibration.intensity, 0.75f);
    EXPECT_TRUE(first.vibration.running);
    EXPECT_EQ(second.vibration.starts, 0u);
    device.StopVibration();
    EXPECT_FALSE(first.vibration.running);
    EXPECT_EQ(first.vibration.stops, 1u);

    EXPECT_FALSE(IsTouchInputInUse());
    NoteTouchInput();
    EXPECT_TRUE(IsTouchInputInUse());
    GetActiveDevice().Vibrate(1); // no motor
    GetKeyboard().SetKey(32, true);
    EXPECT_FALSE(IsTouchInputInUse());
    EXPECT_EQ(GetActiveDevice().kind, ActiveDevice::kKeyboard);
}

TEST_F(InputKitTest, AKeyHeldWhenTheActionIsMadeIsNoPress)
{
    GetKeyboard().SetKey(32, true);
    UpdateInputKit();
    ActionSet set;
    Action& jump = set.CreateAction("jump");
    jump.AddBinding(Binding::OfKey(kKeySpace));
    UpdateInputKit();
    EXPECT_TRUE(jump.IsPressed());
    EXPECT_FALSE(jump.WasPressed());
    GetKeyboard().SetKey(32, false);
    UpdateInputKit();
    GetKeyboard().SetKey(32, true);
    UpdateInputKit();
    EXPECT_TRUE(jump.WasPressed());

    // A key that goes down after the action is made, before its first update, is its first press,
    // held or let go within the frame.
    for (const bool letGo : {false, true})
    {
        GetKeyboard().SetKey(32, false);
        UpdateInputKit();
        Action& fire = set.CreateAction(letGo ? "tap" : "fire");
        fire.AddBinding(Binding::OfKey(kKeySpace));
        GetKeyboard().SetKey(32, true);
        if (letGo)
            GetKeyboard().SetKey(32, false);
        UpdateInputKit();
        EXPECT_TRUE(fire.WasPressed()) << letGo;
        EXPECT_FALSE(fire.WasReleased()) << letGo;
    }
}

// Reading a controller finds what the previous update saw of it at once: a frame's work grows
// with the controllers, not with their square, and a press on the last of many is still seen.
TEST_F(InputKitTest, AFramesWorkAtMostDoublesWithTwiceTheControllers)
{
    ActionSet set;
    Action& jump = set.CreateAction("jump");
    jump.AddBinding(Binding::OfControl(kAction1));
    jump.AddBinding(Binding::OfControl(kDPadUp));
    Action& listener = set.CreateAction("listener");
    auto examinedInAFrame = [&](int controllers) {
        ResetInputDevices();
        ResetInputKit();
        listener.SetBindings({});
        for (int i = 0; i < controllers; ++i)
            Connect(i);
        UpdateInputKit();
        listener.ListenForBindingReplacing(Binding());
        GetControllers().back()->SetButton(GC::kA, 1);
        const uint64_t before = SeenRecordsExamined();
        UpdateInputKit();
        EXPECT_TRUE(jump.WasPressed()) << controllers;
        EXPECT_EQ(listener.Bindings(), std::vector<Binding>{Binding::OfControl(kAction1)}) << controllers;
        return SeenRecordsExamined() - before;
    };
    const uint64_t some = examinedInAFrame(400);
    const uint64_t twice = examinedInAFrame(800);
    EXPECT_GT(some, 0u);
    EXPECT_LE(twice, 2 * some);
}
