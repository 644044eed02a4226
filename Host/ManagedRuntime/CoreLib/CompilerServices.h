// Markers the compiler puts on members, which the engine reads when it lays out serialized fields.
#pragma once
#include "Host/ManagedRuntime/CoreLib/CoreTypes.h"

namespace vexrt
{

#define VX_MEMBERS_FixedBufferAttribute(F, S, M, X)
// Marks a struct field laid out as a fixed-size buffer: one declared element
// ("FixedElementField") with the rest of the capacity after it.
class FixedBufferAttribute : public Attribute
{
    VX_CLASS(FixedBufferAttribute, Attribute, "System.Runtime.CompilerServices", "FixedBufferAttribute", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed)
};

} // namespace vexrt
