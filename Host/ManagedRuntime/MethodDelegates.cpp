#include "Host/ManagedRuntime/MethodDelegates.h"

namespace vexrt
{

MethodBinding* MethodBinding::Create(Object* target, const MethodInfo* method)
{
    auto* binding = New<MethodBinding>();
    binding->m_BoundTarget = target;
    binding->m_Method = const_cast<MethodInfo*>(method);
    return binding;
}

MethodBinding* MethodBinding::Of(const Delegate* d)
{
    if (!d || d->m_InvocationList || !d->m_Target || d->m_Target->GetClass() != ClassOf<MethodBinding>())
        return nullptr;
    return static_cast<MethodBinding*>(d->m_Target);
}

Object* MethodBinding::Call(void** args, void* result)
{
    Exception* failure = nullptr;
    Object* returned = InvokeMethod(Method(), m_BoundTarget, args, &failure, result);
    if (failure)
        Raise(failure);
    return returned;
}

} // namespace vexrt
