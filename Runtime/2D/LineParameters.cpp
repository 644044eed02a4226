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
constexpr int32_t kFloatValueType = 1;

struct WidthBinding
{
    GenericPropertyBindingT<16>* binding = nullptr;
    LineParametersAccessor* accessor = nullptr;
};
// Line renderer first, trail renderer second: the getters and setters take no context.
WidthBinding s_WidthBindings[2];

int EntryIndex(LineWidthBindingKind kind) { return kind == kLineRendererWidthBinding ? 0 : 1; }

template <int slot>
float GetWidthMultiplier(Object& renderer)
{
    return s_WidthBindings[slot].accessor(renderer)->widthMultiplier;
}

template <int slot>
void SetWidthMultiplier(Object& renderer, float value)
{
    LineParameters*& block = s_WidthBindings[slot].accessor(renderer);
    block = LineParameters::Unshare(block);
    block->widthMultiplier = value;
}
} // namespace

void RegisterLineWidthBinding(LineWidthBindingKind kind, const RuntimeTypeInfo* rendererType, LineParametersAccessor* accessor)
{
    WidthBinding& entry = s_WidthBindings[EntryIndex(kind)];
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr || entry.binding != nullptr)
        return;
    entry.accessor = accessor;
    entry.binding = VX_NEW(GenericPropertyBindingT<16>, kMemAnimation);
    if (EntryIndex(kind) == 0)
        entry.binding->Register("m_Parameters.widthMultiplier", &GetWidthMultiplier<0>, &SetWidthMultiplier<0>, kFloatValueType, 0);
    else
        entry.binding->Register("m_Parameters.widthMultiplier", &GetWidthMultiplier<1>, &SetWidthMultiplier<1>, kFloatValueType, 0);
    animation->RegisterBinding(rendererType, kind, entry.binding);
}

void UnregisterLineWidthBinding(LineWidthBindingKind kind)
{
    WidthBinding& entry = s_WidthBindings[EntryIndex(kind)];
    if (entry.binding != nullptr)
        VX_DELETE(entry.binding, kMemAnimation);
    entry = WidthBinding();
}

GenericPropertyBindingT<16>* GetLineWidthBinding(LineWidthBindingKind kind) { return s_WidthBindings[EntryIndex(kind)].binding; }
