#pragma once
// The value rules every 2D component applies to stored and script-set floats.
#include <cmath>

// Serialized floats of the 2D components are held to this magnitude.
inline constexpr float kPhysics2DValueLimit = 1000000.0f;

// A non-finite value becomes the field's default (a NaN passes every below/above test);
// the rest is held to [lo, hi].
inline float ClampFinite(float value, float fallback, float lo, float hi)
{
    if (!std::isfinite(value))
        return fallback;
    return value < lo ? lo : (value > hi ? hi : value);
}
