#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include <algorithm>
#include <atomic>
#include <new>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Mesh/MeshBuffers.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshPrimitives.h"
#include "Runtime/Memory/RenderNodePageAllocator.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

VX_IMPLEMENT_OBJECT(MeshRenderer, MeshRenderer, kTypeFlagsNone, info.initCallback = &MeshRenderer::InitializeClass;
                    info.cleanupCallback = &MeshRenderer::CleanupClass);

namespace
{
std::atomic<int32_t> s_SceneMeshRenderers{0};

enum MeshNodeDrawKind : uint32_t
{
    kDrawKindStaticBatch = 1,
    kDrawKindMesh = 3,
};

// Indices from here on (0xFFFE, 0xFFFF) name no lightmap.
constexpr uint16_t kLightmapIndexLimit = 0xFFFE;

// One piece of the node pages: the node's data and the buffer references it points at.
struct MeshRendererNodeData
{
    MeshRendererNodeData(Mesh& mesh, Mesh* extra) : rendering(mesh, extra)
    {
        node.sharedMesh = rendering.GetSharedMeshData();
        node.additionalStreams = rendering.GetAdditionalSharedMeshData();
        node.renderingData = &rendering;
    }
    MeshNodeData node;
    MeshRenderingData rendering;
};

Mesh* ResolveMesh(int32_t id)
{
    Object* object = DereferenceInstanceIDUntyped(id);
    return object != nullptr && object->GetRuntimeType()->IsDerivedFrom(Mesh::GetTypeStatic()) ? static_cast<Mesh*>(object) : nullptr;
}

bool HasPendingChanges(const Mesh* mesh) { return mesh != nullptr && (mesh->GetStateFlags() & (Mesh::kVerticesChanged | Mesh::kIndicesChanged)) != 0; }

void HandleBoundsMessage(void* receiver, int32_t, MessageData&) { static_cast<MeshRenderer*>(static_cast<Object*>(receiver))->UpdateLocalBounds(); }

void HandleMeshDeleted(void* receiver, int32_t, MessageData&)
{
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(static_cast<Object*>(receiver));
    renderer.ForgetCachedMeshes();
    renderer.UpdateLocalBounds();
}

// ---- following the transforms ----

// The batch state: the shared head, then the renderers a job could not finish (their
// rendering transform lies in a hierarchy another job may be writing).
struct MeshTransformJobState
{
    RendererUpdateJobHeader header;
    std::atomic<int32_t> deferredCount;
    int32_t capacity;
    MeshRenderer** deferred;
};

MeshTransformJobState* CreateState(void* context, int32_t capacity)
{
    auto* state = VX_NEW(MeshTransformJobState, kMemTempJobAlloc);
    RendererScene* scene = static_cast<RendererScene*>(context);
    state->header.target = scene != nullptr ? scene->GetWritableBounds() : nullptr;
    state->header.renderFrame = -1;
    state->header.systemBit = 0;
    state->deferredCount.store(0, std::memory_order_relaxed);
    state->capacity = std::max(capacity, 1);
    state->deferred = static_cast<MeshRenderer**>(VX_MALLOC(kMemTempJobAlloc, sizeof(MeshRenderer*) * size_t(state->capacity)));
    return state;
}

RendererUpdateJobHeader* PrepareBatch(void* context, int32_t) { return &CreateState(context, MeshRenderer::GetSceneRendererCount())->header; }
RendererUpdateJobHeader* PrepareOne(void* context, BaseRenderer&, int32_t) { return &CreateState(context, 1)->header; }

// World matrix, previous matrix, transform type and world bounds of one renderer.
void StoreTransform(MeshRenderer& renderer, const TransformHierarchy& h, int32_t index, const RendererUpdateJobHeader& header)
{
    TransformInfo& info = renderer.GetWritableTransformInfo();
    Matrix4x4f world;
    GetLocalToWorldMatrix(h, index, world);
    if (info.frameStamp != uint32_t(header.renderFrame))
    {
        info.prevWorldMatrix = info.frameStamp == kRendererFrameStampNone ? world : info.worldMatrix;
        info.frameStamp = uint32_t(header.renderFrame);
    }
    info.worldMatrix = world;
    info.transformType = CalculateTransformType(h, index);
    TransformAABB(info.localAABB, world, info.worldAABB);
    if (header.target != nullptr && renderer.GetSceneHandle() != -1)
        static_cast<AABB*>(header.target)[renderer.GetSceneHandle()] = info.worldAABB;
}

// A statically batched renderer follows its batch root; one in another hierarchy waits for the
// main thread.
void UpdateRendererTransform(MeshRenderer& renderer, const TransformAccess& changed, const TransformHierarchy* identityHierarchy, MeshTransformJobState& state)
{
    TransformAccess access = changed;
    if (renderer.IsStaticBatched())
    {
        access = renderer.GetTransformForRendering().GetTransformAccessUnsynced();
        if (access.hierarchy != changed.hierarchy && access.hierarchy != identityHierarchy)
        {
            const int32_t slot = state.deferredCount.fetch_add(1, std::memory_order_relaxed);
            if (slot < state.capacity)
                state.deferred[slot] = &renderer;
            return;
        }
    }
    StoreTransform(renderer, *access.hierarchy, access.index, state.header);
}

void TransformJob(void* userData, unsigned, const TransformAccess* pairs, const uint64_t*, unsigned count)
{
    MeshTransformJobState& state = *reinterpret_cast<MeshTransformJobState*>(userData);
    const Transform* identity = Renderer::GetInternalIdentityTransform();
    const TransformHierarchy* identityHierarchy = identity != nullptr ? identity->GetTransformAccessUnsynced().hierarchy : nullptr;
    // The chain from a changed slot to its renderer (transform, game object, component list,
    // renderer, its scene bounds) lies in objects scattered over the heap: each step is taken
    // for the whole batch with the next one's memory requested, so the misses overlap.
    constexpr unsigned kBatch = 32;
    Transform* transforms[kBatch];
    GameObject* objects[kBatch];
    MeshRenderer* renderers[kBatch];
    AABB* const sceneBounds = static_cast<AABB*>(state.header.target);
    for (unsigned begin = 0; begin < count; begin += kBatch)
    {
        const unsigned n = std::min(kBatch, count - begin);
        for (unsigned i = 0; i < n; ++i)
        {
            const TransformAccess& pair = pairs[begin + i];
            transforms[i] = pair.hierarchy->transforms[pair.index];
            __builtin_prefetch(transforms[i]);
            __builtin_prefetch(&pair.hierarchy->localTransforms[pair.index]);
        }
        for (unsigned i = 0; i < n; ++i)
        {
            objects[i] = transforms[i] != nullptr ? transforms[i]->GetGameObjectPtr() : nullptr;
            if (objects[i] != nullptr)
                __builtin_prefetch(&objects[i]->GetComponentContainer());
        }
        for (unsigned i = 0; i < n; ++i)
            if (objects[i] != nullptr)
                __builtin_prefetch(objects[i]->GetComponentContainer().data());
        for (unsigned i = 0; i < n; ++i)
        {
            renderers[i] = objects[i] != nullptr ? objects[i]->QueryComponent<MeshRenderer>() : nullptr;
            if (renderers[i] != nullptr)
                renderers[i]->PrefetchTransformUpdate();
        }
        if (sceneBounds != nullptr)
            for (unsigned i = 0; i < n; ++i)
                if (renderers[i] != nullptr && renderers[i]->GetSceneHandle() != -1)
                    __builtin_prefetch(sceneBounds + renderers[i]->GetSceneHandle(), 1);
        for (unsigned i = 0; i < n; ++i)
        {
            if (renderers[i] == nullptr)
                continue;
            UpdateRendererTransform(*renderers[i], pairs[begin + i], identityHierarchy, state);
            // A game object may hold more than one: the rest share the changed transform.
            const GameObject::Container& components = objects[i]->GetComponentContainer();
            bool seenFirst = false;
            for (const ComponentPair& pair : components)
            {
                if (!MeshRenderer::GetTypeStatic()->IsDerivedFromIndex(pair.typeIndex))
                    continue;
                if (seenFirst)
                    UpdateRendererTransform(*static_cast<MeshRenderer*>(pair.component), pairs[begin + i], identityHierarchy, state);
                seenFirst = true;
            }
        }
    }
}

void FinishBatch(RendererUpdateJobHeader* header, int32_t)
{
    if (header == nullptr)
        return;
    MeshTransformJobState* state = reinterpret_cast<MeshTransformJobState*>(header);
    const int32_t deferred = std::min(state->deferredCount.load(std::memory_order_relaxed), state->capacity);
    for (int32_t i = 0; i < deferred; ++i)
    {
        MeshRenderer& renderer = *state->deferred[i];
        const TransformAccess access = renderer.GetTransformForRendering().GetTransformAccess();
        StoreTransform(renderer, *access.hierarchy, access.index, state->header);
    }
    VX_FREE(kMemTempJobAlloc, state->deferred);
    VX_DELETE(state, kMemTempJobAlloc);
}
} // namespace

