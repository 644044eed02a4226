// The engine started for the transform, rect-transform and time tests, which run the managed
// classes over the engine's real natives.
#pragma once
#include "Managed/Engine/Tests/GameObjectTestSupport.h"

namespace managedtests
{
// The game-object start-up, then the real natives of every Transform, RectTransform, Time and
// Quaternion call (no fake of this executable stands for them) and the native hierarchy hooks.
void StartEngineForTransforms();
} // namespace managedtests
