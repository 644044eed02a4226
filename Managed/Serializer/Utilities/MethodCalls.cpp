#include "Managed/Serializer/Utilities/MethodCalls.h"

namespace Parvex::Serialization
{
using namespace vexrt;

Object* InvokeDirect(const MethodInfo* method, Object* target, Object** args, int32_t count)
{
    auto* boxed = count ? ArrayOf<Object*>::New(count) : nullptr;
    for (int32_t i = 0; i < count; ++i)
        boxed->Elements()[i] = args[i];
    try
    {
        Object* result = RuntimeMethodInfo::For(method)->Invoke(target, boxed);
        for (int32_t i = 0; i < count; ++i)
            args[i] = boxed->Elements()[i];
        return result;
    }
    catch (const ManagedException& e)
    {
        Exception* raised = e.Get();
        if (raised->GetClass() == ClassOf<TargetInvocationException>() && raised->get_InnerException())
            Raise(raised->get_InnerException());
        throw;
    }
}
} // namespace Parvex::Serialization
