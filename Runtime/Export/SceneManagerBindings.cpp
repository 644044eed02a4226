#include "Runtime/Export/SceneManagerBindings.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Scenes cross as their 4-byte handle, the load mode as its 32-bit value.
void InvokeWithHandles(ScriptingMethodPtr CoreModuleScriptingClassTable::*member, int32_t first, const int32_t* second)
{
    CoreModuleScriptingClassTable* table = PeekCoreModuleScriptingClassTable();
    ScriptingMethodPtr method = table ? table->*member : nullptr;
    if (!method)
        return;
    if (ScriptingMethodGetParamCount(method) != (second ? 2 : 1))
    {
        ErrorString("Failed to call function because its parameters do not match");
        return;
    }
    ScriptingInvocation invocation(method);
    invocation.arguments.AddStruct(&first);
    int32_t secondValue = second ? *second : 0;
    if (second)
        invocation.arguments.AddStruct(&secondValue);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

class SceneManagerScriptEvents final : public ISceneManagerEvents
{
public:
    void SceneLoaded(int32_t handle, int32_t mode) override { InvokeWithHandles(&CoreModuleScriptingClassTable::sceneManager_Internal_SceneLoaded, handle, &mode); }
    void SceneUnloaded(int32_t handle) override { InvokeWithHandles(&CoreModuleScriptingClassTable::sceneManager_Internal_SceneUnloaded, handle, nullptr); }
    void ActiveSceneChanged(int32_t previous, int32_t current) override
    {
        InvokeWithHandles(&CoreModuleScriptingClassTable::sceneManager_Internal_ActiveSceneChanged, previous, &current);
    }
};

SceneManagerScriptEvents s_ScriptEvents;

void InstallOnInit(void*) { InstallSceneManagerScriptEvents(); }
void UninstallOnCleanup(void*) { UninstallSceneManagerScriptEvents(); }
RuntimeInitCleanupNode s_SceneEventsNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(s_SceneEventsNode, InstallOnInit, UninstallOnCleanup, 0, nullptr);

void InstallSceneManagerScriptEvents() { gSceneManagerEvents.Install(&s_ScriptEvents); }
void UninstallSceneManagerScriptEvents() { gSceneManagerEvents.Uninstall(&s_ScriptEvents); }
