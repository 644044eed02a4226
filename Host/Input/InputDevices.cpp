#include "Host/Input/InputDevices.h"
#include <algorithm>

namespace host::input
{
namespace
{
MotionHardware gHardware;
std::vector<ControllerRef> gControllers;
bool gFrameworkPresent = true;
uint64_t gInputStamp = 0;
uint64_t gLastTouch = 0;
KeyboardDevice gKeyboard;
// Never destroyed: a manager held by another file's static may outlive this file's statics at exit.
std::vector<MotionManager*>& gManagers = *new std::vector<MotionManager*>();

// A handler may stop or start updates of any manager, so each is looked up afresh.
template <class Visit>
void ForEachManager(Visit visit)
{
    const std::vector<MotionManager*> managers = gManagers;
    for (MotionManager* manager : managers)
        if (std::find(gManagers.begin(), gManagers.end(), manager) != gManagers.end())
            visit(*manager);
}
} // namespace

const char* const kControllerDidConnectNotification = "GCControllerDidConnectNotification";
const char* const kControllerDidDisconnectNotification = "GCControllerDidDisconnectNotification";

MotionManager::MotionManager() { gManagers.push_back(this); }
MotionManager::~MotionManager() { gManagers.erase(std::find(gManagers.begin(), gManagers.end(), this)); }

void DeliverAccelerometerSample(const Vec3& value, double timestamp)
{
    gHardware.acceleration = MotionHardware::Acceleration{value, timestamp};
    ForEachManager([&](MotionManager& m) {
        if (m.accelerometerActive && m.accelerometerHandler)
            m.accelerometerHandler(value, timestamp);
    });
}

void DeliverGyroSample(const Vec3& rate, double timestamp)
{
    gHardware.gyroRate = rate;
    ForEachManager([&](MotionManager& m) {
        if (m.gyroActive && m.gyroHandler)
            m.gyroHandler(rate, timestamp);
    });
}

void DeliverDeviceMotionSample(const MotionHardware::DeviceMotion& motion, double timestamp)
{
    gHardware.deviceMotion = motion;
    ForEachManager([&](MotionManager& m) {
        if (m.motionActive && m.motionHandler)
            m.motionHandler(motion, timestamp);
    });
}

GameController::Element GameController::ElementOfButton(Button b)
{
    static const Element kElements[kButtonCount] = {kElementA, kElementB, kElementX, kElementY, kElementDirectionPad, kElementDirectionPad,
                                                    kElementDirectionPad, kElementDirectionPad, kElementLeftShoulder, kElementRightShoulder,
                                                    kElementLeftTrigger, kElementRightTrigger};
    return kElements[b];
}

GameController::Element GameController::ElementOfAxis(Axis a)
{
    return a <= kLeftY ? kElementLeftThumbstick : a <= kRightY ? kElementRightThumbstick
                                                               : kElementDirectionPad;
}

MotionHardware& GetMotionHardware() { return gHardware; }

uint64_t NextInputStamp() { return ++gInputStamp; }

void KeyboardDevice::SetKey(int32_t code, bool down)
{
    Key& key = keys[code];
    if (down && !key.down)
        ++key.presses;
    key.down = down;
    lastInput = NextInputStamp();
}

bool KeyboardDevice::IsDown(int32_t code) const
{
    auto it = keys.find(code);
    return it != keys.end() && it->second.down;
}

uint32_t KeyboardDevice::Presses(int32_t code) const
{
    auto it = keys.find(code);
    return it != keys.end() ? it->second.presses : 0;
}

KeyboardDevice& GetKeyboard() { return gKeyboard; }

void NoteTouchInput() { gLastTouch = NextInputStamp(); }
uint64_t GetLastTouchInput() { return gLastTouch; }

void GameController::SetButton(Button b, float value)
{
    if (value > 0 && buttons[b] <= 0)
        ++buttonPresses[b];
    buttons[b] = value;
    lastInput = NextInputStamp();
    if (valueChangedHandler)
        valueChangedHandler(*this, ElementOfButton(b));
}

void GameController::SetAxis(Axis a, float value)
{
    const float before = axes[a];
    if (value < -kAxisPressThreshold && before >= -kAxisPressThreshold)
        ++axisPresses[a][0];
    if (value > kAxisPressThreshold && before <= kAxisPressThreshold)
        ++axisPresses[a][1];
    axes[a] = value;
    lastInput = NextInputStamp();
    if (valueChangedHandler)
        valueChangedHandler(*this, ElementOfAxis(a));
}

void GameController::Pause()
{
    ++pausePresses;
    lastInput = NextInputStamp();
    if (pauseHandler)
        pauseHandler(*this);
}

const Vec3* MotionManager::GyroData() const
{
    return gyroActive && gHardware.gyroRate ? &*gHardware.gyroRate : nullptr;
}

const MotionHardware::DeviceMotion* MotionManager::DeviceMotion() const
{
    return motionActive && gHardware.deviceMotion ? &*gHardware.deviceMotion : nullptr;
}

const MotionHardware::Acceleration* MotionManager::AccelerometerData() const
{
    return accelerometerActive && gHardware.acceleration ? &*gHardware.acceleration : nullptr;
}

std::vector<ControllerRef>& GetControllers() { return gControllers; }
bool IsGameControllerFrameworkPresent() { return gFrameworkPresent; }
void SetGameControllerFrameworkPresent(bool present) { gFrameworkPresent = present; }

void ResetInputDevices()
{
    gHardware = MotionHardware();
    gControllers.clear();
    gFrameworkPresent = true;
    gKeyboard = KeyboardDevice();
    gLastTouch = 0;
}
} // namespace host::input
