// Small core-library classes other core types refer to: the attribute base and FlagsAttribute.
#pragma once
#include "Host/ManagedRuntime/Exceptions.h"

namespace vexrt
{

#define VX_MEMBERS_Attribute(F, S, M, X)
class Attribute : public Object
{
    VX_CLASS(Attribute, Object, "System", "Attribute", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Serializable)
};

#define VX_MEMBERS_FlagsAttribute(F, S, M, X)
// Marks an enum whose values combine; its texts then list the names of the set bits.
class FlagsAttribute : public Attribute
{
    VX_CLASS(FlagsAttribute, Attribute, "System", "FlagsAttribute", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
};

#define VX_MEMBERS_ExtensionAttribute(F, S, M, X)
// Marks a static method of a static class as callable on its first parameter.
class ExtensionAttribute : public Attribute
{
    VX_CLASS(ExtensionAttribute, Attribute, "System.Runtime.CompilerServices", "ExtensionAttribute", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed)
};

#define VX_MEMBERS_AttributeUsageAttribute(F, S, M, X) \
    F(int32_t, m_AttributeTarget, FieldAttr::Private) \
    F(bool, m_AllowMultiple, FieldAttr::Private) \
    F(bool, m_Inherited, FieldAttr::Private) \
    M(".ctor", &AttributeUsageAttribute::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_ValidOn", &AttributeUsageAttribute::get_ValidOn, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_AllowMultiple", &AttributeUsageAttribute::get_AllowMultiple, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_AllowMultiple", &AttributeUsageAttribute::set_AllowMultiple, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Inherited", &AttributeUsageAttribute::get_Inherited, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_Inherited", &AttributeUsageAttribute::set_Inherited, MethodAttr::Public | MethodAttr::SpecialName)
// What an attribute class may mark (a mask of targets), whether twice, and whether derived
// classes inherit it; an attribute class without one may mark anything, once, inherited.
class AttributeUsageAttribute : public Attribute
{
    VX_CLASS(AttributeUsageAttribute, Attribute, "System", "AttributeUsageAttribute", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable)
    void Ctor(int32_t validOn)
    {
        m_AttributeTarget = validOn;
        m_Inherited = true;
    }
    int32_t get_ValidOn() const { return m_AttributeTarget; }
    bool get_AllowMultiple() const { return m_AllowMultiple; }
    void set_AllowMultiple(bool value) { m_AllowMultiple = value; }
    bool get_Inherited() const { return m_Inherited; }
    void set_Inherited(bool value) { m_Inherited = value; }
};

// Gives an enum declared with VX_ENUM the Flags attribute (at start-up, before it is formatted).
void MarkFlagsEnum(Class* enumClass);

} // namespace vexrt
