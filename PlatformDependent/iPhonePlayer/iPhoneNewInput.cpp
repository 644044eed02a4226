#include "PlatformDependent/iPhonePlayer/iPhoneNewInput.h"
#include <cmath>
#include <cstring>
#include <map>
#include "Classes/UI/iPhoneKeyboard.h"
#include "Classes/iPhone_Sensors/iPhoneJoysticks.h"
#include "Host/App/RunLoop.h"
#include "Host/App/Views.h"
#include "Host/Input/InputScript.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using host::input::MotionManager;
using host::input::TouchRef;

namespace iphone
{
namespace
{
using namespace host::input; // the platform's touch phases and types
constexpr int32_t kKeyTableSize = 311;

template <class Event>
void PrepareState(Event& event, uint32_t format, int32_t deviceId)
{
    std::memset(&event, 0, sizeof(event));
    event.state.header.type = FourCC("STAT");
    event.state.header.sizeInBytes = uint16_t(sizeof(Event));
    event.state.header.deviceId = uint16_t(deviceId);
    event.state.stateFormat = format;
}

template <class Event>
void QueueState(Event& event, double time)
{
    event.state.header.time = time;
    QueueInputEvent(event.state.header);
}

struct NewInputContext
{
    int32_t lastTouchId = 0;
    int32_t touchscreenId = 0;
    std::map<TouchRef, int32_t> touchIds;
    int32_t penId = 0;
    PenStateEvent pen;
    int32_t keyboardId = 0;
    KeyboardStateEvent keys;
    int32_t keyTable[kKeyTableSize] = {};
    std::shared_ptr<MotionManager> motionManager;
    std::unique_ptr<NewInput::SensorDevice> accelerometer, gyroscope, motion;
};
std::unique_ptr<NewInputContext> gContext;

double Uptime()
{
    UptimeClock* clock = gUptimeClockHook.Resolve(nullptr);
    return clock ? clock() : host::app::GetMainRunLoop().Now();
}

void FillKeyTable(int32_t (&table)[kKeyTableSize])
{
    const std::pair<int32_t, int32_t> named[] = {
        {8, 65},
        {9, 3},
        {13, 2},
        {27, 60},
        {32, 1},
        {39, 5},
        {44, 8},
        {45, 13},
        {47, 9},
        {48, 50},
        {59, 6},
        {61, 14},
        {91, 12},
        {92, 10},
        {93, 11},
        {96, 4},
        {266, 82},
        {267, 78},
        {268, 79},
        {269, 81},
        {270, 80},
        {271, 77},
        {272, 83},
        {273, 63},
        {274, 64},
        {275, 62},
        {276, 61},
        {301, 72},
        {304, 51},
        {306, 55},
        {308, 53},
        {310, 57},
    };
    for (const auto& entry : named)
        table[entry.first] = entry.second;
    for (int32_t i = 0; i < 9; ++i)
        table[49 + i] = 41 + i;
    for (int32_t i = 0; i < 26; ++i)
        table[97 + i] = 15 + i;
    for (int32_t i = 0; i < 10; ++i)
        table[256 + i] = 84 + i;
}

bool AllocateTouchId(NewInputContext& c, const TouchRef& touch, int32_t& id)
{
    if (c.touchIds.count(touch))
    {
        ErrorString("Touch was already allocated");
        return false;
    }
    // IDs run on through the negatives and skip 0; the step wraps as an unsigned one.
    id = c.lastTouchId == -1 ? 1 : int32_t(uint32_t(c.lastTouchId) + 1u);
    c.lastTouchId = id;
    c.touchIds[touch] = id;
    return true;
}

bool ReleaseTouchId(NewInputContext& c, const TouchRef& touch, int32_t& id)
{
    auto it = c.touchIds.find(touch);
    if (it == c.touchIds.end())
    {
        ErrorString("Touch was already deallocated");
        return false;
    }
    id = it->second;
    c.touchIds.erase(it);
    return true;
}

void SendPen(NewInputContext& c, const host::input::PlatformTouch& touch)
{
    if (!c.penId)
        return;
    PenStateEvent& pen = c.pen;
    switch (touch.phase)
    {
        case kTouchBegan:
        case kTouchMoved:
        case kTouchStationary: pen.buttons |= 1; break;
        case kTouchEnded:
        case kTouchCancelled: pen.buttons &= ~1u; break;
        default: ErrorString(Format("Unknown stylus event: %d", touch.phase).c_str()); break;
    }
    const Vector2f position = ConvertTouchLocation({touch.locationX, touch.locationY}, GetTouchMainView());
    pen.positionX = position.x;
    pen.positionY = position.y;
    pen.tiltX = float(std::cos(touch.altitudeAngle) * std::cos(touch.azimuthAngle));
    pen.tiltY = float(std::cos(touch.altitudeAngle) * std::sin(touch.azimuthAngle));
    // A pen that reports no maximum force reads no pressure rather than a division by zero.
    pen.pressure = touch.maximumPossibleForce > 0 ? float(touch.force / touch.maximumPossibleForce) : 0.f;
    QueueState(pen, ConvertTimestamp(touch.timestamp));
}
} // namespace

namespace NewInput
{
int32_t SensorDevice::Register(const char* type)
{
    const int32_t id = RegisterInputDevice("iOS", type, "", "", "", "", this);
    m_DeviceIds.push_back(id);
    return id;
}

int64_t SensorDevice::DeviceCommand(uint32_t code, void* buffer, int32_t bufferSize)
{
    if (code == FourCC("DSBL"))
    {
        Stop();
        return 1;
    }
    if (code == FourCC("ENBL"))
    {
        Start();
        return 1;
    }
    if (code == FourCC("QENB"))
    {
        if (bufferSize != 1)
            return -1;
        *static_cast<uint8_t*>(buffer) = IsActive() ? 1 : 0;
        return 1;
    }
    if (code == FourCC("SMPL"))
    {
        if (bufferSize != 4)
            return -1;
        float frequency;
        std::memcpy(&frequency, buffer, sizeof(frequency));
        Interval() = 1.0 / frequency;
        return 1;
    }
    return -1;
}

SensorDevice::~SensorDevice()
{
    for (int32_t id : m_DeviceIds)
        QueueDeviceRemovedEvent(id, -1);
}

AccelerometerDevice::AccelerometerDevice(std::shared_ptr<MotionManager> manager) : SensorDevice(std::move(manager))
{
    PrepareState(m_Event, FourCC("ACCL"), Register("Accelerometer"));
}

void AccelerometerDevice::Start()
{
    m_Manager->StartAccelerometerUpdates([this](const host::input::Vec3& a, double timestamp) {
        m_Event.x = float(a.x), m_Event.y = float(a.y), m_Event.z = float(a.z);
        QueueState(m_Event, ConvertTimestamp(timestamp));
    });
}

GyroscopeDevice::GyroscopeDevice(std::shared_ptr<MotionManager> manager) : SensorDevice(std::move(manager))
{
    PrepareState(m_Event, FourCC("GYRO"), Register("Gyroscope"));
}

void GyroscopeDevice::Start()
{
    m_Manager->StartGyroUpdates([this](const host::input::Vec3& rate, double timestamp) {
        m_Event.x = float(rate.x), m_Event.y = float(rate.y), m_Event.z = float(rate.z);
        QueueState(m_Event, ConvertTimestamp(timestamp));
    });
}

MotionDevice::MotionDevice(std::shared_ptr<MotionManager> manager) : SensorDevice(std::move(manager))
{
    PrepareState(m_Gravity, FourCC("GRV "), Register("Gravity"));
    PrepareState(m_Attitude, FourCC("ATTD"), Register("Attitude"));
    PrepareState(m_LinearAcceleration, FourCC("LACC"), Register("LinearAcceleration"));
}

void MotionDevice::Start()
{
    m_Manager->StartDeviceMotionUpdates([this](const host::input::MotionHardware::DeviceMotion& motion, double timestamp) {
        const double time = ConvertTimestamp(timestamp);
        m_Gravity.x = float(motion.gravity.x), m_Gravity.y = float(motion.gravity.y), m_Gravity.z = float(motion.gravity.z);
        m_Attitude.x = float(motion.attitude.x), m_Attitude.y = float(motion.attitude.y);
        m_Attitude.z = float(motion.attitude.z), m_Attitude.w = float(motion.attitude.w);
        const host::input::Vec3& user = motion.userAcceleration;
        m_LinearAcceleration.x = float(user.x), m_LinearAcceleration.y = float(user.y), m_LinearAcceleration.z = float(user.z);
        QueueState(m_LinearAcceleration, time);
        QueueState(m_Attitude, time);
        QueueState(m_Gravity, time);
    });
}
} // namespace NewInput

bool CreateNewInputContext()
{
    gContext = std::make_unique<NewInputContext>();
    return true;
}

bool InitializeNewInputContext()
{
    NewInputContext& c = *gContext;
    InputSystem::Initialize();
    StartGameControllerNotifications();

    c.motionManager = std::make_shared<MotionManager>();
    if (c.motionManager->IsAccelerometerAvailable())
        c.accelerometer = std::make_unique<NewInput::AccelerometerDevice>(c.motionManager);
    if (c.motionManager->IsGyroAvailable())
        c.gyroscope = std::make_unique<NewInput::GyroscopeDevice>(c.motionManager);
    if (c.motionManager->IsDeviceMotionAvailable())
        c.motion = std::make_unique<NewInput::MotionDevice>(c.motionManager);

    FillKeyTable(c.keyTable);
    c.keyboardId = RegisterInputDevice("iOS", "Keyboard", "", "", "", "", nullptr);
    PrepareState(c.keys, FourCC("KEYS"), c.keyboardId);

    c.touchscreenId = RegisterInputDevice("iOS", "Touchscreen", "", "", "", "", nullptr);
    c.lastTouchId = 0;

    if (IsStylusSupported())
    {
        c.penId = RegisterInputDevice("iOS", "Pen", "", "", "", "", nullptr);
        PrepareState(c.pen, FourCC("PEN "), c.penId);
    }
    return true;
}

void ShutdownNewInputContext()
{
    if (!gContext)
        return;
    NewInputContext& c = *gContext;
    c.accelerometer.reset();
    c.gyroscope.reset();
    c.motion.reset();
    if (c.motionManager)
        c.motionManager->StopAll();
    c.motionManager.reset();
    StopGameControllerNotifications();
    InputSystem::Shutdown();
    ReleaseGameControllerRecords();
    gContext.reset();
}

bool HasNewInputContext() { return gContext != nullptr; }

void SendNewInputTouches(const TouchSet& changed, const AllTouches&)
{
    if (!gContext)
        return;
    NewInputContext& c = *gContext;
    for (const TouchRef& touch : changed)
    {
        if (touch->type == kTouchStylus)
        {
            SendPen(c, *touch);
            continue;
        }
        if (touch->phase > kTouchCancelled || touch->phase < kTouchBegan)
        {
            ErrorString(Format("Unknown touch event: %d", touch->phase).c_str());
            continue;
        }
        int32_t id = 0;
        uint8_t phase = 0;
        if (touch->phase == kTouchBegan)
        {
            if (!AllocateTouchId(c, touch, id))
                continue;
            phase = 1;
        }
        else if (touch->phase == kTouchEnded || touch->phase == kTouchCancelled)
        {
            if (!ReleaseTouchId(c, touch, id))
                continue;
            phase = touch->phase == kTouchEnded ? 3 : 4;
        }
        else if (auto it = c.touchIds.find(touch); it != c.touchIds.end())
            id = it->second, phase = 2;
        else
        {
            if (!AllocateTouchId(c, touch, id))
                continue;
            phase = 1;
        }
        TouchStateEvent event;
        PrepareState(event, FourCC("TOUC"), c.touchscreenId);
        event.touchId = id;
        const Vector2f position = ConvertTouchLocation({touch->locationX, touch->locationY}, GetTouchMainView());
        event.positionX = position.x;
        event.positionY = position.y;
        event.pressure = IsForceTouchAvailable() ? float(touch->force) : 1.f;
        event.radiusX = event.radiusY = float(touch->majorRadius);
        event.phase = phase;
        event.flags = touch->type == kTouchIndirect ? 1 : 0;
        QueueState(event, ConvertTimestamp(touch->timestamp));
    }
}

void SendNewInputKey(int32_t code, bool pressed)
{
    if (!gContext || code < 0 || code >= kKeyTableSize)
        return;
    NewInputContext& c = *gContext;
    const int32_t number = c.keyTable[code];
    if (number == 0 || number / 8 > 15)
        return;
    if (pressed)
        c.keys.keys[number / 8] |= uint8_t(1u << (number % 8));
    else
        c.keys.keys[number / 8] &= uint8_t(~(1u << (number % 8)));
    QueueState(c.keys, GetInputTime());
}

void SendNewInputText(const KeyCommand& command)
{
    if (!gContext || !gContext->keyboardId)
        return;
    for (char16_t unit : Utf8ToUtf16(command.input))
        QueueGenericInputEvent(FourCC("TEXT"), gContext->keyboardId, int32_t(unit), GetInputTime());
}

double ConvertTimestamp(double timestamp) { return GetInputTime() - (Uptime() - timestamp); }

void CreateDeviceState(int32_t deviceId, uint32_t format)
{
    if (format == FourCC("IGC "))
        CreateGameControllerRecord(deviceId);
    else
        ErrorString(Format("Unknown device state: %d", int32_t(format)).c_str());
}

TestHook<UptimeClock> gUptimeClockHook;

NewInputDevices GetNewInputDevices()
{
    NewInputDevices devices;
    if (!gContext)
        return devices;
    devices.touchscreen = gContext->touchscreenId;
    devices.pen = gContext->penId;
    devices.keyboard = gContext->keyboardId;
    devices.accelerometer = gContext->accelerometer.get();
    devices.gyroscope = gContext->gyroscope.get();
    devices.motion = gContext->motion.get();
    return devices;
}

int32_t NewInputKeyNumber(int32_t code)
{
    if (code < 0 || code >= kKeyTableSize)
        return 0;
    int32_t table[kKeyTableSize] = {};
    FillKeyTable(table);
    return table[code];
}
} // namespace iphone
