#include "Runtime/2D/LineParameters.h"
#include <new>
#include "Runtime/Interfaces/IAnimation.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/RectTransformPropertyBinding.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

LineParameters::LineParameters(const LineParameters& other)
    : label(other.label), widthMultiplier(other.widthMultiplier), widthCurve(other.widthCurve), colorGradient(other.colorGradient),
      numCornerVertices(other.numCornerVertices), numCapVertices(other.numCapVertices), alignment(other.alignment), textureMode(other.textureMode),
      shadowBias(other.shadowBias), generateLightingData(other.generateLightingData)
{
}

LineParameters* LineParameters::Create(MemLabelId label)
{
    return new (VX_MALLOC_ALIGNED(label, sizeof(LineParameters), 8)) LineParameters(label);
}

void LineParameters::Release()
{
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    const MemLabelId memLabel = label;
    this->~LineParameters();
    VX_FREE(memLabel, this);
}

LineParameters* LineParameters::Unshare(LineParameters* block)
{
    if (block->refCount.load(std::memory_order_acquire) == 1)
        return block;
    LineParameters* copy = new (VX_MALLOC_ALIGNED(block->label, sizeof(LineParameters), 8)) LineParameters(*block);
    // The other holders may have let go meanwhile; then the old block goes here.
    block->Release();
    return copy;
}

namespace
{
constexpr int32_t kTrailRendererBindingKind = 30;
constexpr int32_t kFloatValueType = 1;

GenericPropertyBindingT<16>* s_WidthBinding = nullptr;
TrailLineParametersAccessor* s_Accessor = nullptr;

float GetWidthMultiplier(Object& renderer) { return s_Accessor(renderer)->widthMultiplier; }

void SetWidthMultiplier(Object& renderer, float value)
{
    LineParameters*& block = s_Accessor(renderer);
    block = LineParameters::Unshare(block);
    block->widthMultiplier = value;
}
} // namespace

void RegisterTrailRendererWidthBinding(const RuntimeTypeInfo* trailRendererType, TrailLineParametersAccessor* accessor)
{
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || s_WidthBinding != nullptr)
        return;
    s_Accessor = accessor;
    s_WidthBinding = VX_NEW(GenericPropertyBindingT<16>, kMemAnimation);
    s_WidthBinding->Register("m_Parameters.widthMultiplier", &GetWidthMultiplier, &SetWidthMultiplier, kFloatValueType, 0);
    animation->RegisterBinding(trailRendererType, kTrailRendererBindingKind, s_WidthBinding);
}

void UnregisterTrailRendererWidthBinding()
{
    if (s_WidthBinding != nullptr)
        VX_DELETE(s_WidthBinding, kMemAnimation);
    s_WidthBinding = nullptr;
    s_Accessor = nullptr;
}

GenericPropertyBindingT<16>* GetTrailRendererWidthBinding() { return s_WidthBinding; }
