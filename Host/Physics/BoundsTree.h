#pragma once
// A tree of boxes over numbered items (the triangles of a mesh, the query shapes of a scene):
// built top-down by median split, refitted when boxes move, walked with a caller's box test.
#include <cstdint>
#include <vector>
#include "Host/Physics/Foundation.h"
#include "Host/Physics/KitMath.h"

namespace host::physics
{
struct BoundsTreeNode
{
    Bounds3 bounds;
    // A leaf holds items [first, first + count) of the item order; an inner node (count 0) has
    // its children at nodes first and first + 1, always after it.
    uint32_t first = 0;
    uint32_t count = 0;
};

class BoundsTree
{
public:
    using Nodes = std::vector<BoundsTreeNode, KitAllocator<BoundsTreeNode>>;
    using Items = std::vector<uint32_t, KitAllocator<uint32_t>>;

    // Builds over items 0 .. boxes.size() - 1; the leaves list them in `items()` order.
    void build(const Bounds3* boxes, uint32_t count);
    // Recomputes every box from the items' current boxes, leaves first.
    void refit(const Bounds3* boxes);
    void clear()
    {
        m_Nodes.clear();
        m_Items.clear();
    }
    bool empty() const { return m_Nodes.empty(); }
    const Nodes& nodes() const { return m_Nodes; }
    const Items& items() const { return m_Items; }
    // Takes a tree read from stored bytes; the caller has checked it (see isWellFormed).
    void adopt(Nodes nodes, Items items)
    {
        m_Nodes = std::move(nodes);
        m_Items = std::move(items);
    }
    // Children after their parent and leaves inside the item range: a walk over it stays in bounds
    // and ends.
    static bool isWellFormed(const BoundsTreeNode* nodes, uint32_t nodeCount, uint32_t itemCount);

    // Calls `leaf(item)` for every item under a box that `enter(bounds)` accepts; stops when leaf
    // returns false. `enter` may tighten what it accepts as the walk goes on.
    template <class Enter, class Leaf>
    void walk(Enter&& enter, Leaf&& leaf) const
    {
        if (m_Nodes.empty())
            return;
        uint32_t stack[64];
        uint32_t depth = 0;
        stack[depth++] = 0;
        while (depth)
        {
            const BoundsTreeNode& node = m_Nodes[stack[--depth]];
            if (!enter(node.bounds))
                continue;
            if (node.count)
            {
                for (uint32_t i = 0; i < node.count; ++i)
                    if (!leaf(m_Items[node.first + i]))
                        return;
            }
            else if (depth + 2 <= 64)
            {
                stack[depth++] = node.first + 1;
                stack[depth++] = node.first;
            }
        }
    }

private:
    void buildNode(const Bounds3* boxes, uint32_t slot, uint32_t first, uint32_t count, uint32_t depth);
    Nodes m_Nodes;
    Items m_Items;
};

// Whether a ray from `origin` with reciprocal direction `inverse` meets `box` before `maxT`.
inline bool RayMeetsBox(const Vec3& origin, const Vec3& inverse, float maxT, const Bounds3& box)
{
    float t0 = 0, t1 = maxT;
    for (int a = 0; a < 3; ++a)
    {
        float n = (box.minimum[a] - origin[a]) * inverse[a];
        float f = (box.maximum[a] - origin[a]) * inverse[a];
        if (n > f)
            std::swap(n, f);
        // A NaN from 0 × inf (ray in the slab's plane) leaves the bounds as they were.
        t0 = n > t0 ? n : t0;
        t1 = f < t1 ? f : t1;
        if (t0 > t1)
            return false;
    }
    return true;
}
} // namespace host::physics
