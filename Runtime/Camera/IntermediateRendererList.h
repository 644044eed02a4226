#pragma once
// The renderers made for one frame (scripted mesh draws, canvas batches) that the scene or
// one camera draws, kept as culling reads them: nodes and world boxes side by side.
#include <cstdint>
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Utilities/DynamicArray.h"

class BaseRenderer;
struct LODDataArray;
struct LightProbeContext;
struct PageAllocationCursor;
struct RenderNodeQueue;

class IntermediateRendererList
{
public:
    IntermediateRendererList() = default;
    ~IntermediateRendererList() { Truncate(0); }
    IntermediateRendererList(const IntermediateRendererList&) = delete;
    IntermediateRendererList& operator=(const IntermediateRendererList&) = delete;

    // The list owns what it is given: a renderer refused while culling is destroyed at once.
    void Add(BaseRenderer* renderer, uint64_t sceneMask);
    // Destroys every renderer from `count` on.
    void Truncate(size_t count);

    // Appends one node per renderer from `firstNode`; the next free node index.
    int32_t AddRenderNodes(RenderNodeQueue& queue, int32_t firstNode, const LODDataArray* lodData, const LightProbeContext* lightProbes,
                           PageAllocationCursor& cursor);

    size_t size() const { return m_Nodes.size(); }
    const SceneNode* GetEntries() const { return m_Nodes.data(); }
    const AABB* GetBounds() const { return m_Bounds.data(); }
    BaseRenderer* GetRenderer(size_t i) const { return m_Nodes[i].renderer; }

    void Lock() { ++m_LockCount; }
    void Unlock() { --m_LockCount; }
    int32_t GetLockCount() const { return m_LockCount; }

private:
    dynamic_array<SceneNode> m_Nodes{kMemDynamicArray};
    dynamic_array<AABB> m_Bounds{kMemDynamicArray};
    int32_t m_LockCount = 0;
};
