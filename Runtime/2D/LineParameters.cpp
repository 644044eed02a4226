#include "Runtime/2D/LineParameters.h"
#include <algorithm>
#include <new>
#include "Runtime/BaseClasses/MessageHandler.h"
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

LineParameters::LineParameters(MemLabelId memLabel) : label(memLabel) { Reset(); }

void LineParameters::Reset()
{
    widthMultiplier = 1.0f;
    widthCurve.RemoveKeys(0, size_t(widthCurve.GetKeyCount()));
    widthCurve.AddKey(Keyframe(0.0f, 1.0f));
    const GradientColorKey colors[2] = {{ColorRGBAf(1, 1, 1, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {1.0f, 1.0f}};
    colorGradient.SetColorKeys(colors, 2);
    colorGradient.SetAlphaKeys(alphas, 2);
    numCornerVertices = 0;
    numCapVertices = 0;
    alignment = FacingView;
    textureMode = UvStretch;
    shadowBias = 0.5f;
    generateLightingData = false;
}

LineParameters& LineParameters::CheckConsistency()
{
    widthMultiplier = widthMultiplier > 0.0f ? widthMultiplier : 0.0f;
    numCornerVertices = std::clamp(numCornerVertices, 0, kMaxCornerOrCapVertices);
    numCapVertices = std::clamp(numCapVertices, 0, kMaxCornerOrCapVertices);
    shadowBias = shadowBias > 0.0f ? shadowBias : 0.0f;
    return *this;
}

void LineParameters::SetLegacyWidths(float startWidth, float endWidth)
{
    const float larger = std::max(startWidth, endWidth);
    widthMultiplier = larger > 1.0f ? larger : 1.0f;
    widthCurve.RemoveKeys(0, size_t(widthCurve.GetKeyCount()));
    widthCurve.AddKey(Keyframe(0.0f, startWidth / widthMultiplier));
    widthCurve.AddKey(Keyframe(1.0f, endWidth / widthMultiplier));
}

void LineParameters::SetLegacyColors(const ColorRGBA32* colors, int count)
{
    GradientColorKey colorKeys[Gradient::kMaxNumKeys];
    GradientAlphaKey alphaKeys[Gradient::kMaxNumKeys];
    count = std::clamp(count, 0, Gradient::kMaxNumKeys);
    for (int i = 0; i < count; ++i)
    {
        const float time = count > 1 ? float(i) / float(count - 1) : 0.0f;
        colorKeys[i] = {ColorRGBAf(colors[i].r / 255.0f, colors[i].g / 255.0f, colors[i].b / 255.0f, 1.0f), time};
        alphaKeys[i] = {colors[i].a / 255.0f, time};
    }
    colorGradient.SetColorKeys(colorKeys, count);
    colorGradient.SetAlphaKeys(alphaKeys, count);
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
const RuntimeTypeInfo* const kFloatValueType = &MessageParameterTypes::Float;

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
        entry.binding->Register("m_Parameters.widthMultiplier", &GetWidthMultiplier<0>, &SetWidthMultiplier<0>, kFloatValueType, false);
    else
        entry.binding->Register("m_Parameters.widthMultiplier", &GetWidthMultiplier<1>, &SetWidthMultiplier<1>, kFloatValueType, false);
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
