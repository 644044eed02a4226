#include "Runtime/VR/XRInputBridges.h"
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"

namespace
{
// A listener takes part from construction: it is told of the devices already connected.
void JoinManager(XRInputSubsystemManager& manager, IXRInputSubsystemListener& listener)
{
    manager.AddListener(&listener);
    const dynamic_array<uint64_t> connected = manager.GetConnectedDeviceIds();
    for (uint64_t id : connected)
        if (const XRInputDevice* device = manager.GetDevice(id))
            listener.DeviceConnected(*device);
}

// ---- Joystick mapping tables ----

struct ControllerUsage
{
    const char* usage;
    int32_t type;
    int32_t number[2]; // role 2, role 3
    int32_t secondAxis[2];
    bool invert;
};
constexpr ControllerUsage kControllerUsages[] = {
    {"Primary2DAxis", kXRFeatureAxis2D, {0, 3}, {1, 4}, true},
    {"DPad", kXRFeatureAxis2D, {5, 5}, {6, 6}, false},
    {"Trigger", kXRFeatureAxis1D, {8, 9}, {-1, -1}, false},
    {"Grip", kXRFeatureAxis1D, {10, 11}, {-1, -1}, false},
    {"IndexTouch", kXRFeatureAxis1D, {12, 13}, {-1, -1}, false},
    {"ThumbTouch", kXRFeatureAxis1D, {14, 15}, {-1, -1}, false},
    {"Secondary2DAxis", kXRFeatureAxis2D, {16, 18}, {17, 19}, true},
    {"IndexFinger", kXRFeatureAxis1D, {20, 21}, {-1, -1}, false},
    {"MiddleFinger", kXRFeatureAxis1D, {22, 23}, {-1, -1}, false},
    {"RingFinger", kXRFeatureAxis1D, {24, 25}, {-1, -1}, false},
    {"PinkyFinger", kXRFeatureAxis1D, {26, 27}, {-1, -1}, false},
    {"CombinedTrigger", kXRFeatureAxis1D, {2, 2}, {-1, -1}, false},
    {"PrimaryButton", kXRFeatureButton, {2, 0}, {-1, -1}, false},
    {"PrimaryTouch", kXRFeatureButton, {12, 10}, {-1, -1}, false},
    {"SecondaryButton", kXRFeatureButton, {3, 1}, {-1, -1}, false},
    {"SecondaryTouch", kXRFeatureButton, {13, 11}, {-1, -1}, false},
    {"GripButton", kXRFeatureButton, {4, 5}, {-1, -1}, false},
    {"TriggerButton", kXRFeatureButton, {14, 15}, {-1, -1}, false},
    {"MenuButton", kXRFeatureButton, {6, 7}, {-1, -1}, false},
    {"2DAxisClick", kXRFeatureButton, {8, 9}, {-1, -1}, false},
    {"2DAxisTouch", kXRFeatureButton, {16, 17}, {-1, -1}, false},
    {"Thumbrest", kXRFeatureButton, {18, 19}, {-1, -1}, false},
};

void SetKey(int32_t joystick, int32_t button, bool down)
{
    InputManager* input = GetInputManagerPtr();
    const int32_t code = JoystickButtonKeyCode(joystick, button);
    if (input && code != 0)
        input->SetKeyState(code, down);
}

// ---- Node table ----

struct NodeUsage
{
    int32_t role;
    const char* prefix;
    int32_t node;
};
constexpr NodeUsage kNodeUsages[] = {
    {1, "LeftEye", 0},
    {1, "RightEye", 1},
    {1, "CenterEye", 2},
    {1, "Camera", 2},
    {1, "Device", 3},
    {2, "Device", 4},
    {3, "Device", 5},
    {4, "Device", 6},
    {5, "Device", 7},
    {6, "Device", 8},
};
constexpr const char* kNodeNames[] = {"Left Eye", "Right Eye", "Center Eye", "Head"};
constexpr const char* kNodeSuffixes[] = {"Position", "Rotation", "Velocity", "AngularVelocity", "Acceleration", "AngularAcceleration"};

int32_t FeatureFor(const XRInputDevice& device, const char* prefix, const char* suffix)
{
    char usage[64];
    std::snprintf(usage, sizeof usage, "%s%s", prefix, suffix);
    return FindFeatureByUsage(device, usage, XRUsageId(usage));
}
int32_t FeatureFor(const XRInputDevice& device, const char* usage) { return FindFeatureByUsage(device, usage, XRUsageId(usage)); }
} // namespace

