#pragma once
// Native half of the managed reflection-system settings' notice that the scripted system changed.
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace ScriptableRuntimeReflectionSystemSettingsBindings
{
// The engine fetches the current system again before its next tick.
void ScriptingDirtyReflectionSystemInstance();
VX_INTERNAL_CALL("VexalEngine.Experimental.Rendering.ScriptableRuntimeReflectionSystemSettings::ScriptingDirtyReflectionSystemInstance",
                 ScriptingDirtyReflectionSystemInstance);
} // namespace ScriptableRuntimeReflectionSystemSettingsBindings
