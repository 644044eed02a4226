#pragma once
// The input script: a text file of input events, one a line, each stamped with the
// display-link frame before which it is delivered, and waits for scenes that make the stamps
// after them count from the frame the scene became active; parser and frame-by-frame player.
#include <cstddef>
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
    kCapture,   // name: the file name the frame is written under
    kViewSize,  // x, y: the view's new size in points, upright, as a resized window gives it
    kWaitScene, // name: the scene; never delivered, the player holds the lines after it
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

// A key line's phase: a key command, or the key let go (a keyboard that sends key-ups).
enum : int32_t
{
    kKeyPressed = 0,
    kKeyReleased = 1,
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
    // Before the script's first wait, the display-link frame; after a wait, frames after the
    // frame on which that wait was met (a "+N" stamp). A wait's line has none.
    uint64_t frame = 0;
    // How many waits come before the line.
    uint32_t waitsBefore = 0;
    // A wait's limit: frames after the previous wait was met (the run's start for the first)
    // within which its scene must become active; 0 none.
    uint64_t timeout = 0;
    int line = 0;
    ScriptEventKind kind = ScriptEventKind::kTouch;
    // Touch: phase and the script's touch id; controller: id. Orientation: the value. Key:
    // kKeyPressed or kKeyReleased.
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

// What a recorded session was played on, checked before a replay starts; a script without
// these lines plays on whatever the run is given.
struct ScriptHeader
{
    bool hasScreen = false;
    int screenWidth = 0, screenHeight = 0; // points, upright
    double screenScale = 1;
    bool hasSeed = false;
    uint64_t seed = 0;
    std::string data; // the data build's identity; empty: not given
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
                      const TouchArea& area = TouchArea(), ScriptHeader* header = nullptr);
// A script of a whole session is a few hundred kilobytes; a file past this is not a script.
constexpr size_t kMaxInputScriptBytes = size_t(64) << 20;
// Reads and parses a file; an unreadable file, a directory or one past the ceiling is an error
// naming it.
bool LoadInputScript(const std::string& path, std::vector<ScriptEvent>& events, std::string* error, const TouchArea& area = TouchArea(),
                     ScriptHeader* header = nullptr);

// What an error quotes of a script's text: at most 80 bytes, cut at a character's start and
// ended with "..."; a word of megabytes would make a line nobody can read.
std::string Excerpt(const std::string& text);

// WIDTHxHEIGHT[@SCALE], as -screen and a recording's header take it: whole points from 1 to
// 8192 a side and a scale above 0 and at most 8 that gives whole pixels; false with the reason
// (what follows "screen", e.g. "needs a width and a height from 1 to 8192 points").
bool ParseScreenSize(const char* text, int* width, int* height, double* scale, const char** reason);

// The script's own lines, which the parser reads back to the same event: the header's, an
// event's without its stamp, and a wait's.
std::string FormatScriptHeader(const ScriptHeader& header);
std::string FormatScriptEvent(const ScriptEvent& event);
std::string FormatScreen(int width, int height, double scale);

// What receives the events; the shell implements it with its views' own callbacks.
class ScriptEventSink
{
public:
    virtual ~ScriptEventSink() = default;
    virtual void Deliver(const ScriptEvent& event) = 0;
};

// Hands out events frame by frame, those of one frame in file order. Frames may repeat or
// skip; every event due at or before the given frame that was not handed out yet is
// delivered. The lines after a wait are due only once its scene became active.
class ScriptPlayer
{
public:
    void SetEvents(std::vector<ScriptEvent> events);
    const std::vector<ScriptEvent>& GetEvents() const { return m_Events; }
    // Returns the number delivered.
    size_t DeliverThrough(uint64_t frame, ScriptEventSink& sink);
    // The scene that became active on this frame. It meets the wait the script is held at when
    // it names that scene: the wait is returned, and the lines after it count from `frame`.
    const ScriptEvent* SceneActivated(const std::string& scene, uint64_t frame);
    // The wait the script is held at; null once every wait was met.
    const ScriptEvent* GetPendingWait() const;
    // Whether the pending wait's timeout has run out once `framesRun` frames have run.
    bool HasPendingWaitTimedOut(uint64_t framesRun) const;
    bool IsFinished() const;

private:
    // The lines between two waits, due from `base` once the wait before them was met.
    struct Segment
    {
        size_t next = 0, end = 0;
        bool started = false;
        uint64_t base = 0;
    };
    std::vector<ScriptEvent> m_Events;
    std::vector<Segment> m_Segments;
    std::vector<size_t> m_Waits; // the waits' indices in m_Events
    size_t m_WaitsMet = 0;
};
} // namespace host::input