// ---- XRInputManager ----

XRInputManager::XRInputManager(XRInputSubsystemManager& manager) : m_Manager(manager)
{
    Reset();
    JoinManager(manager, *this);
}

XRInputManager::~XRInputManager() { m_Manager.RemoveListener(this); }

void XRInputManager::Reset()
{
    std::memset(m_Latch, kLatchEmpty, sizeof m_Latch);
    m_Half = 0;
}

void XRInputManager::DeviceConnected(const XRInputDevice& device)
{
    dynamic_array<Mapping> mappings(kMemVR);
    char usage[32];
    for (int32_t button = 0; button < kButtonCount; ++button)
    {
        std::snprintf(usage, sizeof usage, "ButtonId%d", button);
        const int32_t feature = FeatureFor(device, usage);
        if (feature >= 0 && GetFeatureType(device, feature) == kXRFeatureButton)
            mappings.push_back(Mapping{feature, kXRFeatureButton, button, -1, 0});
    }
    for (int32_t axis = 0; axis < InputManager::kJoystickAxisCount; ++axis)
    {
        std::snprintf(usage, sizeof usage, "AxisId%d", axis + 1);
        const int32_t feature = FeatureFor(device, usage);
        const int32_t type = GetFeatureType(device, feature);
        if (feature < 0)
            continue;
        if (type == kXRFeatureAxis1D)
            mappings.push_back(Mapping{feature, type, axis, -1, 0});
        else if (type == kXRFeatureAxis2D) // the last axis has no next one
            mappings.push_back(Mapping{feature, type, axis, axis + 1 < InputManager::kJoystickAxisCount ? axis + 1 : -1, 0});
    }
    if (device.role == 2 || device.role == 3)
    {
        const int side = device.role - 2;
        for (const ControllerUsage& entry : kControllerUsages)
        {
            const int32_t feature = FeatureFor(device, entry.usage);
            if (feature >= 0 && GetFeatureType(device, feature) == entry.type)
                mappings.push_back(Mapping{feature, entry.type, entry.number[side], entry.secondAxis[side], uint8_t(entry.invert ? 1 : 0)});
        }
    }
    if (mappings.empty())
        return;
    Entry& entry = m_Entries.emplace_back();
    entry.deviceId = device.deviceId;
    entry.device = &device;
    entry.mappings = std::move(mappings);
    GetJoystickNames().FindOrAdd(device.name.c_str(), true);
    GetJoystickNames().SetConnected(device.name.c_str(), true);
}

void XRInputManager::DeviceDisconnected(const XRInputDevice& device)
{
    for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
    {
        if (it->deviceId != device.deviceId)
            continue;
        GetJoystickNames().SetConnected(it->device->name.c_str(), false);
        m_Entries.erase(it);
        return;
    }
}

