#pragma once
// Listeners of the XR input subsystem manager that carry connected XR devices into the engine's
// other input paths: legacy joystick axes and buttons, tracked nodes reported to managed code,
// and devices of the new input system fed with state events.
#include <cstdint>
#include "Runtime/Input/InputDeviceRegistry.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/VR/XRInput.h"

class XRInputManager : public IXRInputSubsystemListener
{
public:
    enum
    {
        kButtonCount = 20,
        kLatchEmpty = 0xFF,
    };
    struct Mapping
    {
        int32_t featureIndex;
        int32_t featureType;
        int32_t number;     // axis or button
        int32_t secondAxis; // -1 when none
        uint8_t invertSecondAxis;
    };
    struct Entry
    {
        uint64_t deviceId;
        const XRInputDevice* device;
        dynamic_array<Mapping> mappings{kMemVR};
    };

    explicit XRInputManager(XRInputSubsystemManager& manager);
    ~XRInputManager() override;

    void Reset() override;
    void DeviceConnected(const XRInputDevice& device) override;
    void DeviceDisconnected(const XRInputDevice& device) override;
    void Update(bool beforeRender) override;

    const dynamic_array<Entry>& GetEntries() const { return m_Entries; }

private:
    XRInputSubsystemManager& m_Manager;
    dynamic_array<Entry> m_Entries{kMemVR};
    uint8_t m_Latch[2][kButtonCount];
    int32_t m_Half = 0;
};

class XRInputTracking : public IXRInputSubsystemListener
{
public:
    enum EventType : int32_t
    {
        kNodeAdded = 0,
        kNodeRemoved = 1,
        kTrackingAcquired = 2,
        kTrackingLost = 3,
    };
    enum Feature
    {
        kPosition,
        kRotation,
        kVelocity,
        kAngularVelocity,
        kAcceleration,
        kAngularAcceleration,
        kTrackingState,
        kIsTracked,
        kFeatureCount,
    };
    struct Node
    {
        core::string name;
        int32_t node;
        uint64_t deviceId;
        const XRInputDevice* device;
        int32_t features[kFeatureCount];
        uint8_t tracked;
    };
    struct Event
    {
        int32_t type;
        int32_t node;
        uint64_t deviceId;
        uint8_t tracked;
    };

    explicit XRInputTracking(XRInputSubsystemManager& manager);
    ~XRInputTracking() override;

    void Reset() override {}
    void DeviceConnected(const XRInputDevice& device) override;
    void DeviceDisconnected(const XRInputDevice& device) override;
    void Update(bool beforeRender) override;

    const dynamic_array<Node>& GetNodes() const { return m_Nodes; }
    const dynamic_array<Event>& GetPendingEvents() const { return m_Pending; }
    uint32_t GetUpdateCount() const { return m_UpdateCount; }

private:
    static void StartTracking(const void* self);
    static void SignalDomainReload(const void* self);
    void Dispatch();

    XRInputSubsystemManager& m_Manager;
    ScriptingClassPtr m_Class = nullptr;
    ScriptingMethodPtr m_InvokeTrackingEvent = nullptr;
    dynamic_array<Node> m_Nodes{kMemVR};
    dynamic_array<Event> m_Pending{kMemVR};
    uint32_t m_UpdateCount = 0;
    bool m_TrackingStarted = false;
    bool m_DomainReloaded = false;
};

class XRToISXDevice : public InputDeviceCallbacks
{
public:
    explicit XRToISXDevice(const XRInputDevice& device);
    ~XRToISXDevice() override;
    XRToISXDevice(const XRToISXDevice&) = delete;
    XRToISXDevice& operator=(const XRToISXDevice&) = delete;

    int64_t DeviceCommand(uint32_t code, void* buffer, int32_t bufferSize) override;
    // Queues the device's state when it has the connection's length and changed.
    void SendStateIfChanged();

    int32_t GetInputDeviceId() const { return m_InputDeviceId; }
    uint64_t GetXRDeviceId() const { return m_XRDeviceId; }
    const core::string& GetDeviceName() const { return m_DeviceName; }
    const dynamic_array<uint8_t>& GetStateEvent() const { return m_StateEvent; }

private:
    void QueueState();

    int32_t m_InputDeviceId = 0;
    uint64_t m_XRDeviceId;
    const XRInputDevice& m_Device;
    dynamic_array<uint8_t> m_StateEvent{kMemVR};
    core::string m_DeviceName;
};

// The capabilities text of an XR device's description for the new input system.
core::string XRDeviceCapabilitiesJSON(const XRInputDevice& device);

class XRInputToISX : public IXRInputSubsystemListener
{
public:
    explicit XRInputToISX(XRInputSubsystemManager& manager);
    ~XRInputToISX() override;

    void Reset() override {}
    void DeviceConnected(const XRInputDevice& device) override;
    void DeviceDisconnected(const XRInputDevice& device) override;
    void Update(bool beforeRender) override;

    const dynamic_array<XRToISXDevice*>& GetDevices() const { return m_Devices; }

private:
    XRInputSubsystemManager& m_Manager;
    dynamic_array<XRToISXDevice*> m_Devices{kMemVR};
};
