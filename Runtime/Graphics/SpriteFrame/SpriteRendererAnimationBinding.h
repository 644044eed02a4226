#pragma once
// Lets animation clips swap a sprite renderer's sprite (flip-book animation) through an
// object-reference curve on "m_Sprite". Made and registered with the SpriteRenderer class
// only when the animation module is there.
#include "Runtime/Interfaces/IAnimationBinding.h"

// The animation module's bound-type index of sprite renderer bindings.
inline constexpr int32_t kSpriteRendererBinding = 23;

class SpriteRendererAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundValue&) const override { return 0.0f; }
    void SetFloatValue(const BoundValue&, float) const override {}
    void SetPPtrValue(const BoundValue& bound, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundValue& bound) const override;
    bool GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& out) const override;
    const RuntimeTypeInfo* BindValue(Object& target, const GenericBinding& binding, BoundValue& bound) const override;
};

void RegisterSpriteRendererAnimationBinding();
void UnregisterSpriteRendererAnimationBinding();
const SpriteRendererAnimationBinding* GetSpriteRendererAnimationBinding();
