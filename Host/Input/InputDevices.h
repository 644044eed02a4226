#pragma once
// The device's touch, motion and game-controller objects as plain records, fed from the
// input script (or by tests) and read by the shell as it would read the platform's.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host::input
{
struct Vec3
{
    double x = 0, y = 0, z = 0;
};
struct Quat
{
    double x = 0, y = 0, z = 0, w = 1;
};

// One finger (or stylus) on the screen. Locations are in the points of `view`.
struct PlatformTouch
{
    void* view = nullptr;
    int32_t phase = 0;
    int32_t type = 0;
    double locationX = 0, locationY = 0;
    double previousX = 0, previousY = 0;
    double timestamp = 0;
    int32_t tapCount = 1;
    double force = 0, maximumPossibleForce = 0;
    double majorRadius = 0, majorRadiusTolerance = 0;
    double altitudeAngle = 0, azimuthAngle = 0;
};
typedef std::shared_ptr<PlatformTouch> TouchRef;

// The motion manager: what the hardware offers, what is running, the latest readings.
struct MotionHardware
{
    bool gyroAvailable = true, deviceMotionAvailable = true, accelerometerAvailable = true;
    std::optional<Vec3> gyroRate;
    struct DeviceMotion
    {
        Quat attitude;
        Vec3 rotationRate, userAcceleration, gravity;
    };
    std::optional<DeviceMotion> deviceMotion;
    struct Acceleration
    {
        Vec3 value;
        double timestamp = 0;
    };
    std::optional<Acceleration> acceleration;
};
MotionHardware& GetMotionHardware();

// A motion manager: polled (the legacy path reads the latest data each frame) or, when
// updates start with a handler, called once per sample as the platform delivers it.
class MotionManager
{
public:
    typedef std::function<void(const Vec3&, double timestamp)> VectorHandler;
    typedef std::function<void(const MotionHardware::DeviceMotion&, double timestamp)> MotionHandler;

    MotionManager();
    ~MotionManager();
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    bool IsGyroAvailable() const { return GetMotionHardware().gyroAvailable; }
    bool IsDeviceMotionAvailable() const { return GetMotionHardware().deviceMotionAvailable; }
    bool IsAccelerometerAvailable() const { return GetMotionHardware().accelerometerAvailable; }
    void StartGyroUpdates(VectorHandler handler = nullptr) { gyroActive = true, gyroHandler = std::move(handler); }
    void StartDeviceMotionUpdates(MotionHandler handler = nullptr) { motionActive = true, motionHandler = std::move(handler); }
    void StartAccelerometerUpdates(VectorHandler handler = nullptr) { accelerometerActive = true, accelerometerHandler = std::move(handler); }
    void StopGyroUpdates() { gyroActive = false, gyroHandler = nullptr; }
    void StopDeviceMotionUpdates() { motionActive = false, motionHandler = nullptr; }
    void StopAccelerometerUpdates() { accelerometerActive = false, accelerometerHandler = nullptr; }
    void StopAll() { StopGyroUpdates(), StopDeviceMotionUpdates(), StopAccelerometerUpdates(); }
    // Readings appear only while their updates run.
    const Vec3* GyroData() const;
    const MotionHardware::DeviceMotion* DeviceMotion() const;
    const MotionHardware::Acceleration* AccelerometerData() const;

    bool gyroActive = false, motionActive = false, accelerometerActive = false;
    double gyroInterval = -1, motionInterval = -1, accelerometerInterval = -1;
    VectorHandler gyroHandler, accelerometerHandler;
    MotionHandler motionHandler;
};

// A new sample of the device: becomes the latest reading and reaches the handlers of every
// manager whose updates of that sensor run. Timestamps are seconds since boot.
void DeliverAccelerometerSample(const Vec3& value, double timestamp);
void DeliverGyroSample(const Vec3& rate, double timestamp);
void DeliverDeviceMotionSample(const MotionHardware::DeviceMotion& motion, double timestamp);

// Each input any device takes is stamped from one counter, so readers can tell which device
// moved last. 0 is never a stamp.
uint64_t NextInputStamp();

// The hardware keyboard as the shell reports it: keys by engine key code, down or up, with a
// count of presses so a reader that polls once a frame still sees a key let go in between.
struct KeyboardDevice
{
    struct Key
    {
        bool down = false;
        uint32_t presses = 0;
    };
    std::map<int32_t, Key> keys;
    uint64_t lastInput = 0;
    void SetKey(int32_t code, bool down);
    bool IsDown(int32_t code) const;
    uint32_t Presses(int32_t code) const;
};
KeyboardDevice& GetKeyboard();

// The stamp of the latest touch the screen delivered (0: none yet).
void NoteTouchInput();
uint64_t GetLastTouchInput();

// A connected game controller. Button values are 0..1 (pressed above 0); axes -1..1.
struct GameController
{
    enum Button
    {
        kA,
        kB,
        kX,
        kY,
        kUp,
        kDown,
        kLeft,
        kRight,
        kLeftShoulder,
        kRightShoulder,
        kLeftTrigger,
        kRightTrigger,
        kButtonCount
    };
    enum Axis
    {
        kLeftX,
        kLeftY,
        kRightX,
        kRightY,
        kDpadX,
        kDpadY,
        kAxisCount
    };
    // The gamepad's element objects, as value-changed handlers name them; the direction pad
    // and the sticks are one element each.
    enum Element
    {
        kElementA,
        kElementB,
        kElementX,
        kElementY,
        kElementLeftShoulder,
        kElementRightShoulder,
        kElementLeftTrigger,
        kElementRightTrigger,
        kElementDirectionPad,
        kElementLeftThumbstick,
        kElementRightThumbstick,
    };
    // The controller's motion: whether it answers the attitude-and-rotation-rate query, and how.
    struct Motion
    {
        enum Answer
        {
            kNoAnswer,
            kYes,
            kNo
        };
        Vec3 gravity, userAcceleration, rotationRate;
        Quat attitude;
        Answer hasAttitudeAndRotationRate = kNoAnswer;
    };
    int32_t scriptId = 0;
    bool extendedGamepad = true;
    bool attachedToDevice = true;
    std::string vendorName;
    float buttons[kButtonCount] = {};
    float axes[kAxisCount] = {};
    std::optional<Motion> motion;
    std::function<void(GameController&)> pauseHandler;
    std::function<void(GameController&, Element)> valueChangedHandler;
    bool IsPressed(Button b) const { return buttons[b] > 0; }
    // Where a stick or pad axis counts as pushed in a direction.
    static constexpr float kAxisPressThreshold = 0.5f;
    // Changes that a reader polling once a frame must not miss: each press of a button, each
    // push of an axis past the threshold (per direction: 0 negative, 1 positive), each pause.
    uint32_t buttonPresses[kButtonCount] = {};
    uint32_t axisPresses[kAxisCount][2] = {};
    uint32_t pausePresses = 0;
    uint64_t lastInput = 0;
    // The platform's value-changed and pause paths: record the change, then call the handler.
    void SetButton(Button b, float value);
    void SetAxis(Axis a, float value);
    void Pause();
    // This host has no motor: the rumble asked for is recorded.
    struct Vibration
    {
        float intensity = 0;
        bool running = false;
        uint32_t starts = 0, stops = 0;
    } vibration;
    // The element a button or an axis belongs to.
    static Element ElementOfButton(Button b);
    static Element ElementOfAxis(Axis a);
};
typedef std::shared_ptr<GameController> ControllerRef;

// The platform's controller list, in connection order; the framework may be absent.
std::vector<ControllerRef>& GetControllers();
bool IsGameControllerFrameworkPresent();
// Posted on the default notification centre, the controller as the object.
extern const char* const kControllerDidConnectNotification;
extern const char* const kControllerDidDisconnectNotification;
void SetGameControllerFrameworkPresent(bool present);

// Back to a fresh device (tests).
void ResetInputDevices();
} // namespace host::input
