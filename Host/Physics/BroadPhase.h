#pragma once
// The broad phase: which boxes overlap, by sweep and prune along X over all boxes, or over the
// boxes of each region when regions are given (multi-box pruning). Boxes are named by index.
#include <cstdint>
#include <utility>
#include "Host/Physics/Meshes.h"
#include "Host/Physics/KitMath.h"

namespace host::physics
{
struct BroadPhaseBox
{
    Bounds3 bounds;
    uint32_t group; // boxes of one group never pair (the shapes of one actor)
    bool fixed;     // two fixed boxes never pair (static shapes)
};

// The overlapping pairs (lower index first), sorted and without repeats. With regions, a box
// that touches none takes part in no pair and is listed in `outOfBounds`.
void FindOverlaps(const KitVector<BroadPhaseBox>& boxes, const Bounds3* regions, uint32_t regionCount, bool useRegions, KitVector<std::pair<uint32_t, uint32_t>>& pairs, KitVector<uint32_t>* outOfBounds);
} // namespace host::physics
