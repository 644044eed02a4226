// Small managed classes standing in for the engine's managed assemblies in the bridge tests.
#pragma once
#include <cstdio>
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace fakeengine
{
using namespace vexrt;
using Object = vexrt::Object; // not the engine's Object

// ---- "VexalEngine.dll": the main engine assembly ----
#define VX_MEMBERS_UnhandledExceptionHandler(F, S, M, X) \
    S(int32_t, s_Registered, FieldAttr::Public) \
    M("RegisterUECatcher", &UnhandledExceptionHandler::RegisterUECatcher, MethodAttr::Public | MethodAttr::Static)
class UnhandledExceptionHandler : public Object
{
    VX_CLASS(UnhandledExceptionHandler, Object, "VexalEngine", "UnhandledExceptionHandler", "VexalEngine.dll", TypeAttr::Public)
    static void RegisterUECatcher()
    {
        s_Registered++;
        Raise<InvalidOperationException>("catcher refused");
    }
};

// ---- "VexalEngine.CoreModule.dll" ----
#define VX_MEMBERS_EngineObject(F, S, M, X) F(void*, m_CachedPtr, FieldAttr::Private)
class EngineObject : public Object
{
    VX_CLASS(EngineObject, Object, "VexalEngine", "Object", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_EngineComponent(F, S, M, X)
class EngineComponent : public EngineObject
{
    VX_CLASS(EngineComponent, EngineObject, "VexalEngine", "Component", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_EngineGameObject(F, S, M, X) \
    S(int32_t, s_Constructed, FieldAttr::Public) \
    M(".ctor", &EngineGameObject::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class EngineGameObject : public EngineObject
{
    VX_CLASS(EngineGameObject, EngineObject, "VexalEngine", "GameObject", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor() { s_Constructed++; }
};

#define VX_MEMBERS_MonoBehaviour(F, S, M, X)
class MonoBehaviour : public EngineComponent
{
    VX_CLASS(MonoBehaviour, EngineComponent, "VexalEngine", "MonoBehaviour", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_ScriptableObject(F, S, M, X)
class ScriptableObject : public EngineObject
{
    VX_CLASS(ScriptableObject, EngineObject, "VexalEngine", "ScriptableObject", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

#define VX_MEMBERS_VexalException(F, S, M, X)
class VexalException : public Exception
{
    VX_CLASS(VexalException, Exception, "VexalEngine", "VexalException", "VexalEngine.CoreModule.dll", TypeAttr::Public)
};

// Test switches steer what the stack-trace helpers do.
#define VX_MEMBERS_StackTraceUtility(F, S, M, X) \
    S(String*, s_CurrentStack, FieldAttr::Public) \
    S(String*, s_ProjectFolder, FieldAttr::Public) \
    S(int32_t, s_ProjectFolderCalls, FieldAttr::Public) \
    S(bool, s_ExtractThrows, FieldAttr::Public) \
    S(bool, s_PostprocessThrows, FieldAttr::Public) \
    S(bool, s_StackThrows, FieldAttr::Public) \
    M("ExtractStringFromExceptionInternal", &StackTraceUtility::ExtractStringFromExceptionInternal, MethodAttr::Public | MethodAttr::Static) \
    M("PostprocessStacktrace", &StackTraceUtility::PostprocessStacktrace, MethodAttr::Public | MethodAttr::Static) \
    M("ExtractStackTrace", &StackTraceUtility::ExtractStackTrace, MethodAttr::Public | MethodAttr::Static) \
    M("SetProjectFolder", &StackTraceUtility::SetProjectFolder, MethodAttr::Public | MethodAttr::Static)
class StackTraceUtility : public Object
{
    VX_CLASS(StackTraceUtility, Object, "VexalEngine", "StackTraceUtility", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static void ExtractStringFromExceptionInternal(Object* exception, String*& message, String*& stackTrace)
    {
        if (s_ExtractThrows)
            Raise<NotSupportedException>("no traces today");
        message = static_cast<Exception*>(exception)->get_Message();
        stackTrace = NewStringUTF8("at Game.Player.Jump()");
    }
    static String* PostprocessStacktrace(String* text, bool)
    {
        if (s_PostprocessThrows)
            Raise<InvalidOperationException>("cannot strip");
        char buffer[512];
        StringToUTF8(text, buffer, sizeof(buffer));
        char out[600];
        std::snprintf(out, sizeof(out), "stripped(%s)", buffer);
        return NewStringUTF8(out);
    }
    static String* ExtractStackTrace()
    {
        if (s_StackThrows)
            Raise<InvalidOperationException>("no stack");
        return s_CurrentStack ? s_CurrentStack : EmptyString();
    }
    static void SetProjectFolder(String* folder)
    {
        s_ProjectFolder = folder;
        s_ProjectFolderCalls++;
    }
};

#define VX_MEMBERS_VexalSynchronizationContext(F, S, M, X) \
    S(int32_t, s_Initialized, FieldAttr::Public) \
    M("InitializeSynchronizationContext", &VexalSynchronizationContext::InitializeSynchronizationContext, MethodAttr::Public | MethodAttr::Static)
class VexalSynchronizationContext : public Object
{
    VX_CLASS(VexalSynchronizationContext, Object, "VexalEngine", "VexalSynchronizationContext", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static void InitializeSynchronizationContext() { s_Initialized++; }
};

// Required components: two engine components and a null entry; execution order from a table.
#define VX_MEMBERS_AttributeHelperEngine(F, S, M, X) \
    S(int32_t, s_Calls, FieldAttr::Public) \
    M("GetRequiredComponents", &AttributeHelperEngine::GetRequiredComponents, MethodAttr::Public | MethodAttr::Static) \
    M("GetParentTypeDisallowingMultipleInclusion", &AttributeHelperEngine::GetParentTypeDisallowingMultipleInclusion, MethodAttr::Public | MethodAttr::Static) \
    M("GetDefaultExecutionOrderFor", &AttributeHelperEngine::GetDefaultExecutionOrderFor, MethodAttr::Public | MethodAttr::Static)
class AttributeHelperEngine : public Object
{
    VX_CLASS(AttributeHelperEngine, Object, "VexalEngine", "AttributeHelperEngine", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static ArrayOf<Object*>* GetRequiredComponents(Object*)
    {
        s_Calls++;
        auto* array = ArrayOf<Object*>::New(3);
        array->Elements()[0] = TypeObjectOf(ClassOf<EngineComponent>());
        array->Elements()[1] = nullptr;
        array->Elements()[2] = TypeObjectOf(ClassOf<EngineGameObject>());
        return array;
    }
    static Object* GetParentTypeDisallowingMultipleInclusion(Object*)
    {
        s_Calls++;
        return nullptr;
    }
    static int32_t GetDefaultExecutionOrderFor(Object* type)
    {
        s_Calls++;
        if (ClassFromTypeObject(type) == ClassOf<ScriptableObject>())
            Raise<InvalidOperationException>("no order");
        return -50;
    }
};

#define VX_MEMBERS_Vector2(F, S, M, X) \
    F(float, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public) \
    M("Dot", &Vector2::Dot, MethodAttr::Public)
struct Vector2
{
    VX_STRUCT(Vector2, "VexalEngine", "Vector2", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    float Dot(Vector2 o) const { return x * o.x + y * o.y; }
};

// ---- "Game.dll": script classes for lookups and invocations ----
#define VX_MEMBERS_Calculator(F, S, M, X) \
    F(int32_t, bias, FieldAttr::Public) \
    M(".ctor", &Calculator::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Add", &Calculator::Add, MethodAttr::Public) \
    M("Twice", &Calculator::Twice, MethodAttr::Public | MethodAttr::Static) \
    M("Twice", &Calculator::TwiceInstance, MethodAttr::Public) \
    M("Reset", &Calculator::Reset, MethodAttr::Public) \
    M("IsPositive", &Calculator::IsPositive, MethodAttr::Public) \
    M("Fail", &Calculator::Fail, MethodAttr::Public) \
    M("Describe", &Calculator::Describe, MethodAttr::Public | MethodAttr::Static) \
    M("Sum12", &Calculator::Sum12, MethodAttr::Public | MethodAttr::Static)
class Calculator : public MonoBehaviour
{
    VX_CLASS(Calculator, MonoBehaviour, "Game", "Calculator", "Game.dll", TypeAttr::Public)
    void Ctor() { bias = 100; }
    int32_t Add(int32_t a, int32_t b) { return a + b + bias; }
    static int32_t Twice(int32_t a) { return 2 * a; }
    int32_t TwiceInstance(int32_t a) { return 2 * a + bias; }
    void Reset() { bias = 0; }
    bool IsPositive(int32_t a) { return a > 0; }
    int32_t Fail(String* why) { Raise<InvalidOperationException>(why ? "told to fail" : "failed"); }
    static String* Describe(bool flag, double d, int64_t big, String* text)
    {
        char utf8[256];
        StringToUTF8(text, utf8, sizeof(utf8));
        char out[400];
        std::snprintf(out, sizeof(out), "%d %.2f %lld %s", int(flag), d, static_cast<long long>(big), utf8);
        return NewStringUTF8(out);
    }
    static int32_t Sum12(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h, int32_t i, int32_t j,
                         int32_t k, int32_t l)
    {
        return a + b + c + d + e + f + g + h + i + j + k + l;
    }
};

// Reset is declared only by the base; Describe here is an instance method.
#define VX_MEMBERS_FancyCalculator(F, S, M, X) \
    M("Describe", &FancyCalculator::DescribeSelf, MethodAttr::Public) \
    M("Twice", &FancyCalculator::TwiceStatic, MethodAttr::Public | MethodAttr::Static)
class FancyCalculator : public Calculator
{
    VX_CLASS(FancyCalculator, Calculator, "Game", "FancyCalculator", "Game.dll", TypeAttr::Public)
    String* DescribeSelf() { return NewStringUTF8("fancy"); }
    static int32_t TwiceStatic(int32_t a) { return 20 * a; }
};

#define VX_MEMBERS_Outer(F, S, M, X)
class Outer : public Object
{
    VX_CLASS(Outer, Object, "Game", "Outer", "Game.dll", TypeAttr::Public)
};
#define VX_MEMBERS_OuterInner(F, S, M, X) X(vexrt::NestedIn<Outer>)
class OuterInner : public Object
{
    VX_CLASS(OuterInner, Object, "Game", "Inner", "Game.dll", TypeAttr::NestedPublic)
};
#define VX_MEMBERS_OuterInnerDeep(F, S, M, X) X(vexrt::NestedIn<OuterInner>)
class OuterInnerDeep : public Object
{
    VX_CLASS(OuterInnerDeep, Object, "Game", "Deep", "Game.dll", TypeAttr::NestedPublic)
};
// A top-level class sharing the nested class's name.
#define VX_MEMBERS_TopInner(F, S, M, X)
class TopInner : public Object
{
    VX_CLASS(TopInner, Object, "Game", "Deep", "Game.dll", TypeAttr::Public)
};

// A script class named like an engine class.
#define VX_MEMBERS_ScriptNamedGameObject(F, S, M, X)
class ScriptNamedGameObject : public MonoBehaviour
{
    VX_CLASS(ScriptNamedGameObject, MonoBehaviour, "Game", "GameObject", "Game.dll", TypeAttr::Public)
};

// ---- "VexalEngine.PhysicsModule.dll": reached from the main assembly's name ----
#define VX_XYZ(F, name) F(float, name##X, FieldAttr::Private) F(float, name##Y, FieldAttr::Private) F(float, name##Z, FieldAttr::Private)
#define VX_MEMBERS_RaycastHit(F, S, M, X) \
    VX_XYZ(F, m_Point) \
    VX_XYZ(F, m_Normal) \
    F(int32_t, m_FaceID, FieldAttr::Private) \
    F(float, m_Distance, FieldAttr::Private) \
    F(float, m_U, FieldAttr::Private) \
    F(float, m_V, FieldAttr::Private) \
    F(int32_t, m_Collider, FieldAttr::Private)
struct RaycastHit
{
    VX_STRUCT(RaycastHit, "VexalEngine", "RaycastHit", "VexalEngine.PhysicsModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_ContactPoint(F, S, M, X) \
    VX_XYZ(F, m_Point) \
    VX_XYZ(F, m_Normal) \
    F(int32_t, m_ThisColliderInstanceID, FieldAttr::Private) \
    F(int32_t, m_OtherColliderInstanceID, FieldAttr::Private) \
    F(float, m_Separation, FieldAttr::Private)
struct ContactPoint
{
    VX_STRUCT(ContactPoint, "VexalEngine", "ContactPoint", "VexalEngine.PhysicsModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_Collision(F, S, M, X) \
    VX_XYZ(F, m_Impulse) \
    VX_XYZ(F, m_RelativeVelocity) \
    F(Object*, m_Rigidbody, FieldAttr::Private) \
    F(Object*, m_Collider, FieldAttr::Private) \
    F(int32_t, m_ContactCount, FieldAttr::Private) \
    F(ArrayOf<ContactPoint>*, m_ReusedContacts, FieldAttr::Private) \
    F(ArrayOf<ContactPoint>*, m_LegacyContacts, FieldAttr::Private)
class Collision : public Object
{
    VX_CLASS(Collision, Object, "VexalEngine", "Collision", "VexalEngine.PhysicsModule.dll", TypeAttr::Public)
};

} // namespace fakeengine
