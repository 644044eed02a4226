#pragma once
// How animation drives a property family of a component class: an attribute name is turned
// into a compact binding once, values are then read and written through the bound curve.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

class Object;
struct BoundCurve;
struct GenericBinding;
struct RuntimeTypeInfo;

class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;
    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const BoundCurve& bound) const = 0;
    // Writes `attribute` (and `isIntCurve`) into out; false when the name is not one of this
    // binding's or the curve kind does not match.
    virtual bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& out) const = 0;
    // The bound value's type (or the referenced class), null when it cannot be bound; may
    // keep its own word in `bound.targetPtr`.
    virtual const RuntimeTypeInfo* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const = 0;
    virtual core::string GetAttributeText(const GenericBinding&) const { return core::string(kMemString); }
    virtual core::string GetPathText(const GenericBinding&) const { return core::string(kMemString); }

    // Bindings whose float properties are plain functions publish them indexed by the bound
    // word, so the per-value write of every frame makes one indirect call instead of two.
    using FloatSetter = void (*)(Object& target, float value);
    const FloatSetter* GetFloatSetters() const { return m_FloatSetters; }

protected:
    const FloatSetter* m_FloatSetters = nullptr; // null: writes go through SetFloatValue
};
