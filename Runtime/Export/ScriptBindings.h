#pragma once
// Native halves of the internal calls of the managed script-behaviour, coroutine,
// asynchronous-operation, scene-manager and scene classes.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

// The managed LoadSceneParameters as it crosses by address.
struct LoadSceneParametersMirror
{
    int32_t loadSceneMode;
    int32_t localPhysicsMode;
};

namespace MonoBehaviourBindings
{
void StopCoroutine(ScriptingObjectPtr self, ScriptingStringPtr methodName);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::StopCoroutine", StopCoroutine);
void StopAllCoroutines(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::StopAllCoroutines", StopAllCoroutines);
ScriptingBool get_useGUILayout(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::get_useGUILayout", get_useGUILayout);
void set_useGUILayout(ScriptingObjectPtr self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::set_useGUILayout", set_useGUILayout);
void Internal_CancelInvokeAll(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::Internal_CancelInvokeAll", Internal_CancelInvokeAll);
ScriptingBool Internal_IsInvokingAll(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::Internal_IsInvokingAll", Internal_IsInvokingAll);
void InvokeDelayed(ScriptingObjectPtr self, ScriptingStringPtr methodName, float time, float repeatRate);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::InvokeDelayed", InvokeDelayed);
void CancelInvoke(ScriptingObjectPtr self, ScriptingStringPtr methodName);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::CancelInvoke", CancelInvoke);
ScriptingBool IsInvoking(ScriptingObjectPtr self, ScriptingStringPtr methodName);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::IsInvoking", IsInvoking);
ScriptingBool IsObjectMonoBehaviour(ScriptingObjectPtr obj);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::IsObjectMonoBehaviour", IsObjectMonoBehaviour);
ScriptingObjectPtr StartCoroutineManaged(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::StartCoroutineManaged", StartCoroutineManaged);
ScriptingObjectPtr StartCoroutineManaged2(ScriptingObjectPtr self, ScriptingObjectPtr enumerator);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::StartCoroutineManaged2", StartCoroutineManaged2);
void StopCoroutineManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::StopCoroutineManaged", StopCoroutineManaged);
void StopCoroutineFromEnumeratorManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged", StopCoroutineFromEnumeratorManaged);
ScriptingStringPtr GetScriptClassName(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.MonoBehaviour::GetScriptClassName", GetScriptClassName);
} // namespace MonoBehaviourBindings

namespace CoroutineBindings
{
void ReleaseCoroutine(void* ptr);
VX_INTERNAL_CALL("VexalEngine.Coroutine::ReleaseCoroutine", ReleaseCoroutine);
}

namespace AsyncOperationBindings
{
void InternalDestroy(void* ptr);
VX_INTERNAL_CALL("VexalEngine.AsyncOperation::InternalDestroy", InternalDestroy);
}

namespace SceneManagerBindings
{
int32_t get_sceneCount();
VX_INTERNAL_CALL("VexalEngine.SceneManagement.SceneManager::get_sceneCount", get_sceneCount);
void GetActiveScene_Injected(int32_t* ret);
VX_INTERNAL_CALL("VexalEngine.SceneManagement.SceneManager::GetActiveScene_Injected", GetActiveScene_Injected);
void GetSceneAt_Injected(int32_t index, int32_t* ret);
VX_INTERNAL_CALL("VexalEngine.SceneManagement.SceneManager::GetSceneAt_Injected", GetSceneAt_Injected);
ScriptingObjectPtr LoadSceneAsyncNameIndexInternal_Injected(ScriptingStringPtr sceneName, int32_t sceneBuildIndex, const LoadSceneParametersMirror* parameters,
                                                            ScriptingBool mustCompleteNextFrame);
VX_INTERNAL_CALL("VexalEngine.SceneManagement.SceneManager::LoadSceneAsyncNameIndexInternal_Injected", LoadSceneAsyncNameIndexInternal_Injected);
} // namespace SceneManagerBindings

namespace SceneBindings
{
ScriptingStringPtr GetNameInternal(int32_t sceneHandle);
VX_INTERNAL_CALL("VexalEngine.SceneManagement.Scene::GetNameInternal", GetNameInternal);
int32_t GetBuildIndexInternal(int32_t sceneHandle);
VX_INTERNAL_CALL("VexalEngine.SceneManagement.Scene::GetBuildIndexInternal", GetBuildIndexInternal);
} // namespace SceneBindings
