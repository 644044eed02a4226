#include "Classes/iPhone_Sensors/iPhoneMotion.h"
#include <memory>
#include <mutex>
#include "Classes/UI/VexalView.h"
#include "Classes/VexalAppController.h"
#include "Host/Input/InputDevices.h"
#include "PlatformDependent/iPhonePlayer/iPhoneTouches.h"

using host::input::MotionManager;

namespace
{
constexpr size_t kMaxAccelerationEvents = 120;

struct AccelerationQueue
{
    std::recursive_mutex mutex;
    std::vector<AccelerationEvent> events;
    Vector3f current;
    double previousTimestamp = 0;
    uint32_t frame = 0;
};
AccelerationQueue gQueue;
MotionStores gStores;
std::unique_ptr<MotionManager> gManager;
bool gGyroFeature = true;
int32_t gAccelerometerFrequency = 60;

int ContentOrientation()
{
    if (MotionOrientationQuery* query = gMotionOrientationQueryHook.Resolve(nullptr))
        return query();
    VexalAppController* app = GetAppController();
    return app && app->vexalView() ? app->vexalView()->contentOrientation() : 1;
}

Vector3f Compensated(int orientation, double x, double y, double z)
{
    float fx = (float)x, fy = (float)y;
    CompensateForOrientation(orientation, fx, fy);
    return Vector3f(fx, fy, (float)z);
}
} // namespace

void CompensateForOrientation(int orientation, float& x, float& y)
{
    const float ox = x, oy = y;
    switch (orientation)
    {
        case 2: x = -ox, y = -oy; break;
        case 3: x = -oy, y = ox; break;
        case 4: x = oy, y = -ox; break;
        default: break;
    }
}

Quaternionf CompensateForOrientation(int orientation, const Quaternionf& q)
{
    switch (orientation)
    {
        case 2: return q * Quaternionf(0, 0, 1, 0);
        case 3: return q * Quaternionf(0, 0, 0.70710677f, -0.70710677f);
        case 4: return q * Quaternionf(0, 0, -0.70710677f, -0.70710677f);
        default: return q;
    }
}

void SetGyroscopeFeatureEnabled(bool enabled) { gGyroFeature = enabled; }
void SetAccelerometerFrequency(int32_t frequency) { gAccelerometerFrequency = frequency; }
TestHook<MotionOrientationQuery> gMotionOrientationQueryHook;
MotionManager* GetMotionManager() { return gManager.get(); }

void StartMotionSensors()
{
    const bool existed = gManager != nullptr;
    if (!existed)
        gManager = std::make_unique<MotionManager>();
    if (gGyroFeature)
    {
        if (gManager->IsGyroAvailable())
        {
            gManager->StartGyroUpdates();
            gManager->gyroInterval = 0;
        }
        if (gManager->IsDeviceMotionAvailable())
        {
            gManager->motionInterval = 0;
            gManager->StartDeviceMotionUpdates();
        }
    }
    if (existed)
        return;
    if (gManager->IsAccelerometerAvailable() && gAccelerometerFrequency > 0)
    {
        gManager->accelerometerInterval = 1.0 / gAccelerometerFrequency;
        gManager->StartAccelerometerUpdates();
    }
}

void StopMotionSensors()
{
    if (gManager)
        gManager->StopAll();
    gManager.reset();
    // The next start's first sample has no earlier one: its time step is 0, not the gap to a
    // sample of the run before.
    std::lock_guard<std::recursive_mutex> lock(gQueue.mutex);
    gQueue.previousTimestamp = 0;
}

void SampleGyroAndMotion()
{
    const host::input::Vec3* gyro = gManager ? gManager->GyroData() : nullptr;
    const host::input::MotionHardware::DeviceMotion* motion = gManager ? gManager->DeviceMotion() : nullptr;
    const int o = ContentOrientation();
    gStores.unbiasedRotationRate = gyro ? Compensated(o, gyro->x, gyro->y, gyro->z) : Vector3f();
    if (motion)
    {
        const host::input::Quat& a = motion->attitude;
        gStores.attitude = CompensateForOrientation(o, Quaternionf((float)a.x, (float)a.y, (float)a.z, (float)a.w));
        gStores.rotationRate = Compensated(o, motion->rotationRate.x, motion->rotationRate.y, motion->rotationRate.z);
        gStores.userAcceleration = Compensated(o, motion->userAcceleration.x, motion->userAcceleration.y, motion->userAcceleration.z);
        gStores.gravity = Compensated(o, motion->gravity.x, motion->gravity.y, motion->gravity.z);
    }
    else
    {
        gStores.attitude = CompensateForOrientation(o, Quaternionf::identity());
        gStores.rotationRate = gStores.userAcceleration = gStores.gravity = Vector3f();
    }
}

void SampleAccelerometer()
{
    const host::input::MotionHardware::Acceleration* sample = gManager ? gManager->AccelerometerData() : nullptr;
    if (!sample)
        return;
    const Vector3f a = Compensated(ContentOrientation(), sample->value.x, sample->value.y, sample->value.z);
    QueueAccelerationEvent(a.x, a.y, a.z, sample->timestamp);
}

void QueueAccelerationEvent(float x, float y, float z, double timestamp)
{
    std::lock_guard<std::recursive_mutex> lock(gQueue.mutex);
    const uint32_t frame = iphone::GetTouchFrame();
    if (frame != gQueue.frame)
        ClearAccelerationEvents();
    if (gQueue.events.size() < kMaxAccelerationEvents)
    {
        const float delta = gQueue.previousTimestamp > 0 ? (float)(timestamp - gQueue.previousTimestamp) : 0.f;
        gQueue.events.push_back({x, y, z, delta});
    }
    gQueue.current = Vector3f(x, y, z);
    gQueue.previousTimestamp = timestamp;
    gQueue.frame = frame;
}

void ClearAccelerationEvents()
{
    std::lock_guard<std::recursive_mutex> lock(gQueue.mutex);
    gQueue.events.clear();
    gQueue.current = Vector3f();
}

Quaternionf GetMotionAttitude() { return gStores.attitude; }

bool IsGyroAvailable() { return gManager && gManager->IsGyroAvailable(); }

const MotionStores& GetMotionStores() { return gStores; }

std::vector<AccelerationEvent> GetAccelerationEvents()
{
    std::lock_guard<std::recursive_mutex> lock(gQueue.mutex);
    return gQueue.events;
}

Vector3f GetCurrentAcceleration()
{
    std::lock_guard<std::recursive_mutex> lock(gQueue.mutex);
    return gQueue.current;
}
