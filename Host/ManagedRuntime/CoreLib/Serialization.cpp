#include "Host/ManagedRuntime/CoreLib/Serialization.h"

namespace vexrt
{
Object* FormatterConverter::Convert(Object* value, Class* type)
{
    if (!value)
        RaiseArgumentNull("value");
    return vexrt::Convert::ChangeType(value, type);
}
} // namespace vexrt
