#include "Runtime/2D/SpriteAtlas/SpriteAtlasBindings.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlasManager.h"

namespace SpriteAtlasBindings
{
ScriptingBool CanBindTo(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    const SpriteAtlas& atlas = *RequireNativeObject<SpriteAtlas>(self);
    const Sprite* native = GetNativeObjectOrNull<Sprite>(sprite);
    return native != nullptr && atlas.CanBindTo(*native);
}

void Register(ScriptingObjectPtr atlas) { GetSpriteAtlasManager().Register(GetInstanceIDFromScriptingWrapper(atlas)); }
} // namespace SpriteAtlasBindings
