// A small core module and 2D physics module for the binding tests, over the scripting tests'
// fake engine classes: a few of the classes and methods the tables name, some with the wrong
// shape, most of them absent.
#pragma once
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Scripting/Tests/FakeEngineAssemblies.h"

namespace bindingtests
{
using namespace vexrt;
using Object = vexrt::Object;

using fakeengine::EngineComponent;
using fakeengine::EngineObject;

// A handle class: its first field is the native handle.
#define VX_MEMBERS_Gradient(F, S, M, X) F(void*, m_Ptr, FieldAttr::Private)
class Gradient : public Object
{
    VX_CLASS(Gradient, Object, "VexalEngine", "Gradient", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

// The handle a started coroutine answers with.
#define VX_MEMBERS_Coroutine(F, S, M, X) F(void*, m_Ptr, FieldAttr::Assembly)
class Coroutine : public Object
{
    VX_CLASS(Coroutine, Object, "VexalEngine", "Coroutine", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
};

// No CallLogCallback, so the logging lookup reports it. Switches steer the quit answer.
#define VX_MEMBERS_Application(F, S, M, X) \
    S(bool, s_WantsToQuit, FieldAttr::Public) \
    S(bool, s_Throw, FieldAttr::Public) \
    S(int32_t, s_Quits, FieldAttr::Public) \
    S(int32_t, s_FocusCalls, FieldAttr::Public) \
    S(bool, s_LastFocus, FieldAttr::Public) \
    M("Internal_ApplicationWantsToQuit", &Application::Internal_ApplicationWantsToQuit, MethodAttr::Private | MethodAttr::Static) \
    M("Internal_ApplicationQuit", &Application::Internal_ApplicationQuit, MethodAttr::Private | MethodAttr::Static) \
    M("InvokeFocusChanged", &Application::InvokeFocusChanged, MethodAttr::Private | MethodAttr::Static) \
    M("CallLowMemory", &Application::CallLowMemory, MethodAttr::Private | MethodAttr::Static)
class Application : public Object
{
    VX_CLASS(Application, Object, "VexalEngine", "Application", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static bool Internal_ApplicationWantsToQuit()
    {
        if (s_Throw)
            Raise<InvalidOperationException>("quit handler failed");
        return s_WantsToQuit;
    }
    static void Internal_ApplicationQuit() { s_Quits++; }
    static void InvokeFocusChanged(bool focus)
    {
        s_FocusCalls++;
        s_LastFocus = focus;
    }
    static void CallLowMemory() {}
};

#define VX_MEMBERS_SupportedRenderingFeatures(F, S, M, X) \
    S(int32_t, s_LastBakeType, FieldAttr::Public) \
    M("IsLightmapBakeTypeSupportedByRef", &SupportedRenderingFeatures::IsLightmapBakeTypeSupportedByRef, MethodAttr::Public | MethodAttr::Static)
class SupportedRenderingFeatures : public Object
{
    VX_CLASS(SupportedRenderingFeatures, Object, "VexalEngine.Experimental.Rendering", "SupportedRenderingFeatures", "VexalEngine.CoreModule.dll",
             TypeAttr::Public)
    // As the engine module declares it: the answer goes through the caller's address.
    static void IsLightmapBakeTypeSupportedByRef(int32_t bakeType, void* supportedPtr)
    {
        s_LastBakeType = bakeType;
        *static_cast<bool*>(supportedPtr) = bakeType == 4;
    }
};

// Built with another shape than the engine passes: an argument where it passes none.
#define VX_MEMBERS_SendMouseEvents(F, S, M, X) \
    S(int32_t, s_Calls, FieldAttr::Public) \
    M("SetMouseMoved", &SendMouseEvents::SetMouseMoved, MethodAttr::Public | MethodAttr::Static)
class SendMouseEvents : public Object
{
    VX_CLASS(SendMouseEvents, Object, "VexalEngine", "SendMouseEvents", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static void SetMouseMoved(int32_t) { s_Calls++; }
};

#define VX_MEMBERS_Keyframe(F, S, M, X) \
    F(float, m_Time, FieldAttr::Private) \
    F(float, m_Value, FieldAttr::Private) \
    F(float, m_InTangent, FieldAttr::Private) \
    F(float, m_OutTangent, FieldAttr::Private) \
    F(int32_t, m_WeightedMode, FieldAttr::Private) \
    F(float, m_InWeight, FieldAttr::Private) \
    F(float, m_OutWeight, FieldAttr::Private)
struct Keyframe
{
    VX_STRUCT(Keyframe, "VexalEngine", "Keyframe", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Vector3(F, S, M, X) F(float, x, FieldAttr::Public) F(float, y, FieldAttr::Public) F(float, z, FieldAttr::Public)
struct Vector3
{
    VX_STRUCT(Vector3, "VexalEngine", "Vector3", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

// A phase type with one nested system type.
#define VX_MEMBERS_EarlyUpdate(F, S, M, X)
struct EarlyUpdate
{
    VX_STRUCT(EarlyUpdate, "VexalEngine.Experimental.PlayerLoop", "EarlyUpdate", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_ClearLines(F, S, M, X) X(vexrt::NestedIn<EarlyUpdate>)
struct ClearLines
{
    VX_STRUCT(ClearLines, "", "ClearLines", "VexalEngine.CoreModule.dll", TypeAttr::NestedPublic)
};

// The 2D physics module, without most of its classes.
#define VX_MEMBERS_RaycastHit2D(F, S, M, X) \
    F(float, m_CentroidX, FieldAttr::Private) \
    F(float, m_CentroidY, FieldAttr::Private) \
    F(float, m_PointX, FieldAttr::Private) \
    F(float, m_PointY, FieldAttr::Private) \
    F(float, m_NormalX, FieldAttr::Private) \
    F(float, m_NormalY, FieldAttr::Private) \
    F(float, m_Distance, FieldAttr::Private) \
    F(float, m_Fraction, FieldAttr::Private) \
    F(int32_t, m_Collider, FieldAttr::Private)
struct RaycastHit2D
{
    VX_STRUCT(RaycastHit2D, "VexalEngine", "RaycastHit2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_ContactPoint2D(F, S, M, X) \
    F(fakeengine::Vector2, m_Point, FieldAttr::Private) \
    F(fakeengine::Vector2, m_Normal, FieldAttr::Private) \
    F(fakeengine::Vector2, m_RelativeVelocity, FieldAttr::Private) \
    F(float, m_Separation, FieldAttr::Private) \
    F(float, m_NormalImpulse, FieldAttr::Private) \
    F(float, m_TangentImpulse, FieldAttr::Private) \
    F(int32_t, m_Collider, FieldAttr::Private) \
    F(int32_t, m_OtherCollider, FieldAttr::Private) \
    F(int32_t, m_Rigidbody, FieldAttr::Private) \
    F(int32_t, m_OtherRigidbody, FieldAttr::Private) \
    F(int32_t, m_Enabled, FieldAttr::Private)
struct ContactPoint2D
{
    VX_STRUCT(ContactPoint2D, "VexalEngine", "ContactPoint2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_Collision2D(F, S, M, X) \
    F(int32_t, m_Collider, FieldAttr::Private) \
    F(int32_t, m_OtherCollider, FieldAttr::Private) \
    F(int32_t, m_Rigidbody, FieldAttr::Private) \
    F(int32_t, m_OtherRigidbody, FieldAttr::Private) \
    F(fakeengine::Vector2, m_RelativeVelocity, FieldAttr::Private) \
    F(int32_t, m_Enabled, FieldAttr::Private) \
    F(int32_t, m_ContactCount, FieldAttr::Private) \
    F(ArrayOf<ContactPoint2D>*, m_ReusedContacts, FieldAttr::Private) \
    F(ArrayOf<ContactPoint2D>*, m_LegacyContacts, FieldAttr::Private)
class Collision2D : public Object
{
    VX_CLASS(Collision2D, Object, "VexalEngine", "Collision2D", "VexalEngine.Physics2DModule.dll", TypeAttr::Public)
};

// A small audio module: the settings class with its update callback, one playable class.
#define VX_MEMBERS_AudioSettings(F, S, M, X) \
    S(int32_t, s_Updates, FieldAttr::Public) \
    S(bool, s_Throw, FieldAttr::Public) \
    M("InvokeOnAudioManagerUpdate", &AudioSettings::InvokeOnAudioManagerUpdate, MethodAttr::Private | MethodAttr::Static)
class AudioSettings : public Object
{
    VX_CLASS(AudioSettings, Object, "VexalEngine", "AudioSettings", "VexalEngine.AudioModule.dll", TypeAttr::Public)
    static void InvokeOnAudioManagerUpdate()
    {
        s_Updates++;
        if (s_Throw)
            Raise<InvalidOperationException>("update handler failed");
    }
};
#define VX_MEMBERS_AudioClipPlayable(F, S, M, X)
struct AudioClipPlayable
{
    VX_STRUCT(AudioClipPlayable, "VexalEngine.Audio", "AudioClipPlayable", "VexalEngine.AudioModule.dll", TypeAttr::Public)
};

// A small immediate-mode GUI module: two callbacks with results, steered by switches.
#define VX_MEMBERS_GUITargetAttribute(F, S, M, X) \
    S(bool, s_Throw, FieldAttr::Public) \
    S(String*, s_LastMethod, FieldAttr::Public) \
    M("GetGUITargetAttrValue", &GUITargetAttribute::GetGUITargetAttrValue, MethodAttr::Private | MethodAttr::Static)
class GUITargetAttribute : public Object
{
    VX_CLASS(GUITargetAttribute, Object, "VexalEngine", "GUITargetAttribute", "VexalEngine.IMGUIModule.dll", TypeAttr::Public)
    static int32_t GetGUITargetAttrValue(Object*, String* method)
    {
        s_LastMethod = method;
        if (s_Throw)
            Raise<InvalidOperationException>("no target");
        return 6;
    }
};
#define VX_MEMBERS_GUIUtility(F, S, M, X) \
    S(bool, s_Answer, FieldAttr::Public) \
    S(bool, s_Throw, FieldAttr::Public) \
    M("EndGUIFromException", &GUIUtility::EndGUIFromException, MethodAttr::Private | MethodAttr::Static)
class GUIUtility : public Object
{
    VX_CLASS(GUIUtility, Object, "VexalEngine", "GUIUtility", "VexalEngine.IMGUIModule.dll", TypeAttr::Public)
    static bool EndGUIFromException(Object*)
    {
        if (s_Throw)
            Raise<InvalidOperationException>("cannot end");
        return s_Answer;
    }
};

// A managed wrapper bound the way the engine module binds its own.
VX_MANAGED_ICALL(s_GetOffsetOfInstanceID, "VexalEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()", int32_t (*)());

} // namespace bindingtests
