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
SpriteRenderer& RendererOf(const BoundValue& bound) { return static_cast<SpriteRenderer&>(*bound.target); }
} // namespace

void SpriteRendererAnimationBinding::SetPPtrValue(const BoundValue& bound, int32_t instanceID) const { RendererOf(bound).SetSprite(instanceID); }

int32_t SpriteRendererAnimationBinding::GetPPtrValue(const BoundValue& bound) const { return RendererOf(bound).GetSpriteID(); }

bool SpriteRendererAnimationBinding::GenerateBinding(const char* attribute, bool isObjectReference, GenericBinding& out) const
{
    if (attribute == nullptr || std::strcmp(attribute, "m_Sprite") != 0 || !isObjectReference)
        return false;
    out.attribute = 0;
    return true;
}

const RuntimeTypeInfo* SpriteRendererAnimationBinding::BindValue(Object& target, const GenericBinding& binding, BoundValue& bound) const
{
    bound.target = &target;
    bound.index = int32_t(binding.attribute);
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
