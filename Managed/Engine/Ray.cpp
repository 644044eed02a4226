#include "Managed/Engine/Ray.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Managed/Engine/BoxedValues.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace VexalEngine
{
VX_REGISTER_AT_START(RayBoxing)
{
    RegisterBoxedTextOnly<Ray>();
}

vexrt::String* Ray::ToString() const
{
    return vexrt::String::Format(vexrt::NewStringUTF8("Origin: {0}, Dir: {1}"), origin.ToString(), direction.ToString());
}
} // namespace VexalEngine
