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

// Gives an enum declared with VX_ENUM the Flags attribute (at start-up, before it is formatted).
void MarkFlagsEnum(Class* enumClass);

} // namespace vexrt
