#include "Runtime/VR/XRInput.h"
#include <algorithm>
#include <cstring>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/Utilities/XXHash.h"
#include "Runtime/VR/XRCallbackHub.h"

namespace
{
constexpr uint32_t kUsageSeed = 0x8f37154b;

bool FeatureReadable(const XRInputDevice& device, int32_t index, int32_t type, size_t size, const uint8_t*& at)
{
    if (index < 0 || size_t(index) >= device.features.size() || size_t(index) >= device.stateLayout.size())
        return false;
    if (device.features[index].type != type)
        return false;
    const size_t offset = device.stateLayout[index];
    // The layout comes from the integration: an offset past the state reads nothing.
    if (offset > device.state.size() || device.state.size() - offset < size)
        return false;
    at = device.state.data() + offset;
    return true;
}

XRInputSubsystemManager* s_Manager = nullptr;

void ResetListenersCallback()
{
    if (s_Manager)
        s_Manager->ResetListeners();
}
void UpdateCallback()
{
    if (s_Manager)
        s_Manager->Update(false);
}
void UpdateBeforeRenderCallback()
{
    if (s_Manager)
        s_Manager->Update(true);
}

template <class List, class F>
void RegisterOnce(List& list, F function)
{
    if (!list.IsRegistered(function))
        list.Register(function);
}
} // namespace

uint32_t XRUsageId(const char* name) { return ComputeXXHash32(name, std::strlen(name), kUsageSeed); }

XRUsage MakeXRUsage(const char* name)
{
    XRUsage usage;
    usage.name = name;
    usage.id = XRUsageId(name);
    return usage;
}

int32_t FindFeatureByUsage(const XRInputDevice& device, const char* usageName, uint32_t usageId)
{
    (void)usageName; // usages compare by identifier only
    for (size_t i = 0; i < device.features.size(); ++i)
        for (const XRUsage& usage : device.features[i].usages)
            if (usage.id == usageId)
                return int32_t(i);
    return -1;
}

int32_t FindFeatureByUsage(const XRInputDevice& device, const XRUsage& usage) { return FindFeatureByUsage(device, usage.name.c_str(), usage.id); }

int32_t GetFeatureType(const XRInputDevice& device, int32_t featureIndex)
{
    if (featureIndex < 0 || size_t(featureIndex) >= device.features.size())
        return -1;
    return device.features[featureIndex].type;
}

bool TryReadButton(const XRInputDevice& device, int32_t featureIndex, bool& value)
{
    const uint8_t* at = nullptr;
    if (!FeatureReadable(device, featureIndex, kXRFeatureButton, 1, at))
        return false;
    value = *at != 0;
    return true;
}

bool TryReadAxis1D(const XRInputDevice& device, int32_t featureIndex, float& value)
{
    const uint8_t* at = nullptr;
    if (!FeatureReadable(device, featureIndex, kXRFeatureAxis1D, sizeof(float), at))
        return false;
    std::memcpy(&value, at, sizeof(float));
    return true;
}

bool TryReadAxis2D(const XRInputDevice& device, int32_t featureIndex, float& x, float& y)
{
    const uint8_t* at = nullptr;
    if (!FeatureReadable(device, featureIndex, kXRFeatureAxis2D, 2 * sizeof(float), at))
        return false;
    std::memcpy(&x, at, sizeof(float));
    std::memcpy(&y, at + sizeof(float), sizeof(float));
    return true;
}

// ---- Manager ----

XRInputSubsystemManager::XRInputSubsystemManager()
{
    s_Manager = this;
    XRCallbackHub& hub = GetXRCallbackHub();
    RegisterOnce(hub.lists[kXRHubEarlyUpdateInput], &UpdateCallback);
    RegisterOnce(hub.lists[kXRHubFrameStarted], &UpdateBeforeRenderCallback);
    GlobalCallbacks& global = GlobalCallbacks::Get();
    RegisterOnce(global.xrInputListenersReset, &ResetListenersCallback);
    RegisterOnce(global.xrInputListenersResetAfterLoad, &ResetListenersCallback);
}