// ---- render-node preparation of the visible mesh renderers ----

struct MeshRendererNodes
{
    // The run of mesh renderers from the job's position on.
    template <typename Body>
    static void ForEach(RenderNodePrepareJob& job, Body body)
    {
        while (job.position < job.end)
        {
            const SceneNode& node = job.CurrentSceneNode();
            if (job.CurrentRendererType() != kRendererMesh)
                return;
            body(node, static_cast<MeshRenderer&>(static_cast<Renderer&>(*node.renderer)));
            ++job.position;
        }
    }

    static void Prepare(RenderNodePrepareJob& job, bool mainThread)
    {
        RenderNodeQueue& queue = *job.header->queue;
        ForEach(job, [&](const SceneNode& node, MeshRenderer& renderer) {
            if (renderer.m_CachedMesh == nullptr)
                return;
            Mesh* extra = renderer.IsStaticBatched() ? nullptr : renderer.m_CachedAdditionalStreams;
            if (!mainThread && (HasPendingChanges(renderer.m_CachedMesh) || HasPendingChanges(extra) || !AreMaterialsLoaded(renderer)))
            {
                job.DeferToMainThread();
                return;
            }
            const uint32_t kind = renderer.IsStaticBatched() ? kDrawKindStaticBatch : kDrawKindMesh;
            if (renderer.FillNode(queue, MakeAddRenderNodeArgs(job, node), mainThread, kind) != -1)
                ++job.nextNode;
        });
    }
    static void PrepareMainThread(RenderNodePrepareJob& job) { Prepare(job, true); }
    static void PrepareJob(RenderNodePrepareJob& job) { Prepare(job, false); }
};

