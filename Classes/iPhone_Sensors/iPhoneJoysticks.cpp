#include "Classes/iPhone_Sensors/iPhoneJoysticks.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>
#include "Classes/ShellAssert.h"
#include "Host/App/NotificationCenter.h"
#include "Host/App/RunLoop.h"
#include "Host/Input/InputDevices.h"
#include "PlatformDependent/iPhonePlayer/iPhoneHardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/iPhoneNewInput.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"

using host::input::ControllerRef;
using host::input::GameController;

namespace
{
enum
{
    BTN_COUNT = 17,
    kPauseFlagCount = 4,
};

struct Quatd
{
    double x, y, z, w;
};

struct JoystickState
{
    bool loaded = false;
    bool pauseFlags[kPauseFlagCount] = {};
    int32_t aggregatedCodes[BTN_COUNT] = {};
    bool aggregatedPressed[BTN_COUNT] = {};
    // Shared by every controller whose motion has no attitude of its own.
    Quatd previousAttitude{0, 0, 0, 1};
    double previousTime = 0;
};
JoystickState gJoy;

double Now()
{
    JoystickClock* clock = gJoystickClockHook.Resolve(nullptr);
    return clock ? clock() : host::app::GetMainRunLoop().Now();
}

void ReportAggregatedJoystickButton(int buttonNum)
{
    if (!(buttonNum < BTN_COUNT))
    {
        ShellAssertionFailure("Classes/iPhone_Sensors", 440, "buttonNum < BTN_COUNT");
        return;
    }
    gJoy.aggregatedPressed[buttonNum] = true;
}

void SetAxis(int32_t joystick, int32_t axis, float value)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetJoystickAxis(joystick, axis, value);
}

void ReportButton(int32_t joystick, int button, const GameController& pad, GameController::Button element)
{
    char name[64];
    std::snprintf(name, sizeof(name), "joystick %d button %d", joystick, button);
    const bool pressed = pad.IsPressed(element);
    ReportLegacyKeyState(KeyCodeFromName(name), pressed);
    SetAxis(joystick, button, pad.buttons[element]);
    if (pressed)
        ReportAggregatedJoystickButton(button);
}

// The shortest rotation from gravity to straight down the screen, (0, 0, -1).
Quatd AttitudeFromGravity(const host::input::Vec3& gravity)
{
    const Quatd identity{0, 0, 0, 1};
    const double gl = std::sqrt(gravity.x * gravity.x + gravity.y * gravity.y + gravity.z * gravity.z);
    if (gl < 1.1920929e-7)
        return identity;
    const double gx = gravity.x / gl, gy = gravity.y / gl, gz = gravity.z / gl;
    const double tz = -1;
    const double d = gz * tz;
    if (d >= 0.999999)
        return identity;
    if (d < -0.999999)
        return {0, 0, 1, 0};
    const double s = std::sqrt(2 * (1 + d));
    // g x t with t = (0, 0, -1)
    Quatd q{gy * tz / s, -gx * tz / s, 0, s / 2};
    const double ql = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return {q.x / ql, q.y / ql, q.z / ql, q.w / ql};
}

Quatd Multiply(const Quatd& a, const Quatd& b)
{
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

void ReportMotionAxes(int32_t j, const GameController::Motion& motion)
{
    const host::input::Vec3* vectors[] = {&motion.gravity, &motion.userAcceleration};
    for (int i = 0; i < 2; ++i)
    {
        SetAxis(j, 15 + 3 * i, (float)vectors[i]->x);
        SetAxis(j, 16 + 3 * i, (float)vectors[i]->y);
        SetAxis(j, 17 + 3 * i, (float)vectors[i]->z);
    }
    host::input::Vec3 rate = motion.rotationRate;
    Quatd attitude{motion.attitude.x, motion.attitude.y, motion.attitude.z, motion.attitude.w};
    if (motion.hasAttitudeAndRotationRate == GameController::Motion::kNo)
    {
        const Quatd q = AttitudeFromGravity(motion.gravity);
        const Quatd& p = gJoy.previousAttitude;
        const double n = p.x * p.x + p.y * p.y + p.z * p.z + p.w * p.w;
        const Quatd r = Multiply({-p.x / n, -p.y / n, -p.z / n, p.w / n}, q);
        const double first = std::atan2(2 * (r.w * r.x + r.y * r.z), 1 - 2 * (r.x * r.x + r.y * r.y));
        const double second = std::asin(std::clamp(2 * (r.w * r.y - r.z * r.x), -1.0, 1.0));
        const double third = std::atan2(2 * (r.w * r.z + r.x * r.y), 1 - 2 * (r.y * r.y + r.z * r.z));
        const double now = Now();
        // Two polls at one instant have no rate to speak of.
        const double scale = now != gJoy.previousTime ? 1 / (gJoy.previousTime - now) : 0;
        rate = {first * scale, second * scale, third * scale};
        attitude = q;
        gJoy.previousAttitude = q;
        gJoy.previousTime = now;
    }
    SetAxis(j, 21, (float)rate.x);
    SetAxis(j, 22, (float)rate.y);
    SetAxis(j, 23, (float)rate.z);
    SetAxis(j, 24, (float)attitude.x);
    SetAxis(j, 25, (float)attitude.y);
    SetAxis(j, 26, (float)attitude.z);
    SetAxis(j, 27, (float)attitude.w);
}

int ControllerIndex(const GameController& pad)
{
    const std::vector<ControllerRef>& list = host::input::GetControllers();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &pad)
            return (int)i;
    return -1;
}
} // namespace

