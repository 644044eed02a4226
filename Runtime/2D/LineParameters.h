#pragma once
// The settings block that line and trail renderers share until one of them changes a
// setting, and the animation binding of the trail renderer's width multiplier.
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

// The trail renderer's block, as the binding reaches it through the renderer.
typedef LineParameters*& TrailLineParametersAccessor(Object& renderer);

// The trail renderer's class set-up and clean-up; nothing happens without the animation module.
void RegisterTrailRendererWidthBinding(const RuntimeTypeInfo* trailRendererType, TrailLineParametersAccessor* accessor);
void UnregisterTrailRendererWidthBinding();
GenericPropertyBindingT<16>* GetTrailRendererWidthBinding();
