#pragma once
// Native halves of scripts' renderer material calls.
#include "Runtime/Export/BindingHelpers.h"
#include "Runtime/Export/InternalCallRegistration.h"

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
} // namespace RendererBindings
