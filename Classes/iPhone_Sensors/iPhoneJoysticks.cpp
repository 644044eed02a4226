#include "Classes/iPhone_Sensors/iPhoneJoysticks.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "Classes/ShellAssert.h"
#include "Host/Input/InputDevices.h"
#include "PlatformDependent/iPhonePlayer/iPhoneHardwareKeyboard.h"
#include "Runtime/Input/InputManager.h"

using host::input::ControllerRef;
using host::input::GameController;

namespace
{
enum
{
    BTN_COUNT = 17,
    kPauseFlagCount = 4,
};

struct JoystickState
{
    bool loaded = false;
    bool pauseFlags[kPauseFlagCount] = {};
    int32_t aggregatedCodes[BTN_COUNT] = {};
    bool aggregatedPressed[BTN_COUNT] = {};
};
JoystickState gJoy;

void ReportAggregatedJoystickButton(int buttonNum)
{
    if (!(buttonNum < BTN_COUNT))
    {
        ShellAssertionFailure("Classes/iPhone_Sensors", __LINE__, "buttonNum < BTN_COUNT");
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
        // Controllers of this host carry no motion.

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
    const char* connection = pad.vendorName.find("Forwarded") != std::string::npos ? "unknown" : pad.attachedToDevice ? "wired" : "wireless";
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

void ResetJoysticks() { gJoy = JoystickState(); }
