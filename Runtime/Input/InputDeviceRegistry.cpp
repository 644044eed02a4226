#include "Runtime/Input/InputDeviceRegistry.h"
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include "Runtime/Threads/ConcurrentRingBuffer.h"
#include "Runtime/Threads/Mutex.h"

namespace
{
constexpr uint32_t kEventBufferSize = 256 * 1024;

struct Device
{
    core::string description;
    InputDeviceCallbacks* callbacks = nullptr;
};

struct EventBuffer
{
    Mutex lock;
    ConcurrentRingBuffer ring{kEventBufferSize};
    std::map<int32_t, Device> devices;
    uint32_t registrations = 0;
    uint32_t nextEventId = 1;
    NativeInputBackendState backend = NativeInputBackendState::kStopped;
    InputClock* timeClock = nullptr; // the clock timeOrigin was read from
    bool timeStarted = false;
    double timeOrigin = 0;
};

EventBuffer& Buffer()
{
    static EventBuffer* buffer = new EventBuffer;
    return *buffer;
}

double SteadySeconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// Under the lock: one record of exactly the event's bytes.
bool AppendLocked(EventBuffer& b, InputEventHeader& event)
{
    uint8_t* record = b.ring.Reserve(event.sizeInBytes);
    if (!record)
        return false;
    event.eventId = b.nextEventId++;
    b.ring.Commit(record, &event, 0, event.sizeInBytes);
    return true;
}

struct DeviceDescription
{
    core::string interfaceName, type, product, manufacturer, serial, version, capabilities;

    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(interfaceName, "interface");
        transfer.Transfer(type, "type");
        transfer.Transfer(product, "product");
        transfer.Transfer(manufacturer, "manufacturer");
        transfer.Transfer(serial, "serial");
        transfer.Transfer(version, "version");
        if (!capabilities.empty())
            transfer.Transfer(capabilities, "capabilities");
    }
};
} // namespace

int32_t InputDeviceRegistry::Add(const core::string& descriptionJson, InputDeviceCallbacks* callbacks)
{
    EventBuffer& b = Buffer();
    Mutex::AutoLock guard(b.lock);
    if (b.registrations >= kMaxInputDeviceRegistrations)
    {
        PrintfConsole("Couldn't register input device (%s); exceeded maximum number of device registrations (65535)\n", descriptionJson.c_str());
        return 0;
    }
    const int32_t id = int32_t(++b.registrations);
    b.devices[id] = Device{descriptionJson, callbacks};
    return id;
}

void InputDeviceRegistry::Remove(int32_t deviceId)
{
    EventBuffer& b = Buffer();
    Mutex::AutoLock guard(b.lock);
    b.devices.erase(deviceId);
}

bool InputDeviceRegistry::Contains(int32_t deviceId) const
{
    EventBuffer& b = Buffer();
    Mutex::AutoLock guard(b.lock);
    return b.devices.count(deviceId) != 0;
}

core::string InputDeviceRegistry::GetDescription(int32_t deviceId) const
{
    EventBuffer& b = Buffer();
    Mutex::AutoLock guard(b.lock);
    auto it = b.devices.find(deviceId);
    return it == b.devices.end() ? core::string() : it->second.description;
}

InputDeviceCallbacks* InputDeviceRegistry::GetCallbacks(int32_t deviceId) const
{
    EventBuffer& b = Buffer();
    Mutex::AutoLock guard(b.lock);
    auto it = b.devices.find(deviceId);
    return it == b.devices.end() ? nullptr : it->second.callbacks;
}

int32_t InputDeviceRegistry::GetDeviceCount() const
{
    EventBuffer& b = Buffer();
    Mutex::AutoLock guard(b.lock);
    return int32_t(b.devices.size());
}

InputDeviceRegistry& GetInputDeviceRegistry()
{
    static InputDeviceRegistry registry;
    return registry;
}

int32_t RegisterInputDevice(const char* interfaceName, const char* type, const char* product, const char* manufacturer, const char* serial,
                            const char* version, InputDeviceCallbacks* callbacks, const char* capabilities)
{
    DeviceDescription description{interfaceName, type, product, manufacturer, serial, version, capabilities ? capabilities : ""};
    JSONWrite writer;
    writer.TransferRoot(description);
    core::string json;
    writer.OutputToString(json, false);
    return GetInputDeviceRegistry().Add(json, callbacks);
}

