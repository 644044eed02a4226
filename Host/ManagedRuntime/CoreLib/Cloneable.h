// The core library's cloneable interface: an object that makes a copy of itself on request.
#pragma once
#include "Host/ManagedRuntime/Exceptions.h"

namespace vexrt
{

struct ICloneableTable
{
    Object* (*Clone)(Object* self);
};
#define VX_MEMBERS_ICloneable(F, S, M, X) \
    M("Clone", &ICloneable::Clone, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct ICloneable
{
    using VTable = ICloneableTable;
    VX_INTERFACE(ICloneable, "System", "ICloneable", "mscorlib.dll")
    static Object* Clone(Object* self) { return TableOf(self)->Clone(self); }
    template <class T>
    static constexpr VTable kTableFor = {[](Object* o) -> Object* { return static_cast<T*>(o)->Clone(); }};
};

// The collector's finaliser registration, as the core library's GC class offers it.
struct GC
{
    // The object's finaliser will not run (unless registered again).
    static void SuppressFinalize(Object* object);
};

} // namespace vexrt
