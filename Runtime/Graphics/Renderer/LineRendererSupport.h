#pragma once
// The class plumbing line and trail renderers share: the node preparation over a run of
// visible renderers of one type, the update table's job state for following transforms, and
// the bounds and alignment frames of their geometry.
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"

// Fills nodes for the run of visible renderers of the type from the job's position on; a
// job thread hands renderers whose materials are not ready to the main thread.
template <class RendererType, uint32_t kType, bool kMainThread>
void PrepareLineRenderNodes(RenderNodePrepareJob& job)
{
    RenderNodeQueue& queue = *job.header->queue;
    while (job.position < job.end)
    {
        const SceneNode& node = job.CurrentSceneNode();
        if (job.CurrentRendererType() != kType)
            return;
        RendererType& renderer = static_cast<RendererType&>(static_cast<Renderer&>(*node.renderer));
        if (renderer.GetDrawData().vertexCount != 0)
        {
            if (!kMainThread && !AreMaterialsLoaded(renderer))
                job.DeferToMainThread();
            else if (renderer.FillNode(queue, MakeAddRenderNodeArgs(job, node), kMainThread) != -1)
                ++job.nextNode;
        }
        ++job.position;
    }
}

namespace LineTransformState
{
inline RendererUpdateJobHeader* Create(void* context)
{
    RendererUpdateJobHeader* header = VX_NEW(RendererUpdateJobHeader, kMemTempJobAlloc);
    RendererScene* scene = static_cast<RendererScene*>(context);
    header->target = scene != nullptr ? scene->GetWritableBounds() : nullptr;
    header->renderFrame = -1;
    header->systemBit = 0;
    return header;
}
inline RendererUpdateJobHeader* PrepareBatch(void* context, int32_t) { return Create(context); }
inline RendererUpdateJobHeader* PrepareOne(void* context, BaseRenderer&, int32_t) { return Create(context); }
inline void FinishBatch(RendererUpdateJobHeader* header, int32_t)
{
    if (header != nullptr)
        VX_DELETE(header, kMemTempJobAlloc);
}
} // namespace LineTransformState

// The renderer of the type on the game object of a changed transform, or null.
template <class RendererType>
RendererType* FindChangedRenderer(const TransformAccess& pair)
{
    Transform* transform = pair.hierarchy->transforms[pair.index];
    GameObject* object = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return object != nullptr ? object->QueryComponent<RendererType>() : nullptr;
}

// Stores the matrices of a renderer that follows its transform, the previous matrix shifting
// once per render frame.
inline void StoreRendererMatrices(TransformInfo& info, const Matrix4x4f& world, uint32_t transformType, int32_t renderFrame)
{
    if (info.frameStamp != uint32_t(renderFrame))
    {
        info.prevWorldMatrix = info.frameStamp == kRendererFrameStampNone ? world : info.worldMatrix;
        info.frameStamp = uint32_t(renderFrame);
    }
    info.worldMatrix = world;
    info.transformType = transformType;
}

// Grows the box [lo, hi] to hold p.
inline void ExtendLineBox(Vector3f& lo, Vector3f& hi, const Vector3f& p)
{
    lo = Vector3f(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
    hi = Vector3f(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
}

// The box [lo, hi] padded by half the line's width on every axis.
inline AABB PaddedLineBox(const Vector3f& lo, const Vector3f& hi, float widthMultiplier)
{
    const float half = widthMultiplier * 0.5f;
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f + Vector3f(half, half, half));
}

// Hands the world box to the scene's bounds and keeps the frame's matrices.
inline void PublishLineBounds(TransformInfo& info, int32_t sceneHandle, void* sceneBounds, const Matrix4x4f& world, uint32_t transformType, int32_t renderFrame)
{
    if (sceneBounds != nullptr && sceneHandle != -1)
        static_cast<AABB*>(sceneBounds)[sceneHandle] = info.worldAABB;
    StoreRendererMatrices(info, world, transformType, renderFrame);
}

// The frame a line not facing the view is aligned to: the world matrix's x and y axes with z
// `facing`, placed at `origin`, and its inverse.
inline void SetTransformZAlignment(const Matrix4x4f& world, const Vector3f& origin, const Vector3f& facing, Matrix4x4f& fromAlignment,
                                   Matrix4x4f& toAlignment)
{
    fromAlignment.SetAxesAndPosition(origin, world.GetAxisX(), world.GetAxisY(), facing);
    if (!InvertMatrixAffine(fromAlignment, toAlignment))
        InvertMatrixGeneral(fromAlignment, toAlignment);
}
