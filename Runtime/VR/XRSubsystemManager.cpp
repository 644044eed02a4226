#include "Runtime/VR/XRSubsystemManager.h"
#include <strings.h>
#include "Runtime/Interfaces/IVRDeviceShim.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/VR/XRCallbackHub.h"
#include "Runtime/VR/XRInput.h"
#include "Runtime/VR/XRInputBridges.h"

namespace
{
constexpr const char* kXRModuleAssembly = "VexalEngine.XRModule.dll";
constexpr const char* kSubsystemNamespace = "VexalEngine.Experimental";

void CallManagedStatic(const char* className, const char* methodName)
{
    if (!GetMonoManagerPtr())
        return;
    // No XR module is part of this player: a missing class is normal and stays silent.
    ScriptingMethodPtr method = FindScriptingMethodByClassName(kXRModuleAssembly, kSubsystemNamespace, className, methodName);
    if (!method)
        return;
    ScriptingInvocation invocation(method);
    invocation.Invoke();
}

template <class T>
void DeleteAll(dynamic_array<T*>& items)
{
    for (T* item : items)
        delete item;
    items.clear();
}

dynamic_array<XRInputSubsystemDescriptor>& Descriptors()
{
    static dynamic_array<XRInputSubsystemDescriptor> descriptors(kMemVR);
    return descriptors;
}

bool IsEnabledVRDevice(const char* id)
{
    const BuildSettings* build = GetBuildSettingsPtr();
    if (!build || !id)
        return false;
    for (const core::string& device : build->enabledVRDevices)
        if (strcasecmp(device.c_str(), id) == 0)
            return true;
    return false;
}

void RegisterDescriptorEntry(const XRInputSubsystemDescriptor* descriptor)
{
    if (descriptor)
        RegisterXRInputSubsystemDescriptor(*descriptor);
}
IVRDeviceShim* RegisteredDevice() { return GetIVRDevice(); }
bool RegisteredDeviceActive()
{
    IVRDeviceShim* device = GetIVRDevice();
    return device && device->IsActive();
}
const XRInputSubsystemPluginInterface kPluginInterface{&RegisterDescriptorEntry, &RegisteredDevice, &RegisteredDeviceActive};

XRRuntimeObjects s_Objects{};

void CreateHub(void*) { GetXRCallbackHub(); }
void DestroyHub(void*) { DestroyXRCallbackHub(); }
void CreateInputManager(void*) { GetXRInputSubsystemManager(); }
void DestroyInputManager(void*) { DestroyXRInputSubsystemManager(); }

void CreateObjects(void*)
{
    if (s_Objects.subsystems)
        return;
    XRInputSubsystemManager& manager = GetXRInputSubsystemManager();
    s_Objects.subsystems = new XRSubsystemManager();
    s_Objects.inputManager = new XRInputManager(manager);
    s_Objects.tracking = new XRInputTracking(manager);
    s_Objects.toISX = new XRInputToISX(manager);
    s_Objects.inputSubsystem = new VRInputSubsystem(manager);
    Descriptors().clear();
    if (PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry())
        registry->RegisterPluginInterfaceSplit(kXRInputSubsystemInterfaceGUID.first, kXRInputSubsystemInterfaceGUID.second,
                                               reinterpret_cast<IVexalInterface*>(const_cast<XRInputSubsystemPluginInterface*>(&kPluginInterface)));
}

void DestroyObjects(void*)
{
    if (!s_Objects.subsystems)
        return;
    if (PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry())
        registry->RegisterPluginInterfaceSplit(kXRInputSubsystemInterfaceGUID.first, kXRInputSubsystemInterfaceGUID.second, nullptr);
    Descriptors().clear();
    delete s_Objects.inputSubsystem;
    delete s_Objects.toISX;
    delete s_Objects.tracking;
    delete s_Objects.inputManager;
    delete s_Objects.subsystems;
    s_Objects = XRRuntimeObjects{};
}

RuntimeInitCleanupNode s_XRHubNode;
RuntimeInitCleanupNode s_XRInputManagerNode;
RuntimeInitCleanupNode s_XRObjectsNode;
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_XRHubNode, &CreateHub, &DestroyHub, -100, nullptr);
REGISTER_RUNTIME_INIT_CLEANUP(s_XRInputManagerNode, &CreateInputManager, &DestroyInputManager, -1, nullptr);
REGISTER_RUNTIME_INIT_CLEANUP(s_XRObjectsNode, &CreateObjects, &DestroyObjects, 0, nullptr);

void XRSubsystemManager::Shutdown()
{
    CallManagedStatic("Internal_SubsystemInstances", "Internal_ClearManagedInstances");
    for (IXRSubsystemProvider* provider : providers)
        provider->Stop();
    DeleteAll(providers);
    DeleteAll(libraries);
    DeleteAll(instances);
    plainValues[0].clear();
    plainValues[1].clear();
    CallManagedStatic("Internal_SubsystemDescriptors", "Internal_ClearManagedDescriptors");
    DeleteAll(descriptors);
}

void RegisterXRInputSubsystemDescriptor(const XRInputSubsystemDescriptor& descriptor)
{
    if (!IsEnabledVRDevice(descriptor.id))
        return;
    dynamic_array<XRInputSubsystemDescriptor>& all = Descriptors();
    for (auto it = all.begin(); it != all.end(); ++it)
    {
        if (it->id && strcasecmp(it->id, descriptor.id) == 0)
        {
            all.erase(it);
            break;
        }
    }
    all.push_back(descriptor);
}

const dynamic_array<XRInputSubsystemDescriptor>& GetXRInputSubsystemDescriptors() { return Descriptors(); }
void ClearXRInputSubsystemDescriptors() { Descriptors().clear(); }
const XRInputSubsystemPluginInterface& GetXRInputSubsystemPluginInterface() { return kPluginInterface; }
const XRRuntimeObjects& GetXRRuntimeObjects() { return s_Objects; }

void InitializeXRRuntime()
{
    CreateHub(nullptr);
    CreateInputManager(nullptr);
    CreateObjects(nullptr);
}

void CleanupXRRuntime()
{
    DestroyObjects(nullptr);
    DestroyInputManager(nullptr);
    DestroyHub(nullptr);
}
