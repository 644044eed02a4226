// Calls a method as a delegate bound to it would: through reflection, with what the method
// raises passed on as it is rather than wrapped.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Reflection.h"

namespace Parvex::Serialization
{
// Boxed arguments; by-reference arguments come back in `args`.
vexrt::Object* InvokeDirect(const vexrt::MethodInfo* method, vexrt::Object* target, vexrt::Object** args, int32_t count);
inline vexrt::Object* InvokeStatic(const vexrt::MethodInfo* method, vexrt::Object** args, int32_t count)
{
    return InvokeDirect(method, nullptr, args, count);
}
} // namespace Parvex::Serialization
