#pragma once
// Native halves of the managed culling group's internal calls: its two ways out, by Dispose or,
// for a group never disposed, from the finalizer.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace CullingGroupBindings
{
// Both raise ArgumentNullException "_vexal_self" for a group already gone.
void DisposeInternal(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CullingGroup::DisposeInternal", DisposeInternal);
// Logs that the group was not disposed, then frees it as Dispose does.
void FinalizerFailure(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.CullingGroup::FinalizerFailure", FinalizerFailure);
} // namespace CullingGroupBindings