XRInputSubsystemManager::~XRInputSubsystemManager()
{
    if (XRCallbackHub* hub = GetXRCallbackHubIfCreated())
    {
        hub->lists[kXRHubEarlyUpdateInput].Unregister(&UpdateCallback);
        hub->lists[kXRHubFrameStarted].Unregister(&UpdateBeforeRenderCallback);
    }
    GlobalCallbacks& global = GlobalCallbacks::Get();
    global.xrInputListenersReset.Unregister(&ResetListenersCallback);
    global.xrInputListenersResetAfterLoad.Unregister(&ResetListenersCallback);
    if (s_Manager == this)
        s_Manager = nullptr;
}

void XRInputSubsystemManager::DeviceConnected(const XRInputDevice& device)
{
    if (std::find(m_ConnectedDevices.begin(), m_ConnectedDevices.end(), device.deviceId) != m_ConnectedDevices.end())
        return;
    m_ConnectedDevices.push_back(device.deviceId);
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->DeviceConnected(device);
}

void XRInputSubsystemManager::DeviceDisconnected(const XRInputDevice& device)
{
    auto found = std::find(m_ConnectedDevices.begin(), m_ConnectedDevices.end(), device.deviceId);
    if (found == m_ConnectedDevices.end())
        return;
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->DeviceDisconnected(device);
    // Listeners may have connected or dropped devices meanwhile: look the ID up again.
    found = std::find(m_ConnectedDevices.begin(), m_ConnectedDevices.end(), device.deviceId);
    if (found != m_ConnectedDevices.end())
        m_ConnectedDevices.erase(found);
}

void XRInputSubsystemManager::AddListener(IXRInputSubsystemListener* listener)
{
    if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) == m_Listeners.end())
        m_Listeners.push_back(listener);
}

void XRInputSubsystemManager::RemoveListener(IXRInputSubsystemListener* listener)
{
    auto found = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
    if (found != m_Listeners.end())
        m_Listeners.erase(found);
}

XRInputDevice* XRInputSubsystemManager::GetDevice(uint64_t deviceId) const
{
    const uint64_t index = deviceId >> 32;
    if (index >= m_Subsystems.size() || m_Subsystems[index] == nullptr)
        return nullptr;
    return m_Subsystems[index]->LookupDevice(deviceId);
}

bool XRInputSubsystemManager::SendDeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t bufferSize) const
{
    const uint64_t index = deviceId >> 32;
    if (index >= m_Subsystems.size() || m_Subsystems[index] == nullptr)
        return false;
    return m_Subsystems[index]->DeviceCommand(code, deviceId, buffer, bufferSize);
}

void XRInputSubsystemManager::Update(bool beforeRender)
{
    for (size_t i = 0; i < m_Subsystems.size(); ++i)
        if (m_Subsystems[i])
            m_Subsystems[i]->Update(beforeRender);
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->Update(beforeRender);
}

void XRInputSubsystemManager::ResetListeners()
{
    for (size_t i = 0; i < m_Listeners.size(); ++i)
        m_Listeners[i]->Reset();
}

uint32_t XRInputSubsystemManager::AddSubsystem(IXRInputSubsystem* subsystem)
{
    m_Subsystems.push_back(subsystem);
    return uint32_t(m_Subsystems.size() - 1);
}

void XRInputSubsystemManager::RemoveSubsystem(IXRInputSubsystem* subsystem)
{
    // The slot stays so that later subsystems keep their index; it reads as no subsystem.
    for (IXRInputSubsystem*& entry : m_Subsystems)
        if (entry == subsystem)
            entry = nullptr;
}

namespace
{
alignas(XRInputSubsystemManager) unsigned char s_ManagerStorage[sizeof(XRInputSubsystemManager)];
XRInputSubsystemManager* s_Created = nullptr;
} // namespace

XRInputSubsystemManager& GetXRInputSubsystemManager()
{
    if (!s_Created)
        s_Created = new (s_ManagerStorage) XRInputSubsystemManager();
    return *s_Created;
}

XRInputSubsystemManager* GetXRInputSubsystemManagerIfCreated() { return s_Created; }

void DestroyXRInputSubsystemManager()
{
    if (!s_Created)
        return;
    s_Created->~XRInputSubsystemManager();
    s_Created = nullptr;
}

// ---- VRInputSubsystem ----

