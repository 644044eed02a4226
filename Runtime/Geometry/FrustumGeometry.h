#pragma once
// View-frustum and light-volume geometry shared by cameras, lights and shadows:
// frustum corners and slices, clipped projected bounds, shadow-caster hulls,
// bounding spheres and the spot-light pyramid.
#include <cstdint>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/DynamicArray.h"

// Images of the clip-space cube corners (-1,-1,-1), (1,-1,-1), (1,1,-1), (-1,1,-1), then the
// same at z = +1: corners 0-3 on the near plane, corner i + 4 behind corner i.
// A corner with |w| <= 1e-7 becomes the origin.
void GetFrustumCorners(const Matrix4x4f& matrix, Vector3f out[8]);
// The part of the frustum between fractions a and b of the near-to-far distance.
void GetFrustumSlice(const Vector3f corners[8], float a, float b, Vector3f out[8]);

// Clip-space min/max box of the polygons after clipping to w >= 0 and the near plane,
// clamped to [-1, 1]; nothing visible leaves the empty box (min +inf, max -inf).
void CalculateClippedProjectedBounds(const Vector3f* points, const uint8_t* vertexCounts, int polygonCount, const Matrix4x4f& matrix, MinMaxAABB& out);

// One Sutherland-Hodgman step: `out` gets the kept polygon and `caps` every crossing point.
// `out` and `caps` need room for 2n points. False when nothing is kept.
bool ClipPolygonToPlane(int n, const Vector3f* in, const Plane& plane, int& outCount, Vector3f* out, int& capCount, Vector3f* caps);
// The frustum slice clipped to the box, each remaining point followed by where it leaves
// (or enters) the box going against `direction`.
void ClipFrustumAndExtrudeToBox(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box, dynamic_array<Vector3f>& out);

void CalculateFrustumSliceBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius);
// Coplanar points give non-finite values.
void CalculateCircumsphere(const Vector3f points[4], Vector3f& center, float& radius);

// Apex at the matrix's position, base at `range` along its z axis, half-width range / k.
void GetSpotLightPyramidPoints(const Matrix4x4f& light, float range, float k, Vector3f out[5]);
bool SphereEnclosesCapsuleEnds(const Vector3f& e0, const Vector3f& e1, float r, const Vector3f& center, float radius);
