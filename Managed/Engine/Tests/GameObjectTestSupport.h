// The engine's object model and scripting manager, started once for the tests that run the
// managed game-object and scene classes over the engine's real natives.
#pragma once
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

class GameObject;

namespace managedtests
{
// Starts the object model and a scripting manager over the core module, registers the real
// natives of the game-object calls no fake stands for, and installs the scene notifications.
void StartEngineForGameObjects();

// The native game object behind a managed one (null once it is gone).
::GameObject* NativeOf(vexrt::Object* managed);
} // namespace managedtests
