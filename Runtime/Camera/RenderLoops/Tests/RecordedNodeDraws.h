#pragma once
// Node draw callbacks for the pass tests: each single or batch draw appends one line naming the
// drawn nodes by their layer, in draw order.
#include <string>
#include <vector>
#include "Runtime/Camera/RenderNode.h"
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
} // namespace recorded_draws
