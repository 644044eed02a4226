#pragma once
// Lets animation clips drive renderers: the material in each material slot, any shader
// float, vector or colour component through the renderer's animated property sheet, and the
// plain "m_ReceiveShadows" and "m_SortingOrder" properties. Made and registered with the
// Renderer class only when the animation module is there.
#include "Runtime/Interfaces/IAnimationBinding.h"
#include "Runtime/Transform/GenericPropertyBinding.h"

// Bound-type indices the animation module keeps them under.
enum RendererBindingKind : int32_t
{
    kRendererMaterialSlotBinding = 21,
    kRendererMaterialPropertyBinding = 22,
    kRendererGenericBinding = 26,
};

// Binding word: the material index.
class RendererAnimationBinding : public IAnimationBinding
{
public:
    float GetFloatValue(const BoundCurve&) const override { return 0.0f; }
    void SetFloatValue(const BoundCurve&, float) const override {}
    void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const override;
    int32_t GetPPtrValue(const BoundCurve& bound) const override;
    bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    const RuntimeTypeInfo* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};

// Binding word: bits 0-27 the property name (its hash until bound, then its name ID), bits
// 28-29 the component, bits 30-31 the kind.
class RendererMaterialAnimationBinding : public IAnimationBinding
{
public:
    enum Kind : uint32_t
    {
        kVectorComponent = 0,
        kColorComponent = 1,
        kFloatProperty = 2,
    };
    static uint32_t KindOf(uint32_t word) { return word >> 30; }
    static uint32_t ComponentOf(uint32_t word) { return (word >> 28) & 3u; }

    float GetFloatValue(const BoundCurve& bound) const override;
    void SetFloatValue(const BoundCurve& bound, float value) const override;
    void SetPPtrValue(const BoundCurve&, int32_t) const override {}
    int32_t GetPPtrValue(const BoundCurve&) const override { return 0; }
    bool GenerateBinding(const core::string& attribute, bool isPPtrCurve, GenericBinding& out) const override;
    const RuntimeTypeInfo* BindValue(Object& target, const GenericBinding& binding, BoundCurve& bound) const override;
};

// Run by the Renderer class's set-up and clean-up.
void RegisterRendererAnimationBindings();
void UnregisterRendererAnimationBindings();
const RendererAnimationBinding* GetRendererAnimationBinding();
const RendererMaterialAnimationBinding* GetRendererMaterialAnimationBinding();
GenericPropertyBindingT<16>* GetRendererGenericBinding();