void UpdateJoysticks()
{
    if (!host::input::IsGameControllerFrameworkPresent())
        return;
    if (!gJoy.loaded)
    {
        gJoy.loaded = true;
        for (int i = 0; i < BTN_COUNT; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof(name), "joystick button %d", i);
            gJoy.aggregatedCodes[i] = KeyCodeFromName(name);
        }
    }
    std::fill(std::begin(gJoy.aggregatedPressed), std::end(gJoy.aggregatedPressed), false);
    const std::vector<ControllerRef> list = host::input::GetControllers();
    for (size_t index = 0; index < list.size(); ++index)
    {
        GameController& pad = *list[index];
        const int32_t j = (int32_t)index + 1;
        if (!pad.pauseHandler)
            pad.pauseHandler = [](GameController& which) {
                const int at = ControllerIndex(which);
                if (at >= 0 && at < kPauseFlagCount)
                    gJoy.pauseFlags[at] = !gJoy.pauseFlags[at];
            };
        if (pad.extendedGamepad)
        {
            SetAxis(j, 0, pad.axes[GameController::kLeftX]);
            SetAxis(j, 1, -pad.axes[GameController::kLeftY]);
            SetAxis(j, 2, pad.axes[GameController::kRightX]);
            SetAxis(j, 3, -pad.axes[GameController::kRightY]);
        }
        else
        {
            SetAxis(j, 0, pad.axes[GameController::kDpadX]);
            SetAxis(j, 1, -pad.axes[GameController::kDpadY]);
        }
        ReportButton(j, 4, pad, GameController::kUp);
        ReportButton(j, 5, pad, GameController::kRight);
        ReportButton(j, 6, pad, GameController::kDown);
        ReportButton(j, 7, pad, GameController::kLeft);
        ReportButton(j, 8, pad, GameController::kLeftShoulder);
        ReportButton(j, 9, pad, GameController::kRightShoulder);
        if (pad.extendedGamepad)
        {
            ReportButton(j, 10, pad, GameController::kLeftTrigger);
            ReportButton(j, 11, pad, GameController::kRightTrigger);
        }
        ReportButton(j, 12, pad, GameController::kY);
        ReportButton(j, 13, pad, GameController::kB);
        ReportButton(j, 14, pad, GameController::kA);
        ReportButton(j, 15, pad, GameController::kX);
        if (pad.motion)
            ReportMotionAxes(j, *pad.motion);

        const bool paused = index < kPauseFlagCount && gJoy.pauseFlags[index];
        char name[64];
        std::snprintf(name, sizeof(name), "joystick %d button %d", j, 0);
        ReportLegacyKeyState(KeyCodeFromName(name), paused);
        if (paused)
            ReportAggregatedJoystickButton(0);
        if (index < kPauseFlagCount)
            gJoy.pauseFlags[index] = false;
    }
    for (int i = 0; i < BTN_COUNT; ++i)
        ReportLegacyKeyState(gJoy.aggregatedCodes[i], gJoy.aggregatedPressed[i]);
}

int32_t GetJoystickCount()
{
    return host::input::IsGameControllerFrameworkPresent() ? (int32_t)host::input::GetControllers().size() : 0;
}

