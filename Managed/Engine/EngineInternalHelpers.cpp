#include "Managed/Engine/EngineInternalHelpers.h"

namespace VexalEngineInternal
{
using namespace vexrt;

namespace
{
[[noreturn]] void RaiseArgument(const char* message, const char* paramName)
{
    Raise(CreateArgumentException(ClassOf<ArgumentException>(), message, paramName));
}
} // namespace

Class* DelegateHelpers::CheckedDelegateClass(vexrt::Object* type, RuntimeMethodInfo* method, vexrt::Object* target, Class* const* parameters, int32_t count,
                                             Class* result)
{
    if (!type)
        RaiseArgumentNull("type");
    if (!method)
        RaiseArgumentNull("method");
    Class* klass = ClassFromTypeObject(type);
    if (!klass || !HasParent(klass, ClassOf<Delegate>()))
        RaiseArgument("Type must derive from Delegate.", "type");
    // A mismatched method must never be called through the delegate's signature.
    bool fits = method->ParameterCount() == count && method->ReturnType() == result;
    for (int32_t i = 0; fits && i < count; ++i)
        fits = method->ParameterType(i) == parameters[i];
    if (!fits)
        RaiseArgument("Cannot bind to the target method because its signature differs from that of the delegate type.", "method");
    if (method->IsStatic() ? target != nullptr : !Type::IsInstanceOfType(method->DeclaringType(), target))
        RaiseArgument("The target does not fit the method.", "target");
    return klass;
}

DelegateMethodTarget* DelegateHelpers::Bind(RuntimeMethodInfo* method, vexrt::Object* target)
{
    auto* bound = New<DelegateMethodTarget>();
    bound->m_Target = target;
    bound->m_Method = method;
    return bound;
}

vexrt::Object* DelegateHelpers::Call(vexrt::Object* bound, void** arguments)
{
    auto* binding = static_cast<DelegateMethodTarget*>(bound);
    const MethodInfo* method = binding->m_Method->Record();
    Exception* raised = nullptr;
    vexrt::Object* result = method->invoker(method, binding->m_Target, arguments, &raised, nullptr);
    if (raised)
        Raise(raised);
    return result;
}

RuntimeMethodInfo* DelegateHelpers::GetMethodInfo(Delegate* callback)
{
    if (!callback)
        RaiseNullReference();
    // A combined delegate answers with its last part, as the runtime's delegates do.
    Delegate* last = callback->InvocationAt(callback->InvocationCount() - 1);
    vexrt::Object* target = last->m_Target;
    return target && target->GetClass() == ClassOf<DelegateMethodTarget>() ? static_cast<DelegateMethodTarget*>(target)->m_Method : nullptr;
}

} // namespace VexalEngineInternal
