// Optional values of a value type (System.Nullable<T>): a has-value flag and the value. Boxing
// an empty one gives null, a full one boxes the value itself, as the platform does.
#pragma once
#include "Host/ManagedRuntime/Exceptions.h"

namespace vexrt
{

VX_GENERIC_DEFINITION(NullableDefinition, "System", "Nullable`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Sealed | TypeAttr::Serializable)

[[noreturn]] void RaiseNoValue();

template <class T>
struct Nullable
{
#define VX_MEMBERS_Nullable(F, S, M, X) \
    F(bool, hasValue, FieldAttr::Private) \
    F(T, value, FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&NullableDefinition, T>)
    VX_STRUCT(Nullable, "System", "Nullable`1", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)

    static Nullable Of(const T& v)
    {
        Nullable n;
        n.hasValue = true;
        n.value = v;
        return n;
    }
    static Nullable Empty() { return Nullable{}; }

    bool HasValue() const { return hasValue; }
    const T& Value() const // InvalidOperationException when empty
    {
        if (!hasValue)
            RaiseNoValue();
        return value;
    }
    T GetValueOrDefault() const { return hasValue ? value : T{}; }
    T GetValueOrDefault(const T& fallback) const { return hasValue ? value : fallback; }
    bool operator==(const Nullable& o) const { return hasValue == o.hasValue && (!hasValue || value == o.value); }

    Object* BoxValue() const { return hasValue ? Box(value) : nullptr; }
    // Null gives the empty value; a box of another type: InvalidCastException.
    static Nullable Unbox(Object* boxed)
    {
        if (!boxed)
            return Empty();
        if (boxed->GetClass() != ClassOf<T>())
            RaiseInvalidCast();
        return Of(UnboxAs<T>(boxed));
    }
};

} // namespace vexrt
