#pragma once
// The devices of the new input system and the event buffer it reads: platform back ends
// register devices with a JSON description and queue little-endian event records.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "events are little-endian records laid over memory");

// A four-character code, first character in the most significant byte ("STAT" is 0x53544154).
constexpr uint32_t FourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

#pragma pack(push, 1)
struct InputEventHeader
{
    uint32_t type;
    uint16_t sizeInBytes;
    uint16_t deviceId;
    uint32_t eventId; // assigned when queued
    double time;
};
struct StateEventHeader
{
    InputEventHeader header;
    uint32_t stateFormat;
};
struct DeltaStateEventHeader
{
    InputEventHeader header;
    uint32_t stateFormat;
    uint32_t stateOffset;
};
// The generic event: one 4-byte value after the header ("TEXT" carries a UTF-16 unit).
struct GenericInputEvent
{
    InputEventHeader header;
    int32_t value;
};
#pragma pack(pop)
static_assert(sizeof(InputEventHeader) == 20 && sizeof(StateEventHeader) == 24 && sizeof(DeltaStateEventHeader) == 28 && sizeof(GenericInputEvent) == 24);

enum : uint32_t
{
    // The header must fit: the queue writes the event ID into it.
    kMinInputEventSize = sizeof(InputEventHeader),
    kMaxInputEventSize = 1024,
    kMaxDeltaPayloadSize = kMaxInputEventSize - sizeof(DeltaStateEventHeader), // 996
    kMaxInputDeviceRegistrations = 65535,
    kInputEventBufferSize = 8192, // the background queue's bytes and the main-thread buffer's first size
    kInputPollsPerSecond = 60,
};

// A device's callbacks object: answers commands and, when it asks for it, is polled from
// the input system's own thread.
class InputDeviceCallbacks
{
public:
    // Command code, buffer and its size -> 1 handled, -1 not handled.
    virtual int64_t DeviceCommand(uint32_t code, void* buffer, int32_t bufferSize) { return -1; }
    virtual void Poll() {}
    // Non-zero: the polling thread calls Poll about 60 times a second.
    virtual int32_t IsPollingWanted() { return 0; }
    virtual ~InputDeviceCallbacks() = default;
};

class InputDeviceRegistry
{
public:
    // The next device ID (from 1), or 0 once every ID was handed out.
    int32_t Add(const core::string& descriptionJson, InputDeviceCallbacks* callbacks);
    void Remove(int32_t deviceId);
    bool Contains(int32_t deviceId) const;
    core::string GetDescription(int32_t deviceId) const;
    InputDeviceCallbacks* GetCallbacks(int32_t deviceId) const;
    // Devices registered and not removed.
    int32_t GetDeviceCount() const;
    // How many devices the polling thread calls.
    int32_t GetPolledDeviceCount() const;
};
InputDeviceRegistry& GetInputDeviceRegistry();

// Builds the description of a device and adds it; `capabilities` (JSON text) is left out
// when empty. Returns the device ID, 0 on failure.
int32_t RegisterInputDevice(const char* interfaceName, const char* type, const char* product, const char* manufacturer, const char* serial,
                            const char* version, InputDeviceCallbacks* callbacks, const char* capabilities = "");

// Assigns the event ID (also written into `event`) and queues the event: into the main-thread
// buffer at a 4-byte aligned position on the main thread, into the background queue on any
// other. Events shorter than the header or longer than 1024 bytes are refused, except longer
// "STAT" events, which go out as "DLTA" events of at most 996 state bytes each. False when the
// event was refused (a full background queue refuses it too).
bool QueueInputEvent(InputEventHeader& event);
// A 24-byte event of the type with one value.
bool QueueGenericInputEvent(uint32_t type, int32_t deviceId, int32_t value, double time);
// "DREM" for a device that was handed out (1 up to the registrations); the device stops being
// polled and leaves the registry. A negative time is the current one.
void QueueDeviceRemovedEvent(int32_t deviceId, double time);

// The input system's time: seconds since the first query, on the installed input script
// player's clock (the run loop's in the player), else a steady clock; it restarts at 0 when
// the player changes.
double GetInputTime();

namespace InputSystem
{
// Prints that the system is up and clears the shut-down flag.
void Initialize();
// Sets the shut-down flag and stops the polling thread, waiting for it.
void Shutdown();
bool IsShutDown();

// One cycle of the polling thread: every polled device that wants it is polled, under the
// registry's read lock. The thread runs it 60 times a second.
void PollDevicesOnce();
bool IsPollingThreadRunning();
// Seconds the polling thread waits after a cycle that began at `cycleStart`; 0 once late.
double PollingWaitSeconds(double cycleStart, double now);
} // namespace InputSystem

// The consumer side: every queued event since the last call, back to back, in queue order
// (the main-thread buffer and the background queue merged by event ID).
dynamic_array<uint8_t> TakeQueuedInputEvents();
// Events in the main-thread buffer and events ever put into the background queue.
int32_t GetMainThreadInputEventCount();
// The main-thread buffer as the reader finds it: events at 4-byte aligned positions.
const uint8_t* GetMainThreadInputBuffer(int32_t* bytesUsed);
int64_t GetBackgroundInputEventCount();

// Empty registry, buffers, event IDs and time origin; stops the polling thread (tests).
void ResetInputDeviceRegistry();
