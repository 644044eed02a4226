#include "Runtime/Graphics/SpriteFrame/SpriteRendererBindings.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"

namespace SpriteRendererBindings
{
ScriptingObjectPtr get_sprite(ScriptingObjectPtr self)
{
    SpriteRenderer& renderer = *RequireNativeObject<SpriteRenderer>(self);
    renderer.RefreshSprite(false);
    return Scripting::ScriptingWrapperFor(renderer.GetSprite());
}

void set_sprite(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    RequireNativeObject<SpriteRenderer>(self)->SetSprite(GetInstanceIDFromScriptingWrapper(sprite));
}

void get_color_Injected(ScriptingObjectPtr self, ColorRGBAf* out) { *out = RequireNativeObject<SpriteRenderer>(self)->GetColor(); }

void set_color_Injected(ScriptingObjectPtr self, const ColorRGBAf* color) { RequireNativeObject<SpriteRenderer>(self)->SetColor(*color); }
} // namespace SpriteRendererBindings
