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
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundCurve& bound) const override;
    bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    const RuntimeTypeInfo* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};

void RegisterSpriteRendererAnimationBinding();
void UnregisterSpriteRendererAnimationBinding();
const SpriteRendererAnimationBinding* GetSpriteRendererAnimationBinding();
