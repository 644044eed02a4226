#pragma once
// SpriteMask: draws its sprite's shape, cut at an alpha threshold, into the stencil buffer.
// Its back node raises the stencil and its front node lowers it again, so sprite renderers
// sorted between the two (by default: everything in its scope) test inside or outside it.
#include <cstdint>
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"

struct DeviceStencilState;

class SpriteMask : public Renderer, public SpriteUser
{
    VX_DECLARE_OBJECT(SpriteMask, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum Entry : int32_t
    {
        kBack = 0,
        kFront = 1,
    };

    SpriteMask(MemLabelId label, CreationMode mode);
    ~SpriteMask() override;

    static void InitializeClass();
    static void CleanupClass();
    // The mask material, made when graphics start; on a device that draws nothing, at the first ask.
    static void InitializeGraphics();
    static int32_t GetMaskMaterial();
    static const DeviceStencilState* GetStencilState(bool back);

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void ResetOnAdd() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) override;
    void UpdateSortingKey() override;

    // Two sorting entries: 0 the back, 1 the front.
    int32_t GetSortingGroupEntryCount() const override { return 2; }
    uint32_t GetSortingGroupID(int32_t entry) const override { return uint32_t(m_SortingData[Index(entry)] >> 44); }
    void SetSortingGroupID(uint32_t id, int32_t entry) override;
    uint32_t GetSortingGroupOrder(int32_t entry) const override { return uint32_t(m_SortingData[Index(entry)] >> 32) & 0xFFFu; }
    void SetSortingGroupOrder(uint32_t order, int32_t entry) override;
    uint64_t GetSortingEntry(int32_t entry) const { return m_SortingData[Index(entry)]; }

    // SpriteUser.
    void OnSpriteGoingAway() override { UnlinkFromSprite(); }
    void OnSpriteChanged() override;
    void RefreshSprite(bool updateBounds);

    void SetSprite(int32_t instanceID);
    Sprite* GetSprite() const { return GetCachedSprite(); }
    void SetAlphaCutoff(float cutoff) { m_MaskAlphaCutoff = cutoff; }
    float GetAlphaCutoff() const { return m_MaskAlphaCutoff; }
    // Index 1 the front, any other the back.
    void SetSortingLayerID(int32_t index, int32_t uniqueID);
    void SetSortingOrder(int32_t index, int32_t order);
    void SetCustomRangeActive(bool active);
    bool IsCustomRangeActive() const { return m_IsCustomRangeActive; }
    int16_t GetFrontSortingLayer() const { return m_FrontSortingLayer; }
    int16_t GetBackSortingLayer() const { return m_BackSortingLayer; }
    int16_t GetFrontSortingOrder() const { return m_FrontSortingOrder; }
    int16_t GetBackSortingOrder() const { return m_BackSortingOrder; }
    void SetSpriteSortPoint(int32_t point) { m_SpriteSortPoint = point; }
    int32_t GetSpriteSortPoint() const { return m_SpriteSortPoint; }

    void UpdateMaterialProperties();
    AABB GetSpriteBounds() const;
    // The back or front node's own part, in a node already holding the common data.
    void FillNode(RenderNode& node, const AddRenderNodeArgs& args, bool back);
    void FillNodeCommonData(RenderNode& node, const AddRenderNodeArgs& args) { FillCommonNodeData(node, args, true); }

private:
    static int32_t Index(int32_t entry) { return entry == kFront ? 1 : 0; }
    void EnforceRange();

    PPtr<Sprite> m_SpriteRef;
    float m_MaskAlphaCutoff = 0.2f;
    int32_t m_FrontSortingLayerID = 0;
    int32_t m_BackSortingLayerID = 0;
    int16_t m_FrontSortingLayer = 0;
    int16_t m_BackSortingLayer = 0;
    int16_t m_FrontSortingOrder = 0;
    int16_t m_BackSortingOrder = 0;
    bool m_IsCustomRangeActive = false;
    int32_t m_SpriteSortPoint = 0;
    uint64_t m_SortingData[2];
};

// The sort key of a (layer value, order) pair.
inline uint32_t SpriteMaskSortKey(int32_t layerValue, int32_t order) { return (uint32_t(layerValue + 32768) << 16) | uint32_t(order + 32768); }
