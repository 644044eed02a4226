#pragma once
// UI::Canvas: the component that turns a subtree of rect-transformed game objects into one
// drawable surface — render mode, nesting under a parent canvas, sorting, scale factor, pixel
// perfect, the rect transform it drives — with the instruction list its renderers register in
// and the batch data its rebuilds leave.
#include <cstdint>
#include <vector>
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/UI/CanvasBatching.h"

class Camera;
class Material;
class Transform;

namespace UI
{
class Canvas;
class CanvasBatchIntermediateRenderer;
class RectTransform;

enum CanvasRenderMode : int32_t
{
    kRenderModeScreenSpaceOverlay = 0,
    kRenderModeScreenSpaceCamera = 1,
    kRenderModeWorldSpace = 2,
};

enum CanvasDirtyFlags : uint16_t
{
    kCanvasGeometryDirty = 2,
    kCanvasHierarchyDirty = 4,
    kCanvasAllDirty = 6,
};

struct UICanvasInstructionList;

// A canvas renderer's place in an instruction list (two per renderer: main and pop).
struct UIRendererSlot
{
    UICanvasInstructionList* list = nullptr;
    int32_t sourceIndex = -1;
    int32_t slotIndex = -1;
    int32_t absoluteDepth = -1;

    bool IsRegistered() const { return list != nullptr; }
    void Reset()
    {
        list = nullptr;
        sourceIndex = -1;
        slotIndex = -1;
    }
};

// One canvas's renderer slots and instruction sources, in hierarchy order.
struct UICanvasInstructionList
{
    Canvas* canvas = nullptr;
    Matrix4x4f canvasMatrix = Matrix4x4f::identity;
    std::vector<UIRendererSlot*> slots;
    std::vector<UIInstructionSource> sources;
    int32_t vertexTotal = 0;
    int32_t indexTotal = 0;
    uint16_t dirtyFlags = 0;

