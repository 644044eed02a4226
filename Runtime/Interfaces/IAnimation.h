#pragma once
// What the engine asks of the animation module, reached through GetIAnimation(); absent until
// the module installs itself.
#include <cstdint>

class MonoBehaviourPropertyBinding;
struct RuntimeTypeInfo;

class IAnimation
{
public:
    virtual ~IAnimation() = default;

    // Makes `binding` animate the properties of objects of `type` for curves of `bindingKind`.
    virtual void RegisterBinding(const RuntimeTypeInfo* type, int32_t bindingKind, MonoBehaviourPropertyBinding* binding) = 0;
};
