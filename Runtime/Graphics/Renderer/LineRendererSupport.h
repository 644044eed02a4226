#pragma once
// The class plumbing line and trail renderers share: the node preparation over a run of
// visible renderers of one type, and the update table's job state for following transforms.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/Camera/SceneNode.h"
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
