#pragma once
// The component every drawable derives from: the renderer settings (kept in the BaseRenderer
// block render nodes copy), materials and their custom property sheets, sorting, the static
// batch slice and probe anchor, and the renderer's life in the renderer scene while it is
// enabled, scene-active and its game object is active.
#include <cstdint>
#include "Runtime/2D/SortingEntries.h"
#include "Runtime/BaseClasses/ClassNamedPPtr.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Utilities/DynamicArray.h"

class Material;
class Transform;
struct LODGroupData;
struct SceneNode;

class Renderer : public Vexal::Component, public BaseRenderer, public ISortingEntries
{
    VX_DECLARE_OBJECT(Renderer, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Renderer(uint32_t rendererType, MemLabelId label, CreationMode mode);
    // An untyped renderer; the class has no factory, so only subclasses are made.
    Renderer(MemLabelId label, CreationMode mode) : Renderer(kRendererUntyped, label, mode) {}
    ~Renderer() override;

    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    // Component and object slots.
    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetOnAdd() override;
    void SupportedMessagesChanged(uint32_t mask) override;
    void Deactivate(DeactivateMode mode) override;
    bool SupportsEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    // The renderer's own slots.
    virtual void BecameVisible();
    virtual void BecameInvisible();
    virtual void AddedToScene();
    virtual void RemovedFromScene();
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) override;
    int32_t GetLayer() const override;
    int32_t GetMaterialCount() const override { return int32_t(m_Materials.size()); }
    int32_t GetMaterialID(int32_t index) const override { return GetMaterialInstanceID(index); }
    int32_t GetMaterialInstanceID(int32_t index) const { return m_Materials[index].instanceID; }
    virtual void SetSceneActive(bool active);
    void SetMaterialInstanceID(int32_t instanceID, int32_t index) { m_Materials[index].instanceID = instanceID; }
    virtual void UpdateSortingKey();

    // BaseRenderer and sorting-group entries.
    TransformAccess GetTransformAccessUnsynced() const override;
    int32_t GetSceneHandle() const final { return m_SceneHandle; }
    int GetSortingDataCount() const override { return GetSortingGroupEntryCount(); }
    uint32_t GetSortingGroupID(int32_t entry) const override { return BaseRenderer::GetSortingGroupID(entry); }
    void SetSortingGroupID(uint32_t id, int32_t entry) override { BaseRenderer::SetSortingGroupID(id, entry); }
    GameObject* GetSortingGameObject() const override { return GetGameObjectPtr(); }

    // Materials and custom properties.
    void SetMaterialCount(int32_t count);
    Material* GetMaterial(int32_t index);
    ShaderPropertySheet& GetOrCreateCustomProperties();
    void ClearCustomProperties();
    void ReleaseCustomProperties();
    // The per-material sheet of a slot, made on first use; null for a slot past the count.
    ShaderPropertySheet* GetOrCreatePerMaterialProperties(int32_t index);
    const dynamic_array<ShaderPropertySheet*>& GetPerMaterialProperties() const { return m_PerMaterialProperties; }

    // Bounds and transforms.
    void BoundsChanged();
    void ClearStaticBatchInfo();
    void SetStaticBatchInfo(uint16_t firstSubMesh, uint16_t subMeshCount);
    uint16_t GetStaticBatchFirstSubMesh() const { return m_RendererData.staticBatchFirstSubMesh; }
    uint16_t GetStaticBatchSubMeshCount() const { return m_RendererData.staticBatchSubMeshCount; }
    bool IsStaticBatched() const { return m_RendererData.staticBatchSubMeshCount != 0; }
    int32_t GetStaticBatchRoot() const { return m_StaticBatchRoot; }
    void SetStaticBatchRoot(int32_t transformID) { m_StaticBatchRoot = transformID; }
    void UpdateTransformInfo();
    AABB GetWorldAABB();
    AABB GetLocalAABB();
    const Matrix4x4f& GetWorldMatrix();
    Transform& GetTransformForRendering() const;
    Matrix4x4f GetRenderingMatrix() const;
    void SetLocalAABB(const AABB& bounds) { m_TransformInfo.localAABB = bounds; }

    // Sorting.
    uint32_t GetSortingLayerID() const;
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    void SetSortingOrder(int16_t order);
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    void SetSortingLayer(int16_t value);
    uint32_t GetSortingKey() const { return m_RendererData.sortingKey; }

    // Probes.
    int32_t GetProbeAnchor() const { return m_ProbeAnchor; }
    void SetProbeAnchor(int32_t transformID);
    // Where a search for the renderer's light-probe tetrahedron starts; -1 for none.
    int32_t GetLightProbeTetrahedronHint() const { return m_LightProbeTetrahedronHint; }

    // The LOD group record that lists the renderer and the levels it is in (bit i: level i);
    // record 0 for none. Kept here so the scene node gets it again whenever it is re-added; the
    // group is kept so a destroyed renderer leaves its list.
    void SetLODMembership(uint32_t record, uint8_t levels, LODGroupData* group);

    void Refresh();
    bool IsInScene() const { return m_SceneHandle != -1; }
    // Requests the memory a transform update reads and writes (transform info, renderer data,
    // scene handle) ahead of a batch of updates.
    void PrefetchTransformUpdate() const
    {
        const uintptr_t begin = reinterpret_cast<uintptr_t>(&m_TransformInfo) & ~uintptr_t(63);
        for (uintptr_t line = begin; line < reinterpret_cast<uintptr_t>(&m_SceneHandle + 1); line += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(line), 1);
    }
    bool IsVisible() const { return (m_RendererData.flags & kRendererVisible) != 0; }
    bool GetSceneActive() const { return m_SceneActive; }

    // The hidden transform statically batched renderers without their root render with.
    static Transform* GetInternalIdentityTransform();

protected:
    // Fills the parts of a node every renderer type shares, in the common order; the type's
    // own data, callbacks and draw kind follow. `mainThread` picks the material flattening.
    void FillCommonNodeData(RenderNode& node, const AddRenderNodeArgs& args, bool mainThread);

private:
    friend class RendererSceneClient;
    void UpdateSceneRegistration();
    void AddToScene();
    void RemoveFromScene();
    bool ShouldBeInScene();
    void WriteSceneNodeFlags(SceneNode& node);
    SceneNode* GetSceneNode();

    int32_t m_SceneHandle = -1; // next to the base's transform info: a transform update reads both
    dynamic_array<MaterialPPtr> m_Materials;
    dynamic_array<ShaderPropertySheet*> m_PerMaterialProperties;
    int32_t m_StaticBatchRoot = 0;
    int32_t m_LightProbeTetrahedronHint = -1;
    int32_t m_ProbeAnchor = 0;
    uint32_t m_LODRecord = 0;
    uint8_t m_LODLevels = 0;
    LODGroupData* m_LODGroup = nullptr;
    int32_t m_PreviousProbeAnchor = 0;
    int32_t m_LightProbeVolumeOverride = 0;
    bool m_Enabled = true;
    bool m_SceneActive = true;
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingOrder = 0;
    int16_t m_SortingLayer = 0;
};

// The frame stamp of a renderer that has just entered the scene: the previous world matrix
// restarts from the current one.
inline constexpr uint32_t kRendererFrameStampNone = 0xFFFFFFFFu;
