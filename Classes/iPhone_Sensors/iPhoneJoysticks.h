#pragma once
// Game controllers, two ways: the legacy path polls every connected controller once a frame
// onto the input manager's joystick keys and axes; the new input system gets one device per
// controller and a state event whenever one of its elements changes.
#include <cstdint>
#include <string>
#include <vector>
#include "Host/Input/InputDevices.h"
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/TestHook.h"

void UpdateJoysticks();
int32_t GetJoystickCount();
void GetJoystickName(int32_t index, char* buffer, int32_t bufferSize);
void GetJoystickNames(std::vector<core::string>& names);
// The clock of the motion derived from gravity: the main run loop's unless set.
typedef double JoystickClock();
extern TestHook<JoystickClock> gJoystickClockHook;
// Back to a process that has not polled yet (tests).
void ResetJoysticks();

// ---- New input ----
#pragma pack(push, 1)
struct GameControllerStateEvent
{
    StateEventHeader state; // "STAT", 108, format "IGC "
    uint32_t buttons;       // bit n = button n pressed
    float buttonValues[16];
    float axes[4]; // left x, left y, right x, right y
};
#pragma pack(pop)
static_assert(sizeof(GameControllerStateEvent) == 108);

// New-input button numbers.
enum GameControllerButton
{
    kGCButtonUp = 0,
    kGCButtonDown = 1,
    kGCButtonLeft = 2,
    kGCButtonRight = 3,
    kGCButtonLeftShoulder = 6,
    kGCButtonRightShoulder = 7,
    kGCButtonLeftTrigger = 8,
    kGCButtonRightTrigger = 9,
    kGCButtonX = 10,
    kGCButtonY = 11,
    kGCButtonA = 12,
    kGCButtonB = 13,
    kGCButtonPause = 14,
};

// Loads the framework, registers the connected controllers and observes connect and disconnect.
void StartGameControllerNotifications();
void RefreshGameControllers();
void BindControllerElements(int32_t deviceId);
void OnControllerElementChanged(host::input::GameController& controller, host::input::GameController::Element element);
// Removes both observers.
void StopGameControllerNotifications();
// Creates (or resets: no controller, empty element map) the record of a device with a
// fresh all-zero state event.
void CreateGameControllerRecord(int32_t deviceId);
// The record's state event, null without one.
const GameControllerStateEvent* FindGameControllerState(int32_t deviceId);
std::vector<int32_t> GetGameControllerDeviceIds();
// Frees every record (releasing the controllers).
void ReleaseGameControllerRecords();
