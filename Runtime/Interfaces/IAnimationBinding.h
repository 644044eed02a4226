#pragma once
// How animation drives a property family of a native component: an attribute path is turned
// into a compact binding word once, values are then read and written through that word.
#include <cstdint>

class Object;
struct BoundValue;
struct GenericBinding;
struct RuntimeTypeInfo;

class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;
    // `bound.target` is the animated object, `bound.index` the binding word.
    virtual float GetFloatValue(const BoundValue& bound) const = 0;
    virtual void SetFloatValue(const BoundValue& bound, float value) const = 0;
    virtual void SetPPtrValue(const BoundValue& bound, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const BoundValue& bound) const = 0;
    // False when the attribute is not one of this binding's.
    virtual bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& out) const = 0;
    // Fills `bound` for `target` and answers the bound value's type.
    virtual const RuntimeTypeInfo* BindValue(Object& target, const GenericBinding& binding, BoundValue& bound) const = 0;
    virtual bool IsPPtrAnimation(const GenericBinding&) const { return false; }
    virtual bool IsIntegerValue(const GenericBinding&) const { return false; }
};
