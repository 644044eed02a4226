#pragma once
// Node draw callbacks for the pass tests: each single or batch draw appends one line naming the
// drawn nodes by their layer, in draw order.
#include <string>
#include <vector>
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Camera/RenderNodeQueue.h"

namespace recorded_draws
{
inline std::vector<std::string> s_Draws;

inline void DrawOne(const RenderNode& node, int32_t, void*) { s_Draws.push_back("single " + std::to_string(node.layer)); }
inline void DrawRun(GfxDevice&, RenderNodeQueue& queue, const RenderNodeBatchEntry* entries, int32_t count, uint32_t, const RenderNodeBatchPass&)
{
    std::string text = "batch";
    for (int32_t i = 0; i < count; ++i)
        text += " " + std::to_string(queue.nodes[entries[i].nodeIndex].layer);
    s_Draws.push_back(text);
}

// A node of one material (none for null) whose draws are recorded, named by its layer, which is
// its index. `entries` keeps the material entries and must not grow past its reserve.
inline RenderNode& AddRecordedNode(RenderNodeQueue& queue, std::vector<MaterialEntry>& entries, SharedMaterialData* material, const AABB& bounds)
{
    const size_t i = queue.nodes.size();
    queue.nodes.resize_initialized(i + 1);
    RenderNode& n = queue.nodes[i];
    n = RenderNode{};
    n.layer = uint32_t(i);
    n.transform.worldMatrix = Matrix4x4f::identity;
    n.transform.worldAABB = bounds;
    n.drawCallback = &DrawOne;
    n.batchDrawCallback = &DrawRun;
    n.drawKind = kBatchRendererMayBatch; // as a mesh renderer's node
    entries.push_back(MaterialEntry{material, -1});
    n.materials = &entries.back();
    n.materialCount = material != nullptr ? 1 : 0;
    queue.nodeCount = int32_t(i + 1);
    return n;
}
} // namespace recorded_draws
