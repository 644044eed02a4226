#pragma once
// The registry of every renderer cameras may cull: one node and one world box per renderer
// at the index that is its handle, kept stable while cameras render (changes are queued and
// applied between cameras), and the per-frame became-visible and became-invisible messages.
#include <cstdint>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/IntermediateRendererList.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Misc/IRendererScene.h"
#include "Runtime/Utilities/DynamicArray.h"

class RendererScene : public IRendererScene
{
public:
    enum VisibilityBits : uint8_t
    {
        kVisibleThisFrame = 1,
        kVisibleLastFrame = 2,
        kBecameVisibleSent = 4,
    };

    RendererScene();
    ~RendererScene() override;
    RendererScene(const RendererScene&) = delete;
    RendererScene& operator=(const RendererScene&) = delete;

    // Locks the scene and its intermediate list (true) or unlocks both (false).
    void SetPreventAddRemove(bool prevent);
    bool IsLocked() const { return m_LockCount != 0; }

    // The new handle, or -1 when locked (the addition is queued).
    int32_t AddRenderer(BaseRenderer& renderer);
    int32_t AddRendererInternal(BaseRenderer* renderer, uint32_t layer);
    // The renderer the node held, or null for a bad handle.
    BaseRenderer* RemoveRenderer(int32_t handle);
    void CancelPendingAdd(BaseRenderer& renderer);
    void ApplyPendingAddRemove();
    void SyncBeforeCamera();
    void SyncAfterCamera();
    void RequestStaticRebuild() { m_RebuildStatic = true; }

    // Lists 0 (static) and 1 (dynamic) of one camera's cull.
    void NotifyVisible(const IndexList* visibleLists);

    // IRendererScene
    void NotifyInvisible() override;
    void ClearIntermediateRenderers() override;
    void UpdateAllRenderers() override;
    void ResetAfterLevelLoad() override;

    int32_t GetRendererCount() const { return int32_t(m_Nodes.size()); }
    int32_t GetStaticRendererCount() const { return 0; } // no occlusion data in this system
    int32_t GetDynamicRendererCount() const { return GetRendererCount() - GetStaticRendererCount(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    AABB* GetWritableBounds() { return m_Bounds.data(); }
    const SceneNode* GetNodes() const { return m_Nodes.data(); }
    SceneNode* GetWritableNodes() { return m_Nodes.data(); }
    const AABB* GetDynamicBounds() const { return m_Bounds.data() + GetStaticRendererCount(); }
    const SceneNode* GetDynamicNodes() const { return m_Nodes.data() + GetStaticRendererCount(); }
    const uint8_t* GetVisibility() const { return m_Visibility.data(); }
    IntermediateRendererList& GetIntermediateRenderers() { return m_Intermediate; }
    size_t GetPendingAddCount() const { return m_PendingAdds.size(); }
    size_t GetPendingRemovalCount() const { return m_PendingRemovals.size(); }

    // Fills the renderer lists 0-2 of a cull from this scene.
    void FillCullData(SceneCullingParameters& parameters) const;

private:
    struct PendingSceneAdd
    {
        BaseRenderer* renderer;
        uint8_t addFirst;
    };

    void RemoveAt(int32_t handle);
    void RefreshPending(bool addFirst);
    static void NotifyVisibleCallback(IndexList* lists, SceneCullingParameters* parameters);

    IntermediateRendererList m_Intermediate;
    dynamic_array<PendingSceneAdd> m_PendingAdds{kMemDynamicArray};
    dynamic_array<int32_t> m_PendingRemovals{kMemDynamicArray};
    dynamic_array<SceneNode> m_Nodes{kMemDynamicArray};
    dynamic_array<AABB> m_Bounds{kMemDynamicArray};
    dynamic_array<uint8_t> m_Visibility{kMemDynamicArray};
    int32_t m_LockCount = 0;
    bool m_RebuildStatic = false;
};

// The one scene, made and destroyed with the renderer module; null outside it.
RendererScene* GetRendererScenePtr();
RendererScene& GetRendererScene();
void CreateRendererScene();
void DestroyRendererScene();
// Brings every renderer kind of the scene up to date with its transforms (nothing without a
// scene or an update table), as drawing needs after scripts moved renderers mid-render.
void UpdateRendererTypesForScene();
