#include "Runtime/Export/ObjectBindings.h"
#include "Runtime/BaseClasses/Object.h"

namespace ObjectBindings
{
int32_t GetOffsetOfInstanceIDInCPlusPlusObject() { return Object::GetOffsetOfInstanceID(); }
} // namespace ObjectBindings
