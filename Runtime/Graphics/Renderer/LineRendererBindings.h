#pragma once
// Native halves of the line renderer's position copies of the managed API.
#include <cstdint>
#include "Runtime/Export/BindingHelpers.h"
#include "Runtime/Export/InternalCallRegistration.h"

namespace LineRendererBindings
{
// The positions copied into the Vector3 array; an array too small takes what fits.
int32_t GetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions);
VX_INTERNAL_CALL("VexalEngine.LineRenderer::GetPositions", GetPositions);
// Overwrites the line's first positions with the array's; the count stays.
void SetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions);
VX_INTERNAL_CALL("VexalEngine.LineRenderer::SetPositions", SetPositions);
} // namespace LineRendererBindings
