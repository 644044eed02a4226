#pragma once
// The motion sensors of the legacy input: gyroscope, device motion and accelerometer,
// sampled once per frame into the content orientation's frame of reference.
#include <cstdint>
#include <vector>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/TestHook.h"

namespace host::input
{
class MotionManager;
}

struct AccelerationEvent
{
    float x, y, z;
    float deltaTime;
};

void StartMotionSensors();
void StopMotionSensors();
void SampleGyroAndMotion();
void SampleAccelerometer();
void QueueAccelerationEvent(float x, float y, float z, double timestamp);
void ClearAccelerationEvents();
Quaternionf GetMotionAttitude();
bool IsGyroAvailable();

// The stores the engine input reads.
struct MotionStores
{
    Vector3f unbiasedRotationRate, rotationRate, gravity, userAcceleration;
    Quaternionf attitude;
};
const MotionStores& GetMotionStores();
std::vector<AccelerationEvent> GetAccelerationEvents();
Vector3f GetCurrentAcceleration();

// Start-up inputs: the gyroscope feature flag (process entry), the player setting
// "accelerometerFrequency" (60 until set) and the content orientation (the main view's
// unless a query is set).
void SetGyroscopeFeatureEnabled(bool enabled);
void SetAccelerometerFrequency(int32_t frequency);
typedef int MotionOrientationQuery();
// The interface orientation the motion is reported in; the main screen's unless set (tests).
extern TestHook<MotionOrientationQuery> gMotionOrientationQueryHook;
host::input::MotionManager* GetMotionManager();

// Orientation compensation of a vector's x and y, and of an attitude.
void CompensateForOrientation(int orientation, float& x, float& y);
Quaternionf CompensateForOrientation(int orientation, const Quaternionf& q);
