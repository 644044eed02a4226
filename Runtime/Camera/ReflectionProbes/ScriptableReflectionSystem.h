#pragma once
// The managed reflection system that refreshes realtime probes: the engine installs the
// built-in one, fetches the current instance (again after the managed side marks it dirty or
// the scripting classes reload) and ticks it once per frame. Main thread only.
#include "Runtime/BaseClasses/ScriptingGCHandle.h"

namespace ScriptableReflectionSystem
{
// Creates the built-in system and makes it the settings' system, when scripting runs.
void Install();
void FetchInstance();
ScriptingObjectPtr GetInstance();
// False without an instance or when the tick raised.
bool TickRealtimeProbes(ScriptingObjectPtr instance);
// Hooks Install and FetchInstance into the start-up callbacks; undone by Unregister.
void Register();
void Unregister();
} // namespace ScriptableReflectionSystem

// The next GetInstance fetches again.
void ClearScriptableReflectionSystemInstance();
