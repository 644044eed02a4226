#pragma once
// What the device tells about itself and the application's place on it: operating system,
// model, language and the documents folder, the processor, the install and the sensors.
// The platform layer provides it; what it cannot tell answers the neutral value.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Slot.h"

class IDeviceInfo
{
public:
    virtual ~IDeviceInfo() = default;
    virtual core::string GetSystemName() = 0;
    virtual core::string GetSystemVersion() = 0;
    virtual const char* GetDeviceModel() = 0; // null when there is none
    virtual core::string GetPersistentDataPath() = 0;
    virtual int32_t GetSystemLanguage() = 0;
    virtual core::string GetBundleIdentifier() { return core::string(); }
    virtual core::string GetBundleVersion() { return core::string(); }
    // The short version, or the bundle version when the bundle has none.
    virtual core::string GetBundleShortVersion() { return core::string(); }
    virtual core::string GetDeviceName() { return core::string(); }
    virtual core::string GetDeviceUniqueIdentifier() { return core::string(); }
    virtual core::string GetProcessorType() { return core::string("UNKNOWN"); }
    // 1 store, 2 development, 3 ad hoc, 4 enterprise, 5 editor; 0 unknown.
    virtual int32_t GetInstallMode() { return 0; }
    virtual bool IsGyroAvailable() { return false; }
    virtual bool IsMultiTouchEnabled() { return false; }
    virtual bool HasSensorCapability() { return false; }
    virtual bool IsArPluginLoaded() { return false; }
};

extern Slot<IDeviceInfo> gDeviceInfo;
