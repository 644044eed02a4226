#include "Managed/Engine/Events.h"
#include <string>
#include "Runtime/Serialize/TransferFunctions/ConvertingBinaryRead.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace VexalEngine::Events
{
using namespace vexrt;

static std::string Utf8Of(const String* s)
{
    std::string out(StringToUTF8(s, nullptr, 0) + 1, '\0');
    StringToUTF8(s, out.data(), out.size());
    out.resize(out.size() - 1);
    return out;
}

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
    method->invoker(method, binding->m_Target, arguments, &raised, nullptr);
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

// Assembly-qualified names keep only the type and assembly, and names from the old
// all-in-one engine assembly move to the core module.
void SerializedEventArgument::TidyTypeName()
{
    if (!m_ObjectValueTypeName || m_ObjectValueTypeName->Length() == 0)
        return;
    std::string name = Utf8Of(m_ObjectValueTypeName);
    size_t cut = std::string::npos;
    for (const char* marker : {", Version=", ", Culture=", ", PublicKeyToken="})
        cut = std::min(cut, name.find(marker));
    if (cut != std::string::npos)
        name.resize(cut);
    const std::string oldAssembly = ", VexalEngine";
    size_t at = name.find(oldAssembly);
    if (at != std::string::npos && name.size() >= oldAssembly.size() && name.compare(name.size() - oldAssembly.size(), oldAssembly.size(), oldAssembly) == 0)
        name = name.substr(0, at) + ", VexalEngine.CoreModule";
    m_ObjectValueTypeName = NewStringUTF8(name.c_str());
}

bool SerializedEventCall::IsValid() const
{
    return VexalEngine::Object::op_Inequality(m_TargetObject, nullptr) && m_TargetMethodName && m_TargetMethodName->Length() > 0;
}

EventCall* SerializedEventCall::CreateRuntimeCall(VexalEventBase* owner)
{
    if (!owner || m_State == EventCallState::Off)
        return nullptr;
    RuntimeMethodInfo* method = owner->ResolveMethod(this);
    if (!method)
        return nullptr;
    vexrt::Object* target = m_TargetObject;
    switch (m_ArgumentMode)
    {
        case EventArgumentMode::FromEvent: return owner->CreateCallForMethod(target, method);
        case EventArgumentMode::NoArgument: return NewCall<EventListenerCall<>>(target, method);
        case EventArgumentMode::IntArgument: return NewCall<BoundArgumentCall<int32_t>>(target, method, m_StoredArgument->get_IntValue());
        case EventArgumentMode::FloatArgument: return NewCall<BoundArgumentCall<float>>(target, method, m_StoredArgument->get_FloatValue());
        case EventArgumentMode::StringArgument: return NewCall<BoundArgumentCall<String*>>(target, method, m_StoredArgument->get_StringValue());
        case EventArgumentMode::BoolArgument: return NewCall<BoundArgumentCall<bool>>(target, method, m_StoredArgument->get_BoolValue());
        case EventArgumentMode::ObjectArgument: return CreateObjectArgumentCall(target, method, m_StoredArgument);
        default: return nullptr;
    }
}

Class* SerializedEventCall::DeclaredObjectType(SerializedEventArgument* argument)
{
    String* name = argument->get_ObjectValueTypeName();
    if (!name || name->Length() == 0)
        return ClassOf<VexalEngine::Object>();
    std::string utf8 = Utf8Of(name);
    Class* found = nullptr;
    if (utf8.find(',') == std::string::npos)
        found = Type::GetType(NewStringUTF8((utf8 + ", VexalEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null").c_str()));
    if (!found)
        found = Type::GetType(name);
    return found ? found : ClassOf<VexalEngine::Object>();
}

EventCall* SerializedEventCall::CreateObjectArgumentCall(vexrt::Object* target, RuntimeMethodInfo* method, SerializedEventArgument* argument)
{
    Class* declared = DeclaredObjectType(argument);
    // A stored object can only ever fill a reference parameter.
    if (declared->IsValueType())
        return nullptr;
    VexalEngine::Object* value = argument->get_ObjectValue();
    if (VexalEngine::Object::op_Inequality(value, nullptr) && !Type::IsAssignableFrom(declared, value->GetClass()))
        value = nullptr;
    auto* call = New<BoundArgumentCall<VexalEngine::Object*>>();
    call->CtorDeclared(target, method, value, declared);
    return call;
}

void SerializedEventCallList::AddRuntimeCallsTo(EventCallList* calls, VexalEventBase* owner)
{
    for (int32_t i = 0; i < m_Entries->get_Count(); ++i)
    {
        SerializedEventCall* entry = m_Entries->get_Item(i);
        if (!entry)
            Raise<NullReferenceException>("A serialized call is null.");
        if (!entry->IsValid())
            continue;
        if (EventCall* call = entry->CreateRuntimeCall(owner))
        {
            if (!calls)
                Raise<NullReferenceException>("No call list.");
            calls->AddSerialized(call);
        }
    }
}

void VexalEventBase::Ctor()
{
    m_SerializedCallsDirty = true;
    m_CallList = NewCall<EventCallList>();
    m_SerializedCalls = NewCall<SerializedEventCallList>();
}

RuntimeMethodInfo* VexalEventBase::ResolveMethod(SerializedEventCall* call)
{
    if (!call->get_StoredArgument())
        Raise<NullReferenceException>("The serialized call has no stored argument.");
    return ResolveMethod(call->get_TargetMethodName(), call->get_TargetObject(), call->get_ArgumentMode(), SerializedEventCall::DeclaredObjectType(call->get_StoredArgument()));
}

RuntimeMethodInfo* VexalEventBase::ResolveMethod(String* name, vexrt::Object* target, EventArgumentMode mode, Class* argumentType)
{
    Class* one[1] = {nullptr};
    switch (mode)
    {
        case EventArgumentMode::FromEvent: return FindEventMethod(name, target);
        case EventArgumentMode::NoArgument: return FindValidMethod(target, name, nullptr, 0);
        case EventArgumentMode::ObjectArgument: one[0] = argumentType ? argumentType : ClassOf<VexalEngine::Object>(); break;
        case EventArgumentMode::IntArgument: one[0] = ClassOf<int32_t>(); break;
        case EventArgumentMode::FloatArgument: one[0] = ClassOf<float>(); break;
        case EventArgumentMode::StringArgument: one[0] = ClassOf<String>(); break;
        case EventArgumentMode::BoolArgument: one[0] = ClassOf<bool>(); break;
        default: return nullptr;
    }
    return FindValidMethod(target, name, one, 1);
}

RuntimeMethodInfo* VexalEventBase::FindValidMethod(vexrt::Object* target, String* name, Class* const* argumentTypes, int32_t count)
{
    if (!target)
        Raise<NullReferenceException>("No target to find the method on.");
    auto* types = ArrayOf<vexrt::Object*>::New(count);
    for (int32_t i = 0; i < count; ++i)
        (*types)[i] = TypeObjectOf(argumentTypes[i]);
    const BindingFlags flags = BindingFlags::Instance | BindingFlags::Public | BindingFlags::NonPublic;
    for (Class* type = target->GetClass(); type && type != ClassOf<vexrt::Object>(); type = type->parent)
    {
        RuntimeMethodInfo* method = Type::GetMethod(type, name, types, flags);
        if (!method)
            continue;
        bool agrees = true;
        for (int32_t i = 0; agrees && i < count; ++i)
            agrees = Type::IsPrimitive(argumentTypes[i]) == Type::IsPrimitive(method->ParameterType(i));
        if (agrees)
            return method;
    }
    return nullptr;
}

void VexalEventBase::MarkSerializedCallsDirty()
{
    m_CallList->ClearSerialized();
    m_SerializedCallsDirty = true;
}

void VexalEventBase::RebuildSerializedCallsIfNeeded()
{
    if (!m_SerializedCallsDirty)
        return;
    // A rebuild that an error cut short starts over rather than adding its calls twice.
    m_CallList->ClearSerialized();
    m_SerializedCalls->AddRuntimeCallsTo(m_CallList, this);
    m_SerializedCallsDirty = false;
}

CallEntries* VexalEventBase::PrepareInvoke()
{
    RebuildSerializedCallsIfNeeded();
    return m_CallList->PrepareInvoke();
}

String* VexalEventBase::ToString()
{
    return NewStringUTF8((Utf8Of(vexrt::Object::ToString()) + " " + Utf8Of(Type::FullName(GetClass()))).c_str());
}

} // namespace VexalEngine::Events

