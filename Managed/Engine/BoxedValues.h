// Boxed copies of a managed value type behave as the type defines: compared and hashed by its
// Equals and GetHashCode, and printed by its ToString, instead of by their bytes.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace VexalEngine
{
template <class V>
void RegisterBoxedText()
{
    vexrt::RegisterValueFormatter(vexrt::ClassOf<V>(), [](const void* value, vexrt::FormatSpec, vexrt::TextSink& out) {
        out.Append(static_cast<const V*>(value)->ToString());
    });
}

template <class V>
void RegisterBoxedValue()
{
    vexrt::RegisterValueEquality<V>();
    RegisterBoxedText<V>();
}

// For types without an equality of their own: the runtime's field-wise comparison stays.
template <class V>
void RegisterBoxedTextOnly()
{
    RegisterBoxedText<V>();
}

// Equals(Object): false unless the other is a boxed V, then V's own Equals.
template <class V>
bool EqualsBoxed(const V& self, vexrt::Object* other)
{
    if (!other || other->GetClass() != vexrt::ClassOf<V>())
        return false;
    return self.Equals(vexrt::UnboxAs<V>(other));
}
} // namespace VexalEngine
