#pragma once
// The device's inputs as devices of the new input system: touchscreen, pen, keyboard,
// accelerometer, gyroscope, device motion and the game controllers, each registered with
// a description and reported through state events.
#include <cstdint>
#include <memory>
#include "Host/Input/InputDevices.h"
#include "PlatformDependent/iPhonePlayer/iPhoneHardwareKeyboard.h"
#include "PlatformDependent/iPhonePlayer/iPhoneTouches.h"
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/Utilities/TestHook.h"

#pragma pack(push, 1)
struct TouchStateEvent
{
    StateEventHeader state; // "TOUC", 60
    int32_t touchId;
    float positionX, positionY;
    float unused[2];
    float pressure;
    float radiusX, radiusY;
    uint8_t phase;
    uint8_t padding[2];
    uint8_t flags; // bit 0: indirect touch
};
struct PenStateEvent
{
    StateEventHeader state; // "PEN ", 60
    float positionX, positionY;
    float unused[2];
    float tiltX, tiltY;
    float pressure;
    float unused2;
    uint32_t buttons; // bit 0: in contact
};
struct KeyboardStateEvent
{
    StateEventHeader state; // "KEYS", 40
    uint8_t keys[16];       // bit n of the 128: key number n down
};
struct VectorStateEvent
{
    StateEventHeader state; // "ACCL", "GYRO", "GRV ", "LACC": 36
    float x, y, z;
};
struct QuaternionStateEvent
{
    StateEventHeader state; // "ATTD", 40
    float x, y, z, w;
};
#pragma pack(pop)
static_assert(sizeof(TouchStateEvent) == 60 && sizeof(PenStateEvent) == 60 && sizeof(KeyboardStateEvent) == 40);
static_assert(sizeof(VectorStateEvent) == 36 && sizeof(QuaternionStateEvent) == 40);

namespace iphone
{
namespace NewInput
{
// A motion sensor as a device that the input system switches on and off.
class SensorDevice : public InputDeviceCallbacks
{
public:
    int64_t DeviceCommand(uint32_t code, void* buffer, int32_t bufferSize) override;
    ~SensorDevice() override;
    const std::vector<int32_t>& GetDeviceIds() const { return m_DeviceIds; }

protected:
    explicit SensorDevice(std::shared_ptr<host::input::MotionManager> manager) : m_Manager(std::move(manager)) {}
    int32_t Register(const char* type);
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    virtual double& Interval() = 0;

    std::shared_ptr<host::input::MotionManager> m_Manager;
    std::vector<int32_t> m_DeviceIds;
};

class AccelerometerDevice final : public SensorDevice
{
public:
    explicit AccelerometerDevice(std::shared_ptr<host::input::MotionManager> manager);
    ~AccelerometerDevice() override { Stop(); }

private:
    void Start() override;
    void Stop() override { m_Manager->StopAccelerometerUpdates(); }
    bool IsActive() const override { return m_Manager->accelerometerActive; }
    double& Interval() override { return m_Manager->accelerometerInterval; }
    VectorStateEvent m_Event;
};

class GyroscopeDevice final : public SensorDevice
{
public:
    explicit GyroscopeDevice(std::shared_ptr<host::input::MotionManager> manager);
    ~GyroscopeDevice() override { Stop(); }

private:
    void Start() override;
    void Stop() override { m_Manager->StopGyroUpdates(); }
    bool IsActive() const override { return m_Manager->gyroActive; }
    double& Interval() override { return m_Manager->gyroInterval; }
    VectorStateEvent m_Event;
};

class MotionDevice final : public SensorDevice
{
public:
    explicit MotionDevice(std::shared_ptr<host::input::MotionManager> manager);
    ~MotionDevice() override { Stop(); }

private:
    void Start() override;
    void Stop() override { m_Manager->StopDeviceMotionUpdates(); }
    bool IsActive() const override { return m_Manager->motionActive; }
    double& Interval() override { return m_Manager->motionInterval; }
    VectorStateEvent m_Gravity;
    QuaternionStateEvent m_Attitude;
    VectorStateEvent m_LinearAcceleration;
};
} // namespace NewInput

bool CreateNewInputContext();
bool InitializeNewInputContext();
void ShutdownNewInputContext();
bool HasNewInputContext();

void SendNewInputTouches(const TouchSet& changed, const AllTouches& all);
void SendNewInputKey(int32_t code, bool pressed);
void SendNewInputText(const KeyCommand& command);
// Platform timestamp (seconds since boot) in the input system's time.
double ConvertTimestamp(double timestamp);
void CreateDeviceState(int32_t deviceId, uint32_t format);

// The system's uptime in seconds: the main run loop's clock unless set.
typedef double UptimeClock();
extern TestHook<UptimeClock> gUptimeClockHook;

// The context's devices (0 for one it has not registered).
struct NewInputDevices
{
    int32_t touchscreen = 0, pen = 0, keyboard = 0;
    NewInput::SensorDevice *accelerometer = nullptr, *gyroscope = nullptr, *motion = nullptr;
};
NewInputDevices GetNewInputDevices();
// The key number of an engine key code (0 for none).
int32_t NewInputKeyNumber(int32_t code);
} // namespace iphone
