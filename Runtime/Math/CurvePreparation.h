#pragma once
// A gradient turned into a table of at most 16 stops, so particle colours can be looked up
// four at a time without walking the gradient's keys for every particle.
#include <cstdint>
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"

struct GradientStopTable
{
    static constexpr int kMaxStops = 16;

    ColorRGBA32 colors[kMaxStops];
    float times[kMaxStops];
    // [0] = 0, [i] = 1 / max(times[i] - times[i-1], 1e-6) below count; the rest unread.
    float inverseIntervals[kMaxStops];
    int32_t count;

    static void Build(const Gradient& gradient, GradientStopTable& out);
};
