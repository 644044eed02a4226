#include "Runtime/Camera/ReflectionProbes/ScriptableReflectionSystem.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
ScriptingGCHandle s_Instance;
bool s_Fetched = false;

void HoldInstance(ScriptingObjectPtr instance)
{
    if (s_Instance.HasHandle())
        ScriptingGCHandleReleaseAndClear(s_Instance);
    if (instance != nullptr)
        ScriptingGCHandleAcquireStrong(s_Instance, instance);
}

ScriptingObjectPtr HeldInstance() { return s_Instance.HasHandle() ? ScriptingGCHandleResolve(s_Instance) : nullptr; }
} // namespace

// Each entry point logs the managed exception it meets; the caller sees no instance or false.
void ScriptableReflectionSystem::Install()
{
    if (PeekCoreModuleScriptingClassTable() == nullptr)
        return;
    if (ScriptingObjectPtr system = CoreModuleInvokers::BuiltinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New())
        CoreModuleInvokers::ScriptableRuntimeReflectionSystemSettings_set_Internal_ScriptableRuntimeReflectionSystemSettings_system(system);
}

void ScriptableReflectionSystem::FetchInstance()
{
    if (PeekCoreModuleScriptingClassTable() == nullptr)
        return;
    HoldInstance(CoreModuleInvokers::ScriptableRuntimeReflectionSystemSettings_get_Internal_ScriptableRuntimeReflectionSystemSettings_instance());
    s_Fetched = true;
}

ScriptingObjectPtr ScriptableReflectionSystem::GetInstance()
{
    if (!s_Fetched)
        FetchInstance();
    return HeldInstance();
}

bool ScriptableReflectionSystem::TickRealtimeProbes(ScriptingObjectPtr instance)
{
    if (instance == nullptr)
        return false;
    // A tick that raises is logged and never reaches the answer: false.
    bool result = false;
    CoreModuleInvokers::ScriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes(instance, &result);
    return result;
}

void ClearScriptableReflectionSystemInstance() { s_Fetched = false; }

namespace
{
void InstallAtStartup() { ScriptableReflectionSystem::Install(); }
void FetchAtStartup() { ScriptableReflectionSystem::FetchInstance(); }
} // namespace

void ScriptableReflectionSystem::Register()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterGraphicsInitialized.Register(&InstallAtStartup);
    callbacks.beforeFirstSceneLoad.Register(&InstallAtStartup);
    callbacks.engineGraphicsReady.Register(&FetchAtStartup);
    // Reloaded classes make new managed objects: fetch the instance again.
    GetDidLoadScriptingClassesCallbacks().Register(&ClearScriptableReflectionSystemInstance);
}

void ScriptableReflectionSystem::Unregister()
{
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.afterGraphicsInitialized.Unregister(&InstallAtStartup);
    callbacks.beforeFirstSceneLoad.Unregister(&InstallAtStartup);
    callbacks.engineGraphicsReady.Unregister(&FetchAtStartup);
    GetDidLoadScriptingClassesCallbacks().Unregister(&ClearScriptableReflectionSystemInstance);
    HoldInstance(nullptr);
    s_Fetched = false;
}
