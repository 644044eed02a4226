#pragma once
// The settings block that line and trail renderers share until one of them changes a
// setting, and the animation bindings of the two renderers' width multipliers.
#include <atomic>
#include <cstdint>
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Memory/MemoryLabels.h"

class Object;
struct RuntimeTypeInfo;
template <size_t N>
class GenericPropertyBindingT;

struct LineParameters
{
    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    float widthMultiplier = 0.0f;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t alignment = 0;
    int32_t textureMode = 0;
    float shadowBias = 0.0f;
    bool generateLightingData = false;

    explicit LineParameters(MemLabelId memLabel) : label(memLabel) {}
    // A copy of `other`'s settings under its label, held once.
    LineParameters(const LineParameters& other);
    LineParameters& operator=(const LineParameters&) = delete;

    // Held once by the caller.
    static LineParameters* Create(MemLabelId label);
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    // Frees the block when this was the last holder.
    void Release();
    // Before changing a setting: the block itself when held once, else a private copy
    // held once, the caller's hold on the old block given up.
    static LineParameters* Unshare(LineParameters* block);
};

// A renderer's block, as its width binding reaches it through the renderer.
typedef LineParameters*& LineParametersAccessor(Object& renderer);

// The two renderers whose "m_Parameters.widthMultiplier" animates; the value is the
// animation module's bound-type index.
enum LineWidthBindingKind : int32_t
{
    kLineRendererWidthBinding = 29,
    kTrailRendererWidthBinding = 30,
};

// The renderer class's set-up and clean-up; nothing is made or freed without the animation
// module.
void RegisterLineWidthBinding(LineWidthBindingKind kind, const RuntimeTypeInfo* rendererType, LineParametersAccessor* accessor);
void UnregisterLineWidthBinding(LineWidthBindingKind kind);
GenericPropertyBindingT<16>* GetLineWidthBinding(LineWidthBindingKind kind);

