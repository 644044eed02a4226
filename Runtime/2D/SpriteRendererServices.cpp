#include "Runtime/2D/SpriteRendererServices.h"

Slot<const SpriteRendererServices> gSpriteRendererServices("SpriteRendererServices");

bool QuerySpriteRendererTiling(GameObject& gameObject, SpriteRendererTiling& out)
{
    auto tiling = InstalledTableOrEmpty(gSpriteRendererServices).tiling;
    return tiling != nullptr && tiling(gameObject, out);
}
