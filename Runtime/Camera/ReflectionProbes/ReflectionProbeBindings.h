#pragma once
// Native half of the built-in managed reflection system's one internal call.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace ReflectionProbeBindings
{
// The realtime probes' update of this frame; true when it finished a time-sliced refresh.
ScriptingBool BuiltinUpdate();
VX_INTERNAL_CALL("VexalEngine.Experimental.Rendering.BuiltinRuntimeReflectionSystem::BuiltinUpdate", BuiltinUpdate);
} // namespace ReflectionProbeBindings