// ---- class set-up ----

void MeshRenderer::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    table.RegisterHandler(GetTypeStatic(), kDidModifyMeshBounds, &HandleBoundsMessage, nullptr);
    table.RegisterHandler(GetTypeStatic(), kDidModifyMesh, &HandleBoundsMessage, nullptr);
    table.RegisterHandler(GetTypeStatic(), kDidModifyMeshDelete, &HandleMeshDeleted, Mesh::GetTypeStatic());
    RegisterPrepareRenderNodesCallbacks(kRendererMesh, &MeshRendererNodes::PrepareMainThread, &MeshRendererNodes::PrepareJob);
    GetRendererUpdateTable().RegisterTransformChangeSystem(kRendererMesh, 0, &TransformJob, &PrepareBatch, &PrepareOne, &FinishBatch);
    InstallMeshPrimitives();
}

void MeshRenderer::CleanupClass()
{
    UninstallMeshPrimitives();
    ClearPrepareRenderNodesCallbacks(kRendererMesh);
    if (RendererUpdateTable* updates = GetRendererUpdateTableIfExists())
        updates->UnregisterTransformChangeSystem(kRendererMesh);
}

int32_t MeshRenderer::GetSceneRendererCount() { return s_SceneMeshRenderers.load(std::memory_order_relaxed); }

// ---- life ----

MeshRenderer::MeshRenderer(MemLabelId label, CreationMode mode) : Renderer(kRendererMesh, label, mode)
{
    m_MeshUser.object = this;
    m_AdditionalStreamsUser.object = this;
}

MeshRenderer::~MeshRenderer()
{
    m_MeshUser.Unlink();
    m_AdditionalStreamsUser.Unlink();
}

void MeshRenderer::CleanupBeforeDestroy()
{
    m_MeshUser.Unlink();
    m_AdditionalStreamsUser.Unlink();
    Super::CleanupBeforeDestroy();
}

void MeshRenderer::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    UpdateCachedMeshes();
}

void MeshRenderer::AddedToScene()
{
    Super::AddedToScene();
    s_SceneMeshRenderers.fetch_add(1, std::memory_order_relaxed);
}

void MeshRenderer::RemovedFromScene()
{
    s_SceneMeshRenderers.fetch_sub(1, std::memory_order_relaxed);
    Super::RemovedFromScene();
}

int32_t MeshRenderer::GetStaticBatchMeshID() const { return m_CachedMesh != nullptr && IsStaticBatched() ? m_CachedMesh->GetInstanceID() : 0; }

// ---- meshes and bounds ----

void MeshRenderer::SetSharedMesh(int32_t meshID)
{
    m_MeshID = meshID;
    UpdateCachedMeshes();
}

void MeshRenderer::SetAdditionalVertexStreams(int32_t meshID)
{
    m_AdditionalVertexStreams.SetInstanceID(meshID);
    UpdateCachedMeshes();
}

void MeshRenderer::ForgetCachedMeshes()
{
    m_CachedMesh = nullptr;
    m_CachedAdditionalStreams = nullptr;
    m_MeshUser.Unlink();
    m_AdditionalStreamsUser.Unlink();
}

