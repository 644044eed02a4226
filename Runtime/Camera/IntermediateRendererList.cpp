#include "Runtime/Camera/IntermediateRendererList.h"
#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Logging/LogAssert.h"

void IntermediateRendererList::Add(BaseRenderer* renderer, uint64_t sceneMask)
{
    if (m_LockCount != 0)
    {
        ErrorString("Unable to add Renderer to the Scene after Culling.\nPossible cause: A Camera callback, such as OnPreRender, called "
                    "Graphics.DrawMesh.\nSolution: If this is the cause, move the callback to earlier in the frame, to in OnPreCull, for "
                    "example.");
        // Nobody else holds it: keeping it would leak it from its pool.
        delete renderer;
        return;
    }
    SceneNode& node = m_Nodes.emplace_back();
    node.sceneMask = sceneMask;
    node.renderer = renderer;
    node.layer = uint32_t(renderer->GetLayer());
    node.flags = 0;
    node.SetCastShadows(renderer->GetCastShadows());
    m_Bounds.push_back(renderer->GetTransformInfo().worldAABB);
}

void IntermediateRendererList::Truncate(size_t count)
{
    if (count >= m_Nodes.size())
        return;
    for (size_t i = count; i < m_Nodes.size(); ++i)
        delete m_Nodes[i].renderer;
    m_Nodes.resize_uninitialized(count);
    m_Bounds.resize_uninitialized(count);
}

int32_t IntermediateRendererList::AddRenderNodes(RenderNodeQueue& queue, int32_t firstNode, const LODDataArray*, const LightProbeContext* lightProbes,
                                                 PageAllocationCursor& cursor)
{
    int32_t next = firstNode;
    for (const SceneNode& node : m_Nodes)
    {
        const AddRenderNodeArgs args{0.0f, uint32_t(next), &cursor, lightProbes};
        const int32_t written = node.renderer->AddAsRenderNode(queue, args);
        if (written != -1)
            next = written + 1;
    }
    return next;
}
