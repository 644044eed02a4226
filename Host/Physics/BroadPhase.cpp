#include "Host/Physics/BroadPhase.h"
#include <algorithm>

namespace host::physics
{
namespace
{
void SweepAndPrune(const KitVector<BroadPhaseBox>& boxes, const KitVector<uint32_t>& members, KitVector<std::pair<uint32_t, uint32_t>>& pairs)
{
    KitVector<uint32_t> order(members);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        float ma = boxes[a].bounds.minimum.x, mb = boxes[b].bounds.minimum.x;
        return ma < mb || (ma == mb && a < b);
    });
    for (size_t i = 0; i < order.size(); ++i)
    {
        const BroadPhaseBox& a = boxes[order[i]];
        for (size_t j = i + 1; j < order.size(); ++j)
        {
            const BroadPhaseBox& b = boxes[order[j]];
            if (b.bounds.minimum.x > a.bounds.maximum.x)
                break;
            if (a.group == b.group || (a.fixed && b.fixed) || !a.bounds.intersects(b.bounds))
                continue;
            pairs.emplace_back(std::min(order[i], order[j]), std::max(order[i], order[j]));
        }
    }
}
} // namespace

void FindOverlaps(const KitVector<BroadPhaseBox>& boxes, const Bounds3* regions, uint32_t regionCount, bool useRegions, KitVector<std::pair<uint32_t, uint32_t>>& pairs, KitVector<uint32_t>* outOfBounds)
{
    pairs.clear();
    KitVector<uint32_t> members;
    if (!useRegions)
    {
        for (uint32_t i = 0; i < boxes.size(); ++i)
            if (!boxes[i].bounds.isEmpty())
                members.push_back(i);
        SweepAndPrune(boxes, members, pairs);
    }
    else
    {
        KitVector<uint8_t> placed(boxes.size(), 0);
        for (uint32_t r = 0; r < regionCount; ++r)
        {
            members.clear();
            for (uint32_t i = 0; i < boxes.size(); ++i)
                if (!boxes[i].bounds.isEmpty() && boxes[i].bounds.intersects(regions[r]))
                    members.push_back(i), placed[i] = 1;
            SweepAndPrune(boxes, members, pairs);
        }
        if (outOfBounds)
            for (uint32_t i = 0; i < boxes.size(); ++i)
                if (!placed[i])
                    outOfBounds->push_back(i);
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
}
} // namespace host::physics
