#pragma once
// The state a scene's step keeps from one step to the next (pairs with their manifolds, the
// reports waiting for fetchResults), made and destroyed with the scene.
namespace host::physics
{
class PxScene;
struct StepState;
StepState* CreateStepState(PxScene& scene);
void DestroyStepState(StepState* state);
} // namespace host::physics
