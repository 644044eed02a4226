#pragma once
// XR input: the devices an XR input subsystem reports, reading their features by usage, the
// manager that keeps the connected devices and tells its listeners, and the engine's own input
// subsystem, whose devices and haptics an XR device integration supplies.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

enum XRFeatureType : int32_t
{
    kXRFeatureButton = 1,
    kXRFeatureAxis1D = 3,
    kXRFeatureAxis2D = 4,
};

// Usages are compared by identifier only.
struct XRUsage
{
    core::string name;
    uint32_t id = 0;
};
// The identifier of a usage name: the xxHash32 of its bytes with the usages' seed.
uint32_t XRUsageId(const char* name);
XRUsage MakeXRUsage(const char* name);

struct XRInputFeature
{
    core::string name;
    int32_t type = 0;
    dynamic_array<XRUsage> usages{kMemVR};
    uint32_t customSize = 0;
};

struct XRInputDevice
{
    core::string name;
    core::string manufacturer;
    core::string serialNumber;
    int32_t role = 0;
    // Upper 32 bits: the subsystem's index in the manager; lower: the device's number there.
    uint64_t deviceId = 0;
    dynamic_array<XRInputFeature> features{kMemVR};
    // Where each feature's value lies in the state buffer.
    dynamic_array<uint32_t> stateLayout{kMemDynamicArray};
    dynamic_array<uint8_t> state{kMemDynamicArray};
};

inline uint64_t MakeXRDeviceId(uint32_t subsystem, uint32_t number) { return uint64_t(subsystem) << 32 | number; }

// Feature access; an index outside the features or the layout, or a feature of another type,
// reads nothing.
int32_t FindFeatureByUsage(const XRInputDevice& device, const char* usageName, uint32_t usageId);
int32_t FindFeatureByUsage(const XRInputDevice& device, const XRUsage& usage);
int32_t GetFeatureType(const XRInputDevice& device, int32_t featureIndex);
bool TryReadButton(const XRInputDevice& device, int32_t featureIndex, bool& value);
bool TryReadAxis1D(const XRInputDevice& device, int32_t featureIndex, float& value);
bool TryReadAxis2D(const XRInputDevice& device, int32_t featureIndex, float& x, float& y);

class IXRInputSubsystemListener
{
public:
    virtual ~IXRInputSubsystemListener() = default;
    virtual void Reset() = 0;
    virtual void DeviceConnected(const XRInputDevice& device) = 0;
    virtual void DeviceDisconnected(const XRInputDevice& device) = 0;
    virtual void Update(bool beforeRender) = 0;
};

class IXRInputSubsystem
{
public:
    virtual void Update(bool beforeRender) = 0;
    virtual bool DeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t bufferSize) = 0;
    virtual XRInputDevice* LookupDevice(uint64_t deviceId) { return GetDeviceById(deviceId); }
    virtual XRInputDevice* GetDeviceById(uint64_t deviceId) = 0;
    virtual ~IXRInputSubsystem() = default;
};

class XRInputSubsystemManager
{
public:
    XRInputSubsystemManager();
    ~XRInputSubsystemManager();
    XRInputSubsystemManager(const XRInputSubsystemManager&) = delete;
    XRInputSubsystemManager& operator=(const XRInputSubsystemManager&) = delete;

    void DeviceConnected(const XRInputDevice& device);
    void DeviceDisconnected(const XRInputDevice& device);
    void AddListener(IXRInputSubsystemListener* listener);
    void RemoveListener(IXRInputSubsystemListener* listener);
    XRInputDevice* GetDevice(uint64_t deviceId) const;
    bool SendDeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t bufferSize) const;
    void Update(bool beforeRender);
    void ResetListeners();

    // A subsystem's index here is the upper half of its devices' IDs.
    uint32_t AddSubsystem(IXRInputSubsystem* subsystem);
    void RemoveSubsystem(IXRInputSubsystem* subsystem);

    bool IsEnabled() const { return m_Enabled != 0; }
    void SetEnabled(bool enabled) { m_Enabled = enabled ? 1 : 0; }
    const dynamic_array<uint64_t>& GetConnectedDeviceIds() const { return m_ConnectedDevices; }
    const dynamic_array<IXRInputSubsystemListener*>& GetListeners() const { return m_Listeners; }

