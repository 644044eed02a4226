#pragma once
// Sprite renderers' render nodes: the per-frame preparation of the visible sprite renderers
// (main thread and jobs), the node record with its counted mesh references, and the draws the
// render loops call: one sprite through the dynamic buffer, a run of sprites as dynamic batches
// or instanced, and the clean-up. The bounds helpers serve sprite masks too.
#include <cstdint>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Geometry/AABBUtility.h"
#include "Runtime/Graphics/Batching/RenderNodeData.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/Renderer/LineRendererSupport.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"

class GfxDevice;
class Sprite;
class SpriteRenderer;
struct AABB;
class GfxBuffer;
struct GfxDrawArgs;
struct MeshBuffers;
struct MeshDrawBuffers;
struct SharedMeshData;

// The colour and flips come first: the instanced packer reads them as SpriteNodeData.
struct SpriteRendererNodeData
{
    SpriteNodeData shared;
    int32_t maskInteraction;
    MeshBuffers* buffers; // one reference
    SharedMeshData* mesh; // one reference
    GfxBuffer* deformed;  // replaces vertex stream 0; null: the mesh's own (nothing deforms sprites yet)
};

// Node kinds: preparation's nodes batch (3); a renderer added outside culling draws alone (1).
enum : uint32_t
{
    kSpriteNodeDrawAlone = 1,
    kSpriteNodeBatchable = 3,
};

// The references of consecutive nodes drawing the same mesh, added to the counts at once.
// Only for callers during whose run nothing can release the render data's own references.
struct SpriteReferenceBatch
{
    SharedMeshData* mesh = nullptr;
    MeshBuffers* buffers = nullptr;
    int32_t count = 0;

    void Add(SharedMeshData* nodeMesh, MeshBuffers* nodeBuffers);
    void Flush();
};

// Registers the preparation of renderer type 3 and the nodes' run clean-up; answers 3.
uint32_t RegisterSpriteRendererPrepareCallbacks();
// Fills the node at args.nodeIndex; -1 (nothing held) when the mesh cannot be drawn. With a
// batch the node's two references are added when the batch is flushed.
int32_t FillSpriteRendererNode(SpriteRenderer& renderer, RenderNodeQueue& queue, const AddRenderNodeArgs& args, bool mainThread, bool prepared,
                               SpriteReferenceBatch* batch = nullptr);

// `pass` is a MeshNodePass (the channels the pass reads), or null for position, colour and UV.
void DrawSpriteNodeDynamic(const RenderNode& node, int32_t subMesh, void* pass);
// From the node's own buffers (its deformed vertices in stream 0): colour and flips go to the
// shader as "_RendererColor" and "_Flip".
void DrawSpriteNodeBuffers(const RenderNode& node, int32_t subMesh, void* pass);
void DrawSpriteNodeRun(GfxDevice& device, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t channelMask,
                       const RenderNodeBatchPass& pass);
// A sprite mesh's device buffers for the channels and its first sub-mesh's range.
bool FillSpriteDrawBuffers(GfxDevice& device, const SharedMeshData* mesh, const MeshBuffers* buffers, uint32_t channels, MeshDrawBuffers& geometry,
                           GfxDrawArgs& range);
// The nodes' own buffers and first sub-mesh range; `userData` is the channel mask (uint32_t*).
bool SetupSpriteInstance(const RenderNode& node, void* userData, uint32_t subMesh, MeshDrawBuffers& geometry, GfxDrawArgs& range);
void CleanupSpriteNode(RenderNodeQueue& queue, uint32_t nodeIndex);
// The run form: the references of consecutive nodes on one mesh are dropped at once.
void CleanupSpriteNodes(RenderNodeQueue& queue, uint32_t first, uint32_t count);

// Drops a sprite node's two references (the last holder frees each block) and clears them.
void ReleaseSpriteNodeReferences(MeshBuffers*& buffers, SharedMeshData*& mesh);

// Whether a run may start a dynamic batch with `mesh` for a pass reading `channelCount` channels.
bool CanStartSpriteBatch(const SharedMeshData& mesh, uint32_t channelCount);

void SetNodeLocalBounds(RenderNode& node, const AABB& local);
void SetNodeBoundsAroundPivot(RenderNode& node, const Sprite& sprite, bool flipX, bool flipY);
void SetNodeBoundsAroundPivotForSize(RenderNode& node, const AABB& drawBounds, const Vector2f& pivot, bool flipX, bool flipY);

// The property IDs of "_RendererColor" and "_Flip".
FastPropertyName GetSpriteRendererColorProperty();
FastPropertyName GetSpriteFlipProperty();

// The transform-change job of sprite renderers and masks: each changed transform's renderer of
// type T gets its matrices, its transform type less `clearedTypeBits` and its world bounds, in
// the renderer and in the scene's bounds.
template <class T>
void FollowSpriteTransforms(void* userData, const TransformAccess* pairs, unsigned count, uint32_t clearedTypeBits)
{
    const RendererUpdateJobHeader& header = *static_cast<RendererUpdateJobHeader*>(userData);
    for (unsigned i = 0; i < count; ++i)
        if (T* renderer = FindChangedRenderer<T>(pairs[i]))
        {
            Matrix4x4f world;
            GetLocalToWorldMatrix(*pairs[i].hierarchy, pairs[i].index, world);
            TransformInfo& info = renderer->GetWritableTransformInfo();
            StoreRendererMatrices(info, world, CalculateTransformType(*pairs[i].hierarchy, pairs[i].index) & ~clearedTypeBits, header.renderFrame);
            TransformAABB(info.localAABB, world, info.worldAABB);
            if (header.target != nullptr && renderer->GetSceneHandle() != -1)
                static_cast<AABB*>(header.target)[renderer->GetSceneHandle()] = info.worldAABB;
        }
}
