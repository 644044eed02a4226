#pragma once
// The short-lived renderer one batch of a camera-drawn canvas becomes for one camera: the
// batch's material and draw calls over the canvas's shared buffers, drawn by the camera's
// ordinary culling and sorting like any transparent renderer.
#include <cstdint>
#include <vector>
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/UI/CanvasBatching.h"

class Camera;
struct RenderNode;

class FixedBlockAllocator;

namespace UI
{
class Canvas;
struct UIBufferPair;

// One draw range of a canvas draw call and its counted property sheet.
struct UIBatchDrawRecord
{
    GfxDrawArgs range;
    ShaderPropertySheet* properties = nullptr;
};

class CanvasBatchIntermediateRenderer : public IntermediateRenderer
{
public:
    // Made for one batch and added to the camera's one-frame renderers (the scene's without one),
    // which own it from then on; null when the list refused it after culling.
    static CanvasBatchIntermediateRenderer* Create(Canvas* canvas, UIBufferPair* buffers, int32_t channelMask, const Matrix4x4f& matrix, uint16_t sortingCounter,
                                                   const AABB& localBounds, int32_t material, int32_t layer, Camera* camera, bool rectClipping);
    ~CanvasBatchIntermediateRenderer() override;
    // Blocks come from the batch renderers' pool (start-up to shut-down).
    static void operator delete(void* block);

    void AddDrawCall(const UIDrawCall& call);
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) override;
    // What the canvas's clean-up tells it: drops the sheets and the buffer pair.
    void ReleaseResources();

    size_t GetDrawCallCount() const { return m_DrawCalls.size(); }
    uint16_t GetSortingCounter() const { return m_SortingCounter; }
    bool GetRectClipping() const { return m_RectClipping; }
    UIBufferPair* GetBuffers() const { return m_Buffers; }

    // The canvas's list of its batch renderers (intrusive, front insertion).
    CanvasBatchIntermediateRenderer* nextUser = nullptr;
    CanvasBatchIntermediateRenderer* previousUser = nullptr;
    Canvas* userOf = nullptr;

private:
    CanvasBatchIntermediateRenderer() = default;
    void Unlink();

    UIBufferPair* m_Buffers = nullptr;
    int32_t m_ChannelMask = 0;
    uint16_t m_SortingCounter = 0;
    bool m_RectClipping = false;
    std::vector<UIBatchDrawRecord> m_DrawCalls;
};

// Tells every batch renderer linked to the canvas that it is gone, and empties the list.
void NotifyAndClearCanvasUsers(Canvas& canvas);

// The node callbacks.
void DrawCanvasBatchNode(const RenderNode& node, int32_t subMesh, void* pass);
void CleanupCanvasBatchNode(RenderNodeQueue& queue, uint32_t nodeIndex);
// The pool the batch renderers are made in; null outside start-up and shut-down.
FixedBlockAllocator* GetCanvasBatchRendererPool();
} // namespace UI
