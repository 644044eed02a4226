#include "Managed/Serializer/Utilities/ReadOnlyList.h"

namespace Parvex::Serialization
{
using namespace vexrt;

void RaiseReadOnlyList() { Raise<NotSupportedException>("The list is read-only: it cannot be changed through this wrapper."); }
void RaiseResetNotSupported() { Raise<NotSupportedException>("Specified method is not supported."); }

void DisposeIfDisposable(Object* enumerator)
{
    if (enumerator && FindInterfaceTable(enumerator->GetClass(), ClassOf<IDisposable>()))
        IDisposable::Dispose(enumerator);
}

TypeIdentityComparer* TypeIdentityComparer::Instance()
{
    static TypeIdentityComparer* made = [] {
        s_Instance = New<TypeIdentityComparer>();
        return s_Instance;
    }();
    return made;
}

bool TypeIdentityComparer::Equals(Object* a, Object* b)
{
    if (a == b)
        return true;
    Class* x = ClassFromTypeObject(a);
    return x && x == ClassFromTypeObject(b);
}

int32_t TypeIdentityComparer::GetHashCode(Object* type)
{
    if (!type)
        RaiseNullReference();
    return type->GetHashCode();
}

} // namespace Parvex::Serialization
