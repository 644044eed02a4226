#pragma once
// Native halves of the managed sprite renderer's sprite and colour properties.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Math/Color.h"

namespace SpriteRendererBindings
{
// The managed object of the renderer's sprite; null when it has none.
ScriptingObjectPtr get_sprite(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.SpriteRenderer::get_sprite", get_sprite);
void set_sprite(ScriptingObjectPtr self, ScriptingObjectPtr sprite);
VX_INTERNAL_CALL("VexalEngine.SpriteRenderer::set_sprite", set_sprite);
void get_color_Injected(ScriptingObjectPtr self, ColorRGBAf* out);
VX_INTERNAL_CALL("VexalEngine.SpriteRenderer::get_color_Injected", get_color_Injected);
void set_color_Injected(ScriptingObjectPtr self, const ColorRGBAf* color);
VX_INTERNAL_CALL("VexalEngine.SpriteRenderer::set_color_Injected", set_color_Injected);
} // namespace SpriteRendererBindings
