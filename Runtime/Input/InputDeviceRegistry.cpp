#include "Runtime/Input/InputDeviceRegistry.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include "Host/App/Application.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include "Runtime/Threads/ConcurrentRingBuffer.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
struct DeviceRecord
{
    int32_t deviceId;
    core::string description;
    InputDeviceCallbacks* callbacks;
};

struct PolledDevice
{
    int32_t deviceId;
    InputDeviceCallbacks* callbacks;
    int32_t polling;
};

// The one input system: its event buffers, the device registry and the polling thread.
struct InputSystemState
{
    int32_t state = 3;
    ConcurrentRingBuffer backgroundQueue{kInputEventBufferSize};
    std::atomic<int64_t> queuedEventCount{0};
    std::atomic<int64_t> shutdown{0};
    std::atomic<int64_t> nextEventId{1};
    // Written by the main thread only, without a lock.
    dynamic_array<uint8_t> mainThreadBuffer{kMemInput};
    int32_t bufferBytes = 0;
    int32_t bufferEvents = 0;

    mutable ReadWriteLock lock;
    int32_t deviceCount = 0;
    dynamic_array<DeviceRecord> devices{kMemDynamicArray};
    dynamic_array<PolledDevice> polledDevices{kMemDynamicArray};
    Thread pollingThread;
    std::atomic<bool> pollingStarted{false};

    host::app::InputScriptPlayer* timeClock = nullptr; // whose clock timeOrigin was read from
    bool timeStarted = false;
    double timeOrigin = 0;

    InputSystemState() { mainThreadBuffer.resize_initialized(kInputEventBufferSize); }
};

Mutex gStateCreation;
std::atomic<InputSystemState*> gState{nullptr};

InputSystemState& State()
{
    if (InputSystemState* state = gState.load(std::memory_order_acquire))
        return *state;
    Mutex::AutoLock guard(gStateCreation);
    if (gState.load(std::memory_order_relaxed) == nullptr)
        gState.store(VX_NEW(InputSystemState, kMemInput), std::memory_order_release);
    return *gState.load(std::memory_order_relaxed);
}

double SteadySeconds() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

void StopPollingThread(InputSystemState& s)
{
    // Joining a thread that never ran, or was joined already, returns at once.
    s.pollingThread.SignalQuit();
    s.pollingThread.WaitForExit(false);
    s.pollingStarted.store(false);
}

void PollDevices(InputSystemState& s)
{
    ReadWriteLock::AutoReadLock guard(s.lock);
    for (const PolledDevice& device : s.polledDevices)
        if (device.polling)
            device.callbacks->Poll();
}

void* PollingThreadMain(void* userData)
{
    InputSystemState& s = *static_cast<InputSystemState*>(userData);
    while (!s.pollingThread.IsQuitSignaled())
    {
        const double start = SteadySeconds();
        PollDevices(s);
        Thread::Sleep(InputSystem::PollingWaitSeconds(start, SteadySeconds()));
    }
    s.pollingStarted.store(false);
    return nullptr;
}

void StartPollingThread(InputSystemState& s)
{
    if (s.pollingStarted.exchange(true))
        return;
    s.pollingThread.m_Name = "Input Polling";
    if (!s.pollingThread.Run(&PollingThreadMain, &s))
        s.pollingStarted.store(false);
}

void DestroyState(void*)
{
    InputSystemState* state = gState.exchange(nullptr);
    if (state == nullptr)
        return;
    StopPollingThread(*state);
    VX_DELETE(state, kMemInput);
}

void CreateState(void*) { State(); }

RuntimeInitCleanupNode gInputSystemNode;

uint32_t RoundUp4(uint32_t size) { return (size + 3) & ~3u; }

