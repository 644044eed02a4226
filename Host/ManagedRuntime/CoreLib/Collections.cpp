#include "Host/ManagedRuntime/CoreLib/Dictionary.h"

namespace vexrt
{

void RaiseNotComparable()
{
    Raise<InvalidOperationException>("Failed to compare two elements in the array.");
}

void RaiseCollectionModified()
{
    Raise<InvalidOperationException>("Collection was modified; enumeration operation may not execute.");
}

void RaiseReadOnlyCollection() { Raise<NotSupportedException>("Collection is read-only."); }

void RaiseArgumentOutOfRange(const char* paramName)
{
    Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), "Index was out of range. Must be non-negative and less than the size of the collection.", paramName));
}

namespace detail
{
void RaiseDuplicateKey()
{
    Raise(CreateArgumentException(ClassOf<ArgumentException>(), "An item with the same key has already been added.", "key"));
}

void RaiseKeyNotFound()
{
    Raise<KeyNotFoundException>("The given key was not present in the dictionary.");
}

void RaiseConcurrentUse()
{
    Raise<InvalidOperationException>("Operations that change non-concurrent collections must have exclusive access.");
}
} // namespace detail

} // namespace vexrt

VX_SHARED_COMPARER_INSTANCES(VX_COMPILE_INSTANCE)
VX_SHARED_LIST_INSTANCES(VX_COMPILE_INSTANCE)
VX_SHARED_DICTIONARY_INSTANCES(VX_COMPILE_INSTANCE)
