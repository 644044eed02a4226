#include "Runtime/Export/ScriptBindings.h"
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Misc/ManagedApiServices.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/Coroutine.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptObjectServices.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
MonoBehaviour& Script(ScriptingObjectPtr self) { return *RequireNativeObject<MonoBehaviour>(self); }
const char* NameOrNone(ICallStringUTF8& name) { return name.IsNull() ? nullptr : name.c_str(); }

// A managed AsyncOperation holding the operation in its first field; the operation keeps a
// weak handle back, which InternalDestroy forgets.
ScriptingObjectPtr WrapAsyncOperation(AsyncOperation* operation)
{
    CoreModuleScriptingClassTable* table = PeekCoreModuleScriptingClassTable();
    ScriptingClassPtr klass = table ? table->asyncOperation : nullptr;
    if (!operation || !klass)
        return nullptr;
    ScriptingObjectPtr wrapper = ScriptingObjectNew(klass);
    if (!wrapper)
        return nullptr;
    *reinterpret_cast<AsyncOperation**>(static_cast<char*>(wrapper) + kScriptingCachedPtrOffset) = operation;
    ScriptingGCHandleAcquireWeak(operation->GetScriptingObjectHandle(), wrapper);
    return wrapper;
}

// A finished operation raises its wrapper's managed completion event; exceptions are logged.
void RaiseManagedCompletion(ScriptingObjectPtr wrapper)
{
    ScriptingMethodPtr method = GetCoreModuleScriptingClassTable().asyncOperation_InvokeCompletionEvent;
    if (method)
        ScriptingInvocation(wrapper, method).Invoke();
}

void InstallOnInit(void*) { gAsyncOperationManagedCompletion.Install(&RaiseManagedCompletion); }
void UninstallOnCleanup(void*) { gAsyncOperationManagedCompletion.Uninstall(&RaiseManagedCompletion); }
RuntimeInitCleanupNode s_AsyncCompletionNode;
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(s_AsyncCompletionNode, InstallOnInit, UninstallOnCleanup, 0, nullptr);

namespace MonoBehaviourBindings
{
void StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    MonoBehaviour& script = Script(self);
    ICallStringUTF8 name(methodName);
    StopCoroutineByName(script, NameOrNone(name));
}
void StopAllCoroutines(ScriptingObjectPtr self) { ::StopAllCoroutines(Script(self)); }
ScriptingBool get_useGUILayout(ScriptingObjectPtr self) { return Script(self).GetUseGUILayout(); }
void set_useGUILayout(ScriptingObjectPtr self, ScriptingBool value) { Script(self).SetUseGUILayout(ScriptingBoolToBool(value)); }
void Internal_CancelInvokeAll(ScriptingObjectPtr self) { CancelAllInvokes(Script(self)); }
ScriptingBool Internal_IsInvokingAll(ScriptingObjectPtr self) { return IsInvokingAny(Script(self)); }

void InvokeDelayed(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time, float repeatRate)
{
    MonoBehaviour& script = Script(self);
    ICallStringUTF8 name(methodName);
    InvokeDelayedByName(script, NameOrNone(name), time, repeatRate);
}
void CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    MonoBehaviour& script = Script(self);
    ICallStringUTF8 name(methodName);
    CancelInvokeByName(script, NameOrNone(name));
}
ScriptingBool IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr methodName)
{
    MonoBehaviour& script = Script(self);
    ICallStringUTF8 name(methodName);
    return IsInvokingByName(script, NameOrNone(name));
}

ScriptingBool IsObjectMonoBehaviour(ScriptingObjectPtr obj)
{
    Object* object = RequireNativeObject(obj);
    return object->GetInstanceID() != 0 && object->Is<MonoBehaviour>();
}

ScriptingObjectPtr StartCoroutineManaged(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value)
{
    MonoBehaviour& script = Script(self);
    ICallStringUTF8 name(methodName);
    Coroutine* coroutine = StartCoroutineByName(script, NameOrNone(name), value);
    return coroutine ? CreateManagedCoroutine(coroutine) : nullptr;
}
ScriptingObjectPtr StartCoroutineManaged2(ScriptingObjectPtr self, ScriptingObjectPtr enumerator) { return StartCoroutineFromEnumerator(Script(self), enumerator); }

void StopCoroutineManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    MonoBehaviour& script = Script(self);
    if (Coroutine* coroutine = routine ? GetCoroutineFromManaged(routine) : nullptr)
        StopCoroutineByHandle(script, coroutine);
}
void StopCoroutineFromEnumeratorManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine) { StopCoroutineByEnumerator(Script(self), routine); }
ScriptingStringPtr GetScriptClassName(ScriptingObjectPtr self) { return ScriptingStringFromCoreString(Script(self).GetManagedReference().GetScriptClassName()); }
} // namespace MonoBehaviourBindings

namespace CoroutineBindings
{
// The managed handle's own reference, not the scheduler's: a running coroutine goes on.
void ReleaseCoroutine(void* ptr) { ReleaseManagedCoroutine(static_cast<Coroutine*>(ptr)); }
} // namespace CoroutineBindings

namespace AsyncOperationBindings
{
void InternalDestroy(void* ptr)
{
    if (ptr)
        AsyncOperationInternalDestroy(static_cast<AsyncOperation*>(ptr));
}
} // namespace AsyncOperationBindings

namespace SceneManagerBindings
{
int32_t get_sceneCount()
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    return scenes ? scenes->GetSceneCount() : 0;
}
void GetActiveScene_Injected(int32_t* ret) { *ret = SceneManagerGetActiveSceneHandle(); }

void GetSceneAt_Injected(int32_t index, int32_t* ret)
{
    int32_t handle = 0;
    core::string error;
    bool found = SceneManagerGetSceneAt(index, handle, error);
    *ret = found ? handle : 0;
    if (!found)
        ScriptingRaiseException(Scripting::CreateManagedException("System", "IndexOutOfRangeException", "%s", error.c_str()));
}

ScriptingObjectPtr LoadSceneAsyncNameIndexInternal_Injected(ScriptingStringPtr sceneName, int32_t sceneBuildIndex, const LoadSceneParametersMirror* parameters,
                                                            ScriptingBool mustCompleteNextFrame)
{
    ICallStringUTF8 name(sceneName);
    SceneLoadParameters load;
    load.loadMode = parameters->loadSceneMode;
    load.localPhysicsFlags = parameters->localPhysicsMode;
    load.mustCompleteNextFrame = ScriptingBoolToBool(mustCompleteNextFrame);
    return WrapAsyncOperation(SceneManagerLoadSceneAsyncNameIndex(name.EnsureConverted(), sceneBuildIndex, load));
}
} // namespace SceneManagerBindings

namespace SceneBindings
{
ScriptingStringPtr GetNameInternal(int32_t sceneHandle)
{
    const core::string* name = SceneGetNameInternal(sceneHandle);
    return name ? ScriptingStringFromCoreString(*name) : nullptr;
}
int32_t GetBuildIndexInternal(int32_t sceneHandle) { return SceneGetBuildIndexInternal(sceneHandle); }
} // namespace SceneBindings
