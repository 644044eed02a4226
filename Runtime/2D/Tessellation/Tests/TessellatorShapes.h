#pragma once
// Contour generators for the tessellator tests.
#include <cmath>
#include <random>
#include "Runtime/2D/Tessellation/Tests/TessellatorOracles.h"

namespace tessoracle
{
// Counter-clockwise square of side `size` from (x, y).
inline Contour Square(float x, float y, float size) { return {{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}}; }

inline Contour Reversed(Contour c)
{
    std::reverse(c.begin(), c.end());
    return c;
}

// n points on a circle joined every k-th: a self-crossing star when k > 1.
inline Contour Star(int n, int k, float radius, float cx, float cy)
{
    Contour c;
    for (int i = 0; i < n; ++i)
    {
        const double a = 2 * M_PI * double((i * k) % n) / n;
        c.push_back({cx + float(radius * std::cos(a)), cy + float(radius * std::sin(a))});
    }
    return c;
}

inline Contour Circle(int n, float radius, float cx, float cy) { return Star(n, 1, radius, cx, cy); }

// Two lobes meeting at (2, 2): the left one (area 4) counter-clockwise, winding +1, the right
// one (area 1) clockwise, winding -1.
inline Contour FigureEight() { return {{0, 0}, {2, 2}, {4, 2}, {4, 1}, {2, 2}, {0, 4}}; }

// Every corner twice and a midpoint on every side.
inline Contour WithRepeatsAndMidpoints(const Contour& c)
{
    Contour out;
    for (size_t i = 0; i < c.size(); ++i)
    {
        const Point& a = c[i];
        const Point& b = c[(i + 1) % c.size()];
        out.push_back(a);
        out.push_back(a);
        out.push_back({(a.x + b.x) / 2, (a.y + b.y) / 2});
    }
    return out;
}

// Random points on a grid (by default of 1/8 in [-8, 8]): heavily self-crossing contours. A
// coarse grid gives many repeated, collinear and cocircular points.
inline ContourSet RandomContours(std::mt19937& random, int contours, int points, int halfCells = 64, float cell = 0.125f)
{
    std::uniform_int_distribution<int> grid(-halfCells, halfCells);
    ContourSet set;
    for (int c = 0; c < contours; ++c)
    {
        Contour contour;
        for (int i = 0; i < points; ++i)
            contour.push_back({grid(random) * cell, grid(random) * cell});
        set.push_back(contour);
    }
    return set;
}
} // namespace tessoracle
