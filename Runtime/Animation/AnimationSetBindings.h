#pragma once
// The merged, ordered description of every value a controller's clips animate: one value
// array layout for all of them, which transform channels stay constant across the clips, and
// per clip the maps from its own curve order to the layout's slots.
#include <cstddef>
#include <cstdint>
#include "Runtime/Animation/Evaluation/TessikAllocators.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Utilities/DynamicArray.h"

class AnimationClip;
struct AnimationSet;

struct AnimationSetTransformBinding
{
    uint32_t path;
    uint32_t kind; // 1 position, 2 rotation, 3 scale, 4 Euler rotation
};

struct AnimationSetBindings
{
    uint64_t floatBindingCount = 0;
    GenericBinding* floatBindings = nullptr;
    uint64_t intBindingCount = 0;
    GenericBinding* intBindings = nullptr;
    uint64_t objectBindingCount = 0;
    GenericBinding* objectBindings = nullptr;
    // Transform bindings before it vary between the clips, those from it on are constant.
    int32_t firstConstantTransformIndex = 0;
    uint64_t transformBindingCount = 0;
    AnimationSetTransformBinding* transformBindings = nullptr;
    // Per constant transform binding in order: 3 floats, or 4 for a rotation.
    uint64_t constantValueCount = 0;
    float* constantValues = nullptr;
    AnimationSet* animationSet = nullptr;
};

// Values a binding of that attribute spans: 4 for a rotation, 3 for positions, scales and
// Euler rotations, else 1.
uint32_t GetBindingCurveCount(uint32_t attribute);

// Clips that do not resolve get an entry without maps.
AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<PPtr<AnimationClip>>& clips, RuntimeBaseAllocator& allocator);
AnimationSetBindings* CreateAnimationSetBindings(AnimationClip* const* clips, size_t clipCount, RuntimeBaseAllocator& allocator);
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, RuntimeBaseAllocator& allocator);