namespace
{
enum : uint32_t
{
    kCommandHapticCapabilities = FourCC("XHC0"),
    kCommandHapticImpulse = FourCC("XHI0"),
    kCommandHapticState = FourCC("XHS0"),
    kCommandHapticStop = FourCC("XHST"),
    kCommandHapticBuffer = FourCC("XHU0"),
    kCommandRecenter = FourCC("XRC0"),
};
} // namespace

VRInputSubsystem::VRInputSubsystem(XRInputSubsystemManager& manager) : m_Manager(manager), m_Index(manager.AddSubsystem(this)) {}

VRInputSubsystem::~VRInputSubsystem() { m_Manager.RemoveSubsystem(this); }

void VRInputSubsystem::Update(bool beforeRender)
{
    (void)beforeRender;
    const uint8_t managerEnabled = m_Manager.IsEnabled() ? 1 : 0;
    if (managerEnabled == m_Enabled)
        return;
    for (const Entry& entry : m_Devices)
    {
        if (managerEnabled)
            m_Manager.DeviceConnected(*entry.device);
        else
            m_Manager.DeviceDisconnected(*entry.device);
    }
    m_Enabled = managerEnabled;
}

bool VRInputSubsystem::DeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t bufferSize)
{
    if (code == kCommandRecenter)
    {
        if (!m_Provider.function)
            return false;
        m_Provider.function(kXRProviderEventRecenter, m_Provider.userData);
        return true;
    }
    if (!m_Haptics)
        return false;
    if (code == kCommandHapticStop)
        return m_Haptics->Stop(deviceId);
    if (!buffer)
        return false;
    switch (code)
    {
        case kCommandHapticCapabilities:
        {
            if (bufferSize != sizeof(XRHapticCapabilities))
                return false;
            XRHapticCapabilities capabilities{};
            if (!m_Haptics->GetCapabilities(deviceId, capabilities))
                return false;
            std::memcpy(buffer, &capabilities, sizeof capabilities);
            return true;
        }
        case kCommandHapticImpulse:
        {
            XRHapticCapabilities capabilities{};
            if (bufferSize != sizeof(XRHapticImpulseCommand) || !m_Haptics->GetCapabilities(deviceId, capabilities) || !capabilities.supportsImpulse)
                return false;
            XRHapticImpulseCommand impulse;
            std::memcpy(&impulse, buffer, sizeof impulse);
            return m_Haptics->SendImpulse(deviceId, impulse.channel, impulse.amplitude, impulse.duration);
        }
        case kCommandHapticState:
        {
            if (bufferSize != sizeof(XRHapticStateCommand))
                return false;
            XRHapticStateCommand state;
            std::memcpy(&state, buffer, sizeof state);
            if (!m_Haptics->GetState(deviceId, state.channel, state.samplesQueued, state.samplesAvailable))
                return false;
            std::memcpy(buffer, &state, sizeof state);
            return true;
        }
        case kCommandHapticBuffer:
        {
            XRHapticCapabilities capabilities{};
            if (bufferSize != sizeof(XRHapticBufferCommand) || !m_Haptics->GetCapabilities(deviceId, capabilities) || !capabilities.supportsBuffer)
                return false;
            const XRHapticBufferCommand& samples = *static_cast<const XRHapticBufferCommand*>(buffer);
            // The length is the caller's: never more than the command carries.
            if (samples.bufferSize == 0 || samples.bufferSize > sizeof samples.buffer)
                return false;
            return m_Haptics->SendBuffer(deviceId, samples.channel, samples.buffer, samples.bufferSize);
        }
        default:
            return false;
    }
}

XRInputDevice* VRInputSubsystem::GetDeviceById(uint64_t deviceId)
{
    const uint32_t number = uint32_t(deviceId);
    for (const Entry& entry : m_Devices)
        if (entry.number == number)
            return entry.device;
    return nullptr;
}

void VRInputSubsystem::AddDevice(uint32_t number, XRInputDevice* device)
{
    device->deviceId = MakeXRDeviceId(m_Index, number);
    m_Devices.push_back(Entry{number, device});
    if (m_Enabled)
        m_Manager.DeviceConnected(*device);
}

void VRInputSubsystem::RemoveDevice(uint32_t number)
{
    for (auto it = m_Devices.begin(); it != m_Devices.end(); ++it)
    {
        if (it->number != number)
            continue;
        XRInputDevice* device = it->device;
        m_Devices.erase(it);
        m_Manager.DeviceDisconnected(*device);
        return;
    }
}
