#include "Managed/Engine/Events.h"

namespace VexalEngine::Events
{
using namespace vexrt;

void DelegateHelpers::CheckBindable(vexrt::Object* target, RuntimeMethodInfo* method, Class* const* parameters, int32_t count)
{
    if (!method)
        Raise(CreateArgumentException(ClassOf<ArgumentNullException>(), "Value cannot be null.", "method"));
    bool fits = method->ParameterCount() == count;
    for (int32_t i = 0; fits && i < count; ++i)
        fits = method->ParameterType(i) == parameters[i];
    if (!fits)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "The method's parameters do not match the callback type.", "method"));
    if (!method->IsStatic() && (!target || !Type::IsAssignableFrom(method->DeclaringType(), target->GetClass())))
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "The target does not have the method.", "target"));
}

void DelegateHelpers::InvokeBound(vexrt::Object* bound, void** arguments)
{
    auto* binding = static_cast<BoundMethodTarget*>(bound);
    const MethodInfo* method = binding->m_Method->Record();
    Exception* raised = nullptr;
    method->invoker(method, binding->m_Target, arguments, &raised);
    if (raised)
        Raise(raised);
}

// A combined callback reports its last part, as the runtime's delegates do.
static Delegate* LastPart(Delegate* callback)
{
    if (!callback)
        Raise<NullReferenceException>("The callback is empty.");
    return callback->InvocationAt(callback->InvocationCount() - 1);
}

vexrt::Object* DelegateHelpers::GetCallbackTarget(Delegate* callback)
{
    Delegate* last = LastPart(callback);
    if (last->m_Target && last->m_Target->GetClass() == ClassOf<BoundMethodTarget>())
        return static_cast<BoundMethodTarget*>(last->m_Target)->m_Target;
    return last->m_Target;
}

const void* DelegateHelpers::GetCallbackMethod(Delegate* callback)
{
    Delegate* last = LastPart(callback);
    if (last->m_Target && last->m_Target->GetClass() == ClassOf<BoundMethodTarget>())
        return MethodIdentity(static_cast<BoundMethodTarget*>(last->m_Target)->m_Method);
    return last->m_Function;
}

void EventCall::Ctor(vexrt::Object* target, RuntimeMethodInfo* method)
{
    if (!target)
        Raise(CreateArgumentException(ClassOf<ArgumentNullException>(), "Value cannot be null.", "target"));
    if (!method)
        Raise(CreateArgumentException(ClassOf<ArgumentNullException>(), "Value cannot be null.", "method"));
}

bool EventCall::IsTargetAlive(Delegate* callback)
{
    vexrt::Object* target = DelegateHelpers::GetCallbackTarget(callback);
    if (!target || !Type::IsAssignableFrom(ClassOf<VexalEngine::Object>(), target->GetClass()))
        return true;
    return VexalEngine::Object::op_Inequality(static_cast<VexalEngine::Object*>(target), nullptr);
}

bool EventCall::MatchesCallback(Delegate* callback, vexrt::Object* target, const void* method)
{
    if (DelegateHelpers::GetCallbackTarget(callback) != target)
        return false;
    return DelegateHelpers::GetCallbackMethod(callback) == method;
}

void EventCall::RaiseWrongArgumentType(Class* expected, Class* actual)
{
    std::string message = std::string("Passed argument is of the wrong type. Type: ") + actual->name + " Expected: " + expected->name;
    Raise(CreateArgumentException(ClassOf<ArgumentException>(), message.c_str(), "args"));
}

void EventCall::RaiseWrongArgumentCount()
{
    Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Passed argument 'args' is of the wrong size for this call.", "args"));
}


void EventCallList::Ctor()
{
    m_SerializedCallEntries = CallEntries::Create();
    m_RuntimeCallEntries = CallEntries::Create();
    m_ExecutingCalls = CallEntries::Create();
    m_NeedsMerge = true;
}

void EventCallList::AddSerialized(EventCall* call)
{
    m_SerializedCallEntries->Add(call);
    m_NeedsMerge = true;
}

void EventCallList::AddRuntime(EventCall* call)
{
    m_RuntimeCallEntries->Add(call);
    m_NeedsMerge = true;
}

void EventCallList::RemoveRuntime(vexrt::Object* target, const void* method)
{
    // Matching runs over the whole list before anything is removed, so a raising Matches
    // leaves the list as it was.
    CallEntries* kept = CallEntries::Create();
    bool removed = false;
    for (int32_t i = 0; i < m_RuntimeCallEntries->get_Count(); ++i)
    {
        EventCall* call = m_RuntimeCallEntries->get_Item(i);
        if (call->Matches(target, method))
            removed = true;
        else
            kept->Add(call);
    }
    if (removed)
    {
        m_RuntimeCallEntries->Clear();
        m_RuntimeCallEntries->AddRange(kept);
    }
    m_NeedsMerge = true;
}

void EventCallList::ClearSerialized()
{
    m_SerializedCallEntries->Clear();
    m_NeedsMerge = true;
}

CallEntries* EventCallList::PrepareInvoke()
{
    if (m_NeedsMerge)
    {
        m_ExecutingCalls->Clear();
        m_ExecutingCalls->AddRange(m_SerializedCallEntries);
        m_ExecutingCalls->AddRange(m_RuntimeCallEntries);
        m_NeedsMerge = false;
    }
    return m_ExecutingCalls;
}

} // namespace VexalEngine::Events
