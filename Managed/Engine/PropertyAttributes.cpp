#include "Managed/Engine/PropertyAttributes.h"

namespace VexalEngine
{
bool DefaultValueAttribute::Equals(vexrt::Object* other)
{
    if (!other || !vexrt::HasParent(other->GetClass(), vexrt::ClassOf<DefaultValueAttribute>()))
        return false;
    vexrt::Object* theirs = static_cast<DefaultValueAttribute*>(other)->DefaultValue;
    if (!DefaultValue)
        return theirs == nullptr;
    return DefaultValue->Equals(theirs);
}

int32_t DefaultValueAttribute::GetHashCode()
{
    if (!DefaultValue)
        return vexrt::Object::GetHashCode();
    return DefaultValue->GetHashCode();
}
} // namespace VexalEngine
