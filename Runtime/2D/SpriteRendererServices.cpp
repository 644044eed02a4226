#include "Runtime/2D/SpriteRendererServices.h"

Slot<const SpriteRendererServices> gSpriteRendererServices("SpriteRendererServices");

bool QuerySpriteRendererTiling(GameObject& gameObject, SpriteRendererTiling& out)
{
    const SpriteRendererServices* services = gSpriteRendererServices.Get();
    return services != nullptr && services->tiling != nullptr && services->tiling(gameObject, out);
}
