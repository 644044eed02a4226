#pragma once
// The 200 channel names an Animator curve may bind to (motion and root transforms, IK goals,
// muscles, fingers, translation degrees of freedom) and the lookup of a name's CRC-32.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

enum
{
    kAnimationSetChannelCount = 200,
};

void BuildAnimationSetBindingNames();
void DestroyAnimationSetBindingNames();
// Empty before the names are built.
const dynamic_array<core::string>& GetAnimationSetBindingNames();
// The channel whose name hashes to `hash`, or -1.
int32_t GetAnimationSetIndexFromHash(uint32_t hash);
