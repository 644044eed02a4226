#pragma once
// The record of "OnAnimatorMoveBuiltin": the root movement an animator took this update, which
// a rigidbody on the animated object applies through the solver instead of the transform.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct RootMotionData
{
    Vector3f deltaPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Quaternionf targetRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    // 1: gravity moves the body as usual; 0: the animation alone carries it vertically.
    float gravityWeight = 0.0f;
    // Set by the first receiver, so a second rigidbody on the object leaves it alone.
    bool didApply = false;
};