void MeshRenderer::UpdateCachedMeshes()
{
    Mesh* mesh = ResolveMesh(m_MeshID);
    if (mesh != m_CachedMesh)
    {
        // A new mesh has its own submeshes: the old static-batch slice means nothing to it.
        if (m_CachedMesh != nullptr)
            ClearStaticBatchInfo();
        m_CachedMesh = mesh;
        m_MeshUser.Unlink();
        if (mesh != nullptr)
            mesh->AddUser(m_MeshUser);
    }
    Mesh* extra = ResolveMesh(m_AdditionalVertexStreams.GetInstanceID());
    if (extra != m_CachedAdditionalStreams)
    {
        m_CachedAdditionalStreams = extra;
        m_AdditionalStreamsUser.Unlink();
        if (extra != nullptr)
            extra->AddUser(m_AdditionalStreamsUser);
    }
    UpdateLocalBounds();
}

void MeshRenderer::UpdateLocalBounds()
{
    AABB bounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    if (m_CachedMesh != nullptr)
    {
        const uint32_t subMeshes = m_CachedMesh->GetSubMeshCount();
        const uint32_t first = GetStaticBatchFirstSubMesh();
        const uint32_t count = GetStaticBatchSubMeshCount();
        // The slice comes from the file: only the submeshes the mesh has count, and a slice
        // that holds none of them gives the mesh's own bounds.
        const uint32_t end = std::min(first + count, subMeshes);
        if (count == 0 || first >= end)
            bounds = m_CachedMesh->GetLocalAABB();
        else if (end - first == 1)
            bounds = m_CachedMesh->GetSubMesh(first).localAABB;
        else
        {
            Vector3f lo = m_CachedMesh->GetSubMesh(first).localAABB.GetMin();
            Vector3f hi = m_CachedMesh->GetSubMesh(first).localAABB.GetMax();
            for (uint32_t i = first + 1; i < end; ++i)
            {
                const AABB& sub = m_CachedMesh->GetSubMesh(i).localAABB;
                lo = Vector3f(std::min(lo.x, sub.GetMin().x), std::min(lo.y, sub.GetMin().y), std::min(lo.z, sub.GetMin().z));
                hi = Vector3f(std::max(hi.x, sub.GetMax().x), std::max(hi.y, sub.GetMax().y), std::max(hi.z, sub.GetMax().z));
            }
            bounds = AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        }
    }
    SetLocalAABB(bounds);
    BoundsChanged();
}

// ---- render nodes ----

int32_t MeshRenderer::FillNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args, bool mainThread, uint32_t drawKind)
{
    Mesh* mesh = m_CachedMesh;
    if (mesh == nullptr)
        return -1;
    Mesh* extra = IsStaticBatched() ? nullptr : m_CachedAdditionalStreams;
    if (mainThread && HasPendingChanges(mesh))
        mesh->CreateMeshBuffers();
    RenderNode& node = queue.nodes[args.nodeIndex];
    FillCommonNodeData(node, args, mainThread);
    if (mainThread && HasPendingChanges(extra))
        extra->CreateMeshBuffers();
    const RendererData& settings = GetRendererData();
    const bool lightmapped = settings.lightmapIndex < kLightmapIndexLimit || settings.dynamicLightmapIndex < kLightmapIndexLimit;
    AttachMeshNodeData(node, *args.cursor, *mesh, extra, GetStaticBatchMeshID(), lightmapped);
    node.drawKind = drawKind;
    return int32_t(args.nodeIndex);
}

void AttachMeshNodeData(RenderNode& node, PageAllocationCursor& cursor, Mesh& mesh, Mesh* extra, int32_t staticBatchId, bool lightmapped)
{
    node.batchingMeshKey = mesh.GetMeshID();
    node.nodeData = nullptr;
    if (void* memory = RenderNodePageAllocator::Allocate(cursor, sizeof(MeshRendererNodeData)))
    {
        MeshRendererNodeData* data = new (memory) MeshRendererNodeData(mesh, extra);
        data->node.staticBatchId = staticBatchId;
        if (lightmapped)
            data->node.flags |= kMeshNodeLightmapped;
        node.nodeData = &data->node;
    }
    node.drawCallback = &MeshNodeDraw;
    node.cleanupCallback = &MeshNodeCleanup;
    // Null while no batching is installed: the nodes are then drawn one by one.
    node.batchDrawCallback = InstalledTableOrEmpty(gMeshBatchingDraws).batchDraw;
}

int32_t MeshRenderer::AddAsRenderNode(RenderNodeQueue& queue, const AddRenderNodeArgs& args) { return FillNode(queue, args, true, 0); }

// ---- stored form ----

template <class TransferFunction>
void MeshRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AdditionalVertexStreams, "m_AdditionalVertexStreams", kHideInEditorMask);
}

IMPLEMENT_OBJECT_SERIALIZE(MeshRenderer)