    void AddRendererSlot(UIRendererSlot& slot);
    void RemoveRendererSlot(UIRendererSlot& slot);
    // Waits on the fence, then frees every slot and source, keeping the storage.
    void Reset(JobFence& fence);
    void Destroy(JobFence& fence);
    UIInstructionSource& SourceOf(const UIRendererSlot& slot) { return sources[size_t(slot.sourceIndex)]; }
};

class Canvas : public Behaviour
{
    VX_DECLARE_OBJECT(Canvas, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Canvas(MemLabelId label, CreationMode mode);
    ~Canvas() override;

    static void InitializeClass();
    static void CleanupClass();

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void WillDestroyComponent() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void ReleaseBatches();

    // ---- properties ----
    int32_t GetStoredRenderMode() const { return m_RenderMode; }
    // The root's mode; a camera canvas whose camera does not resolve counts as an overlay.
    int32_t GetRenderMode() const;
    bool IsRootCanvas() const { return m_ParentCanvas == nullptr; }
    Canvas& GetRootCanvas();
    const Canvas& GetRootCanvas() const;
    Canvas* GetParentCanvas() const { return m_ParentCanvas; }
    // Up the parents while the canvas does not override sorting.
    const Canvas& GetSortingCanvas() const;
    float GetScaleFactor() const { return GetRootCanvas().m_ScaleFactor; }
    float GetReferencePixelsPerUnit() const { return GetRootCanvas().m_ReferencePixelsPerUnit; }
    bool GetPixelPerfect() const;
    bool GetOverrideSorting() const { return m_OverrideSorting; }
    bool GetOverridePixelPerfect() const { return m_OverridePixelPerfect; }
    int32_t GetSortingLayerID() const { return GetSortingCanvas().m_SortingLayerID; }
    int16_t GetSortingOrder() const { return GetSortingCanvas().m_SortingOrder; }
    int16_t GetSortingLayerValue() const { return GetSortingCanvas().m_SortingLayerValue; }
    int8_t GetTargetDisplay() const { return GetRootCanvas().m_TargetDisplay; }
    int32_t GetWorldCamera() const { return GetRootCanvas().m_Camera.GetInstanceID(); }
    Camera* ResolveWorldCamera() const;
    float GetPlaneDistance() const { return m_PlaneDistance; }
    float GetSortingBucketNormalizedSize() const { return m_SortingBucketNormalizedSize; }
    int32_t GetAdditionalShaderChannels() const { return m_AdditionalShaderChannelsFlag; }
    int32_t GetRenderOrder() const;

    void SetScaleFactor(float value);
    void SetReferencePixelsPerUnit(float value);
    void SetOverrideSorting(bool value);
    void SetSortingLayerID(int32_t id);
    void SetSortingOrder(int32_t order);
    // Setters of stored fields that have no native setter of their own, for the data tool and tests.
    void SetStoredRenderMode(int32_t mode) { m_RenderMode = mode; }
    void SetStoredCamera(int32_t instanceID) { m_Camera = PPtr<Camera>(instanceID); }
    void SetStoredPlaneDistance(float d) { m_PlaneDistance = d; }
    void SetStoredPixelPerfect(bool v) { m_PixelPerfect = v; }
    void SetStoredOverridePixelPerfect(bool v) { m_OverridePixelPerfect = v; }
    void SetStoredSortingBucketNormalizedSize(float v) { m_SortingBucketNormalizedSize = v; }
    void SetStoredAdditionalShaderChannels(int32_t flags) { m_AdditionalShaderChannelsFlag = flags; }
    void SetStoredTargetDisplay(int8_t display) { m_TargetDisplay = display; }

    // ---- nesting ----
    void UpdateParentCanvas();
    void AddNestedCanvas(Canvas& child);
    void RemoveNestedCanvas(Canvas& child);
    const std::vector<Canvas*>& GetNestedCanvases() const { return m_NestedCanvases; }
    void SetDirty(uint16_t bits) { m_Instructions.dirtyFlags |= bits; }
    uint16_t GetDirtyFlags() const { return m_Instructions.dirtyFlags; }
    // Bounds-dirty on this canvas and every canvas above it.
    void SetBoundsDirtyUpwards();
    void RefreshCanvasMatrix();
    bool IsBeingDestroyed() const { return m_BeingDestroyed != 0; }
    float GetPlacementIndex() const { return m_PlacementIndex; }

    // ---- per frame ----
    void UpdateCanvasRectTransform(bool placeCamera);
    void UpdateCameraCanvasPlacement();
    void UpdateBatches(bool driveRectTransform);
    float GetCanvasGroupAlpha() const;
    int32_t GetMinimumSortingCell();
    MinMaxAABB GetBounds();
    void WaitForGeometryJobs();
    // Draws only a canvas of the main stage: its scene's culling mask is bit 63 alone.
    void RenderOverlay();
    // The culling mask of the scene the canvas's game object is in.
    uint64_t GetSceneCullingMask() const;
    void SetupOverlayMatrices();
    void AddBatchRenderers(Camera* camera, uint16_t& counter, bool force);

    // The batch renderers drawing from this canvas's buffers link themselves here.
    CanvasBatchIntermediateRenderer* GetFirstBatchUser() const { return m_FirstBatchUser; }
    void SetFirstBatchUser(CanvasBatchIntermediateRenderer* user) { m_FirstBatchUser = user; }

    UICanvasInstructionList& GetInstructionList() { return m_Instructions; }
    CanvasBatchData& GetBatchData() { return m_BatchData; }
    JobFence& GetBatchFence() { return m_BatchData.batchFence; }

    static bool NestedCanvasLess(const Canvas* p, const Canvas* q);

private:
    void OverrideSortingChanged();
    void RebuildInstructionList();
    void CollectInstructionSources(Transform& transform, int32_t& placement);
    void UpdateAbsoluteDepths();
    void NumberDepths(int32_t& counter);
    void DrawOverlayBatch(const UIBatch& batch);
    void AddBatchRenderer(const UIBatch& batch, Camera* camera, uint16_t counter, int32_t layer, const Matrix4x4f& rootMatrix);
    bool BatchUsesRectClipping(const UIBatch& batch) const;
    void RecomputeSortingLayerValue();
    void BroadcastToHierarchy(const struct EngineMessage& message);
    void SetTransformInterest(bool interested);

    // Stored fields, in stream order.
    int32_t m_RenderMode = kRenderModeWorldSpace;
    PPtr<Camera> m_Camera;
    float m_PlaneDistance = 100.0f;
    bool m_PixelPerfect = false;
    bool m_ReceivesEvents = true;
    bool m_OverrideSorting = false;
    bool m_OverridePixelPerfect = false;
    float m_SortingBucketNormalizedSize = 0.0f;
    int32_t m_AdditionalShaderChannelsFlag = 0;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int8_t m_TargetDisplay = 0;

    float m_ScaleFactor = 1.0f;
    float m_ReferencePixelsPerUnit = 100.0f;
    Canvas* m_ParentCanvas = nullptr;
    std::vector<Canvas*> m_NestedCanvases;
    float m_PlacementIndex = 0.0f;
    int16_t m_SortingLayerValue = 0;
    float m_CachedPlaneDistance = 100.0f;
    bool m_CachedPixelPerfect = false;
    bool m_CachedOverrideSorting = false;
    float m_CachedSortingBucketNormalizedSize = 0.0f;
    uint8_t m_BeingDestroyed = 0;
    uint8_t m_BoundsDirty = 1;
    bool m_TransformInterest = false;
    MinMaxAABB m_CachedBounds = EmptyUIBounds();
    UICanvasInstructionList m_Instructions;
    CanvasBatchData m_BatchData;
    CanvasBatchIntermediateRenderer* m_FirstBatchUser = nullptr;
};

// The transform of a component's game object; null without one.
Transform* TransformOfComponent(const Vexal::Component& component);
// Turns the component's interest in its two transform-change systems (a system below 0 is not
// registered) on or off, once per change of `current`.
void SetTransformChangeInterest(const Vexal::Component& component, bool& current, bool interested, int32_t trsSystem, int32_t siblingSystem);
// The keyword of the UI shaders' clipped variant.
inline constexpr const char* kUIClipRectKeyword = "VEXAL_UI_CLIP_RECT";

// The built-in default materials, made once for the process.
Material* GetDefaultUIMaterial();
Material* GetETC1SupportedCanvasMaterial();

extern int32_t gCanvasTRSChangeSystem;
extern int32_t gCanvasSiblingChangeSystem;
extern int32_t gCanvasParentHierarchyChangeSystem;
} // namespace UI
