#pragma once
// Native half of the managed ParticleSystemRenderer's internal call.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace ParticleSystemRendererBindings
{
// How many of the renderer's mesh slots hold a mesh.
int32_t Internal_GetMeshCount(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.ParticleSystemRenderer::Internal_GetMeshCount", Internal_GetMeshCount);
} // namespace ParticleSystemRendererBindings
