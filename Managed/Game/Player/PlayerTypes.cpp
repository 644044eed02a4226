#include "Managed/Game/Player/PlayerTypes.h"

namespace Brellix::Game
{
void PlayerController::Ctor()
{
    MonoBehaviour::Ctor();
    boostSpeed = 34.0f;
    spareTime = 2.0f;
    wallSlideDrag = 4.0f;
    spareCount = 3;
    spareLength = 1.25f;
    wallRejoinDelay = 0.2f;
    wallAngleTolerance = 10.0f;
    maxGroundAngle = 70.0f;
    hardLandingSpeed = -50.0f;
    turnSign = 1.0f;
    portalDuration = 0.2f;
    rayCount = 3;
    groundRayLength = 1.25f;
    spareSpeed = 10.0f;
}
} // namespace Brellix::Game
