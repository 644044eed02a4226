#include "Runtime/Camera/ReflectionProbes/ScriptableReflectionSystem.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
ScriptingGCHandle s_Instance;
bool s_Fetched = false;

// Built only while the managed runtime runs.
const CoreModuleScriptingClassTable* Table() { return PeekCoreModuleScriptingClassTable(); }

void HoldInstance(ScriptingObjectPtr instance)
{
    if (s_Instance.HasHandle())
        ScriptingGCHandleReleaseAndClear(s_Instance);
    if (instance != nullptr)
        ScriptingGCHandleAcquireStrong(s_Instance, instance);
}

ScriptingObjectPtr HeldInstance() { return s_Instance.HasHandle() ? ScriptingGCHandleResolve(s_Instance) : nullptr; }
} // namespace

void ScriptableReflectionSystem::Install()
{
    const CoreModuleScriptingClassTable* table = Table();
    if (table == nullptr || !table->builtinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New ||
        !table->scriptableRuntimeReflectionSystemSettings_set_Internal_ScriptableRuntimeReflectionSystemSettings_system)
        return;
    ScriptingInvocation create(table->builtinRuntimeReflectionSystem_Internal_BuiltinRuntimeReflectionSystem_New);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr system = create.Invoke(&exception);
    if (exception != nullptr)
        return;
    ScriptingInvocation assign(table->scriptableRuntimeReflectionSystemSettings_set_Internal_ScriptableRuntimeReflectionSystemSettings_system);
    assign.arguments.AddObject(system);
    assign.Invoke(&exception);
}

void ScriptableReflectionSystem::FetchInstance()
{
    const CoreModuleScriptingClassTable* table = Table();
    if (table == nullptr || !table->scriptableRuntimeReflectionSystemSettings_get_Internal_ScriptableRuntimeReflectionSystemSettings_instance)
        return;
    ScriptingInvocation fetch(table->scriptableRuntimeReflectionSystemSettings_get_Internal_ScriptableRuntimeReflectionSystemSettings_instance);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr instance = fetch.Invoke(&exception);
    HoldInstance(exception == nullptr ? instance : nullptr);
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
    const CoreModuleScriptingClassTable* table = Table();
    if (instance == nullptr || table == nullptr || !table->scriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes)
        return false;
    bool result = false;
    ScriptingInvocation tick(table->scriptableRuntimeReflectionSystemWrapper_Internal_ScriptableRuntimeReflectionSystemWrapper_TickRealtimeProbes);
    tick.object = instance;
    tick.arguments.AddIntPtr(reinterpret_cast<intptr_t>(&result));
    ScriptingExceptionPtr exception = nullptr;
    tick.Invoke(&exception);
    return exception == nullptr && result;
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
