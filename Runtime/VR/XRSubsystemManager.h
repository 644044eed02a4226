#pragma once
// The XR plug-in libraries and subsystems, the registry of XR input subsystem descriptors that
// plug-ins fill, and the start-up and shut-down of every XR object of the player.
#include <cstdint>
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class IVRDeviceShim;

class XRLibrary
{
public:
    XRLibrary() = default;
    XRLibrary(const XRLibrary&) = delete;
    XRLibrary& operator=(const XRLibrary&) = delete;
    ~XRLibrary()
    {
        m_Loaded = false;
        m_Handle = nullptr;
    }
    bool IsLoaded() const { return m_Loaded; }
    void* GetHandle() const { return m_Handle; }

private:
    bool m_Loaded = false;
    void* m_Handle = nullptr;
};

struct XRPluginLibraryRecord
{
    core::string pluginName;
    core::string libraryName;
    core::string libraryPath;
    core::string manifestPath;
    XRLibrary library;
};

// What plug-in loading fills; nothing in this player loads a plug-in.
class IXRSubsystemProvider
{
public:
    virtual ~IXRSubsystemProvider() = default;
    virtual void Stop() = 0;
};
class IXRSubsystemObject
{
public:
    virtual ~IXRSubsystemObject() = default;
};

class XRSubsystemManager
{
public:
    XRSubsystemManager() = default;
    ~XRSubsystemManager() { Shutdown(); }
    XRSubsystemManager(const XRSubsystemManager&) = delete;
    XRSubsystemManager& operator=(const XRSubsystemManager&) = delete;

    // Managed instances cleared, providers stopped and destroyed, libraries and instances
    // destroyed, managed descriptors cleared, then the descriptors destroyed.
    void Shutdown();

    dynamic_array<XRPluginLibraryRecord*> libraries{kMemVR};
    dynamic_array<IXRSubsystemObject*> descriptors{kMemVR};
    dynamic_array<IXRSubsystemObject*> instances{kMemVR};
    dynamic_array<IXRSubsystemProvider*> providers{kMemVR};
    dynamic_array<uint64_t> plainValues[3] = {dynamic_array<uint64_t>(kMemDynamicArray), dynamic_array<uint64_t>(kMemDynamicArray),
                                              dynamic_array<uint64_t>(kMemDynamicArray)};
};

// A registered XR input subsystem descriptor, copied whole; its first member is its identifier.
struct XRInputSubsystemDescriptor
{
    const char* id;
    uint8_t data[848];
};
static_assert(sizeof(XRInputSubsystemDescriptor) == 856);

// Accepted only for an enabled VR device of the build (compared ignoring case); replaces a
// descriptor of the same identifier and goes to the end.
void RegisterXRInputSubsystemDescriptor(const XRInputSubsystemDescriptor& descriptor);
const dynamic_array<XRInputSubsystemDescriptor>& GetXRInputSubsystemDescriptors();
void ClearXRInputSubsystemDescriptors();

// The table offered to plug-ins through the plug-in interface registry.
struct XRInputSubsystemPluginInterface
{
    void (*RegisterDescriptor)(const XRInputSubsystemDescriptor* descriptor);
    IVRDeviceShim* (*GetRegisteredDevice)();
    bool (*IsRegisteredDeviceActive)();
};
inline constexpr VexalInterfaceGUID kXRInputSubsystemInterfaceGUID{0x3c1feeff22f14e65ull, 0x80ccba4f19682df3ull};
const XRInputSubsystemPluginInterface& GetXRInputSubsystemPluginInterface();

class XRInputManager;
class XRInputTracking;
class XRInputToISX;
class VRInputSubsystem;

// The player's XR objects, made at start-up in their order: the hub, the input subsystem
// manager, then the subsystem manager, the three listeners, the engine's input subsystem, and
// the plug-in table. Null outside that span.
struct XRRuntimeObjects
{
    XRSubsystemManager* subsystems;
    XRInputManager* inputManager;
    XRInputTracking* tracking;
    XRInputToISX* toISX;
    VRInputSubsystem* inputSubsystem;
};
const XRRuntimeObjects& GetXRRuntimeObjects();
// What the start-up nodes run; tests call them around a case.
void InitializeXRRuntime();
void CleanupXRRuntime();