void XRInputManager::Update(bool beforeRender)
{
    if (beforeRender || m_Entries.empty())
        return;
    uint8_t* latch = m_Latch[m_Half];
    const uint8_t* previous = m_Latch[m_Half ^ 1];
    std::memset(latch, kLatchEmpty, kButtonCount);
    InputManager* input = GetInputManagerPtr();
    for (const Entry& entry : m_Entries)
    {
        const XRInputDevice& device = *entry.device;
        JoystickNames& names = GetJoystickNames();
        const int32_t joystick = names.FindOrAdd(device.name.c_str(), true) + 1;
        names.SetConnected(device.name.c_str(), true);
        for (const Mapping& mapping : entry.mappings)
        {
            switch (mapping.featureType)
            {
                case kXRFeatureAxis1D:
                {
                    float value;
                    if (TryReadAxis1D(device, mapping.featureIndex, value) && input)
                        input->SetJoystickAxis(joystick, mapping.number, value);
                    break;
                }
                case kXRFeatureButton:
                {
                    bool down;
                    if (!TryReadButton(device, mapping.featureIndex, down))
                        break;
                    SetKey(joystick, mapping.number, down);
                    uint8_t& merged = latch[mapping.number];
                    merged = merged == kLatchEmpty ? uint8_t(down) : uint8_t(merged | uint8_t(down));
                    break;
                }
                case kXRFeatureAxis2D:
                {
                    float x, y;
                    if (!TryReadAxis2D(device, mapping.featureIndex, x, y) || !input)
                        break;
                    input->SetJoystickAxis(joystick, mapping.number, x);
                    if (mapping.secondAxis >= 0)
                        input->SetJoystickAxis(joystick, mapping.secondAxis, mapping.invertSecondAxis ? -y : y);
                    break;
                }
                default:
                    break;
            }
        }
    }
    // Joystick 0 stands for every joystick: its buttons follow the merged latch on change.
    for (int32_t button = 0; button < kButtonCount; ++button)
        if (latch[button] != previous[button])
            SetKey(0, button, latch[button] == 1);
    m_Half ^= 1;
}

// ---- XRInputTracking ----

XRInputTracking::XRInputTracking(XRInputSubsystemManager& manager) : m_Manager(manager)
{
    GlobalCallbacks& global = GlobalCallbacks::Get();
    global.xrNodeTrackingStart.Register(&StartTracking, this);
    global.xrNodeTrackingStartAfterLoad.Register(&StartTracking, this);
    global.xrManagedDomainReload.Register(&SignalDomainReload, this);
    JoinManager(manager, *this);
}

XRInputTracking::~XRInputTracking()
{
    m_Manager.RemoveListener(this);
    GlobalCallbacks& global = GlobalCallbacks::Get();
    global.xrNodeTrackingStart.Unregister(&StartTracking, this);
    global.xrNodeTrackingStartAfterLoad.Unregister(&StartTracking, this);
    global.xrManagedDomainReload.Unregister(&SignalDomainReload, this);
}

void XRInputTracking::StartTracking(const void* self) { const_cast<XRInputTracking*>(static_cast<const XRInputTracking*>(self))->m_TrackingStarted = true; }
void XRInputTracking::SignalDomainReload(const void* self) { const_cast<XRInputTracking*>(static_cast<const XRInputTracking*>(self))->m_DomainReloaded = true; }

void XRInputTracking::DeviceConnected(const XRInputDevice& device)
{
    for (const NodeUsage& usage : kNodeUsages)
    {
        if (usage.role != device.role || FeatureFor(device, usage.prefix, "Rotation") < 0)
            continue;
        Node& node = m_Nodes.emplace_back();
        if (usage.node <= 3)
        {
            char name[256];
            std::snprintf(name, sizeof name, "%s - %s", device.name.c_str(), kNodeNames[usage.node]);
            node.name = name;
        }
        else
            node.name = device.name;
        node.node = usage.node;
        node.deviceId = device.deviceId;
        node.device = &device;
        for (int i = 0; i < 6; ++i)
            node.features[i] = FeatureFor(device, usage.prefix, kNodeSuffixes[i]);
        node.features[kTrackingState] = FeatureFor(device, "TrackingState");
        node.features[kIsTracked] = FeatureFor(device, "IsTracked");
        node.tracked = 0;
        m_Pending.push_back(Event{kNodeAdded, usage.node, device.deviceId, 0});
    }
}

void XRInputTracking::DeviceDisconnected(const XRInputDevice& device)
{
    for (size_t i = 0; i < m_Nodes.size();)
    {
        const Node& node = m_Nodes[i];
        if (node.deviceId != device.deviceId)
        {
            ++i;
            continue;
        }
        if (node.tracked)
            m_Pending.push_back(Event{kTrackingLost, node.node, node.deviceId, 1});
        m_Pending.push_back(Event{kNodeRemoved, node.node, node.deviceId, node.tracked});
        m_Nodes.erase(m_Nodes.begin() + i);
    }
}