// Scenes stored before the calls' fields were renamed still load their calls.
namespace
{
RuntimeInitCleanupNode s_EventFieldNamesNode;
void RegisterEarlierEventFieldNames(void*)
{
    const char* const names[][3] = {
        {"SerializedEventCallList", "m_Listeners", "m_Entries"},
        {"SerializedEventCall", "instance", "m_TargetObject"},
        {"SerializedEventCall", "methodName", "m_TargetMethodName"},
        {"SerializedEventCall", "mode", "m_ArgumentMode"},
        {"SerializedEventCall", "arguments", "m_StoredArgument"},
        {"SerializedEventCall", "m_Enabled", "m_State"},
        {"SerializedEventCall", "enabled", "m_State"},
        {"SerializedEventArgument", "objectArgument", "m_ObjectValue"},
        {"SerializedEventArgument", "objectArgumentAssemblyTypeName", "m_ObjectValueTypeName"},
        {"SerializedEventArgument", "intArgument", "m_IntValue"},
        {"SerializedEventArgument", "floatArgument", "m_FloatValue"},
        {"SerializedEventArgument", "stringArgument", "m_StringValue"},
    };
    for (const auto& name : names)
        RegisterAllowNameConversion(name[0], name[1], name[2]);
    // The calls list is stored under the holding event's own class name, one per event class.
    vexrt::ForEachClass(
        [](vexrt::Class* klass, void*) {
            if (vexrt::HasParent(klass, vexrt::ClassOf<VexalEngine::Events::VexalEventBase>()))
                RegisterAllowNameConversion(klass->name, "m_PersistentListeners", "m_SerializedCalls");
        },
        nullptr);
}
REGISTER_RUNTIME_INIT_CLEANUP(s_EventFieldNamesNode, &RegisterEarlierEventFieldNames, nullptr, 0, nullptr);
} // namespace

VX_EVENT_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
