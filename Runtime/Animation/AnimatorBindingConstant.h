#pragma once
// A controller's animation set bindings resolved against one animator's scene: which transform
// receives each transform channel, which property each generic value, where the avatar root
// sits in the value arrays, the value slots of each skeleton node, and the scene's own values
// as defaults; and the writes of evaluated values back into transforms and properties.
#include <cstdint>
#include "Runtime/Animation/AvatarBindings.h"
#include "Runtime/Animation/Evaluation/ControllerConstant.h"
#include "Runtime/Transform/GenericPropertyBinding.h"

struct AnimationSetBindings;
struct AnimationSet;

struct BindingValues
{
    ValueArrayConstant* valueConstant = nullptr;
    ValueArray* defaultValues = nullptr;
    uint32_t nodeCount = 0;
    int32_t* nodeSlots = nullptr; // per skeleton node: position, rotation and scale slot, -1 when not animated
    const AnimationSet* animationSet = nullptr;
};

struct AnimatorBindingConstant
{
    uint32_t transformBindingCount = 0;
    BoundCurve* transformBindings = nullptr; // bindType is the channel, targetObject the transform
    uint32_t floatBindingCount = 0;
    BoundCurve* floatBindings = nullptr;
    uint32_t intBindingCount = 0;
    BoundCurve* intBindings = nullptr;
    uint32_t objectBindingCount = 0;
    BoundCurve* objectBindings = nullptr;
    BindingValues* values = nullptr;
    bool droppedConstants = false;
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    uint32_t exposedCount = 0;
    uint8_t* exposedScaleFlags = nullptr; // optimized hierarchies only
};

AnimatorBindingConstant* CreateAnimatorBindingConstant(const AnimationSetBindings& set, Transform& avatarRoot, const AvatarConstant* avatar,
                                                       bool allowConstantOptimization, RuntimeBaseAllocator& allocator);
AnimatorBindingConstant* CreateOptimizedAnimatorBindingConstant(const AnimationSetBindings& set, Transform& avatarRoot, const AvatarConstant* avatar,
                                                                const AvatarTransformBindings& avatarBindings, bool allowConstantOptimization,
                                                                RuntimeBaseAllocator& allocator);
void DestroyAnimatorBindingConstant(AnimatorBindingConstant* constant, RuntimeBaseAllocator& allocator);

// Transform values into their targets but `skip`; the first form waits for the hierarchy's jobs.
void WriteBindingTransforms(const AnimatorBindingConstant& constant, const ValueArray& values, const Transform* skip, uint64_t extraChangeMask);
void WriteBindingTransformsUnsynced(const AnimatorBindingConstant& constant, const ValueArray& values, const Transform* skip, uint64_t extraChangeMask);
// True when any of the root's values changed.
bool WriteBindingRootTransform(const AnimatorBindingConstant& constant, const ValueArray& values, Transform& root, bool skipPositionAndRotation,
                               uint64_t extraChangeMask);
void WriteBindingFloatProperties(const AnimatorBindingConstant& constant, const ValueArray& values);
void WriteBindingIntProperties(const AnimatorBindingConstant& constant, const ValueArray& values);
void WriteBindingObjectProperties(const AnimatorBindingConstant& constant, const ValueArray& values);
