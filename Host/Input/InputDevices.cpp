#include "Host/Input/InputDevices.h"
#include <algorithm>

namespace host::input
{
namespace
{
MotionHardware gHardware;
std::vector<ControllerRef> gControllers;
bool gFrameworkPresent = true;
std::vector<MotionManager*> gManagers;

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
}
} // namespace host::input
