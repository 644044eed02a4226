#pragma once
// Vector helpers the wind code shares.
#include "Runtime/Math/Vector3.h"

// The unit vector, or zero for a vector of length 0 (two winds that cancel, a zone at the point).
inline Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0 ? v / length : Vector3f(0, 0, 0);
}