void XRInputTracking::Update(bool beforeRender)
{
    (void)beforeRender;
    if (!m_TrackingStarted)
        return;
    for (Node& node : m_Nodes)
    {
        bool tracked = true;
        if (node.features[kIsTracked] >= 0)
        {
            bool value = false;
            tracked = TryReadButton(*node.device, node.features[kIsTracked], value) && value;
        }
        if (uint8_t(tracked) == node.tracked)
            continue;
        m_Pending.push_back(Event{tracked ? kTrackingAcquired : kTrackingLost, node.node, node.deviceId, uint8_t(tracked)});
        node.tracked = uint8_t(tracked);
    }
    ++m_UpdateCount;
    Dispatch();
}

void XRInputTracking::Dispatch()
{
    dynamic_array<Event> events(kMemVR);
    events.swap(m_Pending);
    if (events.empty())
        return;
    if (!m_InvokeTrackingEvent || m_DomainReloaded)
    {
        m_Class = FindScriptingClass("VexalEngine.dll", "VexalEngine.XR", "InputTracking");
        m_InvokeTrackingEvent = m_Class ? FindScriptingMethod(m_Class, "InvokeTrackingEvent", 4, kScriptingMethodStaticOnly) : nullptr;
        m_DomainReloaded = false;
    }
    if (!m_InvokeTrackingEvent)
        return;
    for (const Event& event : events)
    {
        ScriptingInvocation invocation(m_InvokeTrackingEvent);
        invocation.arguments.AddEnum(event.type);
        invocation.arguments.AddEnum(event.node);
        invocation.arguments.AddUInt64(event.deviceId);
        invocation.arguments.AddBoolean(event.tracked != 0);
        invocation.Invoke();
    }
}

// ---- XRToISXDevice ----

namespace
{
struct UsageHint
{
    core::string content;
    uint32_t id;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(content, "content");
        transfer.Transfer(id, "id");
    }
};
struct FeatureDescription
{
    core::string name;
    dynamic_array<UsageHint> usageHints{kMemVR};
    int32_t featureType;
    uint32_t customSize;
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "name");
        transfer.TransferArray(usageHints, "usageHints");
        transfer.Transfer(featureType, "featureType");
        transfer.Transfer(customSize, "customSize");
    }
};
struct Capabilities
{
    core::string deviceName, manufacturer, serialNumber;
    int32_t deviceRole;
    uint64_t deviceId;
    dynamic_array<FeatureDescription> inputFeatures{kMemVR};
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(deviceName, "deviceName");
        transfer.Transfer(manufacturer, "manufacturer");
        transfer.Transfer(serialNumber, "serialNumber");
        transfer.Transfer(deviceRole, "deviceRole");
        transfer.Transfer(deviceId, "deviceId");
        transfer.TransferArray(inputFeatures, "inputFeatures");
    }
};

enum : uint32_t
{
    kCommandQueryRunInBackground = FourCC("QRIB"),
    kCommandSync = FourCC("SYNC"),
};
} // namespace

core::string XRDeviceCapabilitiesJSON(const XRInputDevice& device)
{
    Capabilities capabilities;
    capabilities.deviceName = device.name;
    capabilities.manufacturer = device.manufacturer;
    capabilities.serialNumber = device.serialNumber;
    capabilities.deviceRole = device.role;
    capabilities.deviceId = device.deviceId;
    for (const XRInputFeature& feature : device.features)
    {
        FeatureDescription& description = capabilities.inputFeatures.emplace_back();
        description.name = feature.name;
        for (const XRUsage& usage : feature.usages)
            description.usageHints.push_back(UsageHint{usage.name, usage.id});
        description.featureType = feature.type;
        description.customSize = feature.customSize;
    }
    JSONWrite writer;
    writer.TransferRoot(capabilities);
    core::string json;
    writer.OutputToString(json, false);
    return json;
}

