// The core module's internal-call wrappers: one binding slot per managed method whose body is
// native, bound by its signature string on first call and called straight through afterwards.
#pragma once
#include <cstdint>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"

// The slot keeps the function in an atomic pointer (several threads may bind one wrapper at
// once), so binding is race-free without a lock.
namespace VexalEngine::icalls
{
// Application
VX_MANAGED_ICALL(Application_Quit, "VexalEngine.Application::Quit(System.Int32)", void (*)(int32_t));
VX_MANAGED_ICALL(Application_get_isPlaying, "VexalEngine.Application::get_isPlaying()", ScriptingBool (*)());
VX_MANAGED_ICALL(Application_get_platform, "VexalEngine.Application::get_platform()", int32_t (*)());
VX_MANAGED_ICALL(Application_get_persistentDataPath, "VexalEngine.Application::get_persistentDataPath()", ScriptingStringPtr (*)());
VX_MANAGED_ICALL(Application_get_vexalVersion, "VexalEngine.Application::get_vexalVersion()", ScriptingStringPtr (*)());
VX_MANAGED_ICALL(Application_set_targetFrameRate, "VexalEngine.Application::set_targetFrameRate(System.Int32)", void (*)(int32_t));
VX_MANAGED_ICALL(Application_get_systemLanguage, "VexalEngine.Application::get_systemLanguage()", int32_t (*)());

// Behaviour
VX_MANAGED_ICALL(Behaviour_get_enabled, "VexalEngine.Behaviour::get_enabled()", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Behaviour_set_enabled, "VexalEngine.Behaviour::set_enabled(System.Boolean)", void (*)(ScriptingObjectPtr, ScriptingBool));
VX_MANAGED_ICALL(Behaviour_get_isActiveAndEnabled, "VexalEngine.Behaviour::get_isActiveAndEnabled()", ScriptingBool (*)(ScriptingObjectPtr));

// Component
VX_MANAGED_ICALL(Component_get_transform, "VexalEngine.Component::get_transform()", ScriptingObjectPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Component_get_gameObject, "VexalEngine.Component::get_gameObject()", ScriptingObjectPtr (*)(ScriptingObjectPtr));

// Debug and its log handler
VX_MANAGED_ICALL(Debug_DrawLine_Injected,
                 "VexalEngine.Debug::DrawLine_Injected(VexalEngine.Vector3&,VexalEngine.Vector3&,VexalEngine.Color&,System.Single,System.Boolean)",
                 void (*)(const Vector3f*, const Vector3f*, const ColorRGBAf*, float, ScriptingBool));
VX_MANAGED_ICALL(DebugLogHandler_Internal_Log, "VexalEngine.DebugLogHandler::Internal_Log(VexalEngine.LogType,System.String,VexalEngine.Object)",
                 void (*)(int32_t, ScriptingStringPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(DebugLogHandler_Internal_LogException, "VexalEngine.DebugLogHandler::Internal_LogException(System.Exception,VexalEngine.Object)",
                 void (*)(ScriptingObjectPtr, ScriptingObjectPtr));

// Mathf
VX_MANAGED_ICALL(Mathf_GammaToLinearSpace, "VexalEngine.Mathf::GammaToLinearSpace(System.Single)", float (*)(float));
VX_MANAGED_ICALL(Mathf_LinearToGammaSpace, "VexalEngine.Mathf::LinearToGammaSpace(System.Single)", float (*)(float));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
// The metadata flags every managed class of the module describes its members with.
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

// Boundary casts: a managed reference is the same pointer on both sides.
inline ScriptingObjectPtr ToScripting(vexrt::Object* object) { return object; }
inline ScriptingStringPtr ToScripting(vexrt::String* string) { return reinterpret_cast<ScriptingStringPtr>(string); }
inline vexrt::String* FromScripting(ScriptingStringPtr string) { return reinterpret_cast<vexrt::String*>(string); }
inline vexrt::Object* FromScripting(ScriptingObjectPtr object) { return static_cast<vexrt::Object*>(object); }
} // namespace VexalEngine

namespace VexalEngine::icalls
{
// SystemInfo (read by Application.isMobilePlatform)
VX_MANAGED_ICALL(SystemInfo_GetDeviceType, "VexalEngine.SystemInfo::GetDeviceType()", int32_t (*)());
} // namespace VexalEngine::icalls

namespace VexalEngine::icalls
{
// The game-object calls components forward to
VX_MANAGED_ICALL(GameObject_GetComponent, "VexalEngine.GameObject::GetComponent(System.Type)", ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(GameObject_GetComponentInChildren, "VexalEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)",
                 ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingBool));
VX_MANAGED_ICALL(GameObject_GetComponentInParent, "VexalEngine.GameObject::GetComponentInParent(System.Type)",
                 ScriptingObjectPtr (*)(ScriptingObjectPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(GameObject_get_tag, "VexalEngine.GameObject::get_tag()", ScriptingStringPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(GameObject_CompareTag, "VexalEngine.GameObject::CompareTag(System.String)", ScriptingBool (*)(ScriptingObjectPtr, ScriptingStringPtr));
VX_MANAGED_ICALL(Component_GetComponentsForListInternal, "VexalEngine.Component::GetComponentsForListInternal(System.Type,System.Object)",
                 void (*)(ScriptingObjectPtr, ScriptingObjectPtr, ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine::icalls
{
// Native handles of yield instructions
VX_MANAGED_ICALL(AsyncOperation_InternalDestroy, "VexalEngine.AsyncOperation::InternalDestroy(System.IntPtr)", void (*)(void*));
VX_MANAGED_ICALL(Coroutine_ReleaseCoroutine, "VexalEngine.Coroutine::ReleaseCoroutine(System.IntPtr)", void (*)(void*));
} // namespace VexalEngine::icalls

namespace VexalEngine::icalls
{
// Cursor and Display
VX_MANAGED_ICALL(Cursor_set_visible, "VexalEngine.Cursor::set_visible(System.Boolean)", void (*)(ScriptingBool));
VX_MANAGED_ICALL(Cursor_get_lockState, "VexalEngine.Cursor::get_lockState()", int32_t (*)());
VX_MANAGED_ICALL(Display_GetSystemExtImpl, "VexalEngine.Display::GetSystemExtImpl(System.IntPtr,System.Int32&,System.Int32&)", void (*)(void*, int32_t*, int32_t*));
VX_MANAGED_ICALL(Display_GetRenderingExtImpl, "VexalEngine.Display::GetRenderingExtImpl(System.IntPtr,System.Int32&,System.Int32&)",
                 void (*)(void*, int32_t*, int32_t*));
VX_MANAGED_ICALL(Display_RelativeMouseAtImpl, "VexalEngine.Display::RelativeMouseAtImpl(System.Int32,System.Int32,System.Int32&,System.Int32&)",
                 int32_t (*)(int32_t, int32_t, int32_t*, int32_t*));
} // namespace VexalEngine::icalls
