#pragma once
// What the device tells about itself and the application's place on it: operating system,
// model, language and the documents folder. The platform layer provides it.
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
};

extern Slot<IDeviceInfo> gDeviceInfo;
