#pragma once
// Rotations built from matrices and directions, and spherical interpolation of rotations and vectors.
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

// out = q1 * q2 * q3 (q3 applied first).
void QuaternionMultiply3(const Quaternionf& q1, const Quaternionf& q2, const Quaternionf& q3, Quaternionf& out);
// Unit quaternion of the rotation matrix m.
void MatrixToQuaternion(const Matrix3x3f& m, Quaternionf& out);
void Matrix4x4ToQuaternion(const Matrix4x4f& m, Quaternionf& out);
// Shorter-arc interpolation; t is not clamped.
Quaternionf QuaternionSlerp(const Quaternionf& a, const Quaternionf& b, float t);

// Rotation taking the unit vector from onto the unit vector to.
void FromToRotationMatrix(Matrix3x3f& out, const Vector3f& from, const Vector3f& to);
Quaternionf FromToQuaternion(const Vector3f& from, const Vector3f& to);
// Any lengths; identity when either is shorter than 1e-5.
Quaternionf FromToQuaternionSafe(const Vector3f& from, const Vector3f& to);

// Basis with +z along forward and +y towards up; false (identity, or out untouched when the
// basis cannot be made orthonormal) for a degenerate direction.
bool MatrixFromLookDirection(const Vector3f& forward, const Vector3f& up, Matrix3x3f& out);
// On false, out is left untouched.
bool QuaternionFromLookDirection(const Vector3f& forward, const Vector3f& up, Quaternionf& out);

// A unit vector perpendicular to the unit vector n.
Vector3f OrthoNormalVector(const Vector3f& n);
// Turns the direction by t of the angle and interpolates the length linearly; t is not clamped.
Vector3f SlerpVector3(const Vector3f& from, const Vector3f& to, float t);
