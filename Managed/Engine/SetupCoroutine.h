// What the scripting machinery reads or calls rather than game logic: the data-carrying script
// attributes, and the two entry points through which native coroutines reach managed code.
#pragma once
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/Object.h"

namespace VexalEngine
{
#define VX_MEMBERS_RequireComponent(F, S, M, X) \
    F(vexrt::Object*, m_Type0, FieldAttr::Public) \
    F(vexrt::Object*, m_Type1, FieldAttr::Public) \
    M(".ctor", &RequireComponent::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", &RequireComponent::Ctor2, MethodAttr::Public | MethodAttr::RTSpecialName)
class RequireComponent : public vexrt::Attribute
{
    VX_CLASS(RequireComponent, vexrt::Attribute, "VexalEngine", "RequireComponent", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(vexrt::Object* requiredComponent) { m_Type0 = requiredComponent; }
    void Ctor2(vexrt::Object* requiredComponent, vexrt::Object* requiredComponent2)
    {
        m_Type0 = requiredComponent;
        m_Type1 = requiredComponent2;
    }
};

#define VX_MEMBERS_RuntimeInitializeOnLoadMethodAttribute(F, S, M, X) \
    F(int32_t, m_LoadType, FieldAttr::Private) \
    M(".ctor", &RuntimeInitializeOnLoadMethodAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", &RuntimeInitializeOnLoadMethodAttribute::CtorWithLoadType, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("set_loadType", &RuntimeInitializeOnLoadMethodAttribute::set_loadType, MethodAttr::Private | MethodAttr::SpecialName)
class RuntimeInitializeOnLoadMethodAttribute : public vexrt::Attribute
{
    VX_CLASS(RuntimeInitializeOnLoadMethodAttribute, vexrt::Attribute, "VexalEngine", "RuntimeInitializeOnLoadMethodAttribute", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Sealed)
    void Ctor() { m_LoadType = 0; }
    void CtorWithLoadType(int32_t loadType) { m_LoadType = loadType; }
    void set_loadType(int32_t value) { m_LoadType = value; }
};

#define VX_MEMBERS_MovedFromAttribute(F, S, M, X) \
    F(vexrt::String*, m_SourceNamespace, FieldAttr::Private) \
    F(bool, m_IsInDifferentAssembly, FieldAttr::Private) \
    M(".ctor", &MovedFromAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", &MovedFromAttribute::Ctor2, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("set_Namespace", &MovedFromAttribute::set_Namespace, MethodAttr::Private | MethodAttr::SpecialName) \
    M("set_IsInDifferentAssembly", &MovedFromAttribute::set_IsInDifferentAssembly, MethodAttr::Private | MethodAttr::SpecialName)
class MovedFromAttribute : public vexrt::Attribute
{
    VX_CLASS(MovedFromAttribute, vexrt::Attribute, "VexalEngine.Scripting.APIUpdating", "MovedFromAttribute", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Sealed)
    void Ctor(vexrt::String* sourceNamespace) { Ctor2(sourceNamespace, false); }
    void Ctor2(vexrt::String* sourceNamespace, bool isInDifferentAssembly)
    {
        m_SourceNamespace = sourceNamespace;
        m_IsInDifferentAssembly = isInDifferentAssembly;
    }
    void set_Namespace(vexrt::String* value) { m_SourceNamespace = value; }
    void set_IsInDifferentAssembly(bool value) { m_IsInDifferentAssembly = value; }
};

// Marks that act only by being present.
#define VX_MEMBERS_PreserveAttribute(F, S, M, X) M(".ctor", &PreserveAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class PreserveAttribute : public vexrt::Attribute
{
    VX_CLASS(PreserveAttribute, vexrt::Attribute, "VexalEngine.Scripting", "PreserveAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor() {}
};
#define VX_MEMBERS_SelectionBaseAttribute(F, S, M, X) M(".ctor", &SelectionBaseAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class SelectionBaseAttribute : public vexrt::Attribute
{
    VX_CLASS(SelectionBaseAttribute, vexrt::Attribute, "VexalEngine", "SelectionBaseAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor() {}
};
#define VX_MEMBERS_SerializeField(F, S, M, X) M(".ctor", &SerializeField::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class SerializeField : public vexrt::Attribute
{
    VX_CLASS(SerializeField, vexrt::Attribute, "VexalEngine", "SerializeField", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor() {}
};

#define VX_MEMBERS_FormerlySerializedAsAttribute(F, S, M, X) \
    F(vexrt::String*, m_oldName, FieldAttr::Private) \
    M(".ctor", &FormerlySerializedAsAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_oldName", &FormerlySerializedAsAttribute::get_oldName, MethodAttr::Public | MethodAttr::SpecialName)
// Not sealed: attributes are made by parameterless constructors, so a former name is declared
// as a derived attribute whose constructor stores it.
class FormerlySerializedAsAttribute : public vexrt::Attribute
{
    VX_CLASS(FormerlySerializedAsAttribute, vexrt::Attribute, "VexalEngine.Serialization", "FormerlySerializedAsAttribute", "VexalEngine.CoreModule.dll",
             TypeAttr::Public)
    void Ctor(vexrt::String* oldName) { m_oldName = oldName; }
    vexrt::String* get_oldName() const { return m_oldName; }
};

#define VX_MEMBERS_SpaceAttribute(F, S, M, X) \
    F(float, height, FieldAttr::Public | FieldAttr::InitOnly) \
    M(".ctor", &SpaceAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", &SpaceAttribute::CtorWithHeight, MethodAttr::Public | MethodAttr::RTSpecialName)
class SpaceAttribute : public vexrt::Attribute
{
    VX_CLASS(SpaceAttribute, vexrt::Attribute, "VexalEngine", "SpaceAttribute", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    void Ctor() { height = 8.0f; }
    void CtorWithHeight(float value) { height = value; }
};

// The native coroutine scheduler steps enumerators and calls script methods through these,
// found by name on this class.
#define VX_MEMBERS_SetupCoroutine(F, S, M, X) \
    M("InvokeMoveNext", &SetupCoroutine::InvokeMoveNext, MethodAttr::Public) \
    M("InvokeMember", &SetupCoroutine::InvokeMember, MethodAttr::Public)
class SetupCoroutine : public vexrt::Object
{
    VX_CLASS(SetupCoroutine, vexrt::Object, "VexalEngine", "SetupCoroutine", "VexalEngine.CoreModule.dll", TypeAttr::NotPublic | TypeAttr::Sealed)
    // Writes 1 or 0 (whether the enumerator produced another element) as one byte at the address.
    static void InvokeMoveNext(vexrt::IEnumerator* enumerator, void* returnValueAddress);
    // Calls the named instance method (public or not) of the target's own class with no
    // argument or the one given; answers its result, null for a method without one.
    static vexrt::Object* InvokeMember(vexrt::Object* target, vexrt::String* name, vexrt::Object* param);
};

} // namespace VexalEngine
