#include "Runtime/Graphics/Texture/PoolHashSet.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

alignas(16) const uint8_t kPoolHashSetEmptyBuckets[64] = {0xFF, 0xFF, 0xFF, 0xFF};

namespace
{
RendererCountMap* gRendererCountMap = nullptr;
RuntimeInitCleanupNode gRendererCountNode;

void InitRendererCountMap(void*) { CreateRendererCountMap(); }
void CleanupRendererCountMap(void*) { DestroyRendererCountMap(); }
} // namespace
REGISTER_RUNTIME_INIT_CLEANUP(gRendererCountNode, InitRendererCountMap, CleanupRendererCountMap, 0, nullptr);

RendererCountMap* GetRendererCountMap() { return gRendererCountMap; }

void CreateRendererCountMap()
{
    if (!gRendererCountMap)
        gRendererCountMap = VX_NEW(RendererCountMap, kMemRenderer, kMemHashMap);
}

void DestroyRendererCountMap()
{
    VX_DELETE(gRendererCountMap, kMemRenderer);
    gRendererCountMap = nullptr;
}
