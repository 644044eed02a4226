#pragma once
// Bounding-volume tree of fat boxes: the broad-phase's spatial index.
#include <algorithm>
#include <cstdint>
#include "Modules/Physics2D/Solver/b2Collision.h"
#include "Runtime/Memory/MemoryMacros.h"

constexpr int32_t b2_nullNode = -1;

struct b2TreeNode
{
    bool IsLeaf() const { return child1 == b2_nullNode; }
    b2AABB aabb;
    void* userData;
    union
    {
        int32_t parent;
        int32_t next;
    };
    int32_t child1;
    int32_t child2;
    int32_t height;
};

// Traversal stack: inline storage first, the temp allocator for deep trees.
class b2GrowableStack
{
public:
    b2GrowableStack() : m_stack(m_array), m_count(0), m_capacity(kInline) {}
    ~b2GrowableStack()
    {
        if (m_stack != m_array)
            VX_FREE(kMemTempAlloc, m_stack);
    }
    b2GrowableStack(const b2GrowableStack&) = delete;
    b2GrowableStack& operator=(const b2GrowableStack&) = delete;

    void Push(int32_t element)
    {
        if (m_count == m_capacity)
        {
            int32_t* old = m_stack;
            m_capacity *= 2;
            m_stack = static_cast<int32_t*>(VX_MALLOC(kMemTempAlloc, sizeof(int32_t) * size_t(m_capacity)));
            for (int32_t i = 0; i < m_count; ++i)
                m_stack[i] = old[i];
            if (old != m_array)
                VX_FREE(kMemTempAlloc, old);
        }
        m_stack[m_count++] = element;
    }
    int32_t Pop() { return m_stack[--m_count]; }
    int32_t GetCount() const { return m_count; }
    int32_t GetCapacity() const { return m_capacity; }

private:
    static constexpr int32_t kInline = 256;
    int32_t* m_stack;
    int32_t m_array[kInline];
    int32_t m_count;
    int32_t m_capacity;
};

class b2DynamicTree
{
public:
    b2DynamicTree();
    ~b2DynamicTree();
    b2DynamicTree(const b2DynamicTree&) = delete;
    b2DynamicTree& operator=(const b2DynamicTree&) = delete;

    int32_t CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32_t proxyId);
    bool MoveProxy(int32_t proxyId, const b2AABB& aabb, b2Vec2 displacement);

    void* GetUserData(int32_t proxyId) const { return m_nodes[proxyId].userData; }
    const b2AABB& GetFatAABB(int32_t proxyId) const { return m_nodes[proxyId].aabb; }
    int32_t GetHeight() const { return m_root == b2_nullNode ? 0 : m_nodes[m_root].height; }
    int32_t GetRoot() const { return m_root; }
    int32_t GetNodeCount() const { return m_nodeCount; }
    const b2TreeNode* GetNodes() const { return m_nodes; }

    // callback->QueryCallback(proxyId) -> bool; false stops.
    template <typename T>
    void Query(T* callback, const b2AABB& aabb) const;
    // callback->RayCastCallback(input, proxyId) -> float; 0 stops, >0 clips, <0 ignored.
    template <typename T>
    void RayCast(T* callback, const b2RayCastInput& input) const;

private:
    int32_t AllocateNode();
    void FreeNode(int32_t node);
    void InsertLeaf(int32_t leaf);
    void RemoveLeaf(int32_t leaf);
    int32_t Balance(int32_t index);

    int32_t m_root;
    b2TreeNode* m_nodes;
    int32_t m_nodeCount;
    int32_t m_nodeCapacity;
    int32_t m_freeList;
};

template <typename T>
void b2DynamicTree::Query(T* callback, const b2AABB& aabb) const
{
    b2GrowableStack stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        int32_t nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode* node = m_nodes + nodeId;
        if (b2TestOverlap(node->aabb, aabb))
        {
            if (node->IsLeaf())
            {
                if (!callback->QueryCallback(nodeId))
                    return;
            }
            else
            {
                stack.Push(node->child1);
                stack.Push(node->child2);
            }
        }
    }
}

// Where a ray from `p` (direction given by its per-axis inverse) enters `box`, in units of the
// ray; only an ordering key, so a box the ray misses may answer anything.
inline float b2RayEntry(const b2AABB& box, b2Vec2 p, b2Vec2 inverse)
{
    const float x1 = (box.lowerBound.x - p.x) * inverse.x, x2 = (box.upperBound.x - p.x) * inverse.x;
    const float y1 = (box.lowerBound.y - p.y) * inverse.y, y2 = (box.upperBound.y - p.y) * inverse.y;
    return std::max(std::min(x1, x2), std::min(y1, y2));
}

template <typename T>
void b2DynamicTree::RayCast(T* callback, const b2RayCastInput& input) const
{
    b2Vec2 p1 = input.p1;
    b2Vec2 p2 = input.p2;
    b2Vec2 r = p2 - p1;
    r.Normalize();
    b2Vec2 v = b2Cross(1.0f, r);
    b2Vec2 abs_v = b2Abs(v);
    const b2Vec2 d = p2 - p1;
    const b2Vec2 inverse(1.0f / d.x, 1.0f / d.y);

    float maxFraction = input.maxFraction;
    b2AABB segmentAABB;
    {
        b2Vec2 t = p1 + maxFraction * (p2 - p1);
        segmentAABB.lowerBound = b2Min(p1, t);
        segmentAABB.upperBound = b2Max(p1, t);
    }

    b2GrowableStack stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        int32_t nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode* node = m_nodes + nodeId;
        if (!b2TestOverlap(node->aabb, segmentAABB))
            continue;
        b2Vec2 c = node->aabb.GetCenter();
        b2Vec2 h = node->aabb.GetExtents();
        float separation = std::fabs(b2Dot(v, p1 - c)) - (abs_v.x * h.x + abs_v.y * h.y);
        if (separation > 0.0f)
            continue;

        if (node->IsLeaf())
        {
            b2RayCastInput subInput;
            subInput.p1 = input.p1;
            subInput.p2 = input.p2;
            subInput.maxFraction = maxFraction;
            float value = callback->RayCastCallback(subInput, nodeId);
            if (value == 0.0f)
                return;
            if (value > 0.0f)
            {
                maxFraction = value;
                b2Vec2 t = p1 + maxFraction * (p2 - p1);
                segmentAABB.lowerBound = b2Min(p1, t);
                segmentAABB.upperBound = b2Max(p1, t);
            }
        }
        else
        {
            // Nearer child on top: a clipping callback then shortens the ray before the far side is tried.
            const b2AABB& a1 = m_nodes[node->child1].aabb;
            const b2AABB& a2 = m_nodes[node->child2].aabb;
            if (b2RayEntry(a1, p1, inverse) <= b2RayEntry(a2, p1, inverse))
            {
                stack.Push(node->child2);
                stack.Push(node->child1);
            }
            else
            {
                stack.Push(node->child1);
                stack.Push(node->child2);
            }
        }
    }
}
