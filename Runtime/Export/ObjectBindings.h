#pragma once
// Native halves of the managed engine-object class's internal calls.
#include <cstdint>

namespace ObjectBindings
{
// Where every native object keeps its instance ID, so managed code can read it in place.
int32_t GetOffsetOfInstanceIDInCPlusPlusObject();
} // namespace ObjectBindings
