#pragma once
// The renderer that draws the mesh its game object's MeshFilter names, optionally with the
// vertex streams of a second mesh bound beside it. Its local bounds follow the mesh (or its
// slice of a statically batched mesh) through the mesh's users list; its world matrix and
// bounds follow the transform through the renderer update table.
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Renderer/Renderer.h"

class MeshRenderer : public Renderer
{
    VX_DECLARE_OBJECT(MeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshRenderer(MemLabelId label, CreationMode mode);
    ~MeshRenderer() override;

    static void InitializeClass();
    static void CleanupClass();

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void AddedToScene() override;
    void RemovedFromScene() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) override;
    int32_t GetStaticBatchMeshID() const override;

    void SetSharedMesh(int32_t meshID);
    int32_t GetSharedMesh() const { return m_MeshID; }
    void SetAdditionalVertexStreams(int32_t meshID);
    int32_t GetAdditionalVertexStreams() const { return m_AdditionalVertexStreams.GetInstanceID(); }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    Mesh* GetCachedAdditionalStreams() const { return m_CachedAdditionalStreams; }

    void UpdateCachedMeshes();
    void UpdateLocalBounds();
    // The mesh was deleted: both caches are forgotten.
    void ForgetCachedMeshes();

    // Mesh renderers in the renderer scene.
    static int32_t GetSceneRendererCount();

private:
    friend struct MeshRendererNodes;
    // Fills a node at args.nodeIndex from the cached meshes; -1 when it has no mesh. A job thread
    // never uploads: the caller defers renderers with pending changes.
    int32_t FillNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args, bool mainThread, uint32_t drawKind);

    Mesh* m_CachedMesh = nullptr;
    Mesh* m_CachedAdditionalStreams = nullptr;
    MeshUserNode m_MeshUser;
    MeshUserNode m_AdditionalStreamsUser;
    int32_t m_MeshID = 0;
    PPtr<Mesh> m_AdditionalVertexStreams;
};

struct PageAllocationCursor;
struct RenderNode;

// What every renderer that draws a mesh gives its flattened node: the mesh's buffers (counted,
// released by the node's clean-up) carved from the node pages, and the mesh draw callbacks.
void AttachMeshNodeData(RenderNode& node, PageAllocationCursor& cursor, Mesh& mesh, Mesh* extra, int32_t staticBatchId, bool lightmapped);
