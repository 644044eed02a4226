// Script components: delayed calls by method name and coroutines started and stopped by routine,
// name or handle, with the argument checks made before the engine is asked.
#pragma once
#include "Managed/Engine/Component.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/YieldInstructions.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(MonoBehaviour_InvokeDelayed, "VexalEngine.MonoBehaviour::InvokeDelayed(VexalEngine.MonoBehaviour,System.String,System.Single,System.Single)",
                 void (*)(ScriptingObjectPtr, ScriptingStringPtr, float, float));
VX_MANAGED_ICALL(MonoBehaviour_Internal_CancelInvokeAll, "VexalEngine.MonoBehaviour::Internal_CancelInvokeAll(VexalEngine.MonoBehaviour)",
                 void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(MonoBehaviour_CancelInvoke, "VexalEngine.MonoBehaviour::CancelInvoke(VexalEngine.MonoBehaviour,System.String)",
                 void (*)(ScriptingObjectPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(MonoBehaviour_Internal_IsInvokingAll, "VexalEngine.MonoBehaviour::Internal_IsInvokingAll(VexalEngine.MonoBehaviour)",
                 ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(MonoBehaviour_IsInvoking, "VexalEngine.MonoBehaviour::IsInvoking(VexalEngine.MonoBehaviour,System.String)",
                 ScriptingBool (*)(ScriptingObjectPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(MonoBehaviour_StartCoroutineManaged, "VexalEngine.MonoBehaviour::StartCoroutineManaged(System.String,System.Object)",
                 ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingStringPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(MonoBehaviour_StartCoroutineManaged2, "VexalEngine.MonoBehaviour::StartCoroutineManaged2(System.Collections.IEnumerator)",
                 ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(MonoBehaviour_StopCoroutineManaged, "VexalEngine.MonoBehaviour::StopCoroutineManaged(VexalEngine.Coroutine)",
                 void (*)(ScriptingObjectPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(MonoBehaviour_StopCoroutineFromEnumeratorManaged,
                 "VexalEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged(System.Collections.IEnumerator)", void (*)(ScriptingObjectPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(MonoBehaviour_StopCoroutine, "VexalEngine.MonoBehaviour::StopCoroutine(System.String)", void (*)(ScriptingObjectPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(MonoBehaviour_StopAllCoroutines, "VexalEngine.MonoBehaviour::StopAllCoroutines()", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(MonoBehaviour_get_useGUILayout, "VexalEngine.MonoBehaviour::get_useGUILayout()", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(MonoBehaviour_set_useGUILayout, "VexalEngine.MonoBehaviour::set_useGUILayout(System.Boolean)", void (*)(ScriptingObjectPtr, ScriptingBool));
VX_MANAGED_ICALL(MonoBehaviour_GetScriptClassName, "VexalEngine.MonoBehaviour::GetScriptClassName()", ScriptingStringPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(MonoBehaviour_IsObjectMonoBehaviour, "VexalEngine.MonoBehaviour::IsObjectMonoBehaviour(VexalEngine.Object)",
                 ScriptingBool (*)(ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
using CoroutineHandle = VexalEngine::Coroutine;

#define VX_MEMBERS_MonoBehaviour(F, S, M, X) \
    M(".ctor", &MonoBehaviour::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("Invoke", &MonoBehaviour::Invoke, MethodAttr::Public) \
    M("InvokeRepeating", &MonoBehaviour::InvokeRepeating, MethodAttr::Public) \
    M("CancelInvoke", static_cast<void (MonoBehaviour::*)()>(&MonoBehaviour::CancelInvoke), MethodAttr::Public) \
    M("CancelInvoke", static_cast<void (MonoBehaviour::*)(vexrt::String*)>(&MonoBehaviour::CancelInvoke), MethodAttr::Public) \
    M("IsInvoking", static_cast<bool (MonoBehaviour::*)()>(&MonoBehaviour::IsInvoking), MethodAttr::Public) \
    M("IsInvoking", static_cast<bool (MonoBehaviour::*)(vexrt::String*)>(&MonoBehaviour::IsInvoking), MethodAttr::Public) \
    M("StartCoroutine", static_cast<CoroutineHandle* (MonoBehaviour::*)(vexrt::String*)>(&MonoBehaviour::StartCoroutine), MethodAttr::Public) \
    M("StartCoroutine", static_cast<CoroutineHandle* (MonoBehaviour::*)(vexrt::String*, vexrt::Object*)>(&MonoBehaviour::StartCoroutine), \
      MethodAttr::Public) \
    M("StartCoroutine", static_cast<CoroutineHandle* (MonoBehaviour::*)(vexrt::IEnumerator*)>(&MonoBehaviour::StartCoroutine), MethodAttr::Public) \
    M("StartCoroutine_Auto", &MonoBehaviour::StartCoroutine_Auto, MethodAttr::Public) \
    M("StopCoroutine", static_cast<void (MonoBehaviour::*)(vexrt::IEnumerator*)>(&MonoBehaviour::StopCoroutine), MethodAttr::Public) \
    M("StopCoroutine", static_cast<void (MonoBehaviour::*)(CoroutineHandle*)>(&MonoBehaviour::StopCoroutine), MethodAttr::Public) \
    M("StopCoroutine", static_cast<void (MonoBehaviour::*)(vexrt::String*)>(&MonoBehaviour::StopCoroutine), MethodAttr::Public) \
    M("StopAllCoroutines", &MonoBehaviour::StopAllCoroutines, MethodAttr::Public) \
    M("get_useGUILayout", &MonoBehaviour::get_useGUILayout, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_useGUILayout", &MonoBehaviour::set_useGUILayout, MethodAttr::Public | MethodAttr::SpecialName) \
    M("print", &MonoBehaviour::print, MethodAttr::Public) \
    M("GetScriptClassName", &MonoBehaviour::GetScriptClassName, MethodAttr::Private) \
    M("IsObjectMonoBehaviour", &MonoBehaviour::IsObjectMonoBehaviour, MethodAttr::Private)
// All state (enabled flag, layout flag, queued calls, running coroutines) is native.
class MonoBehaviour : public Behaviour
{
    VX_CLASS(MonoBehaviour, Behaviour, "VexalEngine", "MonoBehaviour", "VexalEngine.CoreModule.dll", TypeAttr::Public)

    void Ctor() { Object::Ctor(); }

    // ---- Delayed calls by method name ----
    void Invoke(vexrt::String* methodName, float time) { icalls::MonoBehaviour_InvokeDelayed(this, ToScripting(methodName), time, 0.0f); }
    void InvokeRepeating(vexrt::String* methodName, float time, float repeatRate);
    void CancelInvoke() { icalls::MonoBehaviour_Internal_CancelInvokeAll(this); }
    void CancelInvoke(vexrt::String* methodName) { icalls::MonoBehaviour_CancelInvoke(this, ToScripting(methodName)); }
    bool IsInvoking() { return icalls::MonoBehaviour_Internal_IsInvokingAll(this) != 0; }
    bool IsInvoking(vexrt::String* methodName) { return icalls::MonoBehaviour_IsInvoking(this, ToScripting(methodName)) != 0; }

    // ---- Coroutines: null when the engine started none (it logs why) ----
    CoroutineHandle* StartCoroutine(vexrt::String* methodName) { return StartCoroutine(methodName, nullptr); }
    CoroutineHandle* StartCoroutine(vexrt::String* methodName, vexrt::Object* value);
    CoroutineHandle* StartCoroutine(vexrt::IEnumerator* routine);
    // A C++ coroutine function's result is an enumerator object like any other.
    CoroutineHandle* StartCoroutine(vexrt::Coroutine routine) { return StartCoroutine(AsRoutine(routine.enumerator)); }
    CoroutineHandle* StartCoroutine_Auto(vexrt::IEnumerator* routine) { return StartCoroutine(routine); }
    void StopCoroutine(vexrt::IEnumerator* routine);
    void StopCoroutine(CoroutineHandle* routine);
    void StopCoroutine(vexrt::String* methodName) { icalls::MonoBehaviour_StopCoroutine(this, ToScripting(methodName)); }
    void StopAllCoroutines() { icalls::MonoBehaviour_StopAllCoroutines(this); }

    // ---- Layout flag, logging, script identity ----
    bool get_useGUILayout() { return icalls::MonoBehaviour_get_useGUILayout(this) != 0; }
    void set_useGUILayout(bool value) { icalls::MonoBehaviour_set_useGUILayout(this, value ? 1 : 0); }
    static void print(vexrt::Object* message);
    vexrt::String* GetScriptClassName() { return FromScripting(icalls::MonoBehaviour_GetScriptClassName(this)); }
    static bool IsObjectMonoBehaviour(Object* obj) { return icalls::MonoBehaviour_IsObjectMonoBehaviour(obj) != 0; }

    // Interface references are the object's own address.
    static vexrt::IEnumerator* AsRoutine(vexrt::Object* enumerator) { return reinterpret_cast<vexrt::IEnumerator*>(enumerator); }

private:
    void RequireScriptBehaviour();
};

} // namespace VexalEngine
