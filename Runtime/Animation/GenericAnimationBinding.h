#pragma once
// Turning a clip curve's description into a GenericBinding, resolving it against the game
// object at its path into a BoundCurve, and reading and writing values through that.
#include <cmath>
#include <cstdint>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Utilities/CoreString.h"

struct AnimationBindingRegistry;
struct RuntimeTypeInfo;
class Object;
class Transform;

// The transform channels a binding's attribute names.
enum TransformBindingChannel : uint32_t
{
    kBindTransformPosition = 1,
    kBindTransformRotation = 2,
    kBindTransformScale = 3,
    kBindTransformEuler = 4,
};
// customType of curves on the animator's own channels and parameters.
inline constexpr uint8_t kBindAnimatorAttribute = 8;
// Persistent class ID of the Animator component.
inline constexpr int32_t kAnimatorClassID = 95;

uint32_t BindingPathHash(const core::string& path);

void CreateTransformBinding(const core::string& path, int32_t channel, GenericBinding& out);
void CreateGenericBinding(const AnimationBindingRegistry& registry, const core::string& path, const RuntimeTypeInfo* type, int32_t scriptInstanceID,
                          const core::string& attribute, bool isPPtrCurve, GenericBinding& out);

// `target` is the transform at the binding's path. The value's type (float curves) or the
// referenced class (object-reference curves); null with bindType 0 when not bound.
const RuntimeTypeInfo* BindCurve(AnimationBindingRegistry& registry, const GenericBinding& binding, Transform& target, BoundCurve& out);
const RuntimeTypeInfo* BindPPtrCurve(AnimationBindingRegistry& registry, const GenericBinding& binding, Transform& target, BoundCurve& out);

float GetBoundCurveFloatValue(const BoundCurve& bound);
// Game object active states; they report unchanged.
bool SetBoundCurveOtherFloatValue(const BoundCurve& bound, float value);
inline bool BoundValueIsOn(float value) { return std::fabs(value) > 0.001f; }
// Halves round up: 2.5 gives 3, -2.5 gives -2. Values beyond the int range saturate and NaN
// gives 0, as TruncateToInt32 does. Truncating and stepping down once is floor for every
// float in range, at half the latency of the library's floor.
inline int32_t RoundBoundValue(float value)
{
    const float x = value + 0.5f;
    if (!(std::fabs(x) < 2147483648.0f))
        return x > 0.0f ? INT32_MAX : (x < 0.0f ? INT32_MIN : 0);
    const int32_t truncated = int32_t(x);
    return truncated - (float(truncated) > x ? 1 : 0);
}
// True when the stored value changed. Inline: it runs for every animated value every frame.
inline bool SetBoundCurveFloatValue(const BoundCurve& bound, float value)
{
    // Tested in order of how often the kinds are animated.
    const int32_t kind = bound.bindType;
    if (kind == kBindFloat)
    {
        float& stored = *static_cast<float*>(bound.targetPtr);
        const bool changed = stored != value;
        stored = value;
        return changed;
    }
    if (kind == kBindBool)
    {
        uint8_t& stored = *static_cast<uint8_t*>(bound.targetPtr);
        const uint8_t on = BoundValueIsOn(value) ? 1 : 0;
        const bool changed = stored != on;
        stored = on;
        return changed;
    }
    if (kind == kBindInt || kind == kBindEnum)
    {
        const int32_t rounded = RoundBoundValue(value);
        int32_t& stored = *static_cast<int32_t*>(bound.targetPtr);
        const bool changed = stored != rounded;
        stored = rounded;
        return changed;
    }
    if (const IAnimationBinding* custom = bound.customBinding)
    {
        if (const IAnimationBinding::FloatSetter* setters = custom->GetFloatSetters())
            setters[BoundWord(bound)](*bound.targetObject, value);
        else
            custom->SetFloatValue(bound, value);
        return false;
    }
    return SetBoundCurveOtherFloatValue(bound, value);
}
int32_t GetBoundCurveIntValue(const BoundCurve& bound);
bool SetBoundCurveIntValue(const BoundCurve& bound, int32_t instanceID);
// Tells a target whose animated values changed.
void NotifyBoundTargetChanged(Object& target);

bool IsAnimatorBinding(const GenericBinding& binding);
bool IsTransformBinding(const GenericBinding& binding);
