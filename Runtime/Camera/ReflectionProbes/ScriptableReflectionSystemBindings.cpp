#include "Runtime/Camera/ReflectionProbes/ScriptableReflectionSystemBindings.h"
#include "Runtime/Camera/ReflectionProbes/ScriptableReflectionSystem.h"

namespace ScriptableRuntimeReflectionSystemSettingsBindings
{
void ScriptingDirtyReflectionSystemInstance() { ClearScriptableReflectionSystemInstance(); }
} // namespace ScriptableRuntimeReflectionSystemSettingsBindings
