#include "Modules/Physics2D/Public/ColliderGeometry2D.h"
#include <cmath>

bool IsValidPolygon(const b2Vec2* points, int32_t count, float weldSquared)
{
    if (count < 3 || count > 8)
        return false;
    b2Vec2 kept[8];
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        bool unique = true;
        for (int32_t j = 0; j < n && unique; ++j)
            unique = b2DistanceSquared(points[i], kept[j]) >= weldSquared;
        if (unique)
            kept[n++] = points[i];
    }
    if (n < 3)
        return false;

    // Gift wrapping from the rightmost point (lowest on ties).
    int32_t start = 0;
    for (int32_t i = 1; i < n; ++i)
        if (kept[i].x > kept[start].x || (kept[i].x == kept[start].x && kept[i].y < kept[start].y))
            start = i;
    int32_t hull[8];
    int32_t hullCount = 0;
    int32_t current = start;
    for (;;)
    {
        if (hullCount == 8)
            return false;
        hull[hullCount++] = current;
        int32_t next = 0;
        for (int32_t j = 1; j < n; ++j)
        {
            if (next == current)
            {
                next = j;
                continue;
            }
            const b2Vec2 r = kept[next] - kept[current];
            const b2Vec2 v = kept[j] - kept[current];
            const float c = b2Cross(r, v);
            if (c < 0.0f || (c == 0.0f && v.LengthSquared() > r.LengthSquared()))
                next = j;
        }
        current = next;
        if (current == start)
            break;
    }
    if (hullCount < 3)
        return false;

    b2Vec2 average(0.0f, 0.0f);
    for (int32_t i = 0; i < hullCount; ++i)
        average += kept[hull[i]];
    average *= 1.0f / float(hullCount);
    float area = 0.0f;
    for (int32_t i = 0; i < hullCount; ++i)
    {
        const b2Vec2 a = kept[hull[i]];
        const b2Vec2 b = kept[hull[(i + 1) % hullCount]];
        if (b2DistanceSquared(a, b) <= 1.4210855e-14f)
            return false;
        area += 0.5f * b2Cross(a - average, b - average);
    }
    return std::isfinite(area) && area > 1.1920929e-7f;
}
