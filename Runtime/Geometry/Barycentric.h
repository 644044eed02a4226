#pragma once
// Barycentric weights of a point in a triangle, for interpolating values stored at corners.
#include "Runtime/Math/Vector3.h"

// Weights (w0, w1, w2) of p0, p1 and p2 for a point in the triangle's plane; they sum to 1.
Vector3f TriangleBarycentric(const Vector3f triangle[3], const Vector3f& point);
