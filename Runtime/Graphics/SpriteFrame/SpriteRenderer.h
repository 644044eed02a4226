#pragma once
// SpriteRenderer: draws one sprite at its game object's transform, simple (the sprite's own
// mesh), sliced or tiled (a mesh of its own, generated on a job for m_Size). It is one of the
// sprite's users, sets the sprite's texture into its property sheet and keeps its bounds.
#include <cstdint>
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Graphics/SpriteFrame/SpriteTiling.h"
#include "Runtime/Math/Color.h"

struct DeviceStencilState;
struct RenderNodePrepareJob;
struct SpriteTilingProperty;

// The renderer's own render data for sliced and tiled drawing; every one is in one global list.
class SlicedSpriteRenderData : public SpriteRenderData
{
public:
    // The records in the list now (each once).
    static int32_t GetGlobalCount();
    // Entering a record twice logs an error and leaves the list as it was.
    static void Enter(SlicedSpriteRenderData& data);
    static void Leave(SlicedSpriteRenderData& data);
    static bool IsEntered(const SlicedSpriteRenderData& data);
    // Graphics shut down: every record's GPU buffers go and it is marked changed.
    static void InvalidateAll();
};

class SpriteRenderer : public Renderer, public SpriteUser
{
    VX_DECLARE_OBJECT(SpriteRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    SpriteRenderer(MemLabelId label, CreationMode mode);
    ~SpriteRenderer() override;

    static void InitializeClass();
    static void CleanupClass();
    // The preparation of the visible sprite renderers' nodes, from the job's position to the
    // end of the run of type-3 renderers.
    static void PrepareRenderNodesMainThread(RenderNodePrepareJob& job);
    static void PrepareRenderNodesJob(RenderNodePrepareJob& job);

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void ResetOnAdd() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) override;

    // SpriteUser.
    void OnSpriteGoingAway() override;
    void OnSpriteChanged() override;
    // Resolves m_Sprite again and moves to the resolved sprite's user list.
    void RefreshSprite(bool updateBounds);

    void SetSprite(int32_t instanceID);
    int32_t GetSpriteID() const { return m_SpriteRef.GetInstanceID(); }
    Sprite* GetSprite() const { return GetCachedSprite(); }
    void SetDrawMode(int32_t mode);
    int32_t GetDrawMode() const { return m_DrawMode; }
    void SetSize(const Vector2f& size);
    const Vector2f& GetSize() const { return m_Size; }
    void SetTileMode(int32_t mode);
    int32_t GetTileMode() const { return m_SpriteTileMode; }
    void SetAdaptiveModeThreshold(float threshold);
    float GetAdaptiveModeThreshold() const { return m_AdaptiveModeThreshold; }
    void SetMaskInteraction(int32_t interaction);
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }
    void SetSpriteSortPoint(int32_t point) { m_SpriteSortPoint = point; }
    int32_t GetSpriteSortPoint() const { return m_SpriteSortPoint; }
    void SetFlipX(bool flip);
    void SetFlipY(bool flip);
    bool GetFlipX() const { return m_FlipX; }
    bool GetFlipY() const { return m_FlipY; }
    const ColorRGBAf& GetColor() const { return m_Color; }
    void SetColor(const ColorRGBAf& color) { m_Color = color; }
    bool WasSpriteAssigned() const { return m_WasSpriteAssigned; }
    bool IsTilingJobPending() const { return m_TilingJobPending; }

    void SetupProperties();
    AABB CalculateLocalBounds(int32_t drawMode) const;
    void RefreshRenderData();
    void ApplyDrawModeScale();
    void SendTilingPropertyChange();
    // Query only (job threads): true when drawable without main-thread work. Otherwise makes
    // the data drawable; false when it cannot be.
    bool PrepareForDraw(bool queryOnly);
    const SpriteRenderData* GetRenderDataToDraw();
    // The bounds nodes are sized by: the explicit override, else the computed local bounds.
    AABB GetDrawBounds() const;
    // What the colliders that follow the tiling are told.
    void FillTilingProperty(SpriteTilingProperty& out) const;
    const SlicedSpriteRenderData& GetTiledRenderData() const { return *m_TiledRD; }
    void WaitForTilingJob();
    // Sprite pixels-per-unit size of the cached sprite, zero without one.
    Vector2f GetSpriteSizeInUnits() const;

    // The stencil state the mask interaction draws with (null: none or no graphics).
    static const DeviceStencilState* GetMaskInteractionStencil(int32_t interaction);

    // Node preparation's access to the common node steps and the bounds override.
    void FillNodeCommonData(RenderNode& node, const AddRenderNodeArgs& args, bool mainThread) { FillCommonNodeData(node, args, mainThread); }
    bool HasExplicitBounds() const { return m_HasExplicitBounds; }

private:
    void ScheduleTilingJobIfPending();
    // Caches `sprite` and links the renderer into its users; true when the cached one changed.
    bool RelinkSprite(Sprite* sprite);
    // What a change of sprite runs, given what m_Sprite resolves to.
    void SpriteChanged(Sprite* sprite);
    // The overloads below take what m_Sprite resolves to, looked up by the caller.
    void UpdateLocalBounds();
    void UpdateLocalBounds(const Sprite* resolved);
    void SetupProperties(const Sprite* sprite);
    AABB CalculateLocalBounds(int32_t drawMode, const Sprite* sprite) const;
    // `sprite` is the cached one and `drawable` whether it draws; `resolved`: it is also what
    // m_Sprite resolves to now, so the bounds take it without a look-up.
    void RefreshRenderData(Sprite* sprite, bool drawable, bool resolved);
    void ResetTiledRenderData();

    PPtr<Sprite> m_SpriteRef;
    ColorRGBAf m_Color{1.0f, 1.0f, 1.0f, 1.0f};
    bool m_FlipX = false;
    bool m_FlipY = false;
    int32_t m_MaskInteraction = 0;
    int32_t m_SpriteSortPoint = 0;
    AABB m_ExplicitBounds{Vector3f(0, 0, 0), Vector3f(0, 0, 0)};
    bool m_HasExplicitBounds = false;
    JobFence m_TilingFence;
    SlicedSpriteRenderData* m_TiledRD = nullptr;
    Vector2f m_Size{1.0f, 1.0f};
    int32_t m_DrawMode = kSpriteDrawModeSimple;
    float m_AdaptiveModeThreshold = 0.5f;
    int32_t m_SpriteTileMode = 0;
    int32_t m_PreviousDrawMode = kSpriteDrawModeSimple;
    bool m_WasSpriteAssigned = false;
    bool m_TilingJobPending = false;
    bool m_TilingJobScheduled = false;
    SpriteTilingJobData m_TilingJob;
};

// The sprite half of IRectTransformScripting::QuerySpriteRenderer: false without a sprite
// renderer on the game object; `hasSprite` false when its sprite is missing; else the sprite's
// size in units and its local bounds.
bool QuerySpriteRendererForRectTransform(GameObject& go, bool& hasSprite, Vector2f& sizeInUnits, Vector3f& boundsCenter, Vector3f& boundsExtents);

// Bit of the render data's settingsRaw: the sprite's mesh is tight, not its full rectangle.
inline constexpr uint32_t kSpriteSettingTightMesh = 1u << 6;
