#pragma once
// The devices of the new input system and the event buffer it reads: platform back ends
// register devices with a JSON description and queue little-endian event records.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Slot.h"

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
struct TextEvent
{
    InputEventHeader header;
    int32_t character;
};
#pragma pack(pop)
static_assert(sizeof(InputEventHeader) == 20 && sizeof(StateEventHeader) == 24 && sizeof(DeltaStateEventHeader) == 28 && sizeof(TextEvent) == 24);

enum : uint32_t
{
    kMinInputEventSize = 8,
    kMaxInputEventSize = 1024,
    kMaxDeltaPayloadSize = kMaxInputEventSize - sizeof(DeltaStateEventHeader), // 996
    kMaxInputDeviceRegistrations = 65535,
};

// A device that answers commands from the input system.
class InputDeviceCallbacks
{
public:
    // Command code, buffer and its size -> 1 handled, -1 not handled.
    virtual int64_t DeviceCommand(uint32_t code, void* buffer, int32_t bufferSize) { return -1; }
    virtual void OnDeviceIdle() {}
    virtual int32_t QueryDeviceFlags() { return 0; }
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
    int32_t GetDeviceCount() const;
};
InputDeviceRegistry& GetInputDeviceRegistry();

// Builds the description of a device and adds it; `capabilities` (JSON text) is left out
// when empty. Returns the device ID, 0 on failure.
int32_t RegisterInputDevice(const char* interfaceName, const char* type, const char* product, const char* manufacturer, const char* serial,
                            const char* version, InputDeviceCallbacks* callbacks, const char* capabilities = "");

// Assigns the event ID (also written into `event`) and appends the event. Events shorter than
// 8 or longer than 1024 bytes are dropped, except longer "STAT" events, which go out as "DLTA"
// events of at most 996 payload bytes each. False when nothing was queued.
bool QueueInputEvent(InputEventHeader& event);
// "DREM" for the device, which leaves the registry. A negative time is the current one.
void QueueDeviceRemovedEvent(int32_t deviceId, double time);
void QueueTextEvent(int32_t deviceId, int32_t character, double time);

// The input system's time: seconds since the first query, on a steady clock unless set.
double GetInputEventTime();
typedef double InputClock();
// The input script's clock in the player, a fake in tests; the time restarts at 0 when it changes.
extern Slot<InputClock> gInputEventClock;

void BeginNativeInputBackend();
void EndNativeInputBackend();
enum class NativeInputBackendState
{
    kStopped,
    kRunning,
    kStopping,
};
NativeInputBackendState GetNativeInputBackendState();

// The consumer side: every queued event since the last call, back to back, in queue order.
dynamic_array<uint8_t> TakeQueuedInputEvents();

// Empty registry, buffer, event IDs and time origin (tests).
void ResetInputDeviceRegistry();
