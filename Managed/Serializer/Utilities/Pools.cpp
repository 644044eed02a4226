#include "Managed/Serializer/Utilities/Pools.h"

namespace Parvex::Serialization
{
void RaiseBufferFreed()
{
    vexrt::Raise<vexrt::InvalidOperationException>("The pooled buffer has been freed.");
}

void RaiseNegativeCapacity()
{
    vexrt::Raise<vexrt::ArgumentException>("A pooled buffer's minimum capacity must not be negative.");
}
} // namespace Parvex::Serialization