bool QueueInputEvent(InputEventHeader& event)
{
    const uint32_t size = event.sizeInBytes;
    if (size < kMinInputEventSize)
        return false;
    EventBuffer& b = Buffer();
    if (size <= kMaxInputEventSize)
    {
        Mutex::AutoLock guard(b.lock);
        return AppendLocked(b, event);
    }
    if (event.type != FourCC("STAT"))
        return false;

    // Too large for one record: the state goes out in pieces, each saying where it lands.
    const StateEventHeader& state = reinterpret_cast<const StateEventHeader&>(event);
    const uint8_t* payload = reinterpret_cast<const uint8_t*>(&event) + sizeof(StateEventHeader);
    const uint32_t payloadSize = size - uint32_t(sizeof(StateEventHeader));
    uint8_t piece[kMaxInputEventSize];
    DeltaStateEventHeader& delta = *reinterpret_cast<DeltaStateEventHeader*>(piece);
    bool queued = true;
    Mutex::AutoLock guard(b.lock);
    for (uint32_t offset = 0; offset < payloadSize; offset += kMaxDeltaPayloadSize)
    {
        const uint32_t length = std::min<uint32_t>(kMaxDeltaPayloadSize, payloadSize - offset);
        delta.header.type = FourCC("DLTA");
        delta.header.sizeInBytes = uint16_t(sizeof(DeltaStateEventHeader) + length);
        delta.header.deviceId = event.deviceId;
        delta.header.time = event.time;
        delta.stateFormat = state.stateFormat;
        delta.stateOffset = offset;
        std::memcpy(piece + sizeof(DeltaStateEventHeader), payload + offset, length);
        queued = AppendLocked(b, delta.header) && queued;
    }
    event.eventId = delta.header.eventId;
    return queued;
}

void QueueDeviceRemovedEvent(int32_t deviceId, double time)
{
    InputEventHeader event{FourCC("DREM"), uint16_t(sizeof(InputEventHeader)), uint16_t(deviceId), 0, time < 0 ? GetInputEventTime() : time};
    QueueInputEvent(event);
    GetInputDeviceRegistry().Remove(deviceId);
}

void QueueTextEvent(int32_t deviceId, int32_t character, double time)
{
    TextEvent event{{FourCC("TEXT"), uint16_t(sizeof(TextEvent)), uint16_t(deviceId), 0, time}, character};
    QueueInputEvent(event.header);
}

double GetInputEventTime()
{
    EventBuffer& b = Buffer();
    InputClock* clock = gInputEventClock.Get();
    const double now = clock ? clock() : SteadySeconds();
    if (!b.timeStarted || b.timeClock != clock)
    {
        b.timeStarted = true;
        b.timeClock = clock;
        b.timeOrigin = now;
    }
    return now - b.timeOrigin;
}

Slot<InputClock> gInputEventClock("InputEventClock", SlotUse::kOptional);

void BeginNativeInputBackend()
{
    PrintfConsole("New input system (experimental) initialized\n");
    Buffer().backend = NativeInputBackendState::kRunning;
}

void EndNativeInputBackend()
{
    // No thread of this host waits on the back end, so there is nobody to wake.
    Buffer().backend = NativeInputBackendState::kStopping;
}

NativeInputBackendState GetNativeInputBackendState() { return Buffer().backend; }

dynamic_array<uint8_t> TakeQueuedInputEvents()
{
    EventBuffer& b = Buffer();
    dynamic_array<uint8_t> out(kMemInput);
    Mutex::AutoLock guard(b.lock);
    uint32_t position = b.ring.GetReadPosition();
    const uint32_t end = b.ring.GetCommitPosition();
    while (position != end)
    {
        const uint32_t length = b.ring.RecordLength(position);
        const size_t at = out.size();
        out.resize_uninitialized(at + length);
        b.ring.Read(position, out.data() + at, 0, length);
        position = b.ring.NextRecord(position);
    }
    b.ring.SetReadPosition(position);
    return out;
}

void ResetInputDeviceRegistry()
{
    TakeQueuedInputEvents();
    EventBuffer& b = Buffer();
    Mutex::AutoLock guard(b.lock);
    b.devices.clear();
    b.registrations = 0;
    b.nextEventId = 1;
    b.backend = NativeInputBackendState::kStopped;
    b.timeStarted = false;
}
