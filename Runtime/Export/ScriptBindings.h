#pragma once
// Native halves of the internal calls of the managed script-behaviour, coroutine,
// asynchronous-operation, scene-manager and scene classes.
#include <cstdint>
#include "Runtime/Export/BindingHelpers.h"

// The managed LoadSceneParameters as it crosses by address.
struct LoadSceneParametersMirror
{
    int32_t loadSceneMode;
    int32_t localPhysicsMode;
};

namespace MonoBehaviourBindings
{
void StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName);
void StopAllCoroutines(ScriptingObjectPtr self);
ScriptingBool get_useGUILayout(ScriptingObjectPtr self);
void set_useGUILayout(ScriptingObjectPtr self, ScriptingBool value);
void Internal_CancelInvokeAll(ScriptingObjectPtr self);
ScriptingBool Internal_IsInvokingAll(ScriptingObjectPtr self);
void InvokeDelayed(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time, float repeatRate);
void CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr methodName);
ScriptingBool IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr methodName);
ScriptingBool IsObjectMonoBehaviour(ScriptingObjectPtr obj);
ScriptingObjectPtr StartCoroutineManaged(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value);
ScriptingObjectPtr StartCoroutineManaged2(ScriptingObjectPtr self, ScriptingObjectPtr enumerator);
void StopCoroutineManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine);
void StopCoroutineFromEnumeratorManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine);
ScriptingStringPtr GetScriptClassName(ScriptingObjectPtr self);
} // namespace MonoBehaviourBindings

namespace CoroutineBindings
{
void ReleaseCoroutine(void* ptr);
}

namespace AsyncOperationBindings
{
void InternalDestroy(void* ptr);
}

namespace SceneManagerBindings
{
int32_t get_sceneCount();
void GetActiveScene_Injected(int32_t* ret);
void GetSceneAt_Injected(int32_t index, int32_t* ret);
ScriptingObjectPtr LoadSceneAsyncNameIndexInternal_Injected(ScriptingStringPtr sceneName, int32_t sceneBuildIndex, const LoadSceneParametersMirror* parameters,
                                                            ScriptingBool mustCompleteNextFrame);
} // namespace SceneManagerBindings

namespace SceneBindings
{
ScriptingStringPtr GetNameInternal(int32_t sceneHandle);
int32_t GetBuildIndexInternal(int32_t sceneHandle);
} // namespace SceneBindings