// The main thread's events, from the start of its buffer.
template <class Visit>
void ForEachMainThreadEvent(const InputSystemState& s, Visit visit)
{
    uint32_t position = 0;
    for (int32_t i = 0; i < s.bufferEvents; ++i)
    {
        const InputEventHeader* event = reinterpret_cast<const InputEventHeader*>(s.mainThreadBuffer.data() + position);
        visit(event);
        position = RoundUp4(position + event->sizeInBytes);
    }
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

const DeviceRecord* FindDevice(const InputSystemState& s, int32_t deviceId)
{
    for (const DeviceRecord& device : s.devices)
        if (device.deviceId == deviceId)
            return &device;
    return nullptr;
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(gInputSystemNode, CreateState, DestroyState, 0, nullptr);

int32_t InputDeviceRegistry::Add(const core::string& descriptionJson, InputDeviceCallbacks* callbacks)
{
    InputSystemState& s = State();
    ReadWriteLock::AutoWriteLock guard(s.lock);
    const int32_t previous = s.deviceCount;
    if (previous >= int32_t(kMaxInputDeviceRegistrations))
    {
        PrintfConsole("Couldn't register input device (%s); exceeded maximum number of device registrations (65535)\n", descriptionJson.c_str());
        return 0;
    }
    const int32_t id = previous + 1;
    s.deviceCount = id;
    s.devices.push_back(DeviceRecord{id, core::string(descriptionJson, kMemString), callbacks});
    if (callbacks)
    {
        const int32_t polling = callbacks->IsPollingWanted();
        s.polledDevices.push_back(PolledDevice{id, callbacks, polling});
        if (polling != 0)
            StartPollingThread(s);
    }
    return id;
}

void InputDeviceRegistry::Remove(int32_t deviceId)
{
    InputSystemState& s = State();
    ReadWriteLock::AutoWriteLock guard(s.lock);
    s.polledDevices.erase(std::remove_if(s.polledDevices.begin(), s.polledDevices.end(), [&](const PolledDevice& d) { return d.deviceId == deviceId; }),
                          s.polledDevices.end());
    s.devices.erase(std::remove_if(s.devices.begin(), s.devices.end(), [&](const DeviceRecord& d) { return d.deviceId == deviceId; }), s.devices.end());
}

bool InputDeviceRegistry::Contains(int32_t deviceId) const
{
    InputSystemState& s = State();
    ReadWriteLock::AutoReadLock guard(s.lock);
    return FindDevice(s, deviceId) != nullptr;
}

core::string InputDeviceRegistry::GetDescription(int32_t deviceId) const
{
    InputSystemState& s = State();
    ReadWriteLock::AutoReadLock guard(s.lock);
    const DeviceRecord* device = FindDevice(s, deviceId);
    return device ? device->description : core::string();
}

InputDeviceCallbacks* InputDeviceRegistry::GetCallbacks(int32_t deviceId) const
{
    InputSystemState& s = State();
    ReadWriteLock::AutoReadLock guard(s.lock);
    const DeviceRecord* device = FindDevice(s, deviceId);
    return device ? device->callbacks : nullptr;
}

int32_t InputDeviceRegistry::GetDeviceCount() const
{
    InputSystemState& s = State();
    ReadWriteLock::AutoReadLock guard(s.lock);
    return int32_t(s.devices.size());
}

int32_t InputDeviceRegistry::GetPolledDeviceCount() const
{
    InputSystemState& s = State();
    ReadWriteLock::AutoReadLock guard(s.lock);
    return int32_t(s.polledDevices.size());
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
    if (event.type == FourCC("STAT") && size > kMaxInputEventSize)
    {
        // Too large for one record: the state goes out in pieces, each saying where it lands.
        const StateEventHeader& state = reinterpret_cast<const StateEventHeader&>(event);
        const uint8_t* payload = reinterpret_cast<const uint8_t*>(&event) + sizeof(StateEventHeader);
        const uint32_t payloadSize = size - uint32_t(sizeof(StateEventHeader));
        uint8_t piece[kMaxInputEventSize];
        DeltaStateEventHeader& delta = *reinterpret_cast<DeltaStateEventHeader*>(piece);
        bool queued = true;
        for (uint32_t offset = 0; offset < payloadSize; offset += kMaxDeltaPayloadSize)
        {
            const uint32_t length = std::min<uint32_t>(kMaxDeltaPayloadSize, payloadSize - offset);
            delta.header = {FourCC("DLTA"), uint16_t(sizeof(DeltaStateEventHeader) + length), event.deviceId, 0, event.time};
            delta.stateFormat = state.stateFormat;
            delta.stateOffset = offset;
            std::memcpy(piece + sizeof(DeltaStateEventHeader), payload + offset, length);
            queued = QueueInputEvent(delta.header) && queued;
        }
        event.eventId = delta.header.eventId;
        return queued;
    }
    if (size < kMinInputEventSize || size > kMaxInputEventSize)
        return false;

    InputSystemState& s = State();
    event.eventId = uint32_t(s.nextEventId.fetch_add(1));
    if (CurrentThreadIsMainThread())
    {
        const uint32_t position = RoundUp4(uint32_t(s.bufferBytes));
        if (position + size > s.mainThreadBuffer.size())
            s.mainThreadBuffer.resize_initialized(s.mainThreadBuffer.size() + std::max<uint32_t>(1024, RoundUp4(size)));
        std::memcpy(s.mainThreadBuffer.data() + position, &event, size);
        s.bufferBytes = int32_t(position + size);
        ++s.bufferEvents;
        return true;
    }
    uint8_t* record = s.backgroundQueue.Reserve(size);
    if (!record)
        return false;
    s.backgroundQueue.Commit(record, &event, 0, size);
    s.queuedEventCount.fetch_add(1);
    return true;
}

bool QueueGenericInputEvent(uint32_t type, int32_t deviceId, int32_t value, double time)
{
    GenericInputEvent event{{type, uint16_t(sizeof(GenericInputEvent)), uint16_t(deviceId), 0, time}, value};
    return QueueInputEvent(event.header);
}

void QueueDeviceRemovedEvent(int32_t deviceId, double time)
{
    InputSystemState& s = State();
    {
        ReadWriteLock::AutoReadLock guard(s.lock);
        if (deviceId < 1 || deviceId > s.deviceCount)
            return;
    }
    InputEventHeader event{FourCC("DREM"), uint16_t(sizeof(InputEventHeader)), uint16_t(deviceId), 0, time < 0 ? GetInputTime() : time};
    QueueInputEvent(event);
    GetInputDeviceRegistry().Remove(deviceId);
}

double GetInputTime()
{
    InputSystemState& s = State();
    host::app::InputScriptPlayer* clock = host::app::GetInputScriptPlayer();
    const double now = clock ? clock->Now() : SteadySeconds();
    if (!s.timeStarted || s.timeClock != clock)
    {
        s.timeStarted = true;
        s.timeClock = clock;
        s.timeOrigin = now;
    }
    return now - s.timeOrigin;
}

void InputSystem::Initialize()
{
    PrintfConsole("New input system (experimental) initialized\n");
    State().shutdown.store(0);
}

void InputSystem::Shutdown()
{
    InputSystemState& s = State();
    s.shutdown.store(1);
    StopPollingThread(s);
}

bool InputSystem::IsShutDown() { return State().shutdown.load() != 0; }

void InputSystem::PollDevicesOnce() { PollDevices(State()); }

bool InputSystem::IsPollingThreadRunning() { return State().pollingStarted.load(); }

double InputSystem::PollingWaitSeconds(double cycleStart, double now)
{
    const double rest = 1.0 / double(kInputPollsPerSecond) - (now - cycleStart);
    return rest > 0 ? rest : 0;
}

dynamic_array<uint8_t> TakeQueuedInputEvents()
{
    InputSystemState& s = State();
    dynamic_array<uint8_t> background(kMemInput);
    uint32_t position = s.backgroundQueue.GetReadPosition();
    const uint32_t end = s.backgroundQueue.GetCommitPosition();
    while (position != end)
    {
        const uint32_t length = s.backgroundQueue.RecordLength(position);
        const size_t at = background.size();
        background.resize_uninitialized(at + length);
        s.backgroundQueue.Read(position, background.data() + at, 0, length);
        position = s.backgroundQueue.NextRecord(position);
    }
    s.backgroundQueue.SetReadPosition(position);

    // Both sources are in ID order; merging them restores the order the events were queued in.
    dynamic_array<uint8_t> out(kMemInput);
    out.reserve(size_t(s.bufferBytes) + background.size());
    size_t fromBackground = 0;
    auto append = [&out](const InputEventHeader* event) {
        const size_t at = out.size();
        out.resize_uninitialized(at + event->sizeInBytes);
        std::memcpy(out.data() + at, event, event->sizeInBytes);
    };
    auto nextBackground = [&]() { return reinterpret_cast<const InputEventHeader*>(background.data() + fromBackground); };
    ForEachMainThreadEvent(s, [&](const InputEventHeader* event) {
        for (; fromBackground < background.size() && nextBackground()->eventId < event->eventId; fromBackground += nextBackground()->sizeInBytes)
            append(nextBackground());
        append(event);
    });
    for (; fromBackground < background.size(); fromBackground += nextBackground()->sizeInBytes)
        append(nextBackground());
    s.bufferBytes = 0;
    s.bufferEvents = 0;
    return out;
}

int32_t GetMainThreadInputEventCount() { return State().bufferEvents; }

const uint8_t* GetMainThreadInputBuffer(int32_t* bytesUsed)
{
    InputSystemState& s = State();
    *bytesUsed = s.bufferBytes;
    return s.mainThreadBuffer.data();
}

int64_t GetBackgroundInputEventCount() { return State().queuedEventCount.load(); }

void ResetInputDeviceRegistry()
{
    InputSystemState& s = State();
    StopPollingThread(s);
    TakeQueuedInputEvents();
    ReadWriteLock::AutoWriteLock guard(s.lock);
    s.devices.clear();
    s.polledDevices.clear();
    s.deviceCount = 0;
    s.nextEventId.store(1);
    s.queuedEventCount.store(0);
    s.shutdown.store(0);
    s.timeStarted = false;
}
