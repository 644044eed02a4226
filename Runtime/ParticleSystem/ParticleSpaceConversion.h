#pragma once
// The matrices that carry a module's own space (local or world) into the system's simulation
// space, shared by the force, limit-velocity and velocity modules.
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

// Module-space vectors into simulation space, the emitter scale applied where the module is
// in world space.
Matrix3x3f GetSpaceConversionMatrix(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal,
                                    const Vector3f& emitterScale);

// Into and out of the module's space; false (and identities) when the spaces agree.
bool GetSpaceConversionRotations(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal,
                                 Matrix3x3f& into, Matrix3x3f& back);
// The same with the translations kept.
bool GetSpaceConversionTransforms(bool simulationInWorld, bool moduleInWorld, const Matrix4x4f& localToWorld, const Matrix4x4f& worldToLocal,
                                  Matrix4x4f& into, Matrix4x4f& back);

// The box around a box's eight corners under an affine matrix.
void TransformBoxCorners(Vector3f& boundsMin, Vector3f& boundsMax, const Matrix4x4f& matrix);
