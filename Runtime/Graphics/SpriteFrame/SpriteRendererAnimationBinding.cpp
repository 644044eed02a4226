#include "Runtime/Graphics/SpriteFrame/SpriteRendererAnimationBinding.h"
#include <cstring>
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/GenericPropertyBinding.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
SpriteRendererAnimationBinding* s_Binding = nullptr;
SpriteRenderer& RendererOf(const BoundCurve& bound) { return static_cast<SpriteRenderer&>(*bound.targetObject); }
} // namespace

void SpriteRendererAnimationBinding::SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const { RendererOf(bound).SetSprite(instanceID); }

int32_t SpriteRendererAnimationBinding::GetPPtrValue(const BoundCurve& bound) const { return RendererOf(bound).GetSpriteID(); }

bool SpriteRendererAnimationBinding::GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& out) const
{
    if (attribute != "m_Sprite" || !isPPtrCurve)
        return false;
    out.attribute = 0;
    return true;
}

const RuntimeTypeInfo* SpriteRendererAnimationBinding::BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const
{
    bound.targetObject = &target;
    SetBoundWord(bound, binding.attribute);
    return Sprite::GetTypeStatic();
}

void RegisterSpriteRendererAnimationBinding()
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_Binding != nullptr)
        return;
    s_Binding = VX_NEW(SpriteRendererAnimationBinding, kMemAnimation);
    animation->RegisterBinding(SpriteRenderer::GetTypeStatic(), kSpriteRendererBinding, static_cast<IAnimationBinding*>(s_Binding));
}

void UnregisterSpriteRendererAnimationBinding()
{
    VX_DELETE(s_Binding, kMemAnimation);
    s_Binding = nullptr;
}

const SpriteRendererAnimationBinding* GetSpriteRendererAnimationBinding() { return s_Binding; }
