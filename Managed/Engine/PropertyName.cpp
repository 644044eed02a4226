#include "Managed/Engine/PropertyName.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Managed/Engine/BoxedValues.h"
#include "Runtime/Utilities/GeneratedRegistration.h"

namespace VexalEngine
{
VX_REGISTER_AT_START(PropertyNameBoxing)
{
    RegisterBoxedValue<PropertyName>();
}

bool PropertyName::Equals(vexrt::Object* other) const
{
    if (!other || other->GetClass() != vexrt::ClassOf<PropertyName>())
        return false;
    return Equals(vexrt::UnboxAs<PropertyName>(other));
}

vexrt::String* PropertyName::ToString() const { return vexrt::String::Format(vexrt::NewStringUTF8("{0}"), id); }
} // namespace VexalEngine
