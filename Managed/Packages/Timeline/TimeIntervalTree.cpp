#include "Managed/Packages/Timeline/TimeIntervalTree.h"
#include <algorithm>
#include <utility>

VX_DESCRIBE_INSTANCE(vexrt::List<VexalEngine::Timeline::TimeIntervalEntry>)
VX_DESCRIBE_INSTANCE(vexrt::List<VexalEngine::Timeline::TimeIntervalNode>)

namespace VexalEngine::Timeline
{
void TimeIntervalIndex::Init()
{
    entries = TimeIntervalEntryList::Create();
    nodes = TimeIntervalNodeList::Create();
    dirty = false;
}

void TimeIntervalIndex::AddEntry(int64_t start, int64_t end, vexrt::Object* item)
{
    entries->Add(TimeIntervalEntry{start, end, item});
    dirty = true;
}

bool TimeIntervalIndex::Prepare()
{
    if (EntryCount() == 0)
        return false;
    if (dirty)
    {
        Rebuild();
        dirty = false;
    }
    return NodeCount() > 0;
}

void TimeIntervalIndex::Rebuild()
{
    nodes->Clear();
    nodes->set_Capacity(entries->get_Count());
    Build(0, entries->get_Count() - 1);
}

int32_t TimeIntervalIndex::Build(int32_t first, int32_t last)
{
    TimeIntervalEntry* e = entries->_items->Elements();
    auto leaf = [&] {
        nodes->Add(TimeIntervalNode{kLeafCenter, first, last, -1, -1});
        return nodes->get_Count() - 1;
    };
    if (last - first + 1 < kMinimumNodeEntries)
        return leaf();

    int64_t minStart = INT64_MAX, maxEnd = INT64_MIN;
    for (int32_t i = first; i <= last; ++i)
    {
        minStart = std::min(minStart, e[i].intervalStart);
        maxEnd = std::max(maxEnd, e[i].intervalEnd);
    }
    // In 128 bits: the sum of two extreme ticks overflows int64.
    int64_t center = int64_t((__int128(minStart) + maxEnd) / 2);

    // Two passes of swaps from both ends: ending before the center | the rest, then within the
    // rest containing the center | starting after it.
    auto partition = [&](int32_t lo, int32_t hi, auto&& goesFirst) {
        while (lo <= hi)
        {
            if (goesFirst(e[lo]))
                ++lo;
            else if (!goesFirst(e[hi]))
                --hi;
            else
                std::swap(e[lo++], e[hi--]);
        }
        return lo; // the first entry of the second group
    };
    int32_t middle = partition(first, last, [&](const TimeIntervalEntry& x) { return x.intervalEnd < center; });
    int32_t right = partition(middle, last, [&](const TimeIntervalEntry& x) { return x.intervalStart <= center; });

    // Inverted intervals (start after end, from damaged data) can put a whole range on one
    // side, which would split it again for ever: such a range stays a leaf.
    if (middle > last || right == first)
        return leaf();

    int32_t at = nodes->get_Count();
    nodes->Add(TimeIntervalNode{});
    int32_t leftChild = middle > first ? Build(first, middle - 1) : -1;
    int32_t rightChild = right <= last ? Build(right, last) : -1;
    (*nodes)[at] = TimeIntervalNode{center, middle, right - 1, leftChild, rightChild};
    return at;
}
} // namespace VexalEngine::Timeline