void GetJoystickName(int32_t index, char* buffer, int32_t bufferSize)
{
    if (!buffer || bufferSize <= 0)
        return;
    if (index < 0 || index >= GetJoystickCount())
    {
        std::snprintf(buffer, (size_t)bufferSize, "unknown");
        return;
    }
    const GameController& pad = *host::input::GetControllers()[(size_t)index];
    const char* connection = pad.vendorName.find("Forwarded") != std::string::npos ? "unknown" : pad.attachedToDevice ? "wired"
                                                                                                                      : "wireless";
    std::snprintf(buffer, (size_t)bufferSize, "[%s,%s] joystick %d by %s", pad.extendedGamepad ? "extended" : "basic", connection, index + 1, pad.vendorName.c_str());
}

void GetJoystickNames(std::vector<core::string>& names)
{
    names.clear();
    for (int32_t i = 0; i < GetJoystickCount(); ++i)
    {
        char buffer[128];
        GetJoystickName(i, buffer, sizeof(buffer));
        names.push_back(core::string(buffer));
    }
}

TestHook<JoystickClock> gJoystickClockHook;

void ResetJoysticks() { gJoy = JoystickState(); }

// ---- New input ----
namespace
{
enum ElementKind
{
    kKindButton = 0,
    kKindDirectionPad = 1,
    kKindThumbstick = 3,
};

struct ControllerRecord
{
    ControllerRef controller;
    GameControllerStateEvent state{};
    std::map<GameController::Element, std::pair<int32_t, int32_t>> elements;
    bool visited = false;
};

struct NewInputControllers
{
    std::unordered_map<int32_t, ControllerRecord> records;
    host::app::NotificationCenter::ObserverId connectObserver = 0, disconnectObserver = 0;
};
NewInputControllers gNew;

struct Capabilities
{
    int32_t controllerType;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(controllerType, "controllerType");
    }
};

core::string CapabilitiesJSON(bool extended)
{
    Capabilities capabilities{extended ? 1 : 0};
    JSONWrite writer;
    writer.TransferRoot(capabilities);
    core::string json;
    writer.OutputToString(json, false);
    return json;
}

ControllerRecord* FindRecord(const GameController& controller, int32_t* deviceId = nullptr)
{
    for (auto& entry : gNew.records)
        if (entry.second.controller.get() == &controller)
        {
            if (deviceId)
                *deviceId = entry.first;
            return &entry.second;
        }
    return nullptr;
}

void SetButton(GameControllerStateEvent& state, int32_t index, bool pressed, float value)
{
    if (pressed)
        state.buttons |= 1u << index;
    else
        state.buttons &= ~(1u << index);
    state.buttonValues[index] = value;
}

void QueueState(GameControllerStateEvent& state)
{
    state.state.header.time = GetInputTime();
    QueueInputEvent(state.state.header);
}
} // namespace

void CreateGameControllerRecord(int32_t deviceId)
{
    ControllerRecord& record = gNew.records[deviceId];
    record.controller.reset();
    record.elements.clear();
    record.state = GameControllerStateEvent{};
    record.state.state.header.type = FourCC("STAT");
    record.state.state.header.sizeInBytes = sizeof(GameControllerStateEvent);
    record.state.state.header.deviceId = uint16_t(deviceId);
    record.state.state.stateFormat = FourCC("IGC ");
}

const GameControllerStateEvent* FindGameControllerState(int32_t deviceId)
{
    auto it = gNew.records.find(deviceId);
    return it == gNew.records.end() ? nullptr : &it->second.state;
}

std::vector<int32_t> GetGameControllerDeviceIds()
{
    std::vector<int32_t> ids;
    for (const auto& entry : gNew.records)
        ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    return ids;
}

void ReleaseGameControllerRecords() { gNew.records.clear(); }

void StartGameControllerNotifications()
{
    if (!host::input::IsGameControllerFrameworkPresent())
        return;
    RefreshGameControllers();
    host::app::NotificationCenter& center = host::app::GetDefaultNotificationCenter();
    if (!gNew.connectObserver)
        gNew.connectObserver = center.AddObserver(host::input::kControllerDidConnectNotification, [](const host::app::Notification&) { RefreshGameControllers(); });
    if (!gNew.disconnectObserver)
        gNew.disconnectObserver =
            center.AddObserver(host::input::kControllerDidDisconnectNotification, [](const host::app::Notification&) { RefreshGameControllers(); });
}

void StopGameControllerNotifications()
{
    host::app::NotificationCenter& center = host::app::GetDefaultNotificationCenter();
    for (auto* observer : {&gNew.connectObserver, &gNew.disconnectObserver})
    {
        if (*observer)
            center.RemoveObserver(*observer);
        *observer = 0;
    }
}

