// A 2D ray against axis-aligned boxes on layers, for tests and benchmarks that stand a small
// world in for the 2D physics: the nearest face of a box of the mask crossed within the
// distance. A ray that starts inside a box passes through it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <utility>

struct RayBox
{
    float minX, minY, maxX, maxY;
    int32_t layer = 0;
};

struct RayBoxHit
{
    float distance = 0.0f, normalX = 0.0f, normalY = 0.0f;
    int32_t box = -1; // the index of the box hit, -1 for none
};

template <class Boxes>
RayBoxHit CastRayAtBoxes(const Boxes& boxes, float ox, float oy, float dx, float dy, float distance, int32_t mask)
{
    RayBoxHit hit;
    float best = distance;
    int32_t index = 0;
    for (const RayBox& box : boxes)
    {
        const int32_t at = index++;
        if (!(mask & (1 << box.layer)))
            continue;
        float enter = 0.0f, leave = best, n[2] = {0.0f, 0.0f};
        const float o[2] = {ox, oy}, d[2] = {dx, dy}, lo[2] = {box.minX, box.minY}, hi[2] = {box.maxX, box.maxY};
        bool missed = false;
        for (int axis = 0; axis < 2 && !missed; ++axis)
        {
            if (d[axis] == 0.0f)
            {
                missed = o[axis] < lo[axis] || o[axis] > hi[axis];
                continue;
            }
            float t0 = (lo[axis] - o[axis]) / d[axis], t1 = (hi[axis] - o[axis]) / d[axis], face = -1.0f;
            if (t0 > t1)
                std::swap(t0, t1), face = 1.0f;
            if (t0 > enter)
            {
                enter = t0;
                n[0] = n[1] = 0.0f;
                n[axis] = face;
            }
            leave = std::min(leave, t1);
            missed = enter > leave;
        }
        if (missed || enter <= 0.0f || enter > best)
            continue;
        best = enter;
        hit = RayBoxHit{enter, n[0], n[1], at};
    }
    return hit;
}
