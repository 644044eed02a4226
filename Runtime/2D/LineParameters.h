#pragma once
// The settings block that line and trail renderers share until one of them changes a
// setting, and the animation bindings of the two renderers' width multipliers.
#include <atomic>
#include <cstdint>
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"

class Object;
struct RuntimeTypeInfo;
template <size_t N>
class GenericPropertyBindingT;

struct LineParameters
{
    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    float widthMultiplier = 1.0f;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t alignment = 0;
    int32_t textureMode = 0;
    float shadowBias = 0.5f;
    bool generateLightingData = false;

    enum Alignment : int32_t
    {
        FacingView = 0,
        FacingTransform = 1,
    };
    enum TextureMode : int32_t
    {
        UvStretch = 0,
        UvTile = 1,
        UvPerSegmentSpread = 2,
        UvPerSegmentRepeat = 3,
    };
    static constexpr int32_t kMaxCornerOrCapVertices = 90;

    // Starts with the defaults of Reset.
    explicit LineParameters(MemLabelId memLabel);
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

    // Width 1 along the whole line, white, no corners or caps, facing the view.
    void Reset();
    // Keeps the settings inside the ranges the geometry accepts.
    LineParameters& CheckConsistency();

    static const char* GetTypeString() { return "LineParameters"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // What an old block stored in place of the curve and gradient.
    void SetLegacyWidths(float startWidth, float endWidth);
    void SetLegacyColors(const ColorRGBA32* colors, int count);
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


template <class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(widthMultiplier, "widthMultiplier");
    transfer.Transfer(widthCurve, "widthCurve");
    transfer.Transfer(colorGradient, "colorGradient");
    transfer.Transfer(numCornerVertices, "numCornerVertices");
    transfer.Transfer(numCapVertices, "numCapVertices");
    transfer.Transfer(alignment, "alignment");
    transfer.Transfer(textureMode, "textureMode");
    transfer.Transfer(shadowBias, "shadowBias");
    transfer.Transfer(generateLightingData, "generateLightingData");
    transfer.Align();
    if (transfer.IsVersionSmallerOrEqual(1))
    {
        // Missing fields keep these: width 1, white.
        float startWidth = 1.0f, endWidth = 1.0f;
        ColorRGBA32 colors[2] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(255, 255, 255, 255)};
        transfer.Transfer(startWidth, "startWidth");
        transfer.Transfer(endWidth, "endWidth");
        transfer.Transfer(colors[0], "m_StartColor");
        transfer.Transfer(colors[1], "m_EndColor");
        SetLegacyWidths(startWidth, endWidth);
        SetLegacyColors(colors, 2);
    }
    if (transfer.IsVersionSmallerOrEqual(2))
        shadowBias = 0.0f;
}
