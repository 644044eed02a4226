#include "Managed/Engine/Vector.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace VexalEngine
{
vexrt::String* Vector3::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("({0:F1}, {1:F1}, {2:F1})"), x, y, z);
}
} // namespace VexalEngine
