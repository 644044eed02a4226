#include "Host/ManagedRuntime/CoreLib/Cloneable.h"
#include "Host/ManagedRuntime/GCInclude.h"

namespace vexrt
{

void GC::SuppressFinalize(Object* object)
{
    if (!object)
        RaiseArgumentNull("obj");
    // Registering no function drops the one the allocation registered.
    GC_REGISTER_FINALIZER_NO_ORDER(object, nullptr, nullptr, nullptr, nullptr);
}

} // namespace vexrt
