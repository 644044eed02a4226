#pragma once
// Native halves of scripts' renderer calls: the material slot, enabling and sorting.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace RendererBindings
{
// The renderer's own material 0, copied for it when it still shares one.
ScriptingObjectPtr GetMaterial(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Renderer::GetMaterial", GetMaterial);
ScriptingObjectPtr GetSharedMaterial(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Renderer::GetSharedMaterial", GetSharedMaterial);
// A renderer with fewer than two slots ends with exactly one.
void SetMaterial(ScriptingObjectPtr self, ScriptingObjectPtr material);
VX_INTERNAL_CALL("VexalEngine.Renderer::SetMaterial", SetMaterial);
void set_enabled(ScriptingObjectPtr self, ScriptingBool enabled);
VX_INTERNAL_CALL("VexalEngine.Renderer::set_enabled", set_enabled);
int32_t get_sortingLayerID(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Renderer::get_sortingLayerID", get_sortingLayerID);
int32_t get_sortingOrder(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Renderer::get_sortingOrder", get_sortingOrder);
// The order is 16 bits: a wider value keeps its low 16, sign-extended (40000 reads -25536).
void set_sortingOrder(ScriptingObjectPtr self, int32_t order);
VX_INTERNAL_CALL("VexalEngine.Renderer::set_sortingOrder", set_sortingOrder);
} // namespace RendererBindings
