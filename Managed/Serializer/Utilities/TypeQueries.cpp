#include "Managed/Serializer/Utilities/TypeQueries.h"
#include <atomic>
#include "Managed/Serializer/Utilities/TypeHelpersState.h"

namespace Parvex::Serialization
{
using namespace vexrt;

std::mutex& TypedCastLock() { return detail::State().typedCastLock; }

ArrayOf<Object*>* ProviderAttributes(Object* provider, Class* attributeType, bool inherit)
{
    if (!provider)
        RaiseNullReference();
    Class* k = provider->GetClass();
    if (IsSubclassOf(k, ClassOf<MemberInfo>()))
        return static_cast<MemberInfo*>(provider)->GetCustomAttributes(attributeType, inherit);
    if (IsSubclassOf(k, ClassOf<Assembly>()))
        return static_cast<Assembly*>(provider)->GetCustomAttributes(attributeType, inherit);
    if (Class* type = ClassFromTypeObject(provider))
        return Type::GetCustomAttributes(type, attributeType, inherit);
    RaiseNotSupported("The object carries no attributes.");
}

int32_t CurrentThreadTag()
{
    static std::atomic<int32_t> next{1};
    thread_local int32_t tag = next.fetch_add(1);
    return tag;
}

int32_t ReferenceHash(Object* value)
{
    try
    {
        if (!value)
            RaiseNullReference();
        return value->GetHashCode();
    }
    catch (const ManagedException& e)
    {
        if (e.Get()->GetClass() == ClassOf<NullReferenceException>())
            return -1;
        throw;
    }
}

} // namespace Parvex::Serialization
