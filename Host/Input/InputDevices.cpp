#include "Host/Input/InputDevices.h"

namespace host::input
{
namespace
{
MotionHardware gHardware;
std::vector<ControllerRef> gControllers;
bool gFrameworkPresent = true;
} // namespace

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
