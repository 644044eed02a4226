#pragma once
// Euler angles (radians) in the six rotation orders, to and from quaternions.
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// Letters name the axes in order of application; the middle one comes from an arcsine.
enum RotationOrder
{
    kOrderXYZ = 0,
    kOrderXZY = 1,
    kOrderYZX = 2,
    kOrderYXZ = 3,
    kOrderZXY = 4, // the scripting interface's order
    kOrderZYX = 5,
    kRotationOrderCount = 6,
};

// Two four-float sign vectors per order, for the vectorised rotation code of animation and particles.
extern const float kRotationOrderSigns[kRotationOrderCount][2][4];

// (0, 0, 0, 0) for an invalid order.
Quaternionf EulerToQuaternion(const Vector3f& angles, RotationOrder order);
// Scalar form: in gimbal lock the first-applied angle is 0. (0, 0, 0) for an invalid order.
Vector3f QuaternionToEulerByOrder(const Quaternionf& q, RotationOrder order);
// Vector form used by animation: polynomial arctangent, and in gimbal lock the last-applied
// angle is 0. Input (x, y, z, w); output x, y, z angles, w meaningless; zeros for an invalid order.
Vector4f QuaternionToEulerByOrderSimd(const Vector4f& q, RotationOrder order);
