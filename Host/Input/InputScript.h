#pragma once
// The input script: a text file of input events, one a line, each stamped with the
// display-link frame before which it is delivered; parser and frame-by-frame player.
#include <cstdint>
#include <string>
#include <vector>

namespace host::input
{
enum class ScriptEventKind
{
    kTouch,
    kKey,
    kControllerConnect,
    kControllerDisconnect,
    kControllerButton,
    kControllerAxis,
    kControllerPause,
    kControllerMotion,
    kAccelerometer,
    kGyro,
    kMotion,
    kKeyboardText,
    kKeyboardDone,
    kKeyboardCancel,
    kOrientation,
    kLifeCycle,
};

// Platform key-command modifier flags.
enum : uint32_t
{
    kModifierCapsLock = 0x10000,
    kModifierShift = 0x20000,
    kModifierControl = 0x40000,
    kModifierAlternate = 0x80000,
    kModifierCommand = 0x100000,
    kModifierNumericPad = 0x200000,
};

// Platform touch phases and types.
enum : int32_t
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCancelled = 4,
    kTouchDirect = 0,
    kTouchIndirect = 1,
    kTouchStylus = 2,
};

struct ScriptEvent
{
    uint64_t frame = 0;
    int line = 0;
    ScriptEventKind kind = ScriptEventKind::kTouch;
    // Touch: phase and the script's touch id; controller: id. Orientation: the value.
    int32_t phase = 0;
    int32_t id = 0;
    float x = 0, y = 0;
    int32_t taps = 1;
    float force = 0, maxForce = 0; // maxForce 0: the touch reads no force
    int32_t touchType = kTouchDirect;
    float radius = 0;
    float altitude = 0, azimuth = 0;
    // Key: the command's input ("up", "down", "left", "right", "escape" stand for the
    // platform's arrow and escape inputs); keyboard text; controller vendor; element or
    // life-cycle name.
    std::string text;
    std::string name;
    uint32_t modifiers = 0;
    bool extended = true, attached = true;
    float value = 0;
    // Sensor vectors: accelerometer / gyro in v[0]; motion (of the device or a controller):
    // gravity, user acceleration, rotation rate, attitude (x, y, z, w).
    float v[4][4] = {};
    // Controller motion given neither rotation rate nor attitude: its attitude is derived.
    bool derivedAttitude = false;
    double timestamp = -1; // seconds; negative: derived from the frame
};

// The view touches land in, in points, as it stands in portrait (the default screen's); a
// touch must lie inside it in portrait or in landscape, as the script may turn the device.
struct TouchArea
{
    float width = 375, height = 667;
};

// Parses the whole text; on the first malformed line returns false with
// "FILE:LINE: message" in the error.
bool ParseInputScript(const std::string& text, const std::string& fileName, std::vector<ScriptEvent>& events, std::string* error,
                      const TouchArea& area = TouchArea());
// Reads and parses a file; an unreadable file is an error naming it.
bool LoadInputScript(const std::string& path, std::vector<ScriptEvent>& events, std::string* error, const TouchArea& area = TouchArea());

// What receives the events; the shell implements it with its views' own callbacks.
class ScriptEventSink
{
public:
    virtual ~ScriptEventSink() = default;
    virtual void Deliver(const ScriptEvent& event) = 0;
};

// Hands out events in file order, frame by frame. Frames may repeat or skip; every
// event stamped at or before the given frame that was not handed out yet is delivered.
class ScriptPlayer
{
public:
    void SetEvents(std::vector<ScriptEvent> events);
    const std::vector<ScriptEvent>& GetEvents() const { return m_Events; }
    // Returns the number delivered.
    size_t DeliverThrough(uint64_t frame, ScriptEventSink& sink);
    bool IsFinished() const { return m_Next >= m_Events.size(); }

private:
    std::vector<ScriptEvent> m_Events;
    size_t m_Next = 0;
};
} // namespace host::input
