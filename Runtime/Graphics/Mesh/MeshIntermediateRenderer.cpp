#include "Runtime/Graphics/Mesh/MeshIntermediateRenderer.h"
#include <algorithm>
#include <new>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Memory/FixedBlockAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
FixedBlockAllocator* s_Pool = nullptr;
RuntimeInitCleanupNode s_MeshIntermediateRendererPoolNode;
} // namespace

FixedBlockAllocator* GetMeshIntermediateRendererPool() { return s_Pool; }

REGISTER_RUNTIME_INIT_CLEANUP(
    s_MeshIntermediateRendererPoolNode, [](void*) { s_Pool = VX_NEW(FixedBlockAllocator, kMemPoolAlloc, kMemPoolAlloc, uint32_t(sizeof(MeshIntermediateRenderer)), 16 * 1024, 16); },
    [](void*) {
        VX_DELETE(s_Pool, kMemPoolAlloc);
        s_Pool = nullptr;
    },
    -1, nullptr);

void MeshIntermediateRenderer::operator delete(void* block)
{
    // The pool outlives every list: it is made first and destroyed last.
    if (block != nullptr && s_Pool != nullptr)
        s_Pool->Deallocate(block);
}

MeshIntermediateRenderer* MeshIntermediateRenderer::Create(const Matrix4x4f& matrix, Mesh& mesh, int32_t subMesh, int32_t materialID, int32_t layer,
                                                           uint32_t castShadows, bool receiveShadows, ShaderPropertySheet* properties, Camera* camera)
{
    RenderManager* renders = GetRenderManagerPtr();
    RendererScene* scene = GetRendererScenePtr();
    IntermediateRendererList* list = camera != nullptr && renders != nullptr ? &renders->GetIntermediateRenderers().Get(camera->GetInstanceID())
                                     : scene != nullptr                      ? &scene->GetIntermediateRenderers()
                                                                             : nullptr;
    void* block = list != nullptr && s_Pool != nullptr ? s_Pool->Allocate() : nullptr;
    if (block == nullptr)
        return nullptr;
    MeshIntermediateRenderer* r = new (block) MeshIntermediateRenderer();
    r->m_MeshID = mesh.GetInstanceID();
    const int32_t count = int32_t(mesh.GetSubMeshCount());
    const int32_t chosen = count == 0 ? 0 : (unsigned(subMesh) < unsigned(count) ? subMesh : count - 1);
    // The loops take a node's first submesh from here; a count of 0 keeps it unbatched.
    r->m_RendererData.staticBatchFirstSubMesh = uint16_t(chosen);
    r->m_RendererData.staticBatchSubMeshCount = 0;
    r->Initialize(matrix, mesh.GetLocalAABB(), materialID, layer, castShadows, receiveShadows);
    r->SetCustomProperties(properties);
    list->Add(r, kDefaultSceneCullingMask);
    return r;
}

int32_t MeshIntermediateRenderer::AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args)
{
    Object* object = DereferenceInstanceIDUntyped(m_MeshID);
    Mesh* mesh = object != nullptr && object->GetRuntimeType()->IsDerivedFrom(Mesh::GetTypeStatic()) ? static_cast<Mesh*>(object) : nullptr;
    if (mesh == nullptr)
        return -1;
    if ((mesh->GetStateFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged)) != 0)
        mesh->CreateMeshBuffers();
    const int32_t index = IntermediateRenderer::AddAsRenderNode(queue, args);
    AttachMeshNodeData(queue.nodes[size_t(index)], *args.cursor, *mesh, nullptr, 0, false);
    return index;
}
