// Base of the managed handles whose identity is their native pointer: two handles of one native
// object are equal, and a handle whose native object is gone equals null.
#pragma once
#include <cstdint>
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace VexalEngine
{
#define VX_MEMBERS_TrackedReference(F, S, M, X) \
    F(void*, m_Ptr, vexrt::FieldAttr::Assembly) \
    M("op_Equality", &TrackedReference::op_Equality, vexrt::MethodAttr::Public | vexrt::MethodAttr::SpecialName) \
    M("Equals", &TrackedReference::Equals, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual) \
    M("GetHashCode", &TrackedReference::GetHashCode, vexrt::MethodAttr::Public | vexrt::MethodAttr::Virtual)
class TrackedReference : public vexrt::Object
{
    VX_CLASS(TrackedReference, vexrt::Object, "VexalEngine", "TrackedReference", "VexalEngine.CoreModule.dll", vexrt::TypeAttr::Public)

    static bool op_Equality(TrackedReference* x, TrackedReference* y)
    {
        if (!x && !y)
            return true;
        if (!x)
            return y->m_Ptr == nullptr;
        if (!y)
            return x->m_Ptr == nullptr;
        return x->m_Ptr == y->m_Ptr;
    }
    // Anything that is not a tracked reference counts as null here.
    bool Equals(vexrt::Object* other) override
    {
        auto* tracked = other && vexrt::HasParent(other->GetClass(), &s_Class) ? static_cast<TrackedReference*>(other) : nullptr;
        return op_Equality(tracked, this);
    }
    int32_t GetHashCode() override { return int32_t(uint32_t(reinterpret_cast<uintptr_t>(m_Ptr))); }
};

} // namespace VexalEngine
