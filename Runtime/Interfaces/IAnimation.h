#pragma once
// What the engine asks of the animation module, reached through GetIAnimation(); absent until
// the module installs itself.
#include <cstddef>
#include <cstdint>

class IAnimationBinding;
class MonoBehaviourPropertyBinding;
struct RuntimeTypeInfo;
template <size_t N>
class GenericPropertyBindingT;

class IAnimation
{
public:
    virtual ~IAnimation() = default;

    // Makes `binding` animate the properties of objects of `type` for curves of `bindingKind`.
    virtual void RegisterBinding(const RuntimeTypeInfo* type, int32_t bindingKind, MonoBehaviourPropertyBinding* binding) = 0;
    // A table of named float properties of a native component.
    virtual void RegisterBinding(const RuntimeTypeInfo* type, int32_t bindingKind, GenericPropertyBindingT<16>* binding) = 0;
    // A binding of its own kind (material slots, shader properties); a registry that keeps
    // none of these ignores it.
    virtual void RegisterBinding(const RuntimeTypeInfo* type, int32_t bindingKind, IAnimationBinding* binding) {}
};