void RefreshGameControllers()
{
    if (!host::input::IsGameControllerFrameworkPresent())
        return;
    for (auto& entry : gNew.records)
        entry.second.visited = false;
    const std::vector<ControllerRef> list = host::input::GetControllers();
    for (const ControllerRef& controller : list)
    {
        if (ControllerRecord* record = FindRecord(*controller))
        {
            record->visited = true;
            continue;
        }
        const core::string capabilities = CapabilitiesJSON(controller->extendedGamepad);
        const char* product = controller->vendorName.empty() ? "Unknown" : controller->vendorName.c_str();
        const int32_t deviceId = RegisterInputDevice("iOS", "iOSGameController", product, "", "", "", nullptr, capabilities.c_str());
        if (deviceId == 0)
            continue;
        iphone::CreateDeviceState(deviceId, FourCC("IGC "));
        ControllerRecord& record = gNew.records[deviceId];
        record.controller = controller;
        record.visited = true;
        BindControllerElements(deviceId);
    }
    for (auto it = gNew.records.begin(); it != gNew.records.end();)
    {
        if (it->second.visited)
        {
            ++it;
            continue;
        }
        QueueDeviceRemovedEvent(it->first, -1);
        it = gNew.records.erase(it);
    }
}

void BindControllerElements(int32_t deviceId)
{
    auto it = gNew.records.find(deviceId);
    if (it == gNew.records.end() || !it->second.controller)
        return;
    ControllerRecord& record = it->second;
    GameController& pad = *record.controller;
    pad.pauseHandler = [deviceId](GameController&) {
        auto found = gNew.records.find(deviceId);
        if (found == gNew.records.end())
            return;
        GameControllerStateEvent& state = found->second.state;
        // One platform pause is one press and one release.
        SetButton(state, kGCButtonPause, true, 1.f);
        QueueState(state);
        SetButton(state, kGCButtonPause, false, 0.f);
        QueueState(state);
    };
    typedef GameController G;
    record.elements = {{G::kElementA, {kKindButton, kGCButtonA}},
                       {G::kElementX, {kKindButton, kGCButtonX}},
                       {G::kElementB, {kKindButton, kGCButtonB}},
                       {G::kElementY, {kKindButton, kGCButtonY}},
                       {G::kElementLeftShoulder, {kKindButton, kGCButtonLeftShoulder}},
                       {G::kElementRightShoulder, {kKindButton, kGCButtonRightShoulder}},
                       {G::kElementDirectionPad, {kKindDirectionPad, 0}}};
    if (pad.extendedGamepad)
    {
        record.elements[G::kElementLeftTrigger] = {kKindButton, kGCButtonLeftTrigger};
        record.elements[G::kElementRightTrigger] = {kKindButton, kGCButtonRightTrigger};
        record.elements[G::kElementLeftThumbstick] = {kKindThumbstick, 4};
        record.elements[G::kElementRightThumbstick] = {kKindThumbstick, 5};
    }
    pad.valueChangedHandler = [](GameController& controller, G::Element element) { OnControllerElementChanged(controller, element); };
}

void OnControllerElementChanged(GameController& controller, GameController::Element element)
{
    ControllerRecord* record = FindRecord(controller);
    if (!record)
        return;
    auto mapped = record->elements.find(element);
    if (mapped == record->elements.end())
        return;
    GameControllerStateEvent& state = record->state;
    state.state.header.time = GetInputTime();
    const int32_t kind = mapped->second.first, index = mapped->second.second;
    // The platform element behind each kind of entry.
    static const GameController::Button kButtonOf[] = {GameController::kA, GameController::kB, GameController::kX,
                                                       GameController::kY, GameController::kLeftShoulder, GameController::kRightShoulder,
                                                       GameController::kLeftTrigger, GameController::kRightTrigger};
    switch (kind)
    {
        case kKindButton:
        {
            const GameController::Button button = kButtonOf[element];
            SetButton(state, index, controller.IsPressed(button), controller.buttons[button]);
            break;
        }
        case kKindDirectionPad:
        {
            const GameController::Button directions[] = {GameController::kUp, GameController::kDown, GameController::kLeft, GameController::kRight};
            for (int32_t i = 0; i < 4; ++i)
                SetButton(state, i, controller.IsPressed(directions[i]), controller.buttons[directions[i]]);
            break;
        }
        case kKindThumbstick:
        {
            const bool left = index == 4;
            state.axes[left ? 0 : 2] = controller.axes[left ? GameController::kLeftX : GameController::kRightX];
            state.axes[left ? 1 : 3] = controller.axes[left ? GameController::kLeftY : GameController::kRightY];
            break;
        }
        default: ErrorString("Unknown Game Controller event type"); break;
    }
    QueueInputEvent(state.state.header);
}
