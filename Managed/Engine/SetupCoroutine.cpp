#include "Managed/Engine/SetupCoroutine.h"
#include <string>
#include "Host/ManagedRuntime/CoreLib/Reflection.h"

namespace VexalEngine
{
void SetupCoroutine::InvokeMoveNext(vexrt::IEnumerator* enumerator, void* returnValueAddress)
{
    // Checked before the enumerator is touched: a step without a result slot must not run.
    if (!returnValueAddress)
        vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), "Return value address cannot be 0.", "returnValueAddress"));
    bool more = vexrt::IEnumerator::MoveNext(reinterpret_cast<vexrt::Object*>(enumerator));
    *static_cast<uint8_t*>(returnValueAddress) = more ? 1 : 0;
}

vexrt::Object* SetupCoroutine::InvokeMember(vexrt::Object* target, vexrt::String* name, vexrt::Object* param)
{
    if (!target)
        vexrt::RaiseNullReference();
    const int32_t argumentCount = param ? 1 : 0;
    vexrt::Class* type = target->GetClass();
    constexpr vexrt::BindingFlags kFlags = vexrt::BindingFlags::Instance | vexrt::BindingFlags::Public | vexrt::BindingFlags::NonPublic;
    vexrt::ArrayOf<vexrt::RuntimeMethodInfo*>* methods = vexrt::Type::GetMethods(type, kFlags);
    for (vexrt::RuntimeMethodInfo* method : *methods)
    {
        if (method->ParameterCount() != argumentCount || !vexrt::String::Equals(method->get_Name(), name))
            continue;
        if (param && !vexrt::Type::IsAssignableFrom(method->ParameterType(0), param->GetClass()))
            continue;
        vexrt::ArrayOf<vexrt::Object*>* arguments = nullptr;
        if (param)
        {
            arguments = vexrt::ArrayOf<vexrt::Object*>::New(1);
            (*arguments)[0] = param;
        }
        return method->Invoke(target, arguments);
    }
    char memberName[256];
    vexrt::StringToUTF8(name, memberName, sizeof memberName);
    std::string message = std::string("Method '") + type->namespaze + (*type->namespaze ? "." : "") + type->name + "." + memberName + "' not found.";
    vexrt::Raise<vexrt::MissingMethodException>(message.c_str());
}
} // namespace VexalEngine