private:
    dynamic_array<IXRInputSubsystem*> m_Subsystems{kMemVR};
    dynamic_array<uint64_t> m_ConnectedDevices{kMemDynamicArray};
    dynamic_array<IXRInputSubsystemListener*> m_Listeners{kMemVR};
    uint8_t m_Enabled = 1;
};

// Created on the first call; the start-up node creates it early and its clean-up destroys it.
XRInputSubsystemManager& GetXRInputSubsystemManager();
XRInputSubsystemManager* GetXRInputSubsystemManagerIfCreated();
void DestroyXRInputSubsystemManager();

// What an XR device integration may say of a device's haptics (20 bytes, as the command copies it).
struct XRHapticCapabilities
{
    uint32_t numChannels;
    uint8_t supportsImpulse;
    uint8_t supportsBuffer;
    uint8_t reserved[2];
    uint32_t bufferFrequencyHz;
    uint32_t bufferMaxSize;
    uint32_t bufferOptimalSize;
};
static_assert(sizeof(XRHapticCapabilities) == 20);

#pragma pack(push, 1)
struct XRHapticImpulseCommand
{
    uint32_t channel;
    float amplitude;
    float duration;
};
struct XRHapticStateCommand
{
    uint32_t channel;
    uint32_t samplesQueued;
    uint32_t samplesAvailable;
};
struct XRHapticBufferCommand
{
    uint32_t channel;
    uint32_t bufferSize;
    uint8_t buffer[1024];
};
#pragma pack(pop)
static_assert(sizeof(XRHapticImpulseCommand) == 12 && sizeof(XRHapticStateCommand) == 12 && sizeof(XRHapticBufferCommand) == 1032);

// The XR device integration's haptics; device IDs are the full 64-bit IDs.
class IXRHaptics
{
public:
    virtual ~IXRHaptics() = default;
    virtual bool GetCapabilities(uint64_t deviceId, XRHapticCapabilities& capabilities) = 0;
    virtual bool SendImpulse(uint64_t deviceId, uint32_t channel, float amplitude, float duration) = 0;
    virtual bool GetState(uint64_t deviceId, uint32_t channel, uint32_t& samplesQueued, uint32_t& samplesAvailable) = 0;
    virtual bool Stop(uint64_t deviceId) = 0;
    virtual bool SendBuffer(uint64_t deviceId, uint32_t channel, const uint8_t* samples, uint32_t size) = 0;
};

enum : uint32_t
{
    kXRProviderEventRecenter = 15,
};
struct XRProviderCallback
{
    void (*function)(uint32_t event, void* userData) = nullptr;
    void* userData = nullptr;
};

// The engine's own XR input subsystem: its devices come from an XR device integration, none here.
class VRInputSubsystem : public IXRInputSubsystem
{
public:
    explicit VRInputSubsystem(XRInputSubsystemManager& manager);
    ~VRInputSubsystem() override;

    void Update(bool beforeRender) override;
    bool DeviceCommand(uint32_t code, uint64_t deviceId, void* buffer, uint32_t bufferSize) override;
    XRInputDevice* GetDeviceById(uint64_t deviceId) override;

    // What an integration calls: the device is not owned; its number is the ID's lower half.
    void AddDevice(uint32_t number, XRInputDevice* device);
    void RemoveDevice(uint32_t number);
    void SetHaptics(IXRHaptics* haptics) { m_Haptics = haptics; }
    void SetProviderCallback(const XRProviderCallback& callback) { m_Provider = callback; }
    uint32_t GetSubsystemIndex() const { return m_Index; }

private:
    struct Entry
    {
        uint32_t number;
        XRInputDevice* device;
    };
    XRInputSubsystemManager& m_Manager;
    uint32_t m_Index;
    uint8_t m_Enabled = 1;
    dynamic_array<Entry> m_Devices{kMemVR};
    IXRHaptics* m_Haptics = nullptr;
    XRProviderCallback m_Provider;
};