XRToISXDevice::XRToISXDevice(const XRInputDevice& device) : m_XRDeviceId(device.deviceId), m_Device(device), m_DeviceName(device.name)
{
    // The event's size field is 16 bits: a state too large for it is never sent.
    const size_t size = sizeof(StateEventHeader) + device.state.size();
    m_StateEvent.resize_initialized(size <= 0xFFFF ? size : sizeof(StateEventHeader));
    std::memset(m_StateEvent.data(), 0, m_StateEvent.size());
    StateEventHeader& header = *reinterpret_cast<StateEventHeader*>(m_StateEvent.data());
    header.header.type = FourCC("STAT");
    header.header.sizeInBytes = uint16_t(m_StateEvent.size());
    header.stateFormat = FourCC("XRS0");
    const core::string capabilities = XRDeviceCapabilitiesJSON(device);
    m_InputDeviceId = RegisterInputDevice("XRInputV1", "", device.name.c_str(), device.manufacturer.c_str(), device.serialNumber.c_str(), "", this,
                                          capabilities.c_str());
    header.header.deviceId = uint16_t(m_InputDeviceId);
}

XRToISXDevice::~XRToISXDevice() { QueueDeviceRemovedEvent(m_InputDeviceId, GetTimeSinceStartup()); }

void XRToISXDevice::QueueState()
{
    StateEventHeader& header = *reinterpret_cast<StateEventHeader*>(m_StateEvent.data());
    header.header.time = GetTimeSinceStartup();
    QueueInputEvent(header.header);
}

void XRToISXDevice::SendStateIfChanged()
{
    const size_t length = m_StateEvent.size() - sizeof(StateEventHeader);
    if (m_Device.state.size() != length || length == 0)
        return;
    uint8_t* state = m_StateEvent.data() + sizeof(StateEventHeader);
    if (std::memcmp(state, m_Device.state.data(), length) == 0)
        return;
    std::memcpy(state, m_Device.state.data(), length);
    QueueState();
}

int64_t XRToISXDevice::DeviceCommand(uint32_t code, void* buffer, int32_t bufferSize)
{
    if (code == kCommandQueryRunInBackground)
    {
        if (bufferSize != 1 || !buffer)
            return -1;
        *static_cast<uint8_t*>(buffer) = 1;
        return 1;
    }
    if (code == kCommandSync)
    {
        QueueState();
        return 1;
    }
    XRInputSubsystemManager* manager = GetXRInputSubsystemManagerIfCreated();
    if (!manager || bufferSize < 0)
        return -1;
    return manager->SendDeviceCommand(code, m_XRDeviceId, buffer, uint32_t(bufferSize)) ? 1 : -1;
}

// ---- XRInputToISX ----

XRInputToISX::XRInputToISX(XRInputSubsystemManager& manager) : m_Manager(manager) { JoinManager(manager, *this); }

XRInputToISX::~XRInputToISX()
{
    m_Manager.RemoveListener(this);
    for (XRToISXDevice* device : m_Devices)
        delete device;
    m_Devices.clear();
}

void XRInputToISX::DeviceConnected(const XRInputDevice& device)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (!settings || !settings->GetEnableNativePlatformBackendsForNewInputSystem())
        return;
    for (const XRToISXDevice* bridge : m_Devices)
        if (bridge->GetXRDeviceId() == device.deviceId && bridge->GetDeviceName() == device.name)
            return;
    m_Devices.push_back(new XRToISXDevice(device));
}

void XRInputToISX::DeviceDisconnected(const XRInputDevice& device)
{
    for (auto it = m_Devices.begin(); it != m_Devices.end(); ++it)
    {
        if ((*it)->GetXRDeviceId() != device.deviceId)
            continue;
        delete *it;
        m_Devices.erase(it);
        return;
    }
}

void XRInputToISX::Update(bool beforeRender)
{
    (void)beforeRender;
    for (XRToISXDevice* device : m_Devices)
        device->SendStateIfChanged();
}
