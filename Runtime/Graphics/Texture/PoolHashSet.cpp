#include "Runtime/Graphics/Texture/PoolHashSet.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

alignas(16) const uint8_t kPoolHashSetEmptyBuckets[64] = {0xFF, 0xFF, 0xFF, 0xFF};

namespace
{
RendererCountMap* g_RendererCountMap = nullptr;
RuntimeInitCleanupNode g_RendererCountNode;

void InitRendererCountMap(void*) { CreateRendererCountMap(); }
void CleanupRendererCountMap(void*) { DestroyRendererCountMap(); }
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(g_RendererCountNode, InitRendererCountMap, CleanupRendererCountMap, 0, nullptr);

RendererCountMap* GetRendererCountMap() { return g_RendererCountMap; }

void CreateRendererCountMap()
{
    if (!g_RendererCountMap)
        g_RendererCountMap = VX_NEW(RendererCountMap, kMemRenderer, kMemHashMap);
}

void DestroyRendererCountMap()
{
    VX_DELETE(g_RendererCountMap, kMemRenderer);
    g_RendererCountMap = nullptr;
}
