// The managed base of every engine object: the native pointer at byte 16 and the engine's
// equality, under which a destroyed object compares equal to null.
#pragma once
#include <cstddef>
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace VexalEngine
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;

#define VX_MEMBERS_Object(F, S, M, X) \
    F(void*, m_CachedPtr, FieldAttr::Private) \
    M("op_Equality", &Object::op_Equality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Inequality", &Object::op_Inequality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Implicit", &Object::op_Implicit, MethodAttr::Public | MethodAttr::SpecialName)
class Object : public vexrt::Object
{
    VX_CLASS(Object, vexrt::Object, "VexalEngine", "Object", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)

    static bool IsNativeObjectAlive(const Object* o) { return o && o->m_CachedPtr; }
    static bool CompareBaseObjects(const Object* lhs, const Object* rhs)
    {
        if (!lhs && !rhs)
            return true;
        if (!rhs)
            return !IsNativeObjectAlive(lhs);
        if (!lhs)
            return !IsNativeObjectAlive(rhs);
        return lhs == rhs;
    }
    static bool op_Equality(Object* x, Object* y) { return CompareBaseObjects(x, y); }
    static bool op_Inequality(Object* x, Object* y) { return !CompareBaseObjects(x, y); }
    static bool op_Implicit(Object* exists) { return !CompareBaseObjects(exists, nullptr); }
};
static_assert(offsetof(Object, m_CachedPtr) == 16, "the native pointer sits right after the header");

} // namespace VexalEngine
