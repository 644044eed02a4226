#include "Host/ManagedRuntime/CoreLib/Nullable.h"

namespace vexrt
{

void RaiseNoValue()
{
    Raise<InvalidOperationException>("Nullable object must have a value.");
}

} // namespace vexrt
