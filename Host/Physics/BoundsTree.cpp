#include "Host/Physics/BoundsTree.h"
#include <algorithm>

namespace host::physics
{
namespace
{
constexpr uint32_t kLeafSize = 4;
// Deep enough for any median split of 2^32 items; the walk's stack holds this depth.
constexpr uint32_t kMaxDepth = 48;
}

void BoundsTree::build(const Bounds3* boxes, uint32_t count)
{
    clear();
    if (count == 0)
        return;
    m_Items.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        m_Items[i] = i;
    m_Nodes.reserve(2 * (count / kLeafSize + 1));
    m_Nodes.emplace_back();
    buildNode(boxes, 0, 0, count, 0);
}

void BoundsTree::buildNode(const Bounds3* boxes, uint32_t slot, uint32_t first, uint32_t count, uint32_t depth)
{
    Bounds3 all, centres;
    for (uint32_t i = first; i < first + count; ++i)
    {
        all.include(boxes[m_Items[i]]);
        centres.include(boxes[m_Items[i]].getCenter());
    }
    m_Nodes[slot].bounds = all;
    if (count <= kLeafSize || depth >= kMaxDepth)
    {
        m_Nodes[slot].first = first;
        m_Nodes[slot].count = count;
        return;
    }
    Vec3 spread = centres.maximum - centres.minimum;
    int axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : (spread.y >= spread.z ? 1 : 2);
    uint32_t half = count / 2;
    auto begin = m_Items.begin() + first;
    std::nth_element(begin, begin + half, begin + count, [&](uint32_t a, uint32_t b) { return boxes[a].getCenter()[axis] < boxes[b].getCenter()[axis]; });
    uint32_t left = uint32_t(m_Nodes.size());
    m_Nodes.emplace_back();
    m_Nodes.emplace_back();
    m_Nodes[slot].first = left;
    m_Nodes[slot].count = 0;
    buildNode(boxes, left, first, half, depth + 1);
    buildNode(boxes, left + 1, first + half, count - half, depth + 1);
}

void BoundsTree::refit(const Bounds3* boxes)
{
    for (size_t n = m_Nodes.size(); n-- > 0;)
    {
        BoundsTreeNode& node = m_Nodes[n];
        Bounds3 b;
        if (node.count)
            for (uint32_t i = 0; i < node.count; ++i)
                b.include(boxes[m_Items[node.first + i]]);
        else
        {
            b = m_Nodes[node.first].bounds;
            b.include(m_Nodes[node.first + 1].bounds);
        }
        node.bounds = b;
    }
}

bool BoundsTree::isWellFormed(const BoundsTreeNode* nodes, uint32_t nodeCount, uint32_t itemCount)
{
    if (nodeCount == 0)
        return itemCount == 0;
    uint64_t covered = 0;
    for (uint32_t n = 0; n < nodeCount; ++n)
    {
        const BoundsTreeNode& node = nodes[n];
        if (node.count)
        {
            if (uint64_t(node.first) + node.count > itemCount)
                return false;
            covered += node.count;
        }
        else if (node.first <= n || uint64_t(node.first) + 1 >= nodeCount)
            return false;
    }
    return covered >= itemCount;
}
} // namespace host::physics
